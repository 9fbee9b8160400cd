import QtQuick
import QtQuick.Controls as Controls
import Duvo

// The pending work of every room: the header with the waiting count, then the waiting cards
// (or the empty state) and the kitchen's orders, in one scrolling list. Ages move on every
// 30 s even when nothing else changes.
Rectangle {
    id: root

    required property TablesModel screenModel
    property int tick: 0

    color: Theme.white
    border.width: 1
    border.color: Theme.border

    Timer {
        interval: 30000
        repeat: true
        running: true
        onTriggered: root.tick++
    }

    Row {
        id: header
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.leftMargin: 24
        anchors.topMargin: 20
        height: Math.max(title.implicitHeight, badge.height)
        spacing: 10

        UiText {
            id: title
            anchors.verticalCenter: parent.verticalCenter
            text: "Bekleyenler"
            size: 24
            font.weight: Theme.weightBold
        }
        Rectangle {
            id: badge
            readonly property bool any: root.screenModel.waitingCount > 0
            anchors.verticalCenter: parent.verticalCenter
            width: count.implicitWidth + 20
            height: count.implicitHeight + 4
            radius: 12
            color: any ? Theme.primary : Theme.border
            Accessible.role: Accessible.StaticText
            Accessible.name: "Bekleyen sayısı " + root.screenModel.waitingCount

            UiText {
                id: count
                anchors.centerIn: parent
                text: root.screenModel.waitingCount
                size: 16
                color: badge.any ? Theme.white : Theme.grey
            }
        }
    }

    // Only the rows in view (and a little beyond) have delegates: a card that moves or changes
    // costs one card however long the list is. Tests reach a card by its model row
    // (positionViewAtIndex), not by walking every card.
    ListView {
        id: list
        objectName: "pendingList"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.topMargin: 12
        anchors.leftMargin: 1
        anchors.rightMargin: 1
        anchors.bottomMargin: 1
        clip: true
        spacing: 12
        bottomMargin: 20
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick
        Accessible.role: Accessible.List
        Accessible.name: "Bekleyen işler"

        Controls.ScrollBar.vertical: Controls.ScrollBar { visible: !root.screenModel.kiosk }

        model: root.screenModel.pending

        delegate: Item {
            id: row

            required property int index
            required property string key
            required property int rowType
            required property string cardName
            required property string kindLabel
            required property color kindColour
            required property string title
            required property string roomName
            required property real createdAt
            required property bool isOrder
            required property string numberLabel
            required property string total
            required property var lines
            required property string note
            required property bool sending
            required property bool pickerOpen
            required property var actions
            required property string rejectNoOneName
            required property string rejectWrongName
            required property string heading
            required property string hint

            width: list.width
            height: loader.item ? loader.item.height : 0

            Loader {
                id: loader
                width: parent.width
                sourceComponent: row.rowType === 0 ? card : (row.rowType === 1 ? emptyState : kitchenHeading)
            }

            Component {
                id: card
                Item {
                    width: row.width
                    height: face.height
                    PendingCard {
                        id: face
                        x: 20
                        width: parent.width - 40
                        screenModel: root.screenModel
                        tick: root.tick
                        key: row.key
                        cardName: row.cardName
                        kindLabel: row.kindLabel
                        kindColour: row.kindColour
                        title: row.title
                        roomName: row.roomName
                        createdAt: row.createdAt
                        isOrder: row.isOrder
                        numberLabel: row.numberLabel
                        total: row.total
                        lines: row.lines
                        note: row.note
                        sending: row.sending
                        pickerOpen: row.pickerOpen
                        actions: row.actions
                        rejectNoOneName: row.rejectNoOneName
                        rejectWrongName: row.rejectWrongName
                    }
                }
            }

            Component {
                id: emptyState
                Column {
                    width: row.width
                    topPadding: 32
                    bottomPadding: 32
                    leftPadding: 24
                    rightPadding: 24
                    spacing: 8

                    UiText {
                        width: parent.width - 48
                        text: row.heading
                        size: 20
                        font.weight: Theme.weightSemiBold
                        wrapMode: Text.WordWrap
                    }
                    UiText {
                        width: parent.width - 48
                        text: row.hint
                        size: 16
                        color: Theme.grey
                        wrapMode: Text.WordWrap
                    }
                }
            }

            Component {
                id: kitchenHeading
                Item {
                    width: row.width
                    height: caption.implicitHeight + 12
                    UiText {
                        id: caption
                        x: 24
                        y: 12
                        text: row.heading
                        size: 18
                        font.weight: Theme.weightSemiBold
                        color: Theme.grey
                    }
                }
            }
        }
    }
}
