import QtQuick
import Duvo

// One item of an order card: quantity, name and modifiers, its note, and its total; a voided
// line is grey and marked. The whole line is pressable; the bill decides whether it opens the
// line dialog.
Interactive {
    id: root

    required property var line

    readonly property color textColour: line.voided ? Theme.grey : Theme.ink

    accessibleName: "Kalem " + line.name
    implicitHeight: Math.max(52, texts.implicitHeight + 12)
    radius: 12
    fill: line.voided ? Theme.mutedFill : Theme.white

    Column {
        id: texts
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: root.width - 24 - right.width - 12
        spacing: 2

        UiText {
            width: parent.width
            text: root.line.text
            size: 17
            color: root.textColour
            wrapMode: Text.Wrap
        }
        UiText {
            visible: root.line.note.length > 0
            width: parent.width
            text: "Not: " + root.line.note
            size: 14
            color: Theme.grey
            wrapMode: Text.Wrap
        }
    }

    Row {
        id: right
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        UiText {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.line.voided
            text: "İkram / iptal"
            size: 14
            color: Theme.red
        }
        UiText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.line.total
            size: 17
            font.weight: Theme.weightMedium
            color: root.textColour
        }
    }
}
