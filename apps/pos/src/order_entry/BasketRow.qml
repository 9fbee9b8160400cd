import QtQuick
import Duvo

// One basket line: its title and total, its note, the quantity between "−" and "+", and "Not".
// The row keeps nothing of its own; the panel acts on its position when it is pressed.
Rectangle {
    id: root

    required property int index
    required property string name
    required property string title
    required property string totalText
    required property string note
    required property int quantity

    // The line's own stepper: when a line goes, the next one's "−" comes under the finger, and
    // the rest of the tap leaves it alone.
    readonly property string stepperGroup: Interaction.newTapGroup("stepper")

    signal decrease()
    signal increase()
    signal editNote()

    implicitHeight: lines.implicitHeight + 16
    color: "transparent"
    border.width: 1
    border.color: Theme.border

    Column {
        id: lines
        y: 8
        width: root.width
        spacing: 6

        Item {
            width: parent.width
            height: Math.max(titleText.implicitHeight, totalLabel.implicitHeight)

            UiText {
                id: titleText
                width: parent.width - totalLabel.implicitWidth - 12
                text: root.title
                size: 17
                font.weight: Theme.weightMedium
                wrapMode: Text.Wrap
            }
            UiText {
                id: totalLabel
                anchors.right: parent.right
                text: root.totalText
                size: 17
            }
        }

        UiText {
            visible: root.note.length > 0
            width: parent.width
            text: "Not: " + root.note
            size: 14
            color: Theme.grey
            wrapMode: Text.Wrap
        }

        Row {
            spacing: 10

            StepperButton {
                label: "\u2212"
                accessibleName: "Azalt " + root.name
                tapGroup: root.stepperGroup
                onPressed: root.decrease()
            }
            UiText {
                anchors.verticalCenter: parent.verticalCenter
                text: root.quantity
                size: 20
                font.weight: Theme.weightBold
            }
            StepperButton {
                label: "+"
                accessibleName: "Artır " + root.name
                tapGroup: root.stepperGroup
                onPressed: root.increase()
            }
            Button {
                label: "Not"
                accessibleName: "Not " + root.name
                onPressed: root.editNote()
            }
        }
    }
}
