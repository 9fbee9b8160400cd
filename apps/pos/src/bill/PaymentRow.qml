import QtQuick
import Duvo

// One payment of the bill: time and method at the left, the amount with its tip at the right,
// and, for a standing payment of an open bill, the entry that cancels it. A delegate of the
// bill context's `payments`.
Item {
    id: root

    required property BillContext bill
    required property string key
    required property string text
    required property string amount
    required property bool voided
    required property bool cancellable

    implicitHeight: Math.max(leftText.implicitHeight, right.height)

    UiText {
        id: leftText
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - right.width - 12
        elide: Text.ElideRight
        text: root.text
        size: 16
        color: Theme.grey
    }

    Row {
        id: right
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        UiText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.amount
            size: 16
            color: root.voided ? Theme.grey : Theme.ink
        }
        Interactive {
            visible: root.cancellable
            width: cancelText.implicitWidth + 24
            height: cancelText.implicitHeight + 16
            radius: 12
            borderWidth: 1
            borderColor: Theme.border
            accessibleName: "Ödemeyi iptal et"
            onPressed: root.bill.openCancelPayment(root.key)

            UiText {
                id: cancelText
                anchors.centerIn: parent
                text: "İptal"
                size: 14
            }
        }
    }
}
