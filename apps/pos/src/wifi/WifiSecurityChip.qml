import QtQuick
import Duvo

// A security choice of the hidden-network dialog; ink when chosen.
Interactive {
    id: root

    property string label
    property bool selected: false

    implicitHeight: Theme.touchHeight
    implicitWidth: caption.implicitWidth + 36
    radius: 26
    fill: root.selected ? Theme.ink : Theme.white
    borderWidth: 1
    borderColor: Theme.border

    UiText {
        id: caption
        anchors.centerIn: parent
        text: root.label
        size: 16
        font.weight: Theme.weightSemiBold
        color: root.selected ? Theme.white : Theme.ink
    }
}
