import QtQuick
import Duvo

// The discount dialog's choices: a preset percentage or a typed amount, and the reason.
Column {
    id: root

    required property BillContext bill
    readonly property var d: bill.dialog

    spacing: 16

    UiText {
        text: "Yüzde"
        size: 15
        color: Theme.grey
    }
    Flow {
        width: root.width
        spacing: 10

        Repeater {
            model: root.d.presets || []
            delegate: DiscountPresetChip {
                required property var modelData
                bill: root.bill
                preset: modelData
            }
        }
        Chip {
            accessibleName: "İndirim tutar"
            label: "Tutar"
            selected: root.d.amountChosen === true
            onPressed: root.bill.chooseDiscountAmount()
        }
    }
    Row {
        visible: root.d.amountChosen === true
        spacing: 24

        Loader {
            // Built only while an amount is chosen.
            active: root.d.amountChosen === true
            sourceComponent: AmountPad {
                target: root.bill.discountAmount
                prefix: "İndirim"
            }
        }
        UiText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.d.amountShown || ""
            size: 34
            font.weight: Theme.weightBold
            Accessible.role: Accessible.StaticText
            Accessible.name: "İndirim tutarı"
        }
    }
    UiText {
        text: "Gerekçe"
        size: 15
        color: Theme.grey
    }
    Flow {
        width: root.width
        spacing: 10

        Repeater {
            model: root.d.reasons || []
            delegate: ReasonChip {
                required property var modelData
                bill: root.bill
                reason: modelData
            }
        }
    }
}
