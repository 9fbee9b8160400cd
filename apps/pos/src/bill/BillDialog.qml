import QtQuick
import Duvo

// The dialog that the mode names, in place of the bill: a card with its title, explanation,
// choices, error line and "Vazgeç". A press that sends keeps the dialog open until the answer
// is counted; a success closes it, a failure shows the text here.
Flickable {
    id: area

    required property BillContext bill
    readonly property var d: bill.dialog
    readonly property int kind: d.kind

    contentWidth: width
    contentHeight: Math.max(height, card.height + 40)
    clip: true
    interactive: contentHeight > height
    boundsBehavior: Flickable.StopAtBounds

    Rectangle {
        id: card
        objectName: "billDialog"
        x: Math.round((area.width - width) / 2)
        y: Math.max(20, Math.round((area.height - height) / 2))
        width: Math.min(760, area.width - 40)
        height: column.implicitHeight + 64
        color: Theme.white
        border.width: 1
        border.color: Theme.border
        radius: 24
        Accessible.role: Accessible.Dialog
        Accessible.name: area.d.title || ""

        Column {
            id: column
            x: 32
            y: 32
            width: parent.width - 64
            spacing: 18

            UiText {
                width: parent.width
                text: area.d.title || ""
                size: 28
                font.weight: Theme.weightBold
                wrapMode: Text.Wrap
            }
            UiText {
                width: parent.width
                text: area.d.explanation || ""
                size: 17
                color: Theme.grey
                wrapMode: Text.Wrap
            }
            Loader {
                width: parent.width
                sourceComponent: {
                    switch (area.kind) {
                    case 3: return discountBody
                    case 4: return reasonsBody
                    case 5: return reasonsBody
                    case 6: return targetsBody
                    case 7: return targetsBody
                    case 8: return reasonsBody
                    }
                    return null
                }
            }
            UiText {
                visible: area.bill.hasError
                width: parent.width
                text: area.bill.error
                size: 17
                color: Theme.red
                wrapMode: Text.Wrap
                Accessible.role: Accessible.AlertMessage
                Accessible.name: "Form hatası"
            }
            // At the right, clear of the notice line at the window's bottom left.
            Row {
                anchors.right: parent.right
                spacing: 12

                // The discount dialog's own actions stand before "Vazgeç".
                UiText {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: area.kind === 3 && area.bill.busy
                    text: "Gönderiliyor…"
                    size: 18
                    color: Theme.grey
                }
                Button {
                    visible: area.kind === 3 && !area.bill.busy
                    accessibleName: "İndirimi uygula"
                    label: "Uygula"
                    primary: true
                    onPressed: area.bill.applyDiscount()
                }
                Button {
                    visible: area.kind === 3 && area.d.hasDiscount === true
                    accessibleName: "İndirimi kaldır"
                    label: "İndirimi kaldır"
                    onPressed: area.bill.removeDiscount()
                }
                Button {
                    accessibleName: "Vazgeç"
                    label: "Vazgeç"
                    onPressed: area.bill.closeDialog()
                }
            }
        }
    }

    Component {
        id: discountBody
        BillDiscountBody { bill: area.bill }
    }

    // The line, cancel-payment and reopen dialogs: one row of fixed reasons.
    Component {
        id: reasonsBody
        Flow {
            spacing: 12
            Repeater {
                model: area.d.reasons || []
                delegate: Button {
                    required property var modelData
                    accessibleName: modelData.name
                    label: modelData.label
                    primary: modelData.primary === true
                    // The reopened bill's close button comes back where these were.
                    tapSubject: area.kind === 4 || area.kind === 5 ? "" : "bill " + area.bill.tableId
                    tapAction: String(area.bill.summary.status)
                    onPressed: {
                        if (area.kind === 4) area.bill.voidLine(modelData.index)
                        else if (area.kind === 5) area.bill.voidPayment(modelData.index)
                        else area.bill.reopenBill(modelData.index)
                    }
                }
            }
        }
    }

    // Move and merge: the tables to choose from, or why there is none.
    Component {
        id: targetsBody
        Item {
            id: targetsRoot
            readonly property var targets: area.d.targets || []
            implicitHeight: targets.length === 0 ? empty.implicitHeight : flow.implicitHeight

            UiText {
                id: empty
                visible: targetsRoot.targets.length === 0
                text: area.d.emptyText || ""
                size: 18
                color: Theme.grey
            }
            Flow {
                id: flow
                width: parent.width
                spacing: 12
                Repeater {
                    model: targetsRoot.targets
                    delegate: MoveMergeTarget {
                        required property var modelData
                        label: modelData.label
                        total: modelData.total
                        accessibleName: modelData.name
                        onPressed: area.bill.moveOrMerge(modelData.index)
                    }
                }
            }
        }
    }
}
