import QtQuick
import Duvo

// The one message line for staff, at the bottom left; red for an error. A press anywhere on
// it asks the controller to dismiss it.
Interactive {
    id: root

    required property string text
    required property bool error
    property real maxWidth: 1000

    accessibleName: root.text
    implicitWidth: Math.min(caption.implicitWidth, root.maxWidth - 40) + 40
    implicitHeight: caption.height + 28
    radius: 14
    fill: root.error ? Theme.red : Theme.ink
    onPressed: Commands.dismissNotice()

    UiText {
        id: caption
        x: 20
        y: 14
        width: Math.min(implicitWidth, root.maxWidth - 40)
        text: root.text
        size: 18
        color: Theme.white
        wrapMode: Text.Wrap
    }
}
