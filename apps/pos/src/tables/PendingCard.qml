import QtQuick
import Duvo

// One entry of the pending panel: its kind, table, room and age; for an order its number,
// total, lines and note, and then "Gönderiliyor…", the reject picker or the order's buttons.
Rectangle {
    id: root

    required property TablesModel screenModel
    property int tick: 0
    property string key
    property string cardName
    property string kindLabel
    property color kindColour
    property string title
    property string roomName
    property real createdAt
    property bool isOrder: false
    property string numberLabel
    property string total
    property var lines: []
    property string note
    property bool sending: false
    property bool pickerOpen: false
    property var actions: []
    property string rejectNoOneName
    property string rejectWrongName
    readonly property string actionsKey: actions.map((a) => a.label).join("|")

    height: column.implicitHeight + 32
    radius: 18
    color: Theme.background
    border.width: 1
    border.color: Theme.border
    Accessible.role: Accessible.Grouping
    Accessible.name: cardName

    Column {
        id: column
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 10

        Item {
            width: parent.width
            height: Math.max(left.height, age.implicitHeight)

            Row {
                id: left
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                width: Math.min(implicitWidth, parent.width - age.implicitWidth - 8)

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: badgeText.implicitWidth + 20
                    height: badgeText.implicitHeight + 8
                    radius: 10
                    color: root.kindColour
                    UiText {
                        id: badgeText
                        anchors.centerIn: parent
                        text: root.kindLabel
                        size: 14
                        font.weight: Theme.weightSemiBold
                        color: Theme.white
                    }
                }
                UiText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.title
                    size: 20
                    font.weight: Theme.weightBold
                }
                UiText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.roomName
                    size: 15
                    color: Theme.grey
                }
            }
            UiText {
                id: age
                objectName: "age"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: root.screenModel.ageText(root.createdAt, root.tick)
                size: 15
                color: Theme.grey
            }
        }

        // The order block.
        Item {
            visible: root.isOrder
            width: parent.width
            height: Math.max(number.implicitHeight, amount.implicitHeight)
            UiText {
                id: number
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: root.numberLabel
                size: 15
                color: Theme.grey
            }
            UiText {
                id: amount
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: root.total
                size: 17
                font.weight: Theme.weightSemiBold
            }
        }
        Column {
            visible: root.isOrder
            width: parent.width
            spacing: 4
            Repeater {
                model: root.lines
                delegate: UiText {
                    required property string modelData
                    width: parent.width
                    text: modelData
                    size: 17
                    wrapMode: Text.WordWrap
                }
            }
        }
        UiText {
            visible: root.isOrder && root.note.length > 0
            width: parent.width
            text: root.note
            size: 15
            color: Theme.grey
            wrapMode: Text.WordWrap
        }

        // The action area: only what applies is made.
        Loader {
            active: root.isOrder
            width: parent.width
            visible: active
            sourceComponent: root.sending ? sendingText : (root.pickerOpen ? picker : buttons)
        }
    }

    Component {
        id: sendingText
        UiText {
            text: "Gönderiliyor…"
            size: 16
            color: Theme.grey
        }
    }

    Component {
        id: picker
        Column {
            spacing: 10

            UiText {
                text: "Ret nedeni"
                size: 15
                color: Theme.grey
            }
            Flow {
                width: parent.width
                spacing: 10
                Button {
                    accessibleName: root.rejectNoOneName
                    label: "Masada kimse yok"
                    onPressed: root.screenModel.reject(root.key, 0)
                }
                Button {
                    accessibleName: root.rejectWrongName
                    label: "Yanlış masa"
                    onPressed: root.screenModel.reject(root.key, 1)
                }
            }
            Button {
                accessibleName: "Vazgeç"
                label: "Vazgeç"
                onPressed: root.screenModel.closePicker(root.key)
            }
        }
    }

    Component {
        id: buttons
        Flow {
            spacing: 10
            Repeater {
                model: root.actions
                delegate: Button {
                    required property var modelData
                    required property int index
                    accessibleName: modelData.name
                    label: modelData.label
                    primary: modelData.primary
                    // The next status's button comes where this one was.
                    tapSubject: "pending " + root.key
                    tapAction: root.actionsKey
                    onPressed: root.screenModel.pressAction(root.key, index)
                }
            }
        }
    }
}
