import QtQuick
import Duvo

// One payment of the bill, in place of the bill content: method, split, cash and tip at the
// left; what is due, the keypad and the actions at the right. Its cells live in the model and
// go away with the panel; it closes by setting the bill screen's mode back.
//
//   PaymentPanel { bill: context }   // in BillPage.qml, while the mode is Payment
Item {
    id: root

    required property BillContext bill

    anchors.fill: parent

    PaymentModel {
        id: pay
        bill: root.bill
    }

    Layer {
        // Enter is a press of the submit button: the second Enter of two in a row is judged
        // like the second press of a double tap on it.
        onKeyPressed: (event) => {
            if (pay.isSubmitKey(event, Interaction.hasFocus()))
                submit.press()
            else
                pay.key(event, Interaction.hasFocus())
        }
    }

    Row {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 20

        // ---- the choices ----
        Rectangle {
            width: parent.width - right.width - parent.spacing
            height: parent.height
            color: Theme.white
            radius: 20
            border.width: 1
            border.color: Theme.border

            Flickable {
                anchors.fill: parent
                anchors.margins: 24
                contentHeight: choices.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                clip: true

                Column {
                    id: choices
                    width: parent.width
                    spacing: 16

                    Item {
                        width: parent.width
                        height: Math.max(title.implicitHeight, remaining.implicitHeight)
                        UiText {
                            id: title
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Ödeme"
                            size: 26
                            font.weight: Theme.weightBold
                        }
                        UiText {
                            id: remaining
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: pay.remainingText
                            size: 26
                            font.weight: Theme.weightBold
                            Accessible.name: text
                        }
                    }

                    Row {
                        spacing: 10
                        Repeater {
                            model: pay.methodLabels
                            Chip {
                                required property int index
                                required property string modelData
                                label: modelData
                                accessibleName: "Yöntem " + modelData
                                selected: pay.method === index
                                onPressed: pay.chooseMethod(index)
                            }
                        }
                    }

                    Row {
                        spacing: 10
                        Repeater {
                            model: pay.splitLabels
                            Chip {
                                required property int index
                                required property string modelData
                                label: modelData
                                accessibleName: "Bölme " + modelData
                                selected: pay.split === index
                                onPressed: pay.chooseSplit(index)
                            }
                        }
                    }

                    // ---- the split's detail ----
                    UiText {
                        visible: pay.split === 0
                        text: "Kalan tutarın tamamı alınır."
                        size: 16
                        color: Theme.grey
                    }

                    Column {
                        visible: pay.split === 1
                        width: parent.width
                        spacing: 10
                        Row {
                            spacing: 12
                            UiText {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Kişi"
                                size: 17
                            }
                            Button {
                                label: "−"
                                accessibleName: "Kişi azalt"
                                tapGroup: "persons"
                                onPressed: pay.fewerPersons()
                            }
                            UiText {
                                anchors.verticalCenter: parent.verticalCenter
                                text: String(pay.persons)
                                size: 24
                                font.weight: Theme.weightBold
                                Accessible.name: pay.personsName
                            }
                            Button {
                                label: "+"
                                accessibleName: "Kişi artır"
                                tapGroup: "persons"
                                onPressed: pay.morePersons()
                            }
                        }
                        SplitPersonChips {
                            width: parent.width
                            shares: pay.shares
                        }
                    }

                    Flickable {
                        visible: pay.split === 2
                        width: parent.width
                        height: 220
                        contentHeight: lineRows.implicitHeight
                        boundsBehavior: Flickable.StopAtBounds
                        clip: true
                        Column {
                            id: lineRows
                            width: parent.width
                            spacing: 6
                            Repeater {
                                model: pay.lines
                                PaymentLineCheckRow {
                                    required property string key
                                    required text
                                    required total
                                    required ticked
                                    required accessibleName
                                    width: lineRows.width
                                    onPressed: pay.toggleLine(key)
                                }
                            }
                        }
                    }

                    Column {
                        visible: pay.split === 3
                        width: parent.width
                        spacing: 4
                        UiText {
                            text: "Tutar"
                            size: 14
                            color: Theme.grey
                        }
                        PaymentAmountField {
                            width: parent.width
                            caption: "Tutar"
                            value: pay.amountCell.value
                            focused: pay.padTarget === 0
                            onPressed: pay.editAmount()
                        }
                    }

                    // ---- cash ----
                    Column {
                        visible: pay.cash
                        width: parent.width
                        spacing: 10
                        Column {
                            width: parent.width
                            spacing: 4
                            UiText {
                                text: "Alınan (nakit)"
                                size: 14
                                color: Theme.grey
                            }
                            PaymentAmountField {
                                width: parent.width
                                caption: "Alınan (nakit)"
                                value: pay.tenderedCell.value
                                focused: pay.padTarget === 1
                                onPressed: pay.editTendered()
                            }
                        }
                        Flow {
                            width: parent.width
                            spacing: 8
                            Repeater {
                                model: pay.quick
                                Chip {
                                    required property string key
                                    required label
                                    required accessibleName
                                    required selected
                                    tapSubject: "payment " + root.bill.tableId
                                    tapAction: pay.remainingText
                                    onPressed: pay.chooseQuickCash(key)
                                }
                            }
                        }
                    }

                    // ---- tip ----
                    Row {
                        spacing: 12
                        Chip {
                            anchors.bottom: parent.bottom
                            label: pay.tipOn ? "Bahşiş ✓" : "+ Bahşiş"
                            accessibleName: "Bahşiş"
                            selected: pay.tipOn
                            onPressed: pay.toggleTip()
                        }
                        Column {
                            visible: pay.tipOn
                            width: 260
                            spacing: 4
                            UiText {
                                text: "Bahşiş"
                                size: 14
                                color: Theme.grey
                            }
                            PaymentAmountField {
                                width: parent.width
                                caption: "Bahşiş"
                                value: pay.tipCell.value
                                focused: pay.padTarget === 2
                                onPressed: pay.editTip()
                            }
                        }
                    }
                }
            }
        }

        // ---- what is due, the keypad and the actions ----
        Column {
            id: right
            width: 380
            spacing: 14

            Rectangle {
                width: parent.width
                height: summary.implicitHeight + 36
                color: Theme.background
                radius: 18
                border.width: 1
                border.color: Theme.border

                Column {
                    id: summary
                    x: 18
                    y: 18
                    width: parent.width - 36
                    spacing: 8

                    Item {
                        width: parent.width
                        height: due.implicitHeight
                        UiText {
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Ödenecek"
                            size: 17
                            color: Theme.grey
                        }
                        UiText {
                            id: due
                            anchors.right: parent.right
                            text: pay.dueText
                            size: 24
                            font.weight: Theme.weightBold
                            Accessible.name: pay.dueName
                        }
                    }
                    Item {
                        visible: pay.tipIncluded
                        width: parent.width
                        height: total.implicitHeight
                        UiText {
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Bahşiş dahil"
                            size: 15
                            color: Theme.grey
                        }
                        UiText {
                            id: total
                            anchors.right: parent.right
                            text: pay.totalText
                            size: 17
                        }
                    }
                    Item {
                        visible: pay.cash
                        width: parent.width
                        height: change.implicitHeight
                        UiText {
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Para üstü"
                            size: 17
                            color: Theme.grey
                        }
                        UiText {
                            id: change
                            anchors.right: parent.right
                            text: pay.changeText
                            size: 24
                            font.weight: Theme.weightBold
                            color: Theme.green
                            Accessible.name: pay.changeName
                        }
                    }
                }
            }

            AmountPad {
                anchors.horizontalCenter: parent.horizontalCenter
                target: pay.padCell
                prefix: "Tuş"
            }

            UiText {
                visible: pay.hasError
                width: parent.width
                wrapMode: Text.Wrap
                text: pay.errorText
                size: 16
                color: Theme.red
                Accessible.name: "Form hatası"
            }

            UiText {
                visible: pay.busy
                text: "Gönderiliyor…"
                size: 18
                color: Theme.grey
            }
            Button {
                id: submit
                visible: !pay.busy
                width: parent.width
                primary: true
                label: pay.submitLabel
                accessibleName: "Ödemeyi kaydet"
                // A share paid offers the next one under the same button.
                tapSubject: "payment " + root.bill.tableId
                tapAction: pay.remainingText
                onPressed: pay.submit()
            }

            Button {
                width: parent.width
                label: "Vazgeç"
                accessibleName: "Ödemeden vazgeç"
                onPressed: pay.cancel()
            }
        }
    }
}
