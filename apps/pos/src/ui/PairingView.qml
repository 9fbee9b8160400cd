import QtQuick
import QtQuick.Layouts
import Duvo

// The pairing screen: the code to type into the panel, the panel's address, the QR code of the
// complete verification link, the countdown, the note, the connection and a way to the
// settings (desktop) or the Wi-Fi screen (kiosk).
Item {
    id: root

    required property string code
    required property string link       // complete, query included
    required property string address    // the link before its "?"
    required property string noteText
    required property color noteColour
    required property real expiresAt
    required property int linkKind
    required property real retryInSecs
    required property int kind          // PlatformKind

    anchors.fill: parent

    RowLayout {
        anchors.fill: parent
        anchors.margins: 64
        spacing: 64

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 20

            UiText {
                text: "Tarnwick Duvo"
                size: 18
                font.weight: Theme.weightSemiBold
                color: Theme.primary
            }
            UiText {
                Layout.fillWidth: true
                text: "Kasayı işletmenize bağlayın"
                size: 40
                font.weight: Theme.weightBold
                wrapMode: Text.Wrap
            }
            UiText {
                objectName: "note"
                Layout.fillWidth: true
                text: root.noteText
                size: 20
                color: root.noteColour
                wrapMode: Text.Wrap
            }
            Column {
                spacing: 8
                UiText {
                    text: "Eşleştirme kodu"
                    size: 16
                    color: Theme.grey
                }
                UiText {
                    text: root.code
                    size: 64
                    font.weight: Theme.weightBold
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "Eşleştirme kodu"
                }
                PairingCountdown {
                    objectName: "countdown"
                    expiresAt: root.expiresAt
                }
            }
            Column {
                Layout.fillWidth: true
                spacing: 6
                UiText {
                    text: "Adres"
                    size: 16
                    color: Theme.grey
                }
                UiText {
                    objectName: "address"
                    width: parent.width
                    text: root.address
                    size: 20
                    wrapMode: Text.WrapAnywhere
                }
            }
            Row {
                spacing: 12
                ConnectionPill {
                    anchors.verticalCenter: parent.verticalCenter
                    kind: root.linkKind
                    retryInSecs: root.retryInSecs
                }
                Button {
                    readonly property bool opensNetwork: PairingText.buttonOpensNetwork(root.kind)
                    label: PairingText.buttonLabel(root.kind)
                    accessibleName: label
                    onPressed: opensNetwork ? Commands.openNetwork() : Commands.openSettings()
                }
            }
            UiText {
                Layout.fillWidth: true
                visible: text.length > 0
                text: PairingText.networkHint(root.kind)
                size: 16
                color: Theme.grey
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: "Ağ yönlendirmesi"
            }
        }

        Rectangle {
            objectName: "qrCard"
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: qr.width + 48
            implicitHeight: qr.height + 48
            radius: 28
            color: Theme.white
            border.width: 1
            border.color: Theme.border

            QrPanel {
                id: qr
                x: 24
                y: 24
                text: root.link
                boxSize: 360
            }
        }
    }
}
