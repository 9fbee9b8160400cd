import QtQuick
import Duvo

// The offline screen with what it shows from the published state; loaded by the root only
// while the link is down.
OfflineScreen {
    network: Pos.network.status
    nextRetryAt: Pos.link.nextRetryAt
    lastOnline: Pos.link.lastOnline
    zone: Pos.timeZone
    reason: Pos.link.reason
}
