import QtQuick
import Duvo

// The kiosk's network state in the header; a press opens the network screen.
Interactive {
    id: root

    property string label

    accessibleName: "Ağ ayarları"
    implicitHeight: 40
    implicitWidth: caption.implicitWidth + 28
    radius: 20
    fill: Theme.white
    borderWidth: 1
    borderColor: Theme.border

    UiText {
        id: caption
        anchors.centerIn: parent
        text: root.label
        size: 16
    }
}
