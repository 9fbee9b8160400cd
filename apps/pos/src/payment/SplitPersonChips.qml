import QtQuick
import Duvo

// The shares of an equal split, in order: the next one to pay in ink, paid ones ticked in
// green. They only show; nothing is pressed here.
//
//   SplitPersonChips { width: …; shares: pay.shares }
Flow {
    id: root

    required property var shares  // rows: text, accessibleName, kind (0 paid, 1 next, 2 later)

    spacing: 8

    Repeater {
        model: root.shares

        Rectangle {
            required property string text
            required property string accessibleName
            required property int kind

            width: label.implicitWidth + 28
            height: label.implicitHeight + 16
            radius: 12
            color: kind === 1 ? Theme.ink : Theme.white
            border.width: 1
            border.color: Theme.border
            Accessible.role: Accessible.StaticText
            Accessible.name: accessibleName

            UiText {
                id: label
                anchors.centerIn: parent
                text: parent.text
                size: 15
                color: parent.kind === 1 ? Theme.white : parent.kind === 0 ? Theme.green : Theme.ink
            }
        }
    }
}
