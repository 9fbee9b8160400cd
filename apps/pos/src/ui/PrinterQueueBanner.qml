import QtQuick
import Duvo

// Tickets that could not be printed: how many (or that they are being printed now), with a
// resend and a way to drop them.
Rectangle {
    id: root

    required property string text

    implicitWidth: row.implicitWidth + 20 + 12
    implicitHeight: row.implicitHeight + 24
    radius: 18
    color: Theme.white
    border.width: 2
    border.color: Theme.red
    Accessible.role: Accessible.AlertMessage
    Accessible.name: "Yazıcı kuyruğu"

    Row {
        id: row
        x: 20
        y: 12
        spacing: 12

        UiText {
            objectName: "queueText"
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            size: 17
            font.weight: Theme.weightSemiBold
            color: Theme.red
        }
        Button {
            label: "Yeniden yazdır"
            accessibleName: "Yeniden yazdır"
            primary: true
            onPressed: Commands.retryPrintQueue()
        }
        Button {
            label: "Boşalt"
            accessibleName: "Yazıcı kuyruğunu boşalt"
            onPressed: Commands.clearPrintQueue()
        }
    }
}
