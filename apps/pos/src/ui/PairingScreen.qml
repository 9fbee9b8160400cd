import QtQuick
import Duvo

// The pairing view with what it shows from the published state; loaded by the root only
// while the till is not paired.
PairingView {
    code: Pos.pairing.code
    link: Pos.pairing.link
    address: Pos.pairing.address
    noteText: Pos.pairing.noteText
    noteColour: Pos.pairing.noteColour
    expiresAt: Pos.pairing.expiresAt
    linkKind: Pos.link.kind
    retryInSecs: Pos.link.retryInSecs
    kind: Platform.kind
}
