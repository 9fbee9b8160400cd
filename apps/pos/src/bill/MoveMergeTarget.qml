import QtQuick
import Duvo

// A table to move the bill to, or whose bill to merge into this one (then with its total).
Interactive {
    id: root

    property string label
    property string total  // "" for a free table

    width: 150
    height: 84
    radius: 16
    fill: Theme.background
    borderWidth: 1.5
    borderColor: Theme.border

    Column {
        anchors.centerIn: parent
        spacing: 4

        UiText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Masa " + root.label
            size: 20
            font.weight: Theme.weightBold
        }
        UiText {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.total.length > 0
            text: root.total
            size: 15
            color: Theme.grey
        }
    }
}
