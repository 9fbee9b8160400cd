import QtQuick
import Duvo

// What can be done to the bill, by its status. Nothing is disabled: an action that cannot run
// does nothing, and the close button says what stands in the way.
Column {
    id: root

    required property BillContext bill
    readonly property var s: bill.summary
    readonly property int status: s.status
    // Closing puts "Yeniden aç" where the close button was, and reopening the other way round.
    readonly property string tapSubject: "bill " + bill.tableId

    spacing: 10

    Row {
        visible: root.status === 0
        spacing: 10
        Button {
            width: (root.width - 10) / 2
            accessibleName: "Sipariş ekle"
            label: "Sipariş ekle"
            onPressed: root.bill.showOrderEntry()
        }
        Button {
            width: (root.width - 10) / 2
            accessibleName: "Öde"
            label: root.s.payLabel || ""
            primary: root.s.payPrimary === true
            onPressed: root.bill.showPayment()
        }
    }
    Row {
        visible: root.status === 0
        spacing: 10
        Button {
            width: (root.width - 20) / 3
            accessibleName: "İndirim"
            label: "İndirim"
            onPressed: root.bill.showDiscount()
        }
        Button {
            width: (root.width - 20) / 3
            accessibleName: "Masa taşı"
            label: "Masa taşı"
            onPressed: root.bill.showMove()
        }
        Button {
            width: (root.width - 20) / 3
            accessibleName: "Birleştir"
            label: "Birleştir"
            onPressed: root.bill.showMerge()
        }
    }
    UiText {
        visible: root.status === 0 && root.bill.busy
        width: root.width
        height: Theme.touchHeight
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignHCenter
        text: "Gönderiliyor…"
        size: 17
        color: Theme.grey
    }
    CloseBillButton {
        visible: root.status === 0 && !root.bill.busy
        width: root.width
        caption: root.s.closeCaption || ""
        closable: root.s.closable === true
        tapSubject: root.tapSubject
        tapAction: String(root.status)
        onPressed: root.bill.closeBill()
    }
    UiText {
        visible: root.status === 0
        width: root.width
        text: "Kalem iptali ya da ikram için kaleme dokunun."
        size: 14
        color: Theme.grey
        wrapMode: Text.Wrap
    }
    Button {
        visible: root.status === 1
        width: root.width
        accessibleName: "Yeniden aç"
        label: "Yeniden aç"
        tapSubject: root.tapSubject
        tapAction: String(root.status)
        onPressed: root.bill.showReopen()
    }
    Button {
        width: root.width
        accessibleName: "Bilgi fişi yazdır"
        label: "Bilgi fişi yazdır"
        onPressed: root.bill.printInformationTicket()
    }
}
