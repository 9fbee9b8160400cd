import QtQuick
import QtQuick.Controls as Controls
import Duvo

// The settings screen. Locked behind the till PIN until the controller accepts it: then the
// sections in two columns (network, on-screen keyboard, server address, rotation; printer,
// version, the message line, unpairing), or one of the two address editors in their place.
// Every change goes out as a command; what the controller publishes back is shown.
Rectangle {
    id: page

    readonly property var view: settings.view

    anchors.fill: parent
    color: Theme.background

    SettingsModel { id: settings }

    Layer {
        // Enter in the locked view is a press of "Ayarları aç": the second Enter of two in a
        // row is judged like the second press of a double tap on it, and spends no attempt.
        onKeyPressed: (event) => {
            if (settings.isSubmitPinKey(event, Interaction.hasFocus()))
                views.item.unlock.press()
            else
                settings.key(event, Interaction.hasFocus())
        }
    }

    // Presses stay here instead of reaching what lies below.
    MouseArea {
        anchors.fill: parent
    }

    Loader {
        id: views
        anchors.fill: parent
        sourceComponent: {
            switch (page.view.view) {
            case 1: return printerEditor
            case 2: return serverEditor
            case 3: return mainView
            default: return lockedView
            }
        }
    }

    Component {
        id: lockedView

        Rectangle {
            readonly property Item unlock: unlockButton

            color: Theme.background
            Accessible.role: Accessible.Pane
            Accessible.name: "Ayarlar kilidi"

            SettingsHeader {
                id: header
                title: "Ayarlar"
                onBack: settings.closeSettings()
            }

            Item {
                anchors.top: header.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom

                Rectangle {
                    anchors.centerIn: parent
                    width: 460
                    height: card.implicitHeight + 56
                    radius: 24
                    color: Theme.white
                    border.width: 1
                    border.color: Theme.border

                    Column {
                        id: card
                        x: 28
                        y: 28
                        width: parent.width - 56
                        spacing: 14

                        UiText {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "Duvo PIN'i"
                            size: 24
                            font.weight: Theme.weightBold
                        }
                        TextField {
                            width: parent.width
                            caption: "PIN"
                            placeholder: "PIN"
                            value: settings.pin.value
                            secret: true
                            focused: true
                        }
                        Loader {
                            anchors.horizontalCenter: parent.horizontalCenter
                            active: page.view.onScreenKeyboard
                            visible: active
                            sourceComponent: PinPad {
                                target: settings.pin
                                maxLength: 8
                            }
                        }
                        UiText {
                            anchors.horizontalCenter: parent.horizontalCenter
                            visible: !page.view.onScreenKeyboard
                            text: "PIN'i klavyeyle yazın, Enter ile açın."
                            size: 15
                            color: Theme.grey
                        }
                        UiText {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: Math.min(implicitWidth, parent.width)
                            visible: page.view.hasMessage
                            text: page.view.message
                            size: 16
                            color: Theme.red
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignHCenter
                            Accessible.role: Accessible.StaticText
                            Accessible.name: "Form hatası"
                        }
                        Button {
                            id: unlockButton
                            anchors.horizontalCenter: parent.horizontalCenter
                            label: "Aç"
                            accessibleName: "Ayarları aç"
                            primary: true
                            onPressed: settings.submitPin()
                        }
                    }
                }
            }
        }
    }

    Component {
        id: printerEditor

        SettingsEditorView {
            title: "Yazıcı adresi"
            caption: page.view.printerEditorCaption
            placeholder: page.view.printerEditorPlaceholder
            target: settings.printerText
            symbols: settings.keyboardSymbols
            shift: settings.keyboardShift
            maxChars: 64
            buttonLabel: "Tamam"
            buttonName: "Yazıcı adresini kaydet"
            keyboardShown: page.view.onScreenKeyboard
            onBack: settings.closePrinterEditor()
            onConfirmed: settings.applyPrinterAddress()
        }
    }

    Component {
        id: serverEditor

        SettingsEditorView {
            title: "Sunucu adresi"
            caption: "Adres"
            placeholder: "https://"
            target: settings.serverText
            symbols: settings.keyboardSymbols
            shift: settings.keyboardShift
            maxChars: 200
            hint: "Yeni adres duvo yeniden başlatılınca kullanılır."
            buttonLabel: "Kaydet"
            buttonName: "Adresi kaydet"
            keyboardShown: page.view.onScreenKeyboard
            onBack: settings.closeServerEditor()
            onConfirmed: settings.saveServerUrl()
        }
    }

    Component {
        id: mainView

        Rectangle {
            color: Theme.background
            Accessible.role: Accessible.Pane
            Accessible.name: "Ayarlar ekranı"

            SettingsHeader {
                id: header
                title: "Ayarlar"
                onBack: settings.closeSettings()
            }

            // On the kiosk the body stands still: everything fits its fixed screen.
            Flickable {
                id: scroller
                objectName: "settingsScroller"
                anchors.top: header.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                clip: true
                interactive: page.view.scrolls
                contentWidth: width
                contentHeight: body.height
                boundsBehavior: Flickable.StopAtBounds

                Controls.ScrollBar.vertical: Controls.ScrollBar {
                    visible: page.view.scrolls
                    policy: scroller.contentHeight > scroller.height ? Controls.ScrollBar.AsNeeded
                                                                     : Controls.ScrollBar.AlwaysOff
                }

                Item {
                    id: body
                    width: scroller.width
                    height: Math.max(firstColumn.height, secondColumn.height) + 48

                    Column {
                        id: firstColumn
                        x: 24
                        y: 24
                        width: (body.width - 48 - 20) / 2
                        spacing: 16

                        AdminSection {
                            width: parent.width
                            title: page.view.networkTitle

                            UiText {
                                width: parent.width
                                visible: page.view.hasNetworkHint
                                text: page.view.networkHint
                                size: 17
                                color: Theme.grey
                                wrapMode: Text.Wrap
                                Accessible.role: Accessible.StaticText
                                Accessible.name: "Ağ yönlendirmesi"
                            }
                            Row {
                                visible: page.view.wifiButton
                                spacing: 16
                                UiText {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: page.view.networkState
                                    size: 18
                                }
                                Button {
                                    anchors.verticalCenter: parent.verticalCenter
                                    label: "Wi-Fi ve ağ"
                                    accessibleName: "Ayarlar Wi-Fi"
                                    onPressed: settings.openNetwork()
                                }
                            }
                        }

                        AdminSection {
                            width: parent.width
                            visible: page.view.keyboardSection
                            title: "Dokunmatik ekran klavyesi"

                            Column {
                                width: parent.width
                                spacing: 10

                                Row {
                                    spacing: 16
                                    Switch {
                                        id: keyboardSwitch
                                        anchors.verticalCenter: parent.verticalCenter
                                        accessibleName: "Dokunmatik ekran klavyesi"
                                        on: page.view.onScreenKeyboard
                                        onPressed: settings.toggleOnScreenKeyboard(keyboardSwitch.on)
                                    }
                                    UiText {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: page.view.onScreenKeyboard ? "Açık" : "Kapalı"
                                        size: 17
                                    }
                                }
                                UiText {
                                    width: parent.width
                                    text: "Dokunmatik ekranlı bilgisayarlarda PIN ve metin alanları için ekranda klavye gösterir. Kapalıyken fiziksel klavye kullanılır."
                                    size: 15
                                    color: Theme.grey
                                    wrapMode: Text.Wrap
                                }
                                UiText {
                                    width: parent.width
                                    visible: page.view.hasKeyboardError
                                    text: page.view.keyboardError
                                    size: 15
                                    color: Theme.red
                                    wrapMode: Text.Wrap
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: "Form hatası"
                                }
                            }
                        }

                        AdminSection {
                            width: parent.width
                            title: "Sunucu adresi"

                            Row {
                                width: parent.width
                                spacing: 16
                                UiText {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: Math.min(implicitWidth, parent.width - serverButton.width - 16)
                                    text: page.view.serverAddress
                                    size: 18
                                    elide: Text.ElideMiddle
                                    objectName: "serverAddress"
                                }
                                Button {
                                    id: serverButton
                                    anchors.verticalCenter: parent.verticalCenter
                                    label: "Değiştir"
                                    accessibleName: "Sunucu adresini değiştir"
                                    onPressed: settings.openServerEditor()
                                }
                            }
                        }

                        AdminSection {
                            width: parent.width
                            visible: page.view.rotationSection
                            title: "Ekran yönü"

                            Row {
                                spacing: 10
                                Repeater {
                                    model: page.view.rotation.length
                                    Chip {
                                        required property int index
                                        // By place, so that an update of the list does not make new chips.
                                        readonly property var chip: page.view.rotation[index] || ({})
                                        label: chip.label || ""
                                        accessibleName: chip.accessibleName || ""
                                        selected: !!chip.selected
                                        onPressed: settings.setRotation(chip.degrees)
                                    }
                                }
                            }
                        }
                    }

                    Column {
                        id: secondColumn
                        x: firstColumn.x + firstColumn.width + 20
                        y: 24
                        width: firstColumn.width
                        spacing: 16

                        AdminSection {
                            width: parent.width
                            title: "Yazıcı"

                            Column {
                                width: parent.width
                                spacing: 12

                                Flow {
                                    width: parent.width
                                    spacing: 10
                                    Repeater {
                                        model: page.view.printerKinds.length
                                        Chip {
                                            required property int index
                                            // By place, so that an update of the list does not make new chips.
                                            readonly property var chip: page.view.printerKinds[index] || ({})
                                            label: chip.label || ""
                                            accessibleName: chip.accessibleName || ""
                                            selected: !!chip.selected
                                            onPressed: settings.choosePrinterKind(chip.kind)
                                        }
                                    }
                                }
                                Row {
                                    width: parent.width
                                    visible: page.view.hasPrinterAddress
                                    spacing: 12
                                    UiText {
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: Math.min(implicitWidth, parent.width - printerButton.width - 12)
                                        text: page.view.printerAddress
                                        size: 17
                                        elide: Text.ElideMiddle
                                        objectName: "printerAddress"
                                    }
                                    Button {
                                        id: printerButton
                                        anchors.verticalCenter: parent.verticalCenter
                                        label: "Değiştir"
                                        accessibleName: "Yazıcı adresini değiştir"
                                        onPressed: settings.openPrinterEditor()
                                    }
                                }
                                Flow {
                                    width: parent.width
                                    spacing: 10
                                    Repeater {
                                        model: page.view.codePages.length
                                        Chip {
                                            required property int index
                                            // By place, so that an update of the list does not make new chips.
                                            readonly property var chip: page.view.codePages[index] || ({})
                                            label: chip.label || ""
                                            accessibleName: chip.accessibleName || ""
                                            selected: !!chip.selected
                                            onPressed: settings.chooseCodePage(chip.codePage)
                                        }
                                    }
                                }
                                UiText {
                                    width: parent.width
                                    text: page.view.printerStatus
                                    size: 15
                                    color: page.view.printerStatusAlert ? Theme.red : Theme.grey
                                    wrapMode: Text.Wrap
                                    objectName: "printerStatus"
                                }
                                Row {
                                    spacing: 10
                                    Button {
                                        label: page.view.printerSaved ? "Kaydedildi" : "Kaydet"
                                        accessibleName: "Yazıcıyı kaydet"
                                        primary: !page.view.printerSaved
                                        onPressed: settings.savePrinter()
                                    }
                                    Button {
                                        label: "Test sayfası"
                                        accessibleName: "Test sayfası"
                                        onPressed: settings.printTestPage()
                                    }
                                }
                            }
                        }

                        AdminSection {
                            width: parent.width
                            title: "Sürüm"

                            Column {
                                width: parent.width
                                spacing: 6

                                UiText {
                                    text: page.view.appLine
                                    size: 17
                                }
                                UiText {
                                    visible: page.view.hasImageLine
                                    text: page.view.imageLine
                                    size: 17
                                }
                                UiText {
                                    visible: page.view.hasDeviceLine
                                    text: page.view.deviceLine
                                    size: 17
                                }
                                Row {
                                    visible: page.view.update === 0 || page.view.update === 2
                                    spacing: 12
                                    UiText {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: page.view.updateText
                                        size: 17
                                    }
                                    Button {
                                        anchors.verticalCenter: parent.verticalCenter
                                        visible: page.view.update === 0
                                        label: "Şimdi güncelle"
                                        accessibleName: "Şimdi güncelle"
                                        primary: true
                                        onPressed: settings.installUpdate()
                                    }
                                    Button {
                                        anchors.verticalCenter: parent.verticalCenter
                                        visible: page.view.update === 2
                                        label: "İndir"
                                        accessibleName: "Yeni sürümü indir"
                                        primary: true
                                        onPressed: settings.download()
                                    }
                                }
                                UiText {
                                    width: parent.width
                                    visible: page.view.update === 1 || page.view.update === 3
                                    text: page.view.updateText
                                    size: 15
                                    color: Theme.grey
                                    wrapMode: Text.Wrap
                                }
                            }
                        }

                        UiText {
                            width: parent.width
                            visible: page.view.hasMessage
                            text: page.view.message
                            size: 16
                            color: Theme.red
                            wrapMode: Text.Wrap
                            Accessible.role: Accessible.StaticText
                            Accessible.name: "Form hatası"
                        }

                        AdminSection {
                            width: parent.width
                            title: "Eşleştirmeyi kaldır"

                            Button {
                                visible: !page.view.confirmingUnpair
                                label: "Eşleştirmeyi kaldır"
                                accessibleName: "Eşleştirmeyi kaldır"
                                onPressed: settings.askUnpairConfirmation()
                            }
                            Column {
                                width: parent.width
                                visible: page.view.confirmingUnpair
                                spacing: 10

                                UiText {
                                    width: parent.width
                                    text: "Duvo bu işletmeden ayrılır ve yeni eşleştirme kodu gösterir. Panelde cihaz kaydı kalır; oradan da silin."
                                    size: 16
                                    color: Theme.grey
                                    wrapMode: Text.Wrap
                                }
                                Row {
                                    spacing: 12
                                    Button {
                                        label: "Vazgeç"
                                        accessibleName: "Kaldırmaktan vazgeç"
                                        onPressed: settings.cancelUnpair()
                                    }
                                    Interactive {
                                        implicitWidth: confirmLabel.implicitWidth + 40
                                        implicitHeight: Theme.touchHeight
                                        radius: Theme.touchHeight / 2
                                        fill: Theme.red
                                        accessibleName: "Eşleştirmeyi kaldır onay"
                                        onPressed: settings.unpair()

                                        UiText {
                                            id: confirmLabel
                                            anchors.centerIn: parent
                                            text: "Eşleştirmeyi kaldır"
                                            size: 17
                                            color: Theme.white
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
