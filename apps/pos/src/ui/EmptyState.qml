import QtQuick
import Duvo

// A title, and an optional hint under it, centred in the whole parent.
//
//   EmptyState { title: "Duvo açılıyor…" }
Item {
    id: root

    property string title
    property string hint  // empty: no hint

    anchors.fill: parent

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
            visible: root.hint.length > 0
            text: root.hint
            size: Theme.emptyStateHintSize
            color: Theme.grey
        }
    }
}
