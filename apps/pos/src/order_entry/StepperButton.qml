import QtQuick
import Duvo

// A round quantity button of a basket row: 52 px across, the label in the middle.
//
//   StepperButton { label: "+"; accessibleName: "Artır Ayran"; onPressed: … }
Interactive {
    id: root

    property string label

    width: Theme.touchHeight
    height: Theme.touchHeight
    radius: Theme.touchHeight / 2
    borderWidth: 1.5
    borderColor: Theme.border

    UiText {
        anchors.centerIn: parent
        text: root.label
        size: 22
        font.weight: Theme.weightSemiBold
    }
}
