import QtQuick
import QtTest
import Duvo

// Focus comes by Tab, never by a click; Enter and Space press the focused control and are then
// left to it by the field keys; hover and the hand cursor only on the desktop builds.
Item {
    id: testRoot
    width: 800
    height: 600

    property int firstPresses: 0
    property int secondPresses: 0
    property var outcomes: []

    TextCell { id: note }

    Layer {
        id: form
        onKeyPressed: (event) => {
            testRoot.outcomes.push(Interaction.textFieldKey(note, event, 10, Interaction.hasFocus()))
        }
    }

    Row {
        x: 20
        y: 20
        spacing: 10
        Button {
            id: first
            accessibleName: "Birinci"
            label: "Birinci"
            onPressed: testRoot.firstPresses++
        }
        Button {
            id: second
            accessibleName: "İkinci"
            label: "İkinci"
            primary: true
            onPressed: testRoot.secondPresses++
        }
    }

    TestCase {
        name: "Focus"
        when: windowShown

        function init() {
            Interaction.platformKind = 2
            Interaction.attachWindow(testRoot.Window.window)
            testRoot.forceActiveFocus()
            testRoot.firstPresses = 0
            testRoot.secondPresses = 0
            testRoot.outcomes = []
            note.value = ""
            mouseMove(testRoot, 700, 500)
        }

        function test_a_click_presses_but_does_not_focus() {
            mouseClick(first)
            compare(testRoot.firstPresses, 1)
            verify(!first.activeFocus)
            verify(!Interaction.hasFocus())
            // Enter after the click submits the form instead of pressing the button again.
            keyClick(Qt.Key_Return)
            compare(testRoot.firstPresses, 1)
            compare(testRoot.outcomes, [Interaction.Submit])
            // And a space is typed.
            keyClick(Qt.Key_Space)
            compare(note.value, " ")
        }

        function test_tab_moves_focus_and_enter_or_space_press() {
            keyClick(Qt.Key_Tab)
            verify(first.activeFocus)
            verify(Interaction.hasFocus())
            compare(first.focusRing, true)
            keyClick(Qt.Key_Tab)
            verify(second.activeFocus)
            keyClick(Qt.Key_Backtab)
            verify(first.activeFocus)

            keyClick(Qt.Key_Return)
            compare(testRoot.firstPresses, 1)
            keyClick(Qt.Key_Enter)  // the keypad's Enter
            compare(testRoot.firstPresses, 2)
            keyClick(Qt.Key_Space)
            compare(testRoot.firstPresses, 3)
            // The field left all three to the button.
            // Tab, Tab, Shift+Tab, Return, Enter, Space.
            compare(testRoot.outcomes, [3, 3, 3, 3, 3, 3])
            compare(note.value, "")
            // Letters still reach the field.
            keyClick(Qt.Key_A)
            compare(note.value, "a")
        }

        function test_focus_ring_replaces_the_border() {
            const face = first.children[0]
            compare(face.border.width, 1.5)
            compare(face.border.color, Theme.border)
            keyClick(Qt.Key_Tab)
            compare(face.border.width, 3)
            compare(face.border.color, Theme.primary)
        }

        Component {
            id: freshButtons
            Row {
                y: 200
                spacing: 10
                property alias light: light
                property alias dark: dark
                Button { id: light; accessibleName: "Açık"; label: "Açık" }
                Button { id: dark; accessibleName: "Koyu"; label: "Koyu"; primary: true }
            }
        }

        // Buttons no earlier test clicked: a click in a test leaves Qt's hover on that item.
        function test_hover_fill_and_hand_cursor() {
            const row = createTemporaryObject(freshButtons, testRoot)
            const light = row.light, dark = row.dark
            compare(dark.shownFill, Theme.primary)
            mouseMove(dark, dark.width / 2, dark.height / 2)
            tryCompare(dark, "hovered", true)
            compare(dark.shownFill, Qt.color("#C06428"))
            compare(light.shownFill, Theme.white)
            mouseMove(light, light.width / 2, light.height / 2)
            tryCompare(light, "hovered", true)
            compare(light.shownFill, Qt.color("#EAEAEA"))
            compare(dark.hovered, false)
            compare(dark.shownFill, Theme.primary)
            compare(light.children[2].cursorShape, Qt.PointingHandCursor)
        }

        function test_kiosk_has_no_focus_hover_or_cursor() {
            Interaction.platformKind = 255
            keyClick(Qt.Key_Tab)
            verify(!first.activeFocus)
            verify(!second.activeFocus)
            mouseMove(first, first.width / 2, first.height / 2)
            wait(0)
            compare(first.hovered, false)
            compare(first.shownFill, Theme.white)
            compare(first.children[2].cursorShape, Qt.ArrowCursor)
            mouseClick(first)
            compare(testRoot.firstPresses, 1)  // touch still presses
        }

        function test_every_button_is_named() {
            compare(first.Accessible.name, "Birinci")
            compare(second.Accessible.name, "İkinci")
            compare(first.Accessible.role, Accessible.Button)
        }
    }
}
