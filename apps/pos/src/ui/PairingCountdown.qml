import QtQuick
import Duvo

// Minutes and seconds left on the pairing code, read again every second; empty without an
// expiry, 0:00 once the code has expired until a new one comes.
//
//   PairingCountdown { expiresAt: Pos.pairing.expiresAt }
UiText {
    id: root

    required property real expiresAt  // ms since the epoch; NaN: no expiry
    property int tick: 0

    text: PairingText.countdown(root.expiresAt, root.tick)
    size: 18
    color: Theme.grey

    Timer {
        interval: 1000
        repeat: true
        running: true
        onTriggered: root.tick++
    }
}
