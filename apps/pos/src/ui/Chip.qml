import QtQuick
import Duvo

// A choice chip: the button's shape without a minimum width; ink when selected.
//
//   Chip { accessibleName: "Salon"; label: "Salon"; selected: true; onPressed: … }
Interactive {
    id: root

    property string label
    property bool selected: false

    implicitHeight: Theme.touchHeight
    implicitWidth: caption.implicitWidth + 2 * Theme.buttonPaddingX
    radius: Theme.buttonRadius
    fill: selected ? Theme.ink : Theme.white
    borderWidth: Theme.chipBorderWidth
    borderColor: Theme.border

    UiText {
        id: caption
        anchors.centerIn: parent
        text: root.label
        size: Theme.chipFontSize
        font.weight: Theme.weightSemiBold
        color: root.selected ? Theme.white : Theme.ink
    }
}
