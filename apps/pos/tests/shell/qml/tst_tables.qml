import QtQuick
import QtTest
import Duvo
import Fakes
import "../../qml"  // Finder, shared with the widget tests

// The tables screen over the demo business: the header per kind, room tabs, plan and list,
// the pending panel's cards with their buttons and reject picker, and the commands each press
// sends. Screenshots of a busy room when POS_SCREENSHOT_DIR is set.
Item {
    id: testRoot
    width: 1280
    height: 800

    Finder { id: finder }

    Component {
        id: appComponent
        App { width: testRoot.width; height: testRoot.height }
    }

    TillTestCase {
        name: "Tables"

        function start(kind) {
            till.reset(kind)
            FakeTables.capture()
            Interaction.attachWindow(testRoot.Window.window)
            app = createTemporaryObject(appComponent, testRoot)
            verify(app)
            till.loadDemo()
            settle()
        }

        function cleanup() {
            testRoot.width = 1280
            testRoot.height = 800
        }

        function namesStartingWith(prefix) {
            return finder.names(app).filter(function(n) { return n.indexOf(prefix) === 0 })
        }

        // The card of a kind and table, and the order id behind it.
        function card(name) {
            const found = finder.find(app, name)
            verify(found, name)
            return found
        }

        function test_header_on_a_desktop() {
            start(2)
            const texts = finder.texts(app)
            verify(texts.indexOf("Kıyı Ocakbaşı") >= 0)
            verify(texts.indexOf("· Kasa 1") >= 0)
            verify(texts.some(function(t) { return /^İş günü \d\d\.\d\d\.\d{4}$/.test(t) }), texts)
            verify(namesStartingWith("Saat ").length === 1)
            verify(/^Saat \d\d:\d\d$/.test(namesStartingWith("Saat ")[0]))
            verify(!finder.find(app, "Ağ ayarları"))
            verify(!finder.find(app, "Yeni sürüm indir"))

            FakeTables.setRelease("0.2.0", "")
            settle()
            const banner = finder.find(app, "Yeni sürüm indir")
            verify(banner)
            verify(finder.texts(banner).indexOf("Yeni sürüm var: 0.2.0") >= 0)
            mouseClick(banner)  // opens the browser only: no command

            mouseClick(finder.find(app, "Gün sonu"))
            mouseClick(finder.find(app, "Ayarlar"))
            compare(FakeTables.take(), ["OpenDayClose", "OpenSettings"])
            shoot("tables-desktop-header-update")

            FakeTables.setRelease("", "")
            settle()
            verify(!finder.find(app, "Yeni sürüm indir"))
        }

        function test_header_on_the_kiosk() {
            start(255)
            till.setNetwork(true, 1, "Kafe", 72, true, false)
            FakeTables.setRelease("0.2.0", "https://example.com/indir")
            settle()
            verify(!finder.find(app, "Yeni sürüm indir"))
            const network = finder.find(app, "Ağ ayarları")
            verify(network)
            verify(finder.texts(network).indexOf("Wi-Fi · Kafe · %72") >= 0)
            mouseClick(network)
            compare(FakeTables.take(), ["OpenNetwork"])
        }

        function test_plan_tiles_tabs_and_toggle() {
            start(2)
            const salon = finder.find(app, "Oda Salon")
            verify(salon)
            compare(salon.fill, Theme.ink)
            compare(finder.find(app, "Oda Bahçe").fill, Theme.white)
            verify(finder.find(app, "Oda Teras"))

            const tile = finder.find(app, "Masa 1 Boş")
            verify(tile)
            compare(tile.fill, "#e7e5e4")
            verify(tile.width >= 52 && tile.height >= 52)
            // Every tile of the room lies inside the plan's box.
            const box = findChild(app, "planBox")
            verify(box)
            verify(box.width <= 1280 - 440 - 48 && box.height <= 800 - 72 - 48 - 52 - 20)
            compare(namesStartingWith("Masa ").filter(function(n) { return /^Masa \d /.test(n) }).length, 8)
            shoot("tables-plan-desktop")

            mouseClick(tile)
            mouseClick(finder.find(app, "Oda Bahçe"))
            compare(finder.find(app, "Görünüm").label, "Liste")
            mouseClick(finder.find(app, "Görünüm"))
            compare(FakeTables.take(), ["OpenTable t-s1", "SelectRoom r-bahce", "SetTablesView true"])

            // The controller's answer: the Bahçe room, round tiles.
            FakeTables.selectRoom("r-bahce")
            settle()
            compare(finder.find(app, "Oda Bahçe").fill, Theme.ink)
            const round = namesStartingWith("Masa B1 ")
            compare(round.length, 1)
            const b1 = finder.find(app, round[0])
            compare(b1.radius, Math.min(b1.width, b1.height) / 2)
            shoot("tables-plan-bahce")
        }

        function test_list_of_cards() {
            start(2)
            FakeTables.setListView(true)
            settle()
            compare(finder.find(app, "Görünüm").label, "Kat planı")
            const card = finder.find(app, "Masa 3")
            verify(card)
            compare(card.width, 180)
            compare(card.height, 112)
            shoot("tables-list-desktop")
            mouseClick(card)
            mouseClick(finder.find(app, "Görünüm"))
            compare(FakeTables.take(), ["OpenTable t-s3", "SetTablesView false"])
        }

        function test_an_empty_room_and_a_quiet_panel() {
            till.reset(2)
            FakeTables.capture()
            Interaction.attachWindow(testRoot.Window.window)
            app = createTemporaryObject(appComponent, testRoot)
            till.load("Deniz Lokantası", ["Salon"])
            settle()
            verify(finder.texts(app).indexOf("Bu odada masa yok") >= 0)
            verify(finder.texts(app).indexOf("Masalar panelde “Masalar” sayfasından eklenir.") >= 0)
            const badge = finder.find(app, "Bekleyen sayısı 0")
            verify(badge)
            compare(badge.color, Theme.border)
            verify(finder.texts(app).indexOf("Bekleyen iş yok") >= 0)
            verify(finder.texts(app).indexOf("Yeni siparişler ve misafir çağrıları burada görünür.") >= 0)
            FakeTables.setListView(true)
            settle()
            verify(finder.texts(app).indexOf("Bu odada masa yok") >= 0)
            compare(finder.find(app, "Görünüm").label, "Kat planı")
            mouseClick(finder.find(app, "Görünüm"))
            compare(FakeTables.take(), ["SetTablesView false"])
        }

        function test_pending_cards_and_their_buttons() {
            start(2)
            // Waiting: the awaiting order, the waiter call and the ready order; three in the kitchen.
            const badge = finder.find(app, "Bekleyen sayısı 3")
            verify(badge)
            compare(badge.color, Theme.primary)
            verify(finder.texts(app).indexOf("Mutfakta (3)") >= 0)
            const waiter = card("Garson çağırıyor Masa B4")
            verify(finder.texts(waiter).indexOf("Bahçe") >= 0)
            verify(finder.texts(waiter).indexOf("2 dk") >= 0, finder.texts(waiter))
            compare(finder.names(waiter).length, 1)  // no buttons

            const awaiting = card("Onay bekliyor Masa B2")
            const id = awaiting.key.substring(1)
            const confirm = finder.names(awaiting).filter(function(n) { return n.indexOf("Onayla ") === 0 })
            compare(confirm.length, 1)
            const number = confirm[0].substring("Onayla ".length)
            compare(finder.find(awaiting, "Onayla " + number).fill, Theme.primary)
            compare(finder.find(awaiting, "Reddet " + number).fill, Theme.white)

            const ready = finder.names(card("Hazır Masa T1"))
            compare(ready.filter(function(n) { return n.indexOf("Teslim edildi ") === 0 }).length, 1)
            shoot("tables-pending-desktop")

            // "Reddet" opens the picker without sending; "Vazgeç" closes it.
            mouseClick(finder.find(awaiting, "Reddet " + number))
            compare(FakeTables.take(), [])
            verify(finder.texts(awaiting).indexOf("Ret nedeni") >= 0)
            verify(finder.find(awaiting, "Ret: kimse yok " + number))
            verify(!finder.find(awaiting, "Onayla " + number))
            shoot("tables-pending-picker")
            mouseClick(finder.find(awaiting, "Vazgeç"))
            verify(finder.find(awaiting, "Onayla " + number))

            // A reason goes with the order's version; while its key is in flight the card waits.
            mouseClick(finder.find(awaiting, "Reddet " + number))
            mouseClick(finder.find(awaiting, "Ret: yanlış masa " + number))
            const sent = FakeTables.take()
            compare(sent.length, 1)
            verify(new RegExp("^TransitionOrder " + id + " -?\\d+ REJECTED WRONG_TABLE$").test(sent[0]), sent[0])
            till.addInFlight(id)
            settle()
            verify(finder.texts(awaiting).indexOf("Gönderiliyor…") >= 0)
            verify(!finder.find(awaiting, "Ret: yanlış masa " + number))
            FakeTables.removeInFlight(id)
            settle()
            verify(finder.find(awaiting, "Ret: yanlış masa " + number), "the picker is still open")

            // The kitchen's cards, oldest first, as the panel's model holds them (the list makes
            // only the rows in view), each with its next step; scrolled into view by its row.
            const list = findChild(app, "pendingList")
            const kitchen = []
            let lastRow = -1
            for (let row = 0; row < list.model.count; ++row) {
                const name = String(list.model.valueAt(row, "cardName"))
                if (name.indexOf("Mutfakta Masa ") === 0) {
                    kitchen.push(name)
                    lastRow = row
                }
            }
            compare(kitchen, ["Mutfakta Masa 3", "Mutfakta Masa 5", "Mutfakta Masa 7"])
            // Twice: the rows' heights are known once their delegates are made.
            for (let i = 0; i < 2; ++i) {
                list.positionViewAtIndex(lastRow, ListView.End)
                frame()
            }
            const preparing = card("Mutfakta Masa 5")
            const toReady = finder.names(preparing).filter(function(n) { return n.indexOf("Hazır ") === 0 })
            compare(toReady.length, 1)
            const last = card("Mutfakta Masa 7")
            const next = finder.names(last).filter(function(n) { return n.indexOf("Hazırlanıyor ") === 0 })
            compare(next.length, 1)
            verify(finder.texts(last).indexOf("Not: Ana yemekler birlikte gelsin") >= 0)
            shoot("tables-pending-kitchen")
            mouseClick(finder.find(last, next[0]))
            const moved = FakeTables.take()
            compare(moved.length, 1)
            verify(new RegExp("^TransitionOrder " + last.key.substring(1) + " -?\\d+ PREPARING$").test(moved[0]), moved[0])
        }

        // One tap is one action: "Onayla" gives way to "Gönderiliyor…" and then to "Kabul et";
        // the second press of a double tap (150 ms later) leaves it alone, a deliberate press a
        // second later accepts the order. The guard's clock is held and moved by hand.
        function test_a_double_tap_moves_an_order_one_status() {
            start(2)
            FakeTables.loadDemo()
            settle()
            till.holdTapClock()
            const awaiting = card("Onay bekliyor Masa B2")
            const id = awaiting.key.substring(1)
            const confirm = finder.names(awaiting).filter(function(n) { return n.indexOf("Onayla ") === 0 })
            const number = confirm[0].substring("Onayla ".length)
            mouseClick(finder.find(awaiting, confirm[0]))
            const sent = FakeTables.take()
            compare(sent.length, 1)
            verify(new RegExp("^TransitionOrder " + id + " -?\\d+ NEW$").test(sent[0]), sent[0])
            till.addInFlight(id)
            settle()
            FakeTables.setOrderStatus(id, 1)  // NEW
            FakeTables.removeInFlight(id)
            settle()
            const accept = card("Yeni sipariş Masa B2")
            verify(finder.find(accept, "Kabul et " + number))

            till.advanceTapClock(150)
            mouseClick(finder.find(accept, "Kabul et " + number))
            compare(FakeTables.take(), [])

            till.advanceTapClock(2 * Theme.tapGuardMs)
            mouseClick(finder.find(accept, "Kabul et " + number))
            const next = FakeTables.take()
            compare(next.length, 1)
            verify(new RegExp("^TransitionOrder " + id + " -?\\d+ ACCEPTED$").test(next[0]), next[0])
        }

        // The place of a point of an item in the test's window, and a press there.
        function spot(item, fx, fy) {
            return item.mapToItem(testRoot, item.width * fx, item.height * fy)
        }
        function pressAt(at) {
            mouseClick(testRoot, at.x, at.y)
        }
        function nameStartingWith(item, prefix) {
            const found = finder.names(item).filter(function(n) { return n.indexOf(prefix) === 0 })
            compare(found.length, 1, prefix + " in " + finder.names(item))
            return found[0]
        }

        // One tap is one action wherever the second press lands: the pressed card leaves its
        // place for its next section and the next card of the same shape, another table's
        // order, slides under the finger. The second press of a double tap leaves that order
        // alone; a second press a deliberate while later acts on it.
        function test_the_next_card_under_the_finger_data() {
            const deliberate = Theme.tapGuardMs + 400
            return [
                { tag: "Onayla, a double tap", kind: "Onay bekliyor", from: 0, button: "Onayla ", to: "NEW", after: 150,
                  sent: 1 },
                { tag: "Onayla, two presses", kind: "Onay bekliyor", from: 0, button: "Onayla ", to: "NEW",
                  after: deliberate, sent: 2 },
                { tag: "Kabul et, a double tap", kind: "Yeni sipariş", from: 1, button: "Kabul et ", to: "ACCEPTED",
                  after: 150, sent: 1 },
                { tag: "Kabul et, two presses", kind: "Yeni sipariş", from: 1, button: "Kabul et ", to: "ACCEPTED",
                  after: deliberate, sent: 2 },
            ]
        }

        function test_the_next_card_under_the_finger(data) {
            start(2)
            FakeTables.loadDemo()
            settle()
            const first = card("Onay bekliyor Masa B2").key.substring(1)
            // Masa B3's guests ordered what B2's did: its card has the same lines and buttons.
            const second = FakeTables.addGuestOrderLike(first, "t-b3")
            verify(second.length > 0)
            if (data.from === 1) {
                FakeTables.setOrderStatus(first, 1)
                FakeTables.setOrderStatus(second, 1)
            }
            settle()
            const pressed = card(data.kind + " Masa B2")
            const next = card(data.kind + " Masa B3")
            compare(next.height, pressed.height)
            const button = nameStartingWith(pressed, data.button)
            const nextButton = nameStartingWith(next, data.button)
            const states = ["PENDING_CONFIRMATION", "NEW", "ACCEPTED"]

            till.holdTapClock()
            const at = spot(finder.find(pressed, button), 0.5, 0.5)
            pressAt(at)
            const sent = FakeTables.take()
            compare(sent.length, 1)
            verify(new RegExp("^TransitionOrder " + first + " -?\\d+ " + data.to + "$").test(sent[0]), sent[0])
            // The answer: B2's order moves on, and B3's card takes its place.
            FakeTables.setOrderStatus(first, states.indexOf(data.to))
            settle()
            compare(finder.pressableAt(testRoot, at.x, at.y), nextButton, "the next card came under the finger")

            till.advanceTapClock(data.after)
            pressAt(at)
            const then = FakeTables.take()
            compare(then.length, data.sent - 1, then)
            if (data.sent === 2)
                verify(new RegExp("^TransitionOrder " + second + " -?\\d+ " + data.to + "$").test(then[0]), then[0])
        }

        // "Reddet" opens the reasons in place of the buttons: the lower half of "Reddet" lies on
        // "Masada kimse yok" then, and the second press of a double tap must not reject the
        // guest's order. A reason chosen a deliberate while later rejects it.
        function test_a_double_tap_on_reddet_rejects_nothing_data() {
            return [
                { tag: "a double tap", after: 150, sent: 0 },
                { tag: "two presses", after: Theme.tapGuardMs + 400, sent: 1 },
            ]
        }

        function test_a_double_tap_on_reddet_rejects_nothing(data) {
            start(2)
            const awaiting = card("Onay bekliyor Masa B2")
            const id = awaiting.key.substring(1)
            const number = nameStartingWith(awaiting, "Reddet ").substring("Reddet ".length)
            till.holdTapClock()
            const at = spot(finder.find(awaiting, "Reddet " + number), 0.5, 0.8)
            pressAt(at)
            compare(FakeTables.take(), [])  // "Reddet" only opens the picker
            frame()
            compare(finder.pressableAt(testRoot, at.x, at.y), "Ret: kimse yok " + number, "a reason came under the finger")

            till.advanceTapClock(data.after)
            pressAt(at)
            const sent = FakeTables.take()
            compare(sent.length, data.sent, sent)
            if (data.sent === 1)
                verify(new RegExp("^TransitionOrder " + id + " -?\\d+ REJECTED NO_ONE_AT_TABLE$").test(sent[0]), sent[0])
        }

        // Two cards pressed one after the other, each where it stands, both act however fast.
        function test_two_cards_pressed_one_after_the_other() {
            start(2)
            till.holdTapClock()
            const awaiting = card("Onay bekliyor Masa B2")
            const ready = card("Hazır Masa T1")
            pressAt(spot(finder.find(awaiting, nameStartingWith(awaiting, "Onayla ")), 0.5, 0.5))
            till.advanceTapClock(180)
            pressAt(spot(finder.find(ready, nameStartingWith(ready, "Teslim edildi ")), 0.5, 0.5))
            const sent = FakeTables.take()
            compare(sent.length, 2, sent)
            verify(/ NEW$/.test(sent[0]), sent[0])
            verify(/ DELIVERED$/.test(sent[1]), sent[1])
        }

        // A long business name and a published update share the header's one row: the name
        // gives way, the device and the right group stay whole, nothing overlaps.
        function test_a_long_name_elides_in_the_header() {
            start(2)
            const name = "Kıyı Ocakbaşı ve Meyhanesi Sahil Yolu Şubesi No 7"
            compare(name.length >= 47, true)
            till.load(name, ["Salon"], "Kasa 1")
            FakeTables.setRelease("0.2.0", "")
            settle()
            const sizes = [[1280, 800], [1180, 680]]
            for (const size of sizes) {
                testRoot.width = size[0]
                testRoot.height = size[1]
                frame()
                const left = findChild(app, "headerLeft")
                const right = findChild(app, "headerRight")
                const business = findChild(app, "businessName")
                const device = findChild(app, "deviceText")
                verify(finder.find(app, "Yeni sürüm indir"))
                compare(device.text, "· Kasa 1")
                compare(device.width, device.implicitWidth, "the device is whole at " + size)
                verify(business.truncated, "the name gives way at " + size)
                verify(business.width > 0)
                const leftEnd = device.mapToItem(app, device.width, 0).x
                const rightStart = right.mapToItem(app, 0, 0).x
                verify(leftEnd <= rightStart, "no overlap at " + size + ": " + leftEnd + " > " + rightStart)
                verify(right.mapToItem(app, right.width, 0).x <= app.width)
                shoot("tables-header-long-name-" + size[0])
            }
        }

        function test_a_picker_survives_another_cards_update() {
            till.reset(2)
            FakeTables.capture()
            Interaction.attachWindow(testRoot.Window.window)
            app = createTemporaryObject(appComponent, testRoot)
            FakeTables.loadDemo()
            settle()
            const awaiting = card("Onay bekliyor Masa B2")
            const reject = finder.names(awaiting).filter(function(n) { return n.indexOf("Reddet ") === 0 })[0]
            mouseClick(finder.find(awaiting, reject))
            FakeTables.addWaiterCall("t-s2")
            settle()
            verify(finder.find(app, "Garson çağırıyor Masa 2"))
            verify(finder.texts(card("Onay bekliyor Masa B2")).indexOf("Ret nedeni") >= 0)

            // A new guest order on a table with an open bill arrives in the panel: its card is
            // on screen in the first frame drawn after its row came in, not some frames later.
            const before = namesStartingWith("Yeni sipariş ").length + namesStartingWith("Onay bekliyor ").length
            const list = findChild(app, "pendingList")
            const window = testRoot.Window.window
            let inserted = false
            let shown = -1  // the cards at the first frame after the row came in
            let newCard = false
            const onInserted = function() { inserted = true }
            const onFrame = function() {
                if (!inserted || shown >= 0)
                    return
                shown = namesStartingWith("Yeni sipariş ").length + namesStartingWith("Onay bekliyor ").length
                newCard = finder.find(app, "Yeni sipariş Masa 3") !== null
            }
            list.model.rowsInserted.connect(onInserted)
            window.frameSwapped.connect(onFrame)
            FakeTables.addGuestOrder("t-s3")
            tryVerify(function() { return shown >= 0 }, 5000, "a frame after the new row")
            list.model.rowsInserted.disconnect(onInserted)
            window.frameSwapped.disconnect(onFrame)
            compare(shown, before + 1)
            verify(newCard, "the new order's card at that frame")
            shoot("tables-pending-busy")
        }

        function test_a_long_list_scrolls_by_touch_on_the_kiosk() {
            till.reset(255)
            FakeTables.capture()
            Interaction.attachWindow(testRoot.Window.window)
            app = createTemporaryObject(appComponent, testRoot)
            FakeTables.loadRoom(40)
            FakeTables.setListView(true)
            settle()
            verify(finder.texts(app).indexOf("İş günü 14.12.2026") >= 0)
            verify(finder.texts(finder.find(app, "Ağ ayarları")).indexOf("Ağ yönetimi yok") >= 0)
            const last = finder.find(app, "Masa 40")
            verify(last)
            const list = findChild(app, "tableList")
            verify(list.contentHeight > list.height)
            compare(list.contentY, 0)
            shoot("tables-list-kiosk-long")
            for (let i = 0; i < 6 && list.contentY < list.contentHeight - list.height; ++i)
                mouseDrag(list, list.width / 2, list.height - 20, 0, -(list.height - 60))
            tryVerify(function() { return !list.moving })
            verify(list.contentY > 0)
            mouseClick(last)
            compare(FakeTables.take(), ["OpenTable t-40"])

            // Small round tables on a large plan: each drawn 52 × 52 at least.
            FakeTables.setListView(false)
            settle()
            const tile = finder.find(app, "Masa 40 Boş")
            compare(tile.width, 52)
            compare(tile.height, 52)
            // Round: half the computed side (below 52), not half the drawn one.
            verify(tile.radius > 0 && tile.radius < 26, tile.radius)
            shoot("tables-plan-kiosk-small-tiles")
        }

        function test_kiosk_sizes() {
            start(255)
            testRoot.height = 720
            settle()
            const box = findChild(app, "planBox")
            verify(box.height <= 720 - 72 - 48 - 52 - 20, box.height)
            shoot("tables-plan-kiosk-1280x720")
            FakeTables.setListView(true)
            settle()
            shoot("tables-list-kiosk-1280x720")
        }
    }
}
