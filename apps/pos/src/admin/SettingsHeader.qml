import QtQuick
import Duvo

// The header row of the settings views: "‹ Geri" and the title. The button's name is the
// title's: "Ayarlar kapat", "Yazıcı adresi kapat", …
//
//   SettingsHeader { title: "Ayarlar"; onBack: model.closeSettings() }
Rectangle {
    id: root

    required property string title
    signal back()

    width: parent ? parent.width : implicitWidth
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
            accessibleName: root.title + " kapat"
            onPressed: root.back()
        }
        UiText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            size: 24
            font.weight: Theme.weightBold
        }
    }
}
