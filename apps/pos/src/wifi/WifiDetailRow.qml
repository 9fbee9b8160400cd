import QtQuick
import Duvo

// One fact of the active connection: the label in grey, the value in ink.
Item {
    id: root

    required property string label
    required property string value

    implicitHeight: Math.max(caption.implicitHeight, shown.implicitHeight)

    UiText {
        id: caption
        anchors.left: parent.left
        text: root.label
        size: 16
        color: Theme.grey
    }
    UiText {
        id: shown
        anchors.right: parent.right
        anchors.left: caption.right
        anchors.leftMargin: 16
        horizontalAlignment: Text.AlignRight
        elide: Text.ElideRight
        text: root.value
        size: 16
        Accessible.role: Accessible.StaticText
        Accessible.name: root.label
    }
}
