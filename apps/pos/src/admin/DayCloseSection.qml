import QtQuick
import Duvo

// A titled card of the day-close screen.
//
//   DayCloseSection { title: "Satış"; DayCloseInfoRow { label: "Ciro"; value: "1.250,00 ₺" } }
Rectangle {
    id: root

    required property string title
    default property alias content: body.data

    implicitHeight: column.implicitHeight + 40
    radius: 18
    color: Theme.white
    border.width: 1
    border.color: Theme.border

    Column {
        id: column
        x: 20
        y: 20
        width: root.width - 40
        spacing: 4

        UiText {
            text: root.title
            size: 18
            font.weight: Theme.weightSemiBold
        }
        Column {
            id: body
            width: parent.width
            spacing: 4
        }
    }
}
