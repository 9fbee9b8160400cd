import QtQuick
import Duvo

// One network of the list: signal bars, the name with its chips, the security line and, for a
// saved network, "Unut". A press on the row joins or asks; "Unut" lies above the row's press.
Item {
    id: root

    required property string key
    required property string ssid
    required property string accessibleName
    required property bool here
    required property color fill
    required property color borderColour
    required property int borderWidth
    required property int level
    required property string barsName
    required property color colour
    required property string statusLabel
    required property color statusColour
    required property bool connecting
    required property string securityLine
    required property string forgetName

    signal tapped(string key)
    signal forgetPressed(string key)

    implicitHeight: 72

    Interactive {
        id: face
        anchors.fill: parent
        accessibleName: root.accessibleName
        radius: 16
        fill: root.fill
        borderWidth: root.borderWidth
        borderColor: root.borderColour
        onPressed: root.tapped(root.key)

        WifiSignalBars {
            id: bars
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            level: root.level
            colour: root.colour
            accessibleName: root.barsName
        }

        Column {
            anchors.left: bars.right
            anchors.leftMargin: 18
            anchors.right: parent.right
            anchors.rightMargin: forget.visible ? forget.width + 40 : 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            Row {
                spacing: 8
                width: parent.width
                UiText {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width - chips.width - 8)
                    elide: Text.ElideRight
                    text: root.ssid
                    size: 20
                    font.weight: Theme.weightSemiBold
                    color: root.colour
                }
                Row {
                    id: chips
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    WifiStatusChip {
                        visible: root.statusLabel.length > 0
                        label: root.statusLabel
                        colour: root.statusColour
                    }
                    WifiStatusChip {
                        visible: root.connecting
                        label: "Bağlanıyor…"
                        colour: Theme.amber
                    }
                }
            }
            UiText {
                text: root.securityLine
                size: 15
                color: Theme.grey
            }
        }
    }

    Button {
        id: forget
        visible: root.forgetName.length > 0
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        label: "Unut"
        accessibleName: root.forgetName
        onPressed: root.forgetPressed(root.key)
    }
}
