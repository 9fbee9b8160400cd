import QtQuick
import QtQuick.Layouts
import Duvo

// A new order for the bill's table: categories and products on the left, the basket with its
// notes, total and the send button on the right; the modifier dialog and the note editor over
// both. The bill screen shows it in its content area and removes it to leave, so everything
// here starts afresh each time it is opened.
Item {
    id: panel

    required property BillContext bill

    anchors.fill: parent

    OrderEntryModel {
        id: orderEntry
        bill: panel.bill
    }

    Layer {
        id: layer
        // Enter in the note editor is a press of its "Tamam": the second Enter of two in a row
        // is judged like the second press of a double tap on it.
        onKeyPressed: (event) => {
            if (orderEntry.isSaveNoteKey(event, layer.isTop(), Interaction.hasFocus()))
                noteEditor.item.save.press()
            else
                orderEntry.key(event, layer.isTop(), Interaction.hasFocus())
        }
    }

    Row {
        id: main
        anchors.fill: parent

        // Menu column.
        Item {
            width: main.width - basketColumn.width
            height: main.height

            ListView {
                id: strip
                x: 20
                y: 20
                width: parent.width - 40
                height: 60
                orientation: ListView.Horizontal
                spacing: 10
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: orderEntry.categories
                delegate: Item {
                    id: tabPlace
                    required property string categoryId
                    required property string name
                    required property bool selected
                    width: tab.implicitWidth
                    height: strip.height
                    CategoryTab {
                        id: tab
                        anchors.verticalCenter: parent.verticalCenter
                        width: implicitWidth
                        categoryId: tabPlace.categoryId
                        name: tabPlace.name
                        selected: tabPlace.selected
                        onPressed: orderEntry.selectCategory(categoryId)
                    }
                }
            }

            GridView {
                id: grid
                x: 20
                y: strip.y + strip.height + 16
                width: parent.width - 40
                height: parent.height - y - 20
                cellWidth: 180 + 12
                cellHeight: 104 + 12
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: orderEntry.products
                delegate: ProductTile {
                    required property string key
                    onPressed: orderEntry.tapProduct(key)
                }
            }
        }

        // Basket column.
        Rectangle {
            id: basketColumn
            width: 440
            height: main.height
            color: Theme.white
            border.width: 1
            border.color: Theme.border

            ColumnLayout {
                x: 20
                y: 20
                width: parent.width - 40
                height: parent.height - 40
                spacing: 10

                UiText {
                    Layout.fillWidth: true
                    text: orderEntry.header
                    size: 22
                    font.weight: Theme.weightBold
                    elide: Text.ElideRight
                }

                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    ListView {
                        id: basketList
                        anchors.fill: parent
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        model: orderEntry.basketRows
                        delegate: BasketRow {
                            width: basketList.width
                            onDecrease: orderEntry.decreaseQuantity(index)
                            onIncrease: orderEntry.increaseQuantity(index)
                            onEditNote: orderEntry.editLineNote(index)
                        }
                        // A new line shows itself; a removal leaves the view where it is.
                        property int shownCount: 0
                        onCountChanged: {
                            if (count > shownCount) positionViewAtEnd()
                            shownCount = count
                        }
                    }
                    UiText {
                        visible: orderEntry.basketEmpty
                        width: parent.width
                        text: "Ürüne dokunarak sepete ekleyin."
                        size: 16
                        color: Theme.grey
                        wrapMode: Text.Wrap
                    }
                }

                OrderNoteButton {
                    Layout.fillWidth: true
                    noteText: orderEntry.orderNoteText
                    onPressed: orderEntry.editOrderNote()
                }

                Item {
                    Layout.fillWidth: true
                    implicitHeight: Math.max(totalCaption.implicitHeight, totalAmount.implicitHeight)
                    UiText {
                        id: totalCaption
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Toplam"
                        size: 20
                    }
                    UiText {
                        id: totalAmount
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: orderEntry.totalText
                        size: 22
                        font.weight: Theme.weightBold
                    }
                }

                UiText {
                    Layout.fillWidth: true
                    visible: orderEntry.hasError
                    text: orderEntry.error
                    size: 16
                    color: Theme.red
                    wrapMode: Text.Wrap
                    Accessible.name: "Form hatası"
                }

                Row {
                    spacing: 10

                    Button {
                        label: "Vazgeç"
                        accessibleName: "Siparişten vazgeç"
                        onPressed: orderEntry.cancelOrder()
                    }
                    Button {
                        visible: !panel.bill.busy
                        label: "Siparişi gönder"
                        accessibleName: "Siparişi gönder"
                        primary: true
                        onPressed: orderEntry.sendOrder()
                    }
                    UiText {
                        visible: panel.bill.busy
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Gönderiliyor…"
                        size: 18
                        color: Theme.grey
                    }
                }
            }
        }
    }

    // Modifier dialog: the backdrop takes every press so nothing beneath is tapped.
    Loader {
        anchors.fill: parent
        active: orderEntry.dialogOpen
        sourceComponent: Rectangle {
            color: Theme.backdrop

            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                hoverEnabled: true
            }
            ModifierDialog {
                anchors.centerIn: parent
                entry: orderEntry
                maxHeight: parent.height - 40
            }
        }
    }

    // Note editor, above the dialog.
    Loader {
        id: noteEditor
        anchors.fill: parent
        active: orderEntry.noteEditorOpen
        sourceComponent: Rectangle {
            readonly property Item save: saveNoteButton

            color: Theme.background

            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                hoverEnabled: true
            }

            Column {
                x: 32
                y: 32
                width: parent.width - 64
                spacing: 16

                UiText {
                    text: orderEntry.noteTitle
                    size: 26
                    font.weight: Theme.weightBold
                }

                Rectangle {
                    width: parent.width
                    height: 60
                    radius: 12
                    color: Theme.white
                    border.width: 2
                    border.color: Theme.primary
                    Accessible.role: Accessible.EditableText
                    Accessible.name: "Not alanı"

                    // A note longer than the field keeps its end, and the caret, in view.
                    Item {
                        id: viewport
                        x: 16
                        width: parent.width - 32
                        height: parent.height
                        clip: true

                        Row {
                            x: Math.min(0, viewport.width - width)
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: Theme.caretGap

                            UiText {
                                objectName: "noteShown"
                                anchors.verticalCenter: parent.verticalCenter
                                text: orderEntry.noteText.value
                                size: 22
                            }
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 2
                                height: 26
                                color: Theme.primary
                            }
                        }
                    }
                }

                Row {
                    spacing: 12

                    Button {
                        label: "Vazgeç"
                        accessibleName: "Notu bırak"
                        onPressed: orderEntry.closeNoteEditor()
                    }
                    Button {
                        id: saveNoteButton
                        label: "Tamam"
                        accessibleName: "Notu kaydet"
                        primary: true
                        onPressed: orderEntry.saveNote()
                    }
                }

                Loader {
                    anchors.horizontalCenter: parent.horizontalCenter
                    active: OnScreenKeyboard.shown
                    sourceComponent: TextKeyboard {
                        target: orderEntry.noteText
                        symbols: orderEntry.keyboardSymbols
                        shift: orderEntry.keyboardShift
                        maxChars: orderEntry.noteMaxChars
                    }
                }
            }
        }
    }
}
