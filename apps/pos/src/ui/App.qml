import QtQuick
import Duvo

// The window's root: the main screen for the session's phase and the open screen parts, and
// above it the notice, the printer queue, the offline screen and the Wi-Fi screen (kiosk) or
// the shortcuts list (desktop). Everything comes from `Pos`; everything goes out through
// `Commands`.
Rectangle {
    id: root

    color: Theme.background

    // Screens other than the one shown are not loaded: each comes from its file when it is first
    // shown, so the first frame compiles and builds only what it draws.
    Loader {
        id: mainScreen
        objectName: "mainScreen"
        anchors.fill: parent
        source: {
            switch (Pos.mainScreen) {
            case 1: return "PairingScreen.qml"
            case 2: return "SettingsPage.qml"
            case 3: return "BillPage.qml"
            case 4: return "DayClosePage.qml"
            case 5: return "TablesScreen.qml"
            default: return "StartingScreen.qml"
            }
        }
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
        source: "OfflineOverlay.qml"
    }

    Loader {
        active: Pos.wifiShown
        anchors.fill: parent
        source: "WifiPage.qml"
    }

    Loader {
        active: Platform.desktop && RootKeys.shortcutsOpen
        anchors.fill: parent
        source: "ShortcutsLayer.qml"
    }
}
