import QtQuick
import Duvo

// One card of the settings: the title, then what the section shows.
//
//   SettingsSection { title: "Sürüm"; UiText { text: "Duvo uygulaması 0.1.0"; size: 17 } }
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
        spacing: 12

        UiText {
            text: root.title
            size: 19
            font.weight: Theme.weightSemiBold
        }
        Column {
            id: body
            width: parent.width
        }
    }
}
