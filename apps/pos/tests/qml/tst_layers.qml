import QtQuick
import QtTest
import Duvo

// Only the top layer takes keys; a layer goes the moment its screen leaves; nothing on the
// kiosk. The root keys (F1) act over every layer, shortcuts only on a bare screen.
Item {
    id: testRoot
    width: 800
    height: 600

    property var log: []

    component Screen: Item {
        id: screenRoot
        property string name
        property bool closeOnEscape: false
        property var sink: testRoot
        signal closeRequested()
        readonly property alias keyLayer: keyLayer
        anchors.fill: parent
        Layer {
            id: keyLayer
            onKeyPressed: (event) => {
                screenRoot.sink.log.push(screenRoot.name + ":" + event.key)
                if (screenRoot.closeOnEscape && event.key === "Escape")
                    screenRoot.closeRequested()
            }
        }
    }

    Loader {
        id: screen
        anchors.fill: parent
        active: false
        sourceComponent: Screen { name: "screen" }
    }
    Loader {
        id: dialog
        anchors.fill: parent
        active: false
        sourceComponent: Screen {
            name: "dialog"
            closeOnEscape: true
            onCloseRequested: dialog.active = false
        }
    }
    // Two layers born in one tree: the inner one is created later and is the top.
    Loader {
        id: nested
        anchors.fill: parent
        active: false
        sourceComponent: Screen {
            name: "outer"
            Screen { name: "inner" }
        }
    }
    Repeater {
        id: repeated
        model: 0
        Screen { name: "repeated" + index }
    }
    Loader {
        id: overlay
        anchors.fill: parent
        active: RootKeys.shortcutsOpen
        sourceComponent: ShortcutsOverlay {
            kind: 2
            onCloseRequested: RootKeys.shortcutsOpen = false
        }
    }

    TestCase {
        name: "Layers"
        when: windowShown

        function init() {
            Interaction.platformKind = 2
            Interaction.attachWindow(testRoot.Window.window)
            RootKeys.shortcutsOpen = false
            screen.active = false
            dialog.active = false
            nested.active = false
            repeated.model = 0
            testRoot.log = []
            compare(Interaction.depth, 0)
        }

        function test_only_the_top_layer_takes_keys() {
            screen.active = true
            compare(Interaction.depth, 1)
            verify(screen.item.keyLayer.atTop)
            keyClick(Qt.Key_F5)
            compare(testRoot.log, ["screen:F5"])

            dialog.active = true
            compare(Interaction.depth, 2)
            verify(!screen.item.keyLayer.atTop)
            verify(dialog.item.keyLayer.atTop)
            keyClick(Qt.Key_A)
            compare(testRoot.log, ["screen:F5", "dialog:a"])
        }

        function test_escape_closes_the_dialog_only() {
            screen.active = true
            dialog.active = true
            keyClick(Qt.Key_Escape)
            compare(dialog.active, false)
            compare(testRoot.log, ["dialog:Escape"])
            // Gone at once, not at a later deletion: the next key reaches the screen.
            compare(Interaction.depth, 1)
            keyClick(Qt.Key_Escape)
            compare(testRoot.log, ["dialog:Escape", "screen:Escape"])
        }

        function test_removed_when_it_leaves_without_waiting_for_deletion() {
            screen.active = true
            dialog.active = true
            dialog.active = false
            compare(Interaction.depth, 1)
            verify(screen.item.keyLayer.atTop)
            repeated.model = 2
            compare(Interaction.depth, 3)
            repeated.model = 0
            compare(Interaction.depth, 1)
            screen.active = false
            compare(Interaction.depth, 0)
        }

        function test_layers_born_together_stack_in_creation_order() {
            nested.active = true
            compare(Interaction.depth, 2)
            keyClick(Qt.Key_Escape)
            compare(testRoot.log, ["inner:Escape"])
        }

        function test_nothing_on_the_kiosk() {
            Interaction.platformKind = 255
            screen.active = true
            compare(Interaction.depth, 1)
            verify(!screen.item.keyLayer.atTop)
            keyClick(Qt.Key_Escape)
            keyClick(Qt.Key_F1)
            compare(testRoot.log, [])
            compare(RootKeys.shortcutsOpen, false)
        }

        function test_nothing_without_platform_facts() {
            Interaction.platformKind = -1
            screen.active = true
            keyClick(Qt.Key_Escape)
            compare(testRoot.log, [])
        }

        function test_f1_over_a_dialog_and_escape_closes_only_the_list() {
            screen.active = true
            dialog.active = true
            keyClick(Qt.Key_F1)
            verify(RootKeys.shortcutsOpen)
            verify(overlay.item)
            compare(Interaction.depth, 3)
            // The dialog, top when F1 came, saw it; from now on it is silenced.
            compare(testRoot.log, ["dialog:F1"])
            testRoot.log = []
            keyClick(Qt.Key_A)
            compare(testRoot.log, [])
            keyClick(Qt.Key_Escape)
            compare(RootKeys.shortcutsOpen, false)
            compare(dialog.active, true)
            compare(testRoot.log, [])
            compare(Interaction.depth, 2)
            // F1 opens and closes.
            keyClick(Qt.Key_F1)
            verify(RootKeys.shortcutsOpen)
            keyClick(Qt.Key_F1)
            verify(!RootKeys.shortcutsOpen)
        }

        function textItem(root, text) {
            if (!root)
                return null
            if (root.text === text)
                return root
            const children = root.children || []
            for (let i = 0; i < children.length; ++i) {
                const found = textItem(children[i], text)
                if (found)
                    return found
            }
            return null
        }

        // The card is 736 px high; this window is 600: the card keeps a margin and scrolls to
        // its close button. The rows' texts stand off their borders.
        function test_the_shortcuts_card_fits_a_low_window() {
            RootKeys.shortcutsOpen = true
            verify(overlay.item)
            waitForRendering(testRoot)
            const card = findChild(overlay.item, "shortcutsCard")
            const scroller = findChild(overlay.item, "shortcutsScroller")
            verify(card.y >= 16, "top margin " + card.y)
            verify(card.y + card.height <= testRoot.height - 16, "bottom margin " + (card.y + card.height))
            verify(scroller.contentHeight > scroller.height)
            scroller.contentY = scroller.contentHeight - scroller.height
            waitForRendering(testRoot)
            const button = textItem(overlay.item, "Kapat").parent.parent
            const bottom = button.mapToItem(card, 0, button.height).y
            verify(bottom <= card.height, "the close button in view: " + bottom)
            mouseClick(button)
            verify(!RootKeys.shortcutsOpen)

            RootKeys.shortcutsOpen = true
            waitForRendering(testRoot)
            const description = textItem(overlay.item, "Bu pencereyi aç/kapat")
            verify(description.x >= 8, "inset " + description.x)
            const cap = textItem(overlay.item, "F1").parent
            verify(cap.parent.width - (cap.x + cap.width) >= 8, "the key cap's inset")
            RootKeys.shortcutsOpen = false
        }
    }
}
