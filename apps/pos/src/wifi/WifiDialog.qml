import QtQuick
import Duvo

// The open dialog of the Wi-Fi screen, in the area below its header: the title, the line under
// it, the fields the dialog needs, the error line, and "Vazgeç" beside the dialog's confirm
// element, or its progress caption while not idle.
//
// Joining a network fills the area: its fields scroll between the title and the buttons, and
// the keyboard or PIN pad of the focused field is docked at the bottom. The forget and
// Wi-Fi-off confirmations (`confirming`) are a card in the middle of the area with the PIN,
// when one is required, over its pad, and a destructive confirm button.
//
//   WifiDialog { wifi: pageModel; onConfirmed: pageModel.submitConnect() }
//   WifiDialog { wifi: pageModel; confirming: true; onConfirmed: pageModel.confirmForget() }
Item {
    id: root

    required property WifiModel wifi
    property bool confirming: false
    readonly property var view: wifi.dialog

    signal confirmed()

    readonly property var ssidSpec: Ui.fieldSpec(0)
    readonly property var passwordSpec: Ui.fieldSpec(1)
    readonly property var pinSpec: Ui.fieldSpec(confirming ? 3 : 2)

    // The focused field, and the error line under it when there is one, stay in view above the
    // keyboard; the top of the field wins when both do not fit, except after an error appeared
    // or changed, until staff move to another field: then the error line does, or "Bağlan"
    // would look dead.
    readonly property string errorShown: view.hasError ? view.error : ""
    readonly property int focusShown: view.focus === undefined ? -1 : view.focus
    property bool errorFirst: false
    onErrorShownChanged: errorFirst = errorShown.length > 0
    onFocusShownChanged: errorFirst = false
    function reveal() {
        if (root.confirming)
            return
        const field = root.view.focus === 0 ? ssidField : root.view.focus === 1 ? passwordField : pinField
        const errorFirst = errorLine.visible && root.errorFirst
        const shown = errorFirst ? errorLine : field.visible ? field : errorLine.visible ? errorLine : null
        if (!shown)
            return
        const top = shown.mapToItem(form, 0, 0).y + form.y
        let bottom = top + shown.height
        if (errorLine.visible)
            bottom = Math.max(bottom, errorLine.y + form.y + errorLine.height)
        let y = scroller.contentY
        if (bottom > y + scroller.height)
            y = bottom - scroller.height + 8
        if (top < y)
            y = top - 8
        scroller.contentY = Math.max(0, Math.min(y, scroller.contentHeight - scroller.height))
    }
    onViewChanged: Qt.callLater(root.reveal)

    // The confirmations' card; the connect dialog has no frame of its own.
    Rectangle {
        id: frame
        x: (root.width - width) / 2
        y: root.confirming ? Math.max(16, (root.height - height) / 2) : 0
        width: root.confirming ? 560 : root.width
        height: root.confirming ? actions.y + actions.height + 32 : root.height
        radius: root.confirming ? 24 : 0
        color: root.confirming ? Theme.white : "transparent"
        border.width: root.confirming ? 1 : 0
        border.color: Theme.border

        Flickable {
            id: scroller
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            height: Math.max(0, actions.y - 16)
            contentWidth: width
            contentHeight: form.y + form.height
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            onHeightChanged: Qt.callLater(root.reveal)

            Column {
                id: form
                objectName: "connectForm"
                x: Math.max(0, (scroller.width - width) / 2)
                y: root.confirming ? 32 : 24
                width: root.confirming ? 496 : 540
                spacing: 16
                // Fields and the error line come and go: their places are known once laid out.
                onHeightChanged: Qt.callLater(root.reveal)

                UiText {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: root.view.title
                    size: root.confirming ? 26 : 28
                    font.weight: Theme.weightBold
                }
                // The connect dialog's security, or what the confirmation does.
                UiText {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: root.confirming ? root.view.text : root.view.securityLine
                    size: root.confirming ? 17 : 16
                    color: Theme.grey
                }

                TextField {
                    id: ssidField
                    visible: root.view.hidden === true
                    caption: root.ssidSpec.caption
                    placeholder: root.ssidSpec.placeholder
                    value: root.wifi.ssid.value
                    focused: root.view.focus === 0
                    onPressed: root.wifi.focusField(0)
                }
                Row {
                    visible: root.view.hidden === true
                    spacing: 10
                    Repeater {
                        model: root.view.chips || []
                        WifiSecurityChip {
                            required property var modelData
                            label: modelData.label
                            accessibleName: modelData.accessibleName
                            selected: modelData.selected
                            onPressed: root.wifi.chooseSecurity(modelData.value)
                        }
                    }
                }

                TextField {
                    id: passwordField
                    visible: root.view.passwordShown === true
                    caption: root.passwordSpec.caption
                    placeholder: root.passwordSpec.placeholder
                    value: root.wifi.password.value
                    secret: !root.view.showPassword
                    sensitive: true
                    focused: root.view.focus === 1
                    onPressed: root.wifi.focusField(1)
                }
                Row {
                    visible: root.view.passwordShown === true
                    spacing: 12
                    Switch {
                        anchors.verticalCenter: parent.verticalCenter
                        accessibleName: "Parolayı göster"
                        on: root.view.showPassword
                        onPressed: root.wifi.toggleShowPassword()
                    }
                    UiText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Parolayı göster"
                        size: 17
                    }
                }
                Rectangle {
                    visible: root.view.openWarning === true
                    width: parent.width
                    height: warning.implicitHeight + 28
                    radius: 12
                    color: Theme.warningFill
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "Açık ağ uyarısı"

                    UiText {
                        id: warning
                        x: 14
                        y: 14
                        width: parent.width - 28
                        wrapMode: Text.Wrap
                        text: "Açık ağ şifrelenmemiştir: aynı ağdaki biri trafiği görebilir. Mümkünse parolalı ağ kullanın."
                        size: 16
                        color: Theme.warningInk
                    }
                }

                // In a confirmation the PIN always has the focus, and its pad (which stays while
                // waiting) is right under it.
                TextField {
                    id: pinField
                    visible: root.view.pinShown
                    caption: root.pinSpec.caption
                    placeholder: root.pinSpec.placeholder
                    value: root.wifi.pin.value
                    secret: true
                    sensitive: true
                    focused: root.confirming || root.view.focus === 2
                    onPressed: {
                        if (!root.confirming)
                            root.wifi.focusField(2)
                    }
                }
                PinPad {
                    visible: root.confirming && root.view.pinShown
                    anchors.horizontalCenter: parent.horizontalCenter
                    target: root.wifi.pin
                    maxLength: 8
                }

                UiText {
                    id: errorLine
                    visible: root.view.hasError
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: root.view.error
                    size: 17
                    color: Theme.red
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: "Form hatası"
                }
            }
        }

        // The buttons: right after the fields, or, joining a network, as low as the keyboard
        // lets them be, so that they stay in view between the fields and the keyboard.
        Row {
            id: actions
            readonly property real afterFields: form.y + form.height + 16
            x: form.x
            y: root.confirming ? afterFields
                               : Math.min(afterFields, (input.visible ? input.y - 16 : root.height - 24) - height)
            spacing: 12

            Button {
                label: "Vazgeç"
                accessibleName: "Vazgeç"
                onPressed: root.wifi.closeDialog()
            }
            Button {
                visible: !root.confirming && root.view.idle
                primary: true
                label: "Bağlan"
                accessibleName: "Bağlan"
                onPressed: root.confirmed()
            }
            WifiDangerButton {
                visible: root.confirming && root.view.idle
                label: root.view.confirmLabel || ""
                onPressed: root.confirmed()
            }
            Item {
                visible: !root.view.idle
                width: progress.implicitWidth + 40
                height: Theme.touchHeight
                UiText {
                    id: progress
                    anchors.centerIn: parent
                    text: root.confirming ? "İşleniyor…" : "Bağlanıyor… (en çok 30 sn)"
                    size: 18
                    color: Theme.amber
                }
            }
        }

        // Joining a network: the keyboard of the focused field, docked at the bottom.
        Item {
            id: input
            objectName: "connectInput"
            visible: !root.confirming && root.view.input > 0
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            anchors.horizontalCenter: parent.horizontalCenter
            width: root.view.input === 2 ? pinPad.implicitWidth : Math.min(keyboard.implicitWidth, root.width)
            height: root.view.input === 2 ? pinPad.implicitHeight : keyboard.implicitHeight

            TextKeyboard {
                id: keyboard
                anchors.fill: parent
                visible: root.view.input === 1
                target: root.wifi.keyboardTarget
                symbols: root.wifi.keyboardSymbols
                shift: root.wifi.keyboardShift
                maxChars: root.view.keyboardLimit > 0 ? root.view.keyboardLimit : 1
            }
            PinPad {
                id: pinPad
                visible: root.view.input === 2
                target: root.wifi.pin
                maxLength: 8
            }
        }
    }
}
