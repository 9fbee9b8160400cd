import QtQuick
import Duvo

// One key of the on-screen keyboards: 56 px high, white for characters, grey for function keys.
//
//   KeyButton { accessibleName: "Rakam 1"; label: "1"; width: 112; onPressed: … }
Interactive {
    id: root

    property string label
    property bool special: false

    implicitHeight: Theme.keyHeight
    radius: Theme.keyRadius
    fill: special ? Theme.border : Theme.white
    borderWidth: 1
    borderColor: Theme.border

    UiText {
        anchors.centerIn: parent
        text: root.label
        size: Theme.keyFontSize
        font.weight: Theme.weightMedium
    }
}
