import QtQuick
import QtTest
import Duvo

// The on-screen keys pressed as staff press them: by touch on keys found by their names.
Item {
    id: testRoot
    width: 1280
    height: 800

    Finder { id: finder }

    TextCell { id: note }
    BoolCell { id: symbols }
    BoolCell { id: shift }
    TextCell { id: amount }
    TextCell { id: pin }

    Column {
        spacing: 20
        TextKeyboard {
            id: keyboard
            target: note
            symbols: symbols
            shift: shift
            maxChars: 32
        }
        Row {
            spacing: 40
            AmountPad { id: amountPad; target: amount; prefix: "İndirim" }
            PinPad { id: pinPad; target: pin; maxLength: 8 }
        }
    }

    TestCase {
        name: "Keyboard"
        when: windowShown

        function init() {
            Interaction.platformKind = 255  // the kiosk: touch only
            note.value = ""
            amount.value = ""
            pin.value = ""
            symbols.value = false
            shift.value = false
        }

        function press(root, name) {
            const key = finder.find(root, name)
            verify(key, "no key named " + name)
            mouseClick(key)
        }

        // A new layer's keys are placed at the next frame, as they are for a finger.
        function switchLayer() {
            press(keyboard, "Katman")
            waitForRendering(keyboard)
        }

        function test_one_shot_shift_with_turkish_capitals() {
            press(keyboard, "Büyük harf")
            verify(shift.value)
            press(keyboard, "Tuş İ")
            compare(note.value, "İ")
            verify(!shift.value)
            press(keyboard, "Tuş i")
            press(keyboard, "Büyük harf")
            press(keyboard, "Tuş I")  // the ı key
            press(keyboard, "Tuş ı")
            compare(note.value, "İiIı")
            press(keyboard, "Büyük harf")
            press(keyboard, "Boşluk")
            verify(shift.value)
            switchLayer()
            verify(symbols.value)
            press(keyboard, "Tuş ?")
            compare(note.value, "İiIı ?")
            verify(!shift.value)
            press(keyboard, "Sil")
            press(keyboard, "Sil")
            press(keyboard, "Sil")
            compare(note.value, "İiI")
        }

        function test_maximum_counts_characters() {
            note.value = "ğğğğğğğğğğğğğğğğğğğğğğğğğğğğğğğ"  // 31
            press(keyboard, "Tuş ş")
            compare(note.value.length, 32)
            press(keyboard, "Tuş a")
            press(keyboard, "Boşluk")
            press(keyboard, "Tuş .")
            compare(note.value.length, 32)
            press(keyboard, "Sil")
            compare(note.value, "ğğğğğğğğğğğğğğğğğğğğğğğğğğğğğğğ")
        }

        function test_keys_sizes_and_faces() {
            const q = finder.find(keyboard, "Tuş q")
            compare(q.width, 92)
            compare(q.height, 56)
            compare(q.children[0].radius, 12)
            compare(q.children[0].color, Theme.white)
            compare(q.children[1].children[0].font.pixelSize, 22)
            compare(q.children[1].children[0].font.weight, Font.Medium)
            const shiftKey = finder.find(keyboard, "Büyük harf")
            compare(shiftKey.width, 128.8)
            compare(shiftKey.children[0].color, Qt.color("#E7E5E4"))  // grey while off
            press(keyboard, "Büyük harf")
            compare(shiftKey.children[0].color, Qt.color("#FFFFFF"))  // white while on, same key
            compare(finder.find(keyboard, "Katman").width, 147.2)
            compare(finder.find(keyboard, "Boşluk").width, 552)
            // The first row: 12 keys of 92 and 11 gaps of 8, inside 16 px on each side.
            compare(keyboard.width, 12 * 92 + 11 * 8 + 32)
            compare(keyboard.color, Theme.background)
            compare(keyboard.border.color, Theme.border)
        }

        function test_symbols_layer_fits_the_panel() {
            const width = keyboard.width
            switchLayer()
            compare(keyboard.width, width)
            verify(!finder.find(keyboard, "Büyük harf"))
            // Gap, eleven symbols and backspace would be 1365.6 px: the row narrows its keys to
            // the panel's 1192 px and keeps the 8 px gaps.
            const bang = finder.find(keyboard, "Tuş !")
            const back = finder.find(keyboard, "Sil")
            fuzzyCompare(bang.width, 92 * (1192 - 12 * 8) / (2 * 128.8 + 11 * 92), 0.01)
            fuzzyCompare(back.mapToItem(keyboard, 0, 0).x + back.width, 16 + 1192, 1)
            // The first symbols row fits and keeps its keys.
            compare(finder.find(keyboard, "Tuş 1").width, 92)
            compare(finder.find(keyboard, "Katman").children[1].children[0].text, "ABC")
            press(keyboard, "Tuş !")
            compare(note.value, "!")
            switchLayer()
            compare(finder.find(keyboard, "Katman").children[1].children[0].text, "123")
        }

        function test_amount_pad_uses_the_money_rule() {
            press(amountPad, "İndirim 1")
            press(amountPad, "İndirim 2")
            press(amountPad, "İndirim ,")
            press(amountPad, "İndirim 5")
            press(amountPad, "İndirim 0")
            press(amountPad, "İndirim 7")
            compare(amount.value, "12,50")
            press(amountPad, "İndirim ⌫")
            compare(amount.value, "12,5")
            const key = finder.find(amountPad, "İndirim 5")
            compare(key.width, 96)
            compare(finder.find(amountPad, "İndirim ⌫").children[0].color, Qt.color("#E7E5E4"))
        }

        function test_pin_pad() {
            press(pinPad, "PIN sil")
            compare(pin.value, "")
            for (const d of ["1", "2", "3", "4", "5", "6", "7", "8", "9"])
                press(pinPad, "Rakam " + d)
            compare(pin.value, "12345678")
            press(pinPad, "Rakam 0")
            compare(pin.value, "12345678")
            press(pinPad, "PIN sil")
            press(pinPad, "Rakam 0")
            compare(pin.value, "12345670")
            compare(finder.find(pinPad, "Rakam 0").width, 112)
            compare(pinPad.width, 3 * 112 + 2 * 10)
        }

        function test_every_key_is_named() {
            const names = finder.names(keyboard)
            compare(names.length, 12 + 11 + 11 + 3)
            verify(names.indexOf("Tuş ₺") < 0)  // symbols are not shown
        }
    }
}
