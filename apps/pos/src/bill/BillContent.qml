import QtQuick
import Duvo

// The bill itself: its orders as cards at the left; at the right its totals, payments, error
// line and actions.
Item {
    id: root

    required property BillContext bill
    readonly property var s: bill.summary
    readonly property bool open: s.status === 0

    Flickable {
        id: orders
        objectName: "billOrders"
        x: 20
        y: 20
        width: parent.width - 40 - 20 - panel.width
        height: parent.height - 40
        contentHeight: cards.height
        clip: true
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: cards
            width: orders.width
            spacing: 12

            Repeater {
                model: root.bill.orders
                delegate: OrderCard {
                    width: cards.width
                    bill: root.bill
                }
            }
            UiText {
                visible: !root.s.hasOrders
                text: "Henüz sipariş yok."
                size: 18
                color: Theme.grey
            }
        }
    }

    Rectangle {
        id: panel
        x: parent.width - 20 - width
        y: 20
        width: 430
        height: Math.min(parent.height - 40, side.height + 40)
        color: Theme.white
        border.width: 1
        border.color: Theme.border
        radius: 20

        Flickable {
            id: sideScroll
            x: 20
            y: 20
            width: parent.width - 40
            height: parent.height - 40
            contentHeight: side.height
            clip: true
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: side
                width: sideScroll.width
                spacing: 10

                Repeater {
                    model: root.s.totals || []
                    delegate: BillTotalRow {
                        required property var modelData
                        width: side.width
                        label: modelData.label
                        amount: modelData.amount
                        emphasised: modelData.emphasised
                        accessibleName: modelData.name
                    }
                }
                Repeater {
                    model: root.bill.payments
                    delegate: PaymentRow {
                        width: side.width
                        bill: root.bill
                    }
                }
                UiText {
                    visible: root.bill.hasError
                    width: side.width
                    text: root.bill.error
                    size: 16
                    color: Theme.red
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: "Form hatası"
                }
                Item {
                    width: 1
                    height: 6
                }
                BillActions {
                    width: side.width
                    bill: root.bill
                }
            }
        }
    }
}
