import QtQuick
import Duvo

// The confirmations' destructive button: red pill, white caption.
Interactive {
    id: root

    property string label

    accessibleName: root.label
    implicitHeight: Theme.touchHeight
    implicitWidth: caption.implicitWidth + 40
    radius: 26
    fill: Theme.red

    UiText {
        id: caption
        anchors.centerIn: parent
        text: root.label
        size: 18
        font.weight: Theme.weightSemiBold
        color: Theme.white
    }
}
