import QtQuick
import Duvo

// An amount being typed on the payment panel: the text with the lira sign, "0 ₺" in grey while
// empty. Pressing it points the keypad at it; the panel keeps the text.
//
//   PaymentAmountField { caption: "Tutar"; value: pay.amountCell.value; focused: …; onPressed: … }
Interactive {
    id: root

    property string caption
    property string value
    property bool focused: false

    accessibleName: "Alan " + caption
    implicitHeight: 56
    radius: 12
    fill: Theme.white
    borderWidth: focused ? 2.5 : 1.5
    borderColor: focused ? Theme.primary : Theme.border

    UiText {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideLeft
        text: root.value === "" ? "0 ₺" : root.value + " ₺"
        size: 26
        font.weight: Theme.weightBold
        color: root.value === "" ? Theme.grey : Theme.ink
    }
}
