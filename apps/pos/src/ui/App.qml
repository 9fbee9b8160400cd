import QtQuick
import Duvo

// The window's root: the main screen for the session's phase and the open screen parts, and
// above it the notice, the printer queue, the offline screen and the Wi-Fi screen (kiosk) or
// the shortcuts list (desktop). Everything comes from `Pos`; everything goes out through
// `Commands`.
Rectangle {
    id: root

    color: Theme.background

    Loader {
        id: mainScreen
        objectName: "mainScreen"
        anchors.fill: parent
        sourceComponent: {
            switch (Pos.mainScreen) {
            case 1: return pairingScreen
            case 2: return settingsScreen
            case 3: return billScreen
            case 4: return dayCloseScreen
            case 5: return tablesScreen
            default: return startingScreen
            }
        }
    }

    Component {
        id: startingScreen
        EmptyState { title: "Duvo açılıyor…" }
    }
    Component {
        id: pairingScreen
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
    }
    Component {
        id: settingsScreen
        SettingsPage {}
    }
    Component {
        id: billScreen
        BillPage {}
    }
    Component {
        id: dayCloseScreen
        DayClosePage {}
    }
    Component {
        id: tablesScreen
        TablesScreen {}
    }

    Loader {
        active: Pos.notice.present
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.leftMargin: 24
        anchors.bottomMargin: 24
        sourceComponent: NoticeBanner {
            text: Pos.notice.text
            error: Pos.notice.error
            maxWidth: root.width - 48
        }
    }

    Loader {
        active: Pos.printer.bannerShown
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.leftMargin: 24
        anchors.bottomMargin: 84
        sourceComponent: PrinterQueueBanner { text: Pos.printer.bannerText }
    }

    Loader {
        objectName: "offlineScreen"
        active: Pos.offlineShown
        anchors.fill: parent
        sourceComponent: OfflineScreen {
            network: Pos.network.status
            nextRetryAt: Pos.link.nextRetryAt
            lastOnline: Pos.link.lastOnline
            zone: Pos.timeZone
            reason: Pos.link.reason
        }
    }

    Loader {
        active: Pos.wifiShown
        anchors.fill: parent
        sourceComponent: WifiPage {}
    }

    Loader {
        active: Platform.desktop && RootKeys.shortcutsOpen
        anchors.fill: parent
        sourceComponent: ShortcutsOverlay {
            kind: Platform.kind
            onCloseRequested: RootKeys.shortcutsOpen = false
        }
    }
}
