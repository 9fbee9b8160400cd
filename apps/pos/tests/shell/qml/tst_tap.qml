import QtQuick
import QtTest
import Duvo
import "../../qml"  // Finder, shared with the widget tests

// One tap is one action, as the widgets feed it to the interaction layer: where the press
// lands, on what, in which group. Keys pressed over and over on purpose keep every press, also
// at the edges where two keys meet; a pad that opened under the finger does not take the rest
// of the tap that opened it. The guard's clock is held and moved by hand.
Item {
    id: testRoot
    width: 1280
    height: 800

    Finder { id: finder }

    Component {
        id: widgetsComponent
        Item {
            id: widgets
            anchors.fill: parent

            property alias pin: pinText
            property alias amount: amountText
            property alias note: noteText
            property int decreases: 0
            property int increases: 0
            property var tiles: []
            property bool padOpen: false

            TextCell { id: pinText }
            TextCell { id: amountText }
            TextCell { id: noteText }
            TextCell { id: openedPin }
            BoolCell { id: symbols }
            BoolCell { id: shift }

            Row {
                spacing: 40
                PinPad { target: pinText }
                AmountPad { target: amountText; prefix: "Tuş" }
                Column {
                    spacing: 20
                    BasketRow {
                        width: 360
                        index: 0
                        name: "Ayran"
                        title: "Ayran"
                        totalText: "80,00 ₺"
                        note: ""
                        quantity: 2
                        onDecrease: widgets.decreases++
                        onIncrease: widgets.increases++
                    }
                    Row {
                        spacing: 12
                        ProductTile {
                            name: "Çay"; secondLine: "25,00 ₺"; alert: false; unavailable: false
                            onPressed: widgets.tiles = widgets.tiles.concat(["Çay"])
                        }
                        ProductTile {
                            name: "Ayran"; secondLine: "40,00 ₺"; alert: false; unavailable: false
                            onPressed: widgets.tiles = widgets.tiles.concat(["Ayran"])
                        }
                    }
                }
                // A button that opens a PIN pad in its place, its "5" where the button was.
                Item {
                    width: 360
                    height: 260
                    Button {
                        id: opener
                        visible: !widgets.padOpen
                        x: openedPad.x + openedPad.width / 2 - width / 2
                        y: openedPad.y + Theme.keyHeight + Theme.keypadSpacing + Theme.keyHeight / 2 - height / 2
                        accessibleName: "PIN ile aç"
                        label: "PIN ile aç"
                        onPressed: widgets.padOpen = true
                    }
                    PinPad {
                        id: openedPad
                        visible: widgets.padOpen
                        target: openedPin
                    }
                }
            }
            TextKeyboard {
                y: 380
                target: noteText
                symbols: symbols
                shift: shift
                maxChars: 200
            }
            property alias openedPinText: openedPin.value
        }
    }

    TillTestCase {
        name: "Tap"

        property var w: null

        function init() {
            till.reset(255)  // the kiosk: touch only
            Interaction.attachWindow(testRoot.Window.window)
            w = createTemporaryObject(widgetsComponent, testRoot)
            verify(w)
            frame()
            till.holdTapClock()
        }

        function key(name) {
            const found = finder.find(w, name)
            verify(found, "no element named " + name)
            return found
        }

        // Each press: the element's name, where on it (fractions of its size), and how long
        // after the press before.
        function run(presses) {
            for (const p of presses) {
                till.advanceTapClock(p.after)
                const item = key(p.on)
                mouseClick(item, item.width * p.fx, item.height * p.fy)
            }
        }

        // The fast presses a person means, at the edges where the keys meet.
        function test_keys_pressed_fast_all_count_data() {
            const at = function(on, fx, after) { return { on: on, fx: fx, fy: 0.5, after: after } }
            return [
                { tag: "PIN 1-1-1-1 at 90 ms", presses: [at("Rakam 1", 0.5, 0), at("Rakam 1", 0.45, 90),
                                                         at("Rakam 1", 0.55, 90), at("Rakam 1", 0.5, 90)],
                  pin: "1111" },
                { tag: "PIN 1 then 2 at the edge they share", presses: [at("Rakam 1", 0.97, 0), at("Rakam 2", 0.03, 80)],
                  pin: "12" },
                { tag: "\"as\" typed fast", presses: [at("Tuş a", 0.95, 0), at("Tuş s", 0.05, 80)], note: "as" },
                { tag: "shift, then a capital", presses: [at("Büyük harf", 0.97, 0), at("Tuş Z", 0.05, 90)], note: "Z" },
                { tag: "the amount pad: 1, 2, ⌫", presses: [at("Tuş 1", 0.97, 0), at("Tuş 2", 0.03, 100),
                                                           at("Tuş ⌫", 0.5, 100)],
                  amount: "1" },
                { tag: "the stepper: −, +, +", presses: [at("Azalt Ayran", 0.95, 0), at("Artır Ayran", 0.05, 120),
                                                        at("Artır Ayran", 0.1, 120)],
                  decreases: 1, increases: 2 },
                { tag: "product tiles side by side", presses: [at("Ürün Çay", 0.97, 0), at("Ürün Ayran", 0.03, 120),
                                                              at("Ürün Ayran", 0.1, 120)],
                  tiles: ["Çay", "Ayran", "Ayran"] },
            ]
        }

        function test_keys_pressed_fast_all_count(data) {
            // The presses of each case land within a fingertip of each other.
            run(data.presses)
            compare(w.pin.value, data.pin || "")
            compare(w.note.value, data.note || "")
            compare(w.amount.value, data.amount || "")
            compare(w.decreases, data.decreases || 0)
            compare(w.increases, data.increases || 0)
            compare(w.tiles, data.tiles || [])
        }

        // The keys' edges that meet lie within a fingertip: it is their group that keeps the
        // second press, not the distance.
        function test_the_edges_where_keys_meet_are_one_spot() {
            const pairs = [["Rakam 1", "Rakam 2"], ["Tuş a", "Tuş s"], ["Tuş 1", "Tuş 2"], ["Azalt Ayran", "Artır Ayran"],
                           ["Ürün Çay", "Ürün Ayran"]]
            for (const pair of pairs) {
                const left = key(pair[0])
                const right = key(pair[1])
                const a = left.mapToItem(testRoot, left.width * 0.95, left.height / 2)
                const b = right.mapToItem(testRoot, right.width * 0.05, right.height / 2)
                verify(Math.abs(b.x - a.x) <= Theme.tapRadius && Math.abs(b.y - a.y) < 1, pair + ": " + (b.x - a.x))
            }
        }

        // The second press of the tap that opened a pad lands on its key; a key pressed a
        // deliberate while later types.
        function test_a_pad_opened_under_the_finger_data() {
            return [
                { tag: "a double tap", after: 150, typed: "" },
                { tag: "a deliberate press", after: Theme.tapGuardMs + 400, typed: "5" },
            ]
        }

        function test_a_pad_opened_under_the_finger(data) {
            const opener = key("PIN ile aç")
            const at = opener.mapToItem(testRoot, opener.width / 2, opener.height / 2)
            mouseClick(testRoot, at.x, at.y)
            verify(w.padOpen)
            frame()
            compare(finder.pressableAt(testRoot, at.x, at.y), "Rakam 5")
            till.advanceTapClock(data.after)
            mouseClick(testRoot, at.x, at.y)
            compare(w.openedPinText, data.typed)
        }
    }
}
