import QtQuick
import QtTest
import Duvo

// The widgets and key panels as drawn, checked pixel by pixel at a few places. With
// POS_SCREENSHOT_DIR set, each page is also saved there as a PNG.
Item {
    id: testRoot
    width: 1280
    height: 800

    Rectangle { anchors.fill: parent; color: Theme.background }

    TextCell { id: note; value: "Masa 4, az acılı" }
    BoolCell { id: letters }
    BoolCell { id: noShift }
    BoolCell { id: onSymbols; value: true }
    BoolCell { id: shiftOn; value: true }
    TextCell { id: amount; value: "125,5" }
    TextCell { id: pin; value: "1234" }

    Loader { id: page; anchors.fill: parent; active: false }

    Component {
        id: keyboardsPage
        Column {
            x: 28
            y: 20
            spacing: 16
            property alias lettersKeyboard: lettersKeyboard
            property alias pads: pads
            TextKeyboard { id: lettersKeyboard; target: note; symbols: letters; shift: noShift; maxChars: 200 }
            Row {
                id: pads
                spacing: 60
                AmountPad { target: amount; prefix: "Tuş" }
                PinPad { target: pin; maxLength: 8 }
            }
        }
    }

    Component {
        id: symbolsPage
        Column {
            x: 28
            y: 20
            spacing: 16
            property alias shifted: shifted
            property alias symbolsLayer: symbolsLayer
            TextKeyboard { id: shifted; target: note; symbols: letters; shift: shiftOn; maxChars: 200 }
            TextKeyboard { id: symbolsLayer; target: note; symbols: onSymbols; shift: noShift; maxChars: 200 }
        }
    }

    Component {
        id: widgetsPage
        Item {
            property alias primary: primary
            property alias focused: focused
            property alias secondary: secondary
            property alias chipOn: chipOn
            property alias switchOn: switchOn
            Column {
                x: 40
                y: 30
                spacing: 24
                Row {
                    spacing: 16
                    Button { id: primary; accessibleName: "Yeniden yazdır"; label: "Yeniden yazdır"; primary: true }
                    Button { id: secondary; accessibleName: "A"; label: "A" }
                    Button { accessibleName: "Yazıcı kuyruğunu boşalt"; label: "Boşalt" }
                    Button { id: focused; accessibleName: "Odaklı"; label: "Odaklı" }
                }
                Row {
                    spacing: 12
                    Chip { accessibleName: "Salon"; label: "Salon"; selected: false }
                    Chip { id: chipOn; accessibleName: "Bahçe"; label: "Bahçe"; selected: true }
                    Chip { accessibleName: "Teras"; label: "Teras" }
                    Item { width: 40; height: 1 }
                    Switch { id: switchOn; accessibleName: "Açık"; on: true; anchors.verticalCenter: parent.verticalCenter }
                    Switch { accessibleName: "Kapalı"; on: false; anchors.verticalCenter: parent.verticalCenter }
                }
                Row {
                    spacing: 12
                    ConnectionPill { kind: 0 }
                    ConnectionPill { kind: 1 }
                    ConnectionPill { kind: 2; retryInSecs: 30 }
                }
                Grid {
                    columns: 3
                    columnSpacing: 24
                    rowSpacing: 16
                    Repeater {
                        model: 9
                        Item {
                            required property int index
                            readonly property var spec: Ui.fieldSpec(index)
                            width: 380
                            height: 90
                            TextField {
                                caption: parent.spec.caption
                                placeholder: parent.spec.placeholder
                                secret: parent.spec.secret
                                focused: index === 2 || index === 8
                                value: index === 1 ? "ğizli şifre" : index === 2 ? "1234"
                                       : index === 8 ? "https://panel.example.com.tr/duvo/very/long/address/that/overflows" : ""
                            }
                        }
                    }
                }
            }
            Item {
                x: 40
                y: 560
                width: 600
                height: 200
                Rectangle { anchors.fill: parent; color: "transparent"; border.color: Theme.border }
                EmptyState { title: "Bu odada masa yok"; hint: "Masalar panelde “Masalar” sayfasından eklenir." }
            }
            Item {
                x: 680
                y: 560
                width: 560
                height: 200
                Rectangle { anchors.fill: parent; color: "transparent"; border.color: Theme.border }
                EmptyState { title: "Duvo açılıyor…" }
            }
        }
    }

    Component {
        id: overlayPage
        Item {
            EmptyState { title: "Masalar" }
            ShortcutsOverlay { kind: 1 }
        }
    }

    Finder { id: finder }

    TestCase {
        name: "Gallery"
        when: windowShown

        function show(component) {
            page.sourceComponent = component
            page.active = true
            waitForRendering(page.item)
            const image = grabImage(testRoot)
            return image
        }

        function save(image, name) {
            if (screenshotDir)
                image.save(screenshotDir + "/" + name + ".png")
        }

        function colourAt(image, x, y) {
            return Qt.color(image.pixel(x, y))
        }

        function init() {
            Interaction.platformKind = 2
            Interaction.attachWindow(testRoot.Window.window)
        }

        function cleanup() {
            page.active = false
        }

        function test_keyboards() {
            const image = show(keyboardsPage)
            save(image, "keyboards")
            const kb = page.item.lettersKeyboard
            compare(kb.width, 1224)
            compare(kb.height, 4 * 56 + 3 * 8 + 14 + 18)
            // The panel's background inside its 1 px border, and a white key face.
            const p = kb.mapToItem(testRoot, 4, 4)
            compare(colourAt(image, p.x, p.y), Qt.color("#FAF8F5"))
            const q = kb.mapToItem(testRoot, 16 + 46, 14 + 5)
            compare(colourAt(image, q.x, q.y), Qt.color("#FFFFFF"))
        }

        // The colour of the image at a point of target.
        function colourOn(image, target, x, y) {
            const p = target.mapToItem(testRoot, x, y)
            return colourAt(image, p.x, p.y)
        }

        function test_symbols() {
            const image = show(symbolsPage)
            save(image, "shift-and-symbols")
            const shifted = page.item.shifted
            const symbolsLayer = page.item.symbolsLayer
            // Shift on: its key is lit white like a character key, the letters are capitals, and
            // the other function keys stay grey.
            const shift = finder.find(shifted, "Büyük harf")
            verify(shift !== null)
            compare(colourOn(image, shift, shift.width / 2, 4), Qt.color("#FFFFFF"))
            const erase = finder.find(shifted, "Sil")
            compare(colourOn(image, erase, erase.width / 2, 4), Qt.color("#E7E5E4"))
            const capital = finder.find(shifted, "Tuş A")
            verify(capital !== null)
            compare(colourOn(image, capital, 6, 4), Qt.color("#FFFFFF"))
            // The symbols layer below it: no shift key, its layer key grey on the panel's background.
            compare(finder.find(symbolsLayer, "Büyük harf"), null)
            const layer = finder.find(symbolsLayer, "Katman")
            compare(colourOn(image, layer, layer.width / 2, 4), Qt.color("#E7E5E4"))
            compare(colourOn(image, symbolsLayer, 4, 4), Qt.color("#FAF8F5"))
            compare(symbolsLayer.y, shifted.y + shifted.height + 16)
        }

        function test_widgets() {
            const image = show(widgetsPage)
            const item = page.item
            item.focused.forceActiveFocus()
            mouseMove(item.secondary, 20, 26)
            tryCompare(item.secondary, "hovered", true)
            waitForRendering(item)
            const shot = grabImage(testRoot)
            save(shot, "widgets")
            const at = (target, x, y) => {
                const p = target.mapToItem(testRoot, x, y)
                return colourAt(shot, p.x, p.y)
            }
            compare(at(item.primary, item.primary.width / 2, 6), Qt.color("#B44700"))
            compare(at(item.secondary, 30, 6), Qt.color("#EAEAEA"))  // hovered white
            compare(at(item.focused, item.focused.width / 2, 1), Qt.color("#B44700"))  // focus ring
            compare(at(item.chipOn, item.chipOn.width / 2, 6), Qt.color("#1C1917"))
            compare(at(item.switchOn, 10, 20), Qt.color("#B44700"))
        }

        function test_shortcuts_overlay() {
            const image = show(overlayPage)
            save(image, "shortcuts")
            // The backdrop dims the screen under it: the theme's ink at its alpha.
            const dimmed = colourAt(image, 4, 4)
            const want = Qt.tint(Theme.background, Theme.shortcutsBackdrop)
            for (const channel of ["r", "g", "b"])
                fuzzyCompare(dimmed[channel], want[channel], 2 / 255, channel)
            verify(dimmed.r < Qt.color("#FAF8F5").r)
            // The card stands white in the middle of the window.
            const card = findChild(page.item, "shortcutsCard")
            verify(card !== null)
            const centre = card.mapToItem(testRoot, card.width / 2, card.height / 2)
            fuzzyCompare(centre.x, testRoot.width / 2, 1)
            fuzzyCompare(centre.y, testRoot.height / 2, 1)
            compare(colourOn(image, card, card.width / 2, 4), Qt.color("#FFFFFF"))
        }
    }
}
