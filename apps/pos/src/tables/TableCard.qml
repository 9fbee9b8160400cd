import QtQuick
import Duvo

// A table in the list: a fixed 180 × 112 card in its state's colour.
Interactive {
    id: root

    required property string tableLabel
    required property color stateFill
    required property string stateName
    required property string amount
    required property string cardName

    width: 180
    height: 112
    radius: 16
    fill: stateFill
    accessibleName: cardName

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 6

        UiText {
            text: "Masa " + root.tableLabel
            size: 20
            font.weight: Theme.weightBold
        }
        UiText {
            text: root.stateName
            size: 15
            color: Theme.grey
        }
        UiText {
            visible: root.amount.length > 0
            text: root.amount
            size: 16
        }
    }
}
