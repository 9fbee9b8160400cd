import QtQuick
import Duvo

// One figure of the day: the label at the start, the value at the end; larger when emphasised.
//
//   DayCloseInfoRow { label: "Ciro"; value: "1.250,00 ₺"; emphasised: true }
Item {
    id: root

    required property string label
    required property string value
    property bool emphasised: false

    width: parent ? parent.width : implicitWidth
    implicitWidth: labelText.implicitWidth + valueText.implicitWidth + 16
    height: 40

    UiText {
        id: labelText
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, root.width - valueText.implicitWidth - 16)
        elide: Text.ElideRight
        text: root.label
        size: root.emphasised ? 20 : 17
        color: root.emphasised ? Theme.ink : Theme.grey
    }
    UiText {
        id: valueText
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: root.value
        size: root.emphasised ? 20 : 17
        font.weight: root.emphasised ? Theme.weightBold : Theme.weightRegular
        // Found by the row's label, as a person reads it; the figure itself is its description.
        Accessible.role: Accessible.StaticText
        Accessible.name: root.label
        Accessible.description: root.value
    }
}
