import QtQuick
import Duvo

// A titled card of the settings and the day-close screens: the title, then what the section
// shows. The day-close cards (`compact`) list their rows 4 px apart under a smaller title.
//
//   AdminSection { title: "Sürüm"; UiText { text: "Duvo uygulaması 0.1.0"; size: 17 } }
//   AdminSection { title: "Satış"; compact: true; DayCloseInfoRow { label: "Ciro"; value: "1.250,00 ₺" } }
Rectangle {
    id: root

    required property string title
    property bool compact: false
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
        spacing: root.compact ? 4 : 12

        UiText {
            text: root.title
            size: root.compact ? 18 : 19
            font.weight: Theme.weightSemiBold
        }
        Column {
            id: body
            width: parent.width
            spacing: root.compact ? 4 : 0
        }
    }
}
