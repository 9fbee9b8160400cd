import QtQuick
import QtTest
import Duvo

// Sizes, colours and texts of the shared widgets.
Item {
    id: testRoot
    width: 1000
    height: 700

    Finder { id: finder }

    Component { id: buttonC; Button {} }
    Component { id: chipC; Chip {} }
    Component { id: switchC; Switch {} }
    Component { id: textC; UiText {} }
    Component { id: pillC; ConnectionPill {} }
    Component { id: emptyC; Item { width: 600; height: 400; EmptyState { title: "Duvo açılıyor…" } } }
    Component { id: emptyHintC; Item { width: 600; height: 400
        EmptyState { title: "Bu odada masa yok"; hint: "Masalar panelde “Masalar” sayfasından eklenir." } } }
    Component { id: fieldC; Item { width: 400; height: 100; property alias field: f; TextField { id: f } } }

    TestCase {
        name: "Widgets"
        when: windowShown

        function init() {
            Interaction.platformKind = 2
        }

        function face(item) { return item.children[0] }

        function test_button_width_and_look() {
            const one = createTemporaryObject(buttonC, testRoot, { label: "A", accessibleName: "A" })
            compare(one.width, 104)
            compare(one.height, 52)
            compare(face(one).radius, 26)
            compare(face(one).color, Theme.white)
            compare(face(one).border.width, 1.5)
            compare(face(one).border.color, Qt.color("#E7E5E4"))

            const wide = createTemporaryObject(buttonC, testRoot,
                { label: "Yazıcı kuyruğunu yeniden yazdır ve boşalt", accessibleName: "x" })
            const caption = wide.children[1].children[0]
            verify(wide.width > 104)
            compare(wide.width, caption.implicitWidth + 40)
            compare(caption.font.weight, Font.DemiBold)
            compare(caption.font.pixelSize, 18)
            compare(caption.color, Theme.ink)

            const primary = createTemporaryObject(buttonC, testRoot, { label: "Kapat", primary: true })
            compare(face(primary).color, Qt.color("#B44700"))
            compare(face(primary).border.width, 0)
            compare(primary.children[1].children[0].color, Qt.color("#FFFFFF"))
        }

        function test_chip_border_whether_selected_or_not() {
            const off = createTemporaryObject(chipC, testRoot, { label: "Bahçe" })
            const on = createTemporaryObject(chipC, testRoot, { label: "Bahçe", selected: true })
            for (const chip of [off, on]) {
                compare(face(chip).border.width, 1)
                compare(chip.height, 52)
                compare(chip.width, chip.children[1].children[0].implicitWidth + 40)
                compare(chip.children[1].children[0].font.pixelSize, 17)
            }
            compare(face(off).color, Theme.white)
            compare(face(on).color, Qt.color("#1C1917"))
            compare(on.children[1].children[0].color, Qt.color("#FFFFFF"))
            verify(off.width < 104)  // no minimum
        }

        function test_switch_knob() {
            const on = createTemporaryObject(switchC, testRoot, { on: true, accessibleName: "Ekran klavyesi" })
            const off = createTemporaryObject(switchC, testRoot, { on: false })
            const knob = findChild(on, "knob")
            compare(on.width, 72)
            compare(on.height, 40)
            compare(face(on).radius, 20)
            compare(face(on).color, Theme.primary)
            compare(knob.width, 32)
            compare(on.width - knob.x - knob.width, 4)
            compare(knob.y, 4)
            compare(knob.color, Theme.white)
            compare(findChild(off, "knob").x, 4)
            compare(face(off).color, Qt.color("#E7E5E4"))
            compare(on.Accessible.name, "Ekran klavyesi")
        }

        function test_text_is_plain_and_cut_to_whole_pixels() {
            const a = createTemporaryObject(textC, testRoot, { text: "<b>Masa</b>", size: 15.0 })
            const b = createTemporaryObject(textC, testRoot, { text: "x", size: 15.99 })
            compare(a.font.pixelSize, 15)
            compare(b.font.pixelSize, 15)
            compare(a.textFormat, Text.PlainText)
            // Markup is shown as written.
            verify(a.implicitWidth > createTemporaryObject(textC, testRoot, { text: "Masa", size: 15 }).implicitWidth)
        }

        function test_connection_pill() {
            const cases = [
                { kind: 0, secs: 0, text: "Bağlanıyor", dot: "#B45309" },
                { kind: 1, secs: 0, text: "Bağlı", dot: "#15803D" },
                { kind: 2, secs: 0, text: "Bağlantı yok · 0 sn sonra", dot: "#B91C1C" },
                { kind: 2, secs: 30, text: "Bağlantı yok · 30 sn sonra", dot: "#B91C1C" },
            ]
            for (const c of cases) {
                const pill = createTemporaryObject(pillC, testRoot, { kind: c.kind, retryInSecs: c.secs })
                compare(findChild(pill, "text").text, c.text)
                compare(findChild(pill, "text").font.pixelSize, 16)
                compare(findChild(pill, "dot").color, Qt.color(c.dot))
                compare(findChild(pill, "dot").width, 10)
                compare(pill.height, 40)
                compare(pill.radius, 20)
                compare(pill.border.width, 1)
                compare(pill.width, findChild(pill, "text").implicitWidth + 10 + 8 + 28)
            }
        }

        function test_empty_state_is_centred_with_or_without_hint() {
            const plain = createTemporaryObject(emptyC, testRoot)
            compare(finder.texts(plain), ["Duvo açılıyor…"])
            const column = plain.children[0].children[0]
            fuzzyCompare(column.x + column.width / 2, 300, 1)
            fuzzyCompare(column.y + column.height / 2, 200, 1)

            const hinted = createTemporaryObject(emptyHintC, testRoot)
            compare(finder.texts(hinted), ["Bu odada masa yok", "Masalar panelde “Masalar” sayfasından eklenir."])
            const col = hinted.children[0].children[0]
            compare(col.children[0].font.pixelSize, 32)
            compare(col.children[1].font.pixelSize, 20)
            compare(col.children[1].color, Theme.grey)
            compare(col.spacing, 12)
        }

        function test_text_field_shows_dots_placeholder_and_caret() {
            const holder = createTemporaryObject(fieldC, testRoot)
            const field = holder.field
            field.caption = "Duvo PIN'i"
            field.placeholder = "PIN"
            field.secret = true

            const shown = findChild(field, "shown")
            const caret = findChild(field, "caret")
            const box = findChild(field, "box")
            compare(field.width, 400)
            compare(box.height, 56)
            compare(box.Accessible.name, "Alan Duvo PIN'i")

            // Empty secret: the placeholder, not dots.
            compare(shown.text, "PIN")
            compare(shown.color, Theme.grey)
            field.value = "123456"
            compare(shown.text, "••••••")
            compare(shown.color, Theme.ink)
            compare(shown.font.pixelSize, 22)
            field.value = "ğğ"
            compare(shown.text, "••")
            field.value = "a😀"
            compare(shown.text, "••")

            // Shown in clear once the secret flag is off.
            field.secret = false
            compare(shown.text, "a😀")

            // Focus: caret and border.
            compare(caret.visible, false)
            compare(box.children[0].border.width, 1.5)
            compare(box.children[0].border.color, Qt.color("#E7E5E4"))
            field.focused = true
            compare(caret.visible, true)
            compare(caret.width, 2)
            compare(caret.height, 26)
            // The row lays its children out before the next frame.
            tryCompare(caret, "x", shown.x + shown.width + 2)
            compare(box.children[0].border.width, 2.5)
            compare(box.children[0].border.color, Qt.color("#B44700"))

            // A focused empty field: placeholder then caret.
            field.value = ""
            compare(shown.text, "PIN")
            compare(caret.visible, true)
        }

        function test_secret_value_reaches_no_accessible_name() {
            const holder = createTemporaryObject(fieldC, testRoot)
            const field = holder.field
            field.caption = "Parola (8–63 karakter)"
            field.secret = true
            field.value = "gizli-parola"
            for (const name of finder.names(field)) {
                verify(name.indexOf("gizli") < 0, name)
                verify(name.indexOf("•") < 0, name)
            }
            compare(findChild(field, "shown").Accessible.ignored, true)
        }

        function test_pressing_a_field_calls_its_action() {
            const holder = createTemporaryObject(fieldC, testRoot)
            const field = holder.field
            field.caption = "Ağ adı"
            let pressed = 0
            field.pressed.connect(() => pressed++)
            mouseClick(findChild(field, "box"))
            compare(pressed, 1)
        }
    }
}
