import QtQuick
import Duvo

// A table on the floor plan, where the business placed it, in its state's colour; the open
// bill's total under the label.
Interactive {
    id: root

    required property string tableLabel
    required property color stateFill
    required property string amount
    required property string tileName
    required property real tileX
    required property real tileY
    required property real tileWidth
    required property real tileHeight
    required property real tileRadius

    x: tileX
    y: tileY
    width: tileWidth
    height: tileHeight
    radius: tileRadius
    fill: stateFill
    accessibleName: tileName

    Column {
        anchors.centerIn: parent
        spacing: 2

        UiText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.tableLabel
            size: 22
            font.weight: Theme.weightBold
        }
        UiText {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.amount.length > 0
            text: root.amount
            size: 14
            color: Theme.grey
        }
    }
}
