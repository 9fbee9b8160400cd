import QtQuick
import Duvo

// The header's clock: "%H:%M" in the business's zone. Its own timer redraws only this text,
// once a second, so the minute changes at most about a second late.
Item {
    id: root

    required property TablesModel screenModel
    property int tick: 0
    readonly property string shown: screenModel.clockText(tick)

    implicitWidth: caption.implicitWidth
    implicitHeight: caption.implicitHeight

    Accessible.role: Accessible.StaticText
    Accessible.name: screenModel.clockName(shown)

    Timer {
        interval: 1000
        repeat: true
        running: true
        onTriggered: root.tick++
    }

    UiText {
        id: caption
        text: root.shown
        size: 22
        font.weight: Theme.weightSemiBold
    }
}
