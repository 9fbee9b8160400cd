import QtQuick
import Duvo

// A small white-on-colour label beside a network's name: "Bağlı", "Kayıtlı", "Bağlanıyor…".
Rectangle {
    id: root

    required property string label
    required property color colour

    implicitWidth: caption.implicitWidth + 20
    implicitHeight: caption.implicitHeight + 6
    radius: 10
    color: root.colour

    UiText {
        id: caption
        anchors.centerIn: parent
        text: root.label
        size: 13
        font.weight: Theme.weightSemiBold
        color: Theme.white
    }
}
