import QtQuick
import Duvo

// Stands in for a screen this version does not have yet: its name and, when the screen can
// be closed, a button that closes it.
//
//   ScreenPlaceholder { title: "Ayarlar"; closeName: "Ayarları kapat"; onCloseRequested: Commands.closeSettings() }
Rectangle {
    id: root

    required property string title
    property string hint: "Bu ekran henüz hazır değil."
    property string closeName  // empty: nothing to close
    signal closeRequested()

    anchors.fill: parent
    color: Theme.background
    Accessible.role: Accessible.Pane
    Accessible.name: root.title

    // Presses stay here instead of reaching what lies below.
    MouseArea {
        anchors.fill: parent
    }

    Column {
        anchors.centerIn: parent
        spacing: Theme.emptyStateSpacing

        UiText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.title
            size: Theme.emptyStateTitleSize
            font.weight: Theme.weightSemiBold
        }
        UiText {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: text.length > 0
            text: root.hint
            size: Theme.emptyStateHintSize
            color: Theme.grey
        }
        Button {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.closeName.length > 0
            label: "Kapat"
            accessibleName: root.closeName
            onPressed: root.closeRequested()
        }
    }
}
