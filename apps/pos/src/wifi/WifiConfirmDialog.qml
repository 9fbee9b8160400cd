import QtQuick
import Duvo

// The forget and Wi-Fi-off confirmations: a card with the title, what happens, the PIN when
// one is required (its field and pad stay while waiting), the error line, "Vazgeç" and the
// destructive button, or "İşleniyor…" while not idle.
Rectangle {
    id: root

    required property WifiModel wifi
    readonly property var view: wifi.dialog
    readonly property var pinSpec: Ui.fieldSpec(3)

    signal confirmed()

    width: 560
    height: card.implicitHeight + 64
    radius: 24
    color: Theme.white
    border.width: 1
    border.color: Theme.border

    Column {
        id: card
        x: 32
        y: 32
        width: parent.width - 64
        spacing: 16

        UiText {
            width: parent.width
            wrapMode: Text.Wrap
            text: root.view.title
            size: 26
            font.weight: Theme.weightBold
        }
        UiText {
            width: parent.width
            wrapMode: Text.Wrap
            text: root.view.text
            size: 17
            color: Theme.grey
        }
        WifiField {
            visible: root.view.pinShown
            caption: root.pinSpec.caption
            placeholder: root.pinSpec.placeholder
            value: root.wifi.pin.value
            secret: true
            sensitive: true
            focused: true
        }
        PinPad {
            visible: root.view.pinShown
            anchors.horizontalCenter: parent.horizontalCenter
            target: root.wifi.pin
            maxLength: 8
        }
        UiText {
            visible: root.view.hasError
            width: parent.width
            wrapMode: Text.Wrap
            text: root.view.error
            size: 17
            color: Theme.red
            Accessible.role: Accessible.AlertMessage
            Accessible.name: "Form hatası"
        }
        Row {
            spacing: 12
            Button {
                label: "Vazgeç"
                accessibleName: "Vazgeç"
                onPressed: root.wifi.closeDialog()
            }
            WifiDangerButton {
                visible: root.view.idle
                label: root.view.confirmLabel
                onPressed: root.confirmed()
            }
            Item {
                visible: !root.view.idle
                width: progress.implicitWidth + 40
                height: Theme.touchHeight
                UiText {
                    id: progress
                    anchors.centerIn: parent
                    text: "İşleniyor…"
                    size: 18
                    color: Theme.amber
                }
            }
        }
    }
}
