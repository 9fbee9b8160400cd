import QtQuick
import Duvo

// One table's bill: the header, the closed-elsewhere banner, and below them what the bill
// context's mode and props choose: the bill itself, the empty table, order entry, payment or one
// of the six dialogs. Everything is read from `context`; every press goes through it.
Rectangle {
    id: page

    anchors.fill: parent
    color: Theme.background
    Accessible.role: Accessible.Pane
    Accessible.name: "Adisyon ekranı"

    // First, so that the panels' own layers stack above it.
    Layer {
        onKeyPressed: (event) => context.key(event)
    }

    BillContext { id: context }

    BillHeader {
        id: header
        bill: context
        width: parent.width
    }

    Rectangle {
        id: banner
        visible: context.closedElsewhere
        anchors.top: header.bottom
        width: parent.width
        height: visible ? bannerText.implicitHeight + 24 : 0
        color: Theme.alertFill
        Accessible.role: Accessible.AlertMessage
        Accessible.name: "Adisyon başka yerden kapatıldı"

        UiText {
            id: bannerText
            x: 24
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 48
            text: "Adisyon başka yerden kapatıldı. Açık ödeme ekranı kapandı; güncel durum aşağıda."
            size: 17
            color: Theme.red
            wrapMode: Text.Wrap
        }
    }

    Loader {
        id: content
        objectName: "billContent"
        anchors.top: banner.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        sourceComponent: {
            switch (context.content) {
            case 0: return loading
            case 1: return emptyTable
            case 2: return billContent
            case 3: return orderEntry
            case 4: return payment
            case 5: return dialog
            }
            return loading
        }
    }

    Component {
        id: loading
        Item {
            UiText {
                anchors.centerIn: parent
                text: "Adisyon yükleniyor…"
                size: 22
                color: Theme.grey
            }
        }
    }
    Component {
        id: emptyTable
        BillEmptyTable { bill: context }
    }
    Component {
        id: billContent
        BillContent { bill: context }
    }
    Component {
        id: orderEntry
        OrderEntryPanel { bill: context }
    }
    Component {
        id: payment
        PaymentPanel { bill: context }
    }
    Component {
        id: dialog
        BillDialog { bill: context }
    }
}
