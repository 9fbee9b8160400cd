import QtQuick
import Duvo

// The link status: a dot and a text. The bridge fills `kind` (Connecting 0, Online 1,
// Offline 2) and, while offline, the published delay; the pill does not count down itself.
//
//   ConnectionPill { kind: 2; retryInSecs: 30 }
Rectangle {
    id: root

    property int kind: 0
    property real retryInSecs: 0

    implicitHeight: Theme.pillHeight
    implicitWidth: row.implicitWidth + 2 * Theme.pillPaddingX
    radius: Theme.pillHeight / 2
    color: Theme.white
    border.width: 1
    border.color: Theme.border

    Row {
        id: row
        anchors.centerIn: parent
        spacing: Theme.pillSpacing

        Rectangle {
            objectName: "dot"
            anchors.verticalCenter: parent.verticalCenter
            width: Theme.pillDot
            height: Theme.pillDot
            radius: Theme.pillDot / 2
            color: Ui.pillDot(root.kind)
        }
        UiText {
            objectName: "text"
            anchors.verticalCenter: parent.verticalCenter
            text: Ui.pillText(root.kind, root.retryInSecs)
            size: Theme.pillFontSize
        }
    }
}
