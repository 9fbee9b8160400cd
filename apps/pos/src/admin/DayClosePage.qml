import QtQuick
import QtQuick.Controls as Controls
import Duvo

// The day-close screen: the business date and the day's state, the day's sales and collections
// as the cloud summed them, what still keeps the day open (open bills, orders waiting for
// confirmation), the day summary print and the close with its confirmation.
Rectangle {
    id: page

    readonly property var view: dayClose.view

    anchors.fill: parent
    color: Theme.background
    Accessible.role: Accessible.Pane
    Accessible.name: "Gün sonu ekranı"

    DayCloseModel { id: dayClose }

    Layer {
        onKeyPressed: (event) => dayClose.key(event)
    }

    // Presses stay here instead of reaching what lies below.
    MouseArea {
        anchors.fill: parent
    }

    Rectangle {
        id: header
        width: parent.width
        height: 72
        color: Theme.white
        border.width: 1
        border.color: Theme.border

        Row {
            x: 24
            anchors.verticalCenter: parent.verticalCenter
            spacing: 16

            Button {
                anchors.verticalCenter: parent.verticalCenter
                label: "‹ Geri"
                accessibleName: "Gün sonu kapat"
                onPressed: dayClose.leaveDayClose()
            }
            UiText {
                anchors.verticalCenter: parent.verticalCenter
                text: "Gün sonu"
                size: 24
                font.weight: Theme.weightBold
            }
        }
    }

    Flickable {
        id: scroller
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        contentWidth: width
        contentHeight: body.height + 48
        boundsBehavior: Flickable.StopAtBounds

        Controls.ScrollBar.vertical: Controls.ScrollBar {
            policy: scroller.contentHeight > scroller.height ? Controls.ScrollBar.AsNeeded
                                                             : Controls.ScrollBar.AlwaysOff
        }

        Column {
            id: body
            x: 24
            y: 24
            width: scroller.width - 48
            spacing: 18

            Row {
                spacing: 16

                UiText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.view.dateText
                    size: 28
                    font.weight: Theme.weightBold
                }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: badgeText.implicitWidth + 32
                    height: 36
                    radius: 18
                    color: page.view.closed ? Theme.ink : Theme.white
                    border.width: 1
                    border.color: Theme.border
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "Durum " + page.view.statusText

                    UiText {
                        id: badgeText
                        anchors.centerIn: parent
                        text: page.view.statusText
                        size: 15
                        font.weight: Theme.weightSemiBold
                        color: page.view.closed ? Theme.white : Theme.ink
                    }
                }
            }

            Item {
                width: parent.width
                height: Math.max(leftColumn.height, rightColumn.height)

                Column {
                    id: leftColumn
                    width: parent.width - rightColumn.width - 18
                    spacing: 18

                    Item {
                        width: parent.width
                        height: Math.max(salesCard.height, collectionsCard.height)

                        AdminSection {
                            id: salesCard
                            width: (parent.width - 18) / 2
                            title: "Satış"
                            compact: true

                            Repeater {
                                model: page.view.sales.length
                                DayCloseInfoRow {
                                    required property int index
                                    readonly property var row: page.view.sales[index] || ({})
                                    label: row.label || ""
                                    value: row.value || ""
                                    emphasised: row.emphasised || false
                                }
                            }
                        }
                        AdminSection {
                            id: collectionsCard
                            x: salesCard.width + 18
                            width: salesCard.width
                            title: "Tahsilat"
                            compact: true

                            Repeater {
                                model: page.view.collections.length
                                DayCloseInfoRow {
                                    required property int index
                                    readonly property var row: page.view.collections[index] || ({})
                                    label: row.label || ""
                                    value: row.value || ""
                                    emphasised: row.emphasised || false
                                }
                            }
                        }
                    }

                    AdminSection {
                        width: parent.width
                        visible: page.view.categories.length > 0
                        title: "Kategoriler"
                        compact: true

                        Repeater {
                            model: page.view.categories.length
                            DayCloseInfoRow {
                                required property int index
                                readonly property var row: page.view.categories[index] || ({})
                                label: row.label || ""
                                value: row.value || ""
                                emphasised: row.emphasised || false
                            }
                        }
                    }
                }

                Column {
                    id: rightColumn
                    x: parent.width - width
                    width: 400
                    spacing: 14

                    AdminSection {
                        width: parent.width
                        title: page.view.openBillsTitle
                        compact: true

                        Repeater {
                            model: page.view.openBills.length
                            DayCloseInfoRow {
                                required property int index
                                readonly property var row: page.view.openBills[index] || ({})
                                label: row.label || ""
                                value: row.value || ""
                                emphasised: row.emphasised || false
                            }
                        }
                        UiText {
                            width: parent.width
                            visible: page.view.hasOpenBillsCaption
                            text: page.view.openBillsCaption
                            size: 16
                            color: Theme.grey
                            wrapMode: Text.Wrap
                        }
                    }
                    UiText {
                        width: parent.width
                        visible: page.view.hasPendingLine
                        text: page.view.pendingLine
                        size: 16
                        color: Theme.red
                        wrapMode: Text.Wrap
                    }
                    UiText {
                        width: parent.width
                        text: page.view.modeText
                        size: 15
                        color: Theme.grey
                        wrapMode: Text.Wrap
                    }
                    UiText {
                        width: parent.width
                        visible: page.view.hasError
                        text: page.view.error
                        size: 16
                        color: Theme.red
                        wrapMode: Text.Wrap
                        Accessible.role: Accessible.StaticText
                        Accessible.name: "Form hatası"
                    }
                    Button {
                        label: "Özeti yazdır"
                        accessibleName: "Gün sonu yazdır"
                        onPressed: dayClose.printDaySummary()
                    }

                    // The close area: closed, blocked (a grey pill saying why), the
                    // confirmation, or the button.
                    UiText {
                        width: parent.width
                        visible: page.view.closeArea === 0
                        text: "Gün kapalı. Yeniden açma yönetim panelinden yapılır."
                        size: 16
                        color: Theme.grey
                        wrapMode: Text.Wrap
                    }
                    Rectangle {
                        width: parent.width
                        height: Theme.touchHeight
                        visible: page.view.closeArea === 1
                        radius: Theme.touchHeight / 2
                        color: Theme.border
                        Accessible.role: Accessible.StaticText
                        Accessible.name: "Günü kapat"

                        UiText {
                            objectName: "pillCaption"
                            anchors.centerIn: parent
                            width: Math.min(implicitWidth, parent.width - 32)
                            elide: Text.ElideRight
                            text: page.view.pillCaption
                            size: 17
                            color: Theme.grey
                        }
                    }
                    Column {
                        width: parent.width
                        visible: page.view.closeArea === 2
                        spacing: 10

                        UiText {
                            width: parent.width
                            text: "Gün kapanınca özet dondurulur ve ödeme alınmaz."
                            size: 16
                            wrapMode: Text.Wrap
                        }
                        Row {
                            spacing: 12
                            Button {
                                label: "Vazgeç"
                                accessibleName: "Kapatmaktan vazgeç"
                                onPressed: dayClose.cancelConfirmation()
                            }
                            Button {
                                label: "Evet, kapat"
                                accessibleName: "Günü kapatmayı onayla"
                                primary: true
                                onPressed: dayClose.closeDay()
                            }
                        }
                    }
                    Button {
                        visible: page.view.closeArea === 3
                        label: "Günü kapat"
                        accessibleName: "Günü kapat"
                        primary: true
                        onPressed: dayClose.askConfirmation()
                    }
                }
            }
        }
    }
}
