import QtQuick
import QtTest
import Duvo
import Fakes 1.0
import "../../qml"  // Finder, shared with the widget tests

// The order-entry panel inside a bill screen's context: the demo business's menu, the modifier
// dialog, the basket rows, the notes, the keys, and an order taken on the panel followed to the
// fake business and to the kitchen printer.
Item {
    id: testRoot
    width: 1366
    height: 800

    Finder { id: finder }

    Component {
        id: screenComponent

        Rectangle {
            width: 1366
            height: 800
            color: Theme.background
            property alias context: context

            BillContext { id: context }
            Loader {
                anchors.fill: parent
                active: context.mode === 1
                sourceComponent: OrderEntryPanel { bill: context }
            }
        }
    }

    TillTestCase {
        name: "OrderEntry"
        shotRoot: screen

        property var screen: null

        function cleanup() {
            FakeOrderEntry.stopTill()
        }

        function open(kind, table) {
            till.reset(kind)
            Interaction.attachWindow(testRoot.Window.window)
            till.loadDemo()
            FakeOrderEntry.openTable(table)
            settle()
            screen = createTemporaryObject(screenComponent, testRoot)
            verify(screen)
            FakeOrderEntry.showOrderEntry(screen.context)
            verify(panelShown())
        }

        function panelShown() {
            return finder.find(screen, "Siparişten vazgeç") !== null
        }

        // Views make their delegates when they lay out, so a row may come a frame later.
        function item(name) {
            tryVerify(function() { return finder.find(screen, name) !== null }, 5000, "no element named " + name)
            return finder.find(screen, name)
        }

        function press(name) {
            mouseClick(item(name))
        }

        function shown(text) {
            return finder.texts(screen).indexOf(text) >= 0
        }

        function waitShown(text) {
            tryVerify(function() { return shown(text) }, 5000, "not shown: " + text)
        }

        // A view drops a removed row's delegate when it next lays out.
        function waitGone(name) {
            tryVerify(function() { return finder.find(screen, name) === null }, 5000, "still there: " + name)
        }

        function typeText(text) {
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function test_grid_and_modifier_dialog() {
            open(2, "t-s1")
            waitShown("Masa 1 · yeni sipariş")
            verify(item("Kategori Çorbalar").selected)
            waitShown("Ürüne dokunarak sepete ekleyin.")
            waitShown("0,00 ₺")
            shoot("order-entry-empty")

            press("Kategori Izgaralar")
            verify(!item("Kategori Çorbalar").selected)
            verify(item("Kategori Izgaralar").selected)
            verify(finder.texts(item("Ürün Şefin önerisi")).indexOf("Fiyatsız") >= 0)
            press("Ürün Şefin önerisi")
            verify(!finder.find(screen, "Sepete ekle"), "a product without a price is not ordered")

            press("Ürün Adana kebap")
            waitShown("zorunlu · en az 1 · en çok 1")
            waitShown("isteğe bağlı · en çok 1")
            waitShown("isteğe bağlı · en çok 2")
            waitShown("Patates kızartması +25,00 ₺")
            compare(item("Sepete ekle").label, "Sepete ekle · 320,00 ₺")
            press("Sepete ekle")
            compare(item("Seçim hatası").text, "“Porsiyon” için bir seçim yapın.")
            shoot("order-entry-dialog-error")

            press("Seçenek Tam")
            verify(!finder.find(screen, "Seçim hatası"), "an option press clears the message")
            press("Seçenek Bir buçuk")
            verify(!item("Seçenek Tam").selected, "one portion replaces the other")
            verify(item("Seçenek Bir buçuk").selected)
            press("Seçenek Pilav")
            press("Seçenek Patates kızartması")
            press("Seçenek Közlenmiş biber")
            compare(item("Sepete ekle").label, "Sepete ekle · 475,00 ₺")
            press("Sepete ekle")
            compare(item("Seçim hatası").text, "“Yanında” için en çok 2 seçim yapılabilir.")
            press("Seçenek Közlenmiş biber")
            shoot("order-entry-dialog")
            press("Sepete ekle")
            verify(!finder.find(screen, "Sepete ekle"))
            waitShown("Adana kebap (Bir buçuk, Pilav, Patates kızartması)")
            waitShown("465,00 ₺")

            // The backdrop takes the presses meant for the grid; Escape closes only the dialog.
            press("Ürün Urfa kebap")
            verify(finder.find(screen, "Sepete ekle"))
            keyClick(Qt.Key_Escape)
            verify(!finder.find(screen, "Sepete ekle"))
            verify(panelShown())
            compare(screen.context.mode, 1)

            // Sold out: the tile says so and the tap is ignored.
            press("Kategori Pideler")
            verify(finder.texts(item("Ürün Karışık pide")).indexOf("Tükendi") >= 0)
            press("Ürün Karışık pide")
            verify(!finder.find(screen, "Sepete ekle"))
            press("Ürün Lahmacun")
            waitShown("Lahmacun")
            shoot("order-entry-basket")

            // Enter sends nothing; a second Escape leaves the panel.
            till.clearSent()
            keyClick(Qt.Key_Return)
            compare(till.sent, [])
            keyClick(Qt.Key_Escape)
            compare(screen.context.mode, 0)
            compare(till.sent, [])
        }

        function test_basket_rows_and_notes() {
            open(2, "t-s2")
            press("Kategori İçecekler")
            press("Ürün Ayran")
            press("Ürün Ayran")
            press("Ürün Çay")
            press("Artır Çay")
            compare(finder.texts(screen).filter(t => t === "2").length, 2)

            // "−" at 1 removes the line; the row below moves up with its own quantity.
            press("Azalt Ayran")
            press("Azalt Ayran")
            waitGone("Azalt Ayran")
            waitShown("Çay")
            waitShown("2")
            waitShown("50,00 ₺")
            press("Azalt Çay")
            waitShown("1")
            press("Artır Çay")

            // A note of spaces is no note.
            press("Sipariş notu")
            verify(finder.find(screen, "Not alanı"))
            typeText("   ")
            keyClick(Qt.Key_Return)
            verify(!finder.find(screen, "Not alanı"), "Enter saves and closes the editor")
            compare(finder.texts(item("Sipariş notu")), ["+ Sipariş notu"])

            press("Sipariş notu")
            typeText("acele")
            verify(finder.texts(item("Not alanı")).indexOf("acele") >= 0)
            shoot("order-entry-note-editor")
            press("Notu kaydet")
            compare(finder.texts(item("Sipariş notu")), ["Not: acele"])

            press("Not Çay")
            waitShown("Kalem notu")
            typeText("  sekersiz ")
            keyClick(Qt.Key_Escape)
            verify(!finder.find(screen, "Not alanı"), "Escape closes only the editor")
            verify(panelShown())
            verify(!shown("Not: sekersiz"))
            press("Not Çay")
            verify(finder.texts(item("Not alanı")).indexOf("  sekersiz ") < 0, "nothing was kept from the closed editor")
            typeText("  sekersiz ")
            press("Notu kaydet")
            waitShown("Not: sekersiz")

            // A line with a note does not grow: the same product makes a new line.
            press("Ürün Çay")
            tryVerify(function() { return finder.names(screen).filter(n => n === "Azalt Çay").length === 2 }, 5000)
            waitShown("Toplam")
            waitShown("75,00 ₺")
        }

        // "−" on a line of one removes it, and the next line's "−" comes under the finger: the
        // second press of a double tap leaves that line alone, a press a deliberate while later
        // takes it off too.
        function test_a_double_tap_on_minus_takes_off_one_line_data() {
            return [
                { tag: "a double tap", after: 150, empty: false },
                { tag: "two presses", after: Theme.tapGuardMs + 400, empty: true },
            ]
        }

        function test_a_double_tap_on_minus_takes_off_one_line(data) {
            open(2, "t-s2")
            press("Kategori İçecekler")
            press("Ürün Ayran")
            press("Ürün Çay")
            item("Azalt Çay")
            frame()
            till.holdTapClock()
            const minus = item("Azalt Ayran")
            const at = minus.mapToItem(testRoot, minus.width / 2, minus.height / 2)
            mouseClick(testRoot, at.x, at.y)
            waitGone("Azalt Ayran")
            tryVerify(function() { return finder.pressableAt(testRoot, at.x, at.y) === "Azalt Çay" }, 5000,
                      "the next line came under the finger")

            till.advanceTapClock(data.after)
            mouseClick(testRoot, at.x, at.y)
            compare(shown("Ürüne dokunarak sepete ekleyin."), data.empty)
        }

        function test_empty_send_and_busy() {
            open(2, "t-s4")
            till.clearSent()
            press("Siparişi gönder")
            compare(item("Form hatası").text, "Sepet boş.")
            compare(till.sent, [])
            press("Ürün Mercimek çorbası")
            compare(item("Form hatası").text, "Sepet boş.", "adding does not clear the message")
            press("Siparişi gönder")
            compare(till.sent, ["Remote"])
            verify(!finder.find(screen, "Form hatası"))
            verify(!finder.find(screen, "Siparişi gönder"), "no second order while the first is on its way")
            waitShown("Gönderiliyor…")
            verify(finder.find(screen, "Siparişten vazgeç"))
            shoot("order-entry-sending")
        }

        function test_kiosk_on_screen_keyboard() {
            open(255, "t-s6")
            press("Sipariş notu")
            verify(finder.find(screen, "Tuş q"), "the kiosk shows the on-screen keyboard")
            press("Tuş q")
            press("Boşluk")
            press("Tuş w")
            verify(finder.texts(item("Not alanı")).indexOf("q w") >= 0)
            keyClick(Qt.Key_Escape)
            verify(finder.find(screen, "Not alanı"), "the kiosk takes no physical keys")
            shoot("order-entry-kiosk-keyboard")
            press("Notu kaydet")
            waitShown("Not: q w")
        }

        function test_order_reaches_the_business_and_prints_once() {
            till.reset(2)
            Interaction.attachWindow(testRoot.Window.window)
            FakeOrderEntry.startTill()
            tryVerify(function() { return FakeOrderEntry.tillReady() }, 30000, "the till loads the demo business")
            FakeOrderEntry.tillOpenTable("t-b1")
            screen = createTemporaryObject(screenComponent, testRoot)
            tryVerify(function() { return screen.context.tableId === "t-b1" }, 30000)
            FakeOrderEntry.showOrderEntry(screen.context)
            tryVerify(function() { return shown("Masa B1 · yeni sipariş") }, 30000)

            press("Kategori Izgaralar")
            press("Ürün Adana kebap")
            press("Seçenek Bir buçuk")
            press("Seçenek Pilav")
            press("Seçenek Patates kızartması")
            press("Sepete ekle")
            // Turkish letters come from the on-screen keys; the physical keys save.
            OnScreenKeyboard.shown = true
            press("Not Adana kebap")
            for (const key of ["Boşluk", "Tuş a", "Tuş z", "Boşluk", "Tuş p", "Tuş i", "Tuş ş", "Tuş m", "Tuş i",
                               "Tuş ş", "Boşluk"])
                press(key)
            keyClick(Qt.Key_Return)
            OnScreenKeyboard.shown = false
            press("Kategori İçecekler")
            press("Ürün Ayran")
            press("Ürün Ayran")
            press("Ürün Türk kahvesi")
            press("Seçenek Orta")
            press("Sepete ekle")
            press("Sipariş notu")
            typeText("Acele ")
            press("Notu kaydet")
            shoot("order-entry-before-send")
            const ticketsBefore = FakeOrderEntry.tickets()
            press("Siparişi gönder")

            tryVerify(function() { return FakeOrderEntry.orderBodies().length === 1 }, 30000)
            compare(FakeOrderEntry.orderBodies()[0],
                    '{"items":[{"modifier_ids":["m-birbucuk","m-pilav","m-patates"],"note":"az pişmiş",'
                    + '"product_id":"p-adana","quantity":1},{"product_id":"p-ayran","quantity":2},'
                    + '{"modifier_ids":["m-orta"],"product_id":"p-kahve","quantity":1}],'
                    + '"locale":"tr","note":"Acele","table_id":"t-b1"}')

            const bill = JSON.parse(FakeOrderEntry.businessBill("t-b1"))
            compare(bill.orders.length, 1)
            const order = bill.orders[0]
            compare(order.source, "STAFF")
            compare(order.note, "Acele")
            compare(order.items.length, 3)
            compare(order.items[0].modifiers.map(m => m.name), ["Bir buçuk", "Pilav", "Patates kızartması"])
            compare(order.items[0].note, "az pişmiş")
            compare(order.items[0].unit_price_minor, "46500")

            // The kitchen ticket prints once, and not again with the next snapshot.
            tryVerify(function() { return FakeOrderEntry.tickets() === ticketsBefore + 1 }, 30000)
            verify(FakeOrderEntry.ticketHolds(ticketsBefore, "Adana"))
            verify(FakeOrderEntry.ticketHolds(ticketsBefore, "Acele"))
            const fetched = FakeOrderEntry.snapshotsFetched()
            FakeOrderEntry.touchBusiness()
            tryVerify(function() { return FakeOrderEntry.snapshotsFetched() > fetched }, 30000)
            wait(300)
            compare(FakeOrderEntry.tickets(), ticketsBefore + 1)

            screen.destroy()
            screen = null
            FakeOrderEntry.stopTill()
        }
    }
}
