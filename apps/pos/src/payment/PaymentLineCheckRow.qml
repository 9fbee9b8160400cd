import QtQuick
import Duvo

// One bill line that can be ticked for a by-line payment: the tick, quantity and name at the
// left, the line's total at the right.
//
//   PaymentLineCheckRow { text: "☐ 2 × Ayran"; total: "80,00 ₺"; ticked: false; onPressed: … }
Interactive {
    id: root

    property string text
    property string total
    property bool ticked: false

    implicitHeight: 52
    radius: 12
    fill: ticked ? Theme.highlightFill : Theme.white
    borderWidth: 1.5
    borderColor: ticked ? Theme.primary : Theme.border

    UiText {
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.right: amount.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        text: root.text
        size: 16
    }
    UiText {
        id: amount
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        text: root.total
        size: 16
    }
}
