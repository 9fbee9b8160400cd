import QtQuick
import Duvo

// A table without an open bill: order entry opens it by itself, or it is opened at once.
Item {
    id: root

    required property BillContext bill

    Column {
        anchors.centerIn: parent
        spacing: 18

        UiText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Masa boş"
            size: 32
            font.weight: Theme.weightBold
        }
        UiText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Sipariş eklemek masayı kendiliğinden açar."
            size: 18
            color: Theme.grey
        }
        UiText {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.bill.hasError
            text: root.bill.error
            size: 17
            color: Theme.red
            Accessible.role: Accessible.AlertMessage
            Accessible.name: "Form hatası"
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12

            Button {
                accessibleName: "Sipariş ekle"
                label: "Sipariş ekle"
                primary: true
                onPressed: root.bill.showOrderEntry()
            }
            UiText {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.bill.busy
                text: "Gönderiliyor…"
                size: 18
                color: Theme.grey
            }
            Button {
                visible: !root.bill.busy
                accessibleName: "Masayı aç"
                label: "Masayı aç"
                onPressed: root.bill.openBill()
            }
        }
    }
}
