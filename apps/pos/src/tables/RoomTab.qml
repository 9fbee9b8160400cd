import QtQuick
import Duvo

// One room's tab: ink when it is the room shown.
Interactive {
    id: root

    property string caption
    property bool chosen: false

    implicitHeight: 52
    implicitWidth: text.implicitWidth + 44
    radius: 26
    fill: chosen ? Theme.ink : Theme.white
    borderWidth: 1
    borderColor: Theme.border

    UiText {
        id: text
        anchors.centerIn: parent
        text: root.caption
        size: 18
        font.weight: Theme.weightSemiBold
        color: root.chosen ? Theme.white : Theme.ink
    }
}
