import QtQuick
import Duvo

// Closes the bill: ink when it can be closed, grey with the reason when it cannot. Always
// pressable; the press does nothing on a bill that cannot be closed.
Interactive {
    id: root

    property string caption
    property bool closable: false

    accessibleName: "Adisyonu kapat"
    implicitHeight: Theme.touchHeight
    radius: 26
    fill: closable ? Theme.ink : Theme.border

    UiText {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, root.width - 24)
        elide: Text.ElideRight
        text: root.caption
        size: 17
        font.weight: Theme.weightSemiBold
        color: root.closable ? Theme.white : Theme.grey
    }
}
