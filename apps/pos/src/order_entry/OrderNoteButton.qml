import QtQuick
import Duvo

// The whole order's note under the basket: "Not: …", or "+ Sipariş notu" while there is none.
Interactive {
    id: root

    required property string noteText

    implicitHeight: caption.implicitHeight + 16
    radius: 12
    borderWidth: 1
    borderColor: Theme.border
    accessibleName: "Sipariş notu"

    UiText {
        id: caption
        x: 12
        y: 8
        width: root.width - 24
        text: root.noteText
        color: Theme.grey
        elide: Text.ElideRight
    }
}
