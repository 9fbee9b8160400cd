import QtQuick
import Duvo

// One order of the bill: number, source, time and status; its item lines; its note; and the
// buttons that move it to its next status, or "Gönderiliyor…" while a change is on its way.
// A delegate of the bill context's `orders`.
Rectangle {
    id: card

    required property BillContext bill
    required property string key
    required property string numberLabel
    required property string source
    required property string time
    required property string status
    required property bool refused
    required property var lines
    required property string note
    required property bool sending
    required property var buttons
    required property int version

    height: column.implicitHeight + 32
    radius: 18
    color: Theme.background
    border.width: 1
    border.color: Theme.border

    Column {
        id: column
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 8

        Item {
            width: parent.width
            height: Math.max(left.implicitHeight, statusText.implicitHeight)

            Row {
                id: left
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10

                UiText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.numberLabel
                    size: 18
                    font.weight: Theme.weightBold
                }
                UiText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.source
                    size: 15
                    color: Theme.grey
                }
                UiText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.time
                    size: 15
                    color: Theme.grey
                }
            }
            UiText {
                id: statusText
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: card.status
                size: 15
                font.weight: Theme.weightSemiBold
                color: card.refused ? Theme.red : Theme.ink
                Accessible.role: Accessible.StaticText
                Accessible.name: "Sipariş durumu " + card.numberLabel + " " + card.status
            }
        }

        Repeater {
            model: card.lines
            delegate: OrderItemLine {
                required property var modelData
                width: column.width
                line: modelData
                onPressed: card.bill.openLineAction(modelData.id, modelData.name, modelData.tappable)
            }
        }

        UiText {
            visible: card.note.length > 0
            width: parent.width
            text: "Sipariş notu: " + card.note
            size: 15
            color: Theme.grey
            wrapMode: Text.Wrap
        }

        Row {
            visible: card.sending || card.buttons.length > 0
            spacing: 10

            Repeater {
                model: card.sending ? [] : card.buttons
                delegate: Button {
                    required property var modelData
                    accessibleName: modelData.name
                    label: modelData.label
                    // The next status's button comes where this one was.
                    tapSubject: "order " + card.key
                    tapAction: card.status
                    onPressed: card.bill.transitionOrder(card.key, card.version, modelData.to)
                }
            }
            UiText {
                visible: card.sending
                text: "Gönderiliyor…"
                size: 16
                color: Theme.grey
            }
        }
    }
}
