import QtQuick
import Duvo

// An on/off switch. It does not flip itself: the press handler decides, and the caller
// passes the new `on`.
//
//   Switch { accessibleName: "Ekran klavyesi"; on: keyboardOn; onPressed: … }
Interactive {
    id: root

    property bool on: false

    implicitWidth: Theme.switchWidth
    implicitHeight: Theme.switchHeight
    radius: Theme.switchRadius
    fill: on ? Theme.primary : Theme.border

    Rectangle {
        id: knob
        objectName: "knob"
        width: Theme.switchKnob
        height: Theme.switchKnob
        radius: Theme.switchKnob / 2
        color: Theme.white
        y: Theme.switchPadding
        x: root.on ? root.width - Theme.switchPadding - width : Theme.switchPadding
    }
}
