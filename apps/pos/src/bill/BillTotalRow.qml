import QtQuick
import Duvo

// One line of the bill's totals: the label at the left, the amount at the right; the remaining
// amount is larger and darker.
Item {
    id: root

    property string label
    property string amount
    property bool emphasised: false
    property string accessibleName

    implicitHeight: Math.max(labelText.implicitHeight, amountText.implicitHeight)
    Accessible.role: Accessible.StaticText
    Accessible.name: accessibleName

    UiText {
        id: labelText
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        size: root.emphasised ? 24 : 17
        color: root.emphasised ? Theme.ink : Theme.grey
    }
    UiText {
        id: amountText
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: root.amount
        size: root.emphasised ? 24 : 17
        font.weight: root.emphasised ? Theme.weightBold : Theme.weightMedium
    }
}
