import QtQuick
import Duvo

// The kiosk's Wi-Fi and network screen, over whatever lies below: the header with the Wi-Fi
// switch, then either one dialog or the active connection beside the list of networks. It
// takes no physical keys; all typing goes through the dialogs' keyboards.
Rectangle {
    id: root

    anchors.fill: parent
    color: Theme.background
    Accessible.role: Accessible.Pane
    Accessible.name: "Wi-Fi ekranı"

    WifiModel { id: pageModel }

    // Presses stay here instead of reaching the screen below.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
    }

    Item {
        id: header
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        height: 72

        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 20
            Button {
                anchors.verticalCenter: parent.verticalCenter
                label: "‹ Geri"
                accessibleName: "Wi-Fi kapat"
                onPressed: pageModel.leave()
            }
            UiText {
                anchors.verticalCenter: parent.verticalCenter
                text: "Wi-Fi ve ağ"
                size: 24
                font.weight: Theme.weightBold
            }
        }
        Row {
            visible: pageModel.header.switchShown
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            UiText {
                anchors.verticalCenter: parent.verticalCenter
                text: pageModel.header.stateText
                size: 18
            }
            Switch {
                anchors.verticalCenter: parent.verticalCenter
                accessibleName: "Wi-Fi anahtarı"
                on: pageModel.header.wifiOn
                onPressed: pageModel.toggleWifi()
            }
        }
    }

    Item {
        id: content
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        Loader {
            anchors.fill: parent
            sourceComponent: {
                switch (pageModel.dialogKind) {
                case 1: return connectDialog
                case 2: return forgetDialog
                case 3: return wifiOffDialog
                default: return body
                }
            }
        }
    }

    // One component each, so that a dialog that replaces another starts afresh.
    Component {
        id: connectDialog
        WifiDialog {
            wifi: pageModel
            onConfirmed: pageModel.submitConnect()
        }
    }
    Component {
        id: forgetDialog
        WifiDialog {
            wifi: pageModel
            confirming: true
            onConfirmed: pageModel.confirmForget()
        }
    }
    Component {
        id: wifiOffDialog
        WifiDialog {
            wifi: pageModel
            confirming: true
            onConfirmed: pageModel.confirmWifiOff()
        }
    }

    Component {
        id: body
        Item {
            // The side column: the active connection and the rule.
            Column {
                id: side
                x: 24
                y: 24
                width: 400
                spacing: 16

                Rectangle {
                    width: parent.width
                    height: panel.implicitHeight + 40
                    radius: 20
                    color: Theme.white
                    border.width: 1
                    border.color: Theme.border

                    Column {
                        id: panel
                        x: 20
                        y: 20
                        width: parent.width - 40
                        spacing: 12

                        UiText {
                            text: "Etkin bağlantı"
                            size: 15
                            color: Theme.grey
                        }
                        UiText {
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: pageModel.panel.label
                            size: 24
                            font.weight: Theme.weightSemiBold
                            color: pageModel.panel.notConnected ? Theme.red : Theme.ink
                            Accessible.role: Accessible.StaticText
                            Accessible.name: "Etkin bağlantı"
                        }
                        Repeater {
                            model: pageModel.panel.managed ? pageModel.panel.rows : []
                            WifiDetailRow {
                                required property var modelData
                                width: panel.width
                                label: modelData.label
                                value: modelData.value
                            }
                        }
                        UiText {
                            visible: !pageModel.panel.managed
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: pageModel.panel.unmanagedText
                            size: 16
                            color: Theme.grey
                        }
                    }
                }
                UiText {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: "Kayıtlı ağa bağlanmak serbesttir. Yeni ağ eklemek, ağ unutmak ve Wi-Fi'yi kapatmak duvo PIN'i ister."
                    size: 15
                    color: Theme.grey
                }
            }

            // The networks column.
            Item {
                id: networks
                anchors.left: side.right
                anchors.leftMargin: 24
                anchors.right: parent.right
                anchors.rightMargin: 24
                anchors.top: parent.top
                anchors.topMargin: 24
                anchors.bottom: parent.bottom

                // The heading and, while there is one, the banner.
                Column {
                    id: top
                    width: parent.width
                    spacing: 12

                    Item {
                        width: parent.width
                        height: Theme.touchHeight
                        UiText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Ağlar"
                            size: 22
                            font.weight: Theme.weightBold
                        }
                        Button {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            label: pageModel.body.rescanLabel
                            accessibleName: "Yenile"
                            onPressed: pageModel.rescan()
                        }
                    }

                    UiText {
                        visible: pageModel.body.bannerShown
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: pageModel.body.bannerText
                        size: 17
                        color: pageModel.body.bannerColour
                        Accessible.role: pageModel.body.bannerError ? Accessible.AlertMessage : Accessible.StaticText
                        Accessible.name: pageModel.body.bannerError ? "Wi-Fi hatası" : text
                    }
                }

                Flickable {
                    id: list
                    anchors.top: top.bottom
                    anchors.topMargin: 16
                    anchors.bottom: parent.bottom
                    width: parent.width
                    contentWidth: width
                    contentHeight: entries.height + 24
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true

                    Column {
                        id: entries
                        width: list.width
                        spacing: 12

                        UiText {
                            visible: pageModel.body.listText.length > 0
                            width: parent.width
                            wrapMode: Text.Wrap
                            topPadding: 8
                            bottomPadding: 8
                            text: pageModel.body.listText
                            size: 18
                            color: Theme.grey
                        }
                        Repeater {
                            model: pageModel.rows
                            WifiNetworkRow {
                                width: entries.width
                                onTapped: (key) => pageModel.tapNetwork(key)
                                onForgetPressed: (key) => pageModel.forgetNetwork(key)
                            }
                        }
                        Interactive {
                            width: parent.width
                            height: 60
                            radius: 16
                            fill: Theme.white
                            borderWidth: 1.5
                            borderColor: Theme.border
                            accessibleName: "Ağ adını elle gir"
                            onPressed: pageModel.openHiddenNetwork()

                            UiText {
                                x: 20
                                anchors.verticalCenter: parent.verticalCenter
                                text: "+ Ağ adını elle gir (gizli ağ)"
                                size: 18
                                font.weight: Theme.weightMedium
                            }
                        }
                    }
                }
            }
        }
    }
}
