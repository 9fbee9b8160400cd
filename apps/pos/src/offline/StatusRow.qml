import QtQuick
import Duvo

// One label/value line of the offline screen's status block; an alerted value is red.
Rectangle {
    id: root

    required property string label
    required property string value
    property bool alert: false

    implicitHeight: 44
    color: "transparent"
    border.width: 1
    border.color: Theme.border

    UiText {
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        size: 17
        color: Theme.grey
    }
    UiText {
        objectName: "value"
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        text: root.value
        size: 17
        font.weight: Theme.weightSemiBold
        color: root.alert ? Theme.red : Theme.ink
        Accessible.role: Accessible.StaticText
        Accessible.name: root.label
    }
}
