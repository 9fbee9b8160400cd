import QtQuick
import Duvo

// The keyboard-shortcuts list of the desktop kinds, loaded by the root only while it is open.
ShortcutsOverlay {
    kind: Platform.kind
    onCloseRequested: RootKeys.shortcutsOpen = false
}
