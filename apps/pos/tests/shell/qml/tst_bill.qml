import QtQuick
import QtTest
import Duvo
import Fakes
import "../../qml"  // Finder, shared with the widget tests

// The bill screen in the root component: the demo business's bills read from its own JSON and
// put into the published state, the commands the screen sends caught and answered; then a real
// controller against the demo business, end to end.
Item {
    id: testRoot
    width: 1280
    height: 800

    Finder { id: finder }

    Component {
        id: appComponent
        App { width: 1280; height: 800 }
    }

    TillTestCase {
        name: "Bill"

        function init() {
            till.reset(2)
            Interaction.attachWindow(testRoot.Window.window)
            FakeBill.capture()
            FakeBill.loadDemo()
            app = createTemporaryObject(appComponent, testRoot)
            verify(app)
        }

        function cleanup() {
            FakeBill.stopTill()
        }

        function find(name) {
            return finder.find(app, name)
        }

        // True while some item under root waits to be laid out again.
        function polishing(root) {
            if (isPolishScheduled(root))
                return true
            for (let i = 0; i < root.children.length; ++i) {
                if (polishing(root.children[i]))
                    return true
            }
            return false
        }

        // Positioners place their children when the window is next polished: press what is drawn.
        function press(name) {
            tryVerify(function() { return !polishing(app) })
            const item = find(name)
            verify(item, "no element named " + name)
            mouseClick(item)
        }

        function shows(text) {
            return finder.texts(app).indexOf(text) >= 0
        }

        // The accessible names of shown elements that begin with prefix.
        function named(prefix) {
            const out = []
            const walk = function(item) {
                if (!item || !item.visible)
                    return
                const name = item.Accessible.name
                if (name && name.indexOf(prefix) === 0)
                    out.push(name)
                for (let i = 0; i < item.children.length; ++i)
                    walk(item.children[i])
            }
            walk(app)
            return out
        }

        function open(table) {
            FakeBill.openTable(table, true)
            settle()
            verify(find("Adisyon ekranı"))
            FakeBill.takeCommands()
        }

        function test_loading_then_the_bill() {
            FakeBill.openTable("t-s7", false)
            settle()
            verify(shows("Adisyon yükleniyor…"))
            compare(find("Adisyon başlığı").text, "Masa 7")
            verify(!find("Adisyon durumu Açık"))

            FakeBill.openTable("t-s7", true)
            settle()
            verify(!shows("Adisyon yükleniyor…"))
            verify(find("Adisyon durumu Açık"))
            verify(shows("Salon"))
            // No discount, payment or tip yet: three total rows, and "Öde" names what is left.
            compare(named("Ara toplam ").length, 1)
            compare(named("Toplam ").length, 1)
            compare(named("İndirim (").length + named("Ödenen ").length + named("Bahşiş ").length, 0)
            const remaining = named("Kalan ")[0].substring(6)
            compare(find("Öde").label, "Öde · " + remaining)
            compare(find("Öde").primary, true)
            verify(find("Kalem Kuzu şiş"))
            verify(shows("2 × İskender (Tam, Bol tereyağlı)"))
            verify(shows("Sipariş notu: Ana yemekler birlikte gelsin"))
            // Oldest first: the delivered order stands above the accepted one.
            tryVerify(function() { return !polishing(app) })
            const top = function(name) { const item = find(name); return item.mapToItem(app, 0, 0).y }
            verify(top("Kalem Humus") < top("Kalem Kuzu şiş"))
            compare(named("Hazırlanıyor ").length, 1)  // the accepted order; the delivered one has none
            const close = find("Adisyonu kapat")
            compare(close.closable, false)
            verify(finder.texts(close).indexOf("Kapatmak için kalan ödenmeli") >= 0)
            shoot("bill-open")
        }

        function test_discount_dialog_fails_then_succeeds() {
            open("t-s7")
            const bill = FakeBill.billId()
            const subtotal = named("Ara toplam ")[0].substring(11)
            press("İndirim")
            verify(shows("Toplam " + subtotal))  // before any discount
            verify(find("İndirim %10").selected)
            verify(find("Gerekçe Müdavim").selected)
            verify(!find("İndirim 1"), "no amount pad before Tutar")
            verify(!find("İndirimi kaldır"))
            shoot("dialog-discount")

            press("İndirim tutar")
            compare(find("İndirim tutarı").text, "0 ₺")
            for (const key of ["1", "2", ",", "5"])
                press("İndirim " + key)
            keyClick(Qt.Key_0)  // a physical key edits the same amount
            keyClick(Qt.Key_Backspace)
            compare(find("İndirim tutarı").text, "12,5 ₺")
            press("Gerekçe Personel")
            shoot("dialog-discount-amount")

            press("İndirimi uygula")
            let sent = FakeBill.takeCommands()
            compare(sent.length, 1)
            compare(sent[0].path, "/pos/bills/" + bill + "/discount")
            compare(sent[0].body, '{"discount":{"amount_minor":"1250","type":"AMOUNT"},"reason":"Personel"}')
            settle()
            verify(shows("Gönderiliyor…"))
            verify(!find("İndirimi uygula"))

            FakeBill.fail("Sunucuya ulaşılamıyor.")
            settle()
            compare(find("Form hatası").text, "Sunucuya ulaşılamıyor.")
            verify(find("İndirimi uygula"), "the dialog stays open")
            compare(find("İndirim tutarı").text, "12,5 ₺")
            shoot("dialog-discount-error")

            press("İndirimi uygula")
            compare(FakeBill.takeCommands().length, 1)
            settle()
            verify(!find("Form hatası"))
            FakeBill.succeed()
            settle()
            verify(!find("İndirimi uygula"))
            verify(find("Adisyonu kapat"))
        }

        function test_line_dialog_voids_the_line() {
            open("t-s7")
            const bill = FakeBill.billId()
            press("Kalem İskender")
            verify(shows("“İskender”"))
            compare(find("Kalem İkram").primary, true)
            verify(find("Kalem Yanlış sipariş"))
            verify(find("Kalem Müşteri vazgeçti"))
            shoot("dialog-line")
            press("Kalem Yanlış sipariş")
            const sent = FakeBill.takeCommands()
            compare(sent.length, 1)
            verify(sent[0].path.indexOf("/pos/bills/" + bill + "/lines/") === 0)
            compare(sent[0].body, '{"reason":{"type":"WRONG_ORDER"}}')
            keyClick(Qt.Key_Escape)  // closes the dialog; the command still completes
            verify(find("Masa taşı"))
            verify(shows("Gönderiliyor…"), "the line's command still awaits its answer")
            compare(FakeBill.takeCommands().length, 0)
            keyClick(Qt.Key_Escape)
            compare(FakeBill.takeCommands()[0].name, "CloseBillView")
        }

        function test_move_and_merge_targets() {
            open("t-s7")
            const bill = FakeBill.billId()
            press("Masa taşı")
            verify(!find("Hedef masa 7"), "not the bill's own table")
            verify(!find("Hedef masa 3"), "not a table with a bill")
            verify(find("Hedef masa B1"), "free tables of the other rooms")
            shoot("dialog-move")
            press("Hedef masa 1")
            let sent = FakeBill.takeCommands()
            compare(sent[0].path, "/pos/bills/" + bill + "/move")
            compare(sent[0].body, '{"table_id":"t-s1"}')
            press("Vazgeç")

            press("Birleştir")
            verify(find("Hedef masa 3"))
            verify(find("Hedef masa B2"))
            verify(!find("Hedef masa 1"))
            shoot("dialog-merge")
            press("Hedef masa 3")
            sent = FakeBill.takeCommands()
            compare(sent[0].path, "/pos/bills/" + bill + "/merge")
            verify(sent[0].body.indexOf('"source_bill_id"') > 0)
        }

        function test_payments_cancel_and_reopen() {
            till.holdTapClock()
            open("t-s7")
            FakeBill.addPayment(0, 50000, 2500, false, "")
            FakeBill.addPayment(1, 10000, 0, true, "")
            settle()
            press("Ödemeyi iptal et")  // the only standing payment
            verify(shows("Ödemeyi iptal et"))
            shoot("dialog-cancel-payment")
            press("Gerekçe Yanlış tutar")
            const sent = FakeBill.takeCommands()
            compare(sent[0].path, "/pos/bills/" + FakeBill.billId() + "/payments/pay-1/void")
            compare(sent[0].body, '{"reason":"Yanlış tutar"}')
            FakeBill.succeed()
            settle()

            FakeBill.addPayment(2, 20000, 0, false, "Yemek kartı")
            settle()
            verify(find("Ödenen 700,00 ₺"))
            verify(find("Bahşiş 25,00 ₺"))
            verify(shows("525,00 ₺"))
            verify(finder.texts(app).some(function(t) { return /· Kart · iptal$/.test(t) }))
            verify(finder.texts(app).some(function(t) { return /· Yemek kartı$/.test(t) }))
            compare(named("Ödemeyi iptal et").length, 2, "not the cancelled payment")
            shoot("bill-payments")

            FakeBill.setStatus(1)  // closed
            settle()
            // "Yeniden aç" took the close button's place just now: it waits out the guard.
            press("Yeniden aç")
            verify(!find("Gerekçe Ek sipariş"))
            till.advanceTapClock(2 * Theme.tapGuardMs)
            verify(find("Adisyon durumu Kapalı"))
            verify(!find("İndirim"))
            verify(!find("Ödemeyi iptal et"))
            press("Kalem İskender")  // lines of a closed bill open nothing
            verify(find("Yeniden aç"))
            verify(find("Bilgi fişi yazdır"))
            shoot("bill-closed")
            press("Yeniden aç")
            shoot("dialog-reopen")
            // The reasons came where "Yeniden aç" was: staff read them before they choose.
            till.advanceTapClock(2 * Theme.tapGuardMs)
            press("Gerekçe Ek sipariş")
            compare(FakeBill.takeCommands()[0].body, '{"reason":"Ek sipariş"}')

            FakeBill.setStatus(2)  // merged into another bill
            settle()
            press("Vazgeç")
            verify(find("Adisyon durumu Birleştirildi"))
            verify(!find("Yeniden aç"))
            press("Bilgi fişi yazdır")
            compare(FakeBill.takeCommands()[0].name, "PrintInformationTicket")
        }

        function test_close_rule_and_order_buttons() {
            open("t-b2")  // an order awaiting confirmation
            const close = find("Adisyonu kapat")
            compare(close.closable, false)
            verify(finder.texts(close).indexOf("Kapatmak için bekleyen sipariş bitmeli") >= 0)
            mouseClick(close)
            compare(FakeBill.takeCommands().length, 0)
            compare(named("Reddet").length, 0)
            const approve = named("Onayla ")
            compare(approve.length, 1)
            press(approve[0])
            const sent = FakeBill.takeCommands()
            compare(sent[0].name, "TransitionOrder")
            compare(sent[0].to, 1)  // NEW
            compare(sent[0].reason, false)
            FakeBill.setInFlight(sent[0].order, true)
            settle()
            verify(shows("Gönderiliyor…"))
            verify(!find(approve[0]))
            shoot("bill-pending-order")
        }

        // One tap is one action: the next status's button comes where the pressed one was, and
        // the second press of a double tap (150 ms later) leaves it alone; a deliberate press a
        // second later moves the order on. The guard's clock is held and moved by hand.
        function test_a_double_tap_moves_an_order_one_status() {
            till.holdTapClock()
            open("t-s5")  // an order being prepared
            const ready = named("Hazır ")
            compare(ready.length, 1)
            const number = ready[0].slice("Hazır ".length)
            press(ready[0])
            const sent = FakeBill.takeCommands()
            compare(sent.length, 1)
            compare(sent[0].to, 4)  // READY
            const order = sent[0].order
            FakeBill.setInFlight(order, true)
            settle()
            verify(shows("Gönderiliyor…"))
            FakeBill.setOrderStatus(order, 4)
            FakeBill.setInFlight(order, false)
            settle()
            const delivered = "Teslim edildi " + number
            tryVerify(function() { return find(delivered) })

            till.advanceTapClock(150)
            press(delivered)
            compare(FakeBill.takeCommands(), [])

            till.advanceTapClock(2 * Theme.tapGuardMs)
            press(delivered)
            const next = FakeBill.takeCommands()
            compare(next.length, 1)
            compare(next[0].order, order)
            compare(next[0].to, 5)  // DELIVERED
        }

        // One tap is one action on a button that stays where it is: a double tap on "Bilgi fişi
        // yazdır" prints one information ticket, a second press a deliberate while later another.
        function test_a_double_tap_prints_one_information_ticket_data() {
            return [
                { tag: "a double tap", after: 150, printed: 1 },
                { tag: "two presses", after: 900, printed: 2 },
            ]
        }

        function test_a_double_tap_prints_one_information_ticket(data) {
            open("t-s7")
            till.holdTapClock()
            press("Bilgi fişi yazdır")
            till.advanceTapClock(data.after)
            press("Bilgi fişi yazdır")
            const printed = FakeBill.takeCommands().filter(function(c) { return c.name === "PrintInformationTicket" })
            compare(printed.length, data.printed)
        }

        function test_empty_table_opens_with_error_line() {
            FakeBill.openTable("t-s1", true)
            settle()
            verify(shows("Masa boş"))
            compare(find("Adisyon başlığı").text, "Masa 1")
            press("Masayı aç")
            const sent = FakeBill.takeCommands()
            compare(sent[0].path, "/pos/bills")
            compare(sent[0].body, '{"table_id":"t-s1"}')
            settle()
            verify(!find("Masayı aç"))
            verify(shows("Gönderiliyor…"))
            FakeBill.fail("Masa kilitli.")
            settle()
            compare(find("Form hatası").text, "Masa kilitli.")
            verify(find("Masayı aç"))
            shoot("empty-table")
        }

        function test_closed_elsewhere_during_payment() {
            open("t-s7")
            press("Öde")
            settle()
            verify(!find("Adisyonu kapat"), "the payment panel replaces the bill")
            FakeBill.closeElsewhere()
            settle()
            verify(find("Adisyon başka yerden kapatıldı"))
            verify(find("Adisyon durumu Kapalı"))
            verify(find("Yeniden aç"))
            shoot("closed-elsewhere")
        }

        // One tap is one action wherever the second press lands: the last share paid, the
        // payment panel gives way to the bill and its close button lies under the finger. The
        // second press of a double tap on "Ödemeyi kaydet" must not close the bill (a closing
        // delivers what the kitchen still has); a press a deliberate while later does.
        function test_the_last_share_leaves_the_bill_open_data() {
            return [
                { tag: "a double tap", after: 150, closed: false },
                { tag: "two presses", after: Theme.tapGuardMs + 400, closed: true },
            ]
        }

        function test_the_last_share_leaves_the_bill_open(data) {
            verify(FakeBill.startTill())
            tryVerify(function() { return FakeBill.tillLoaded() }, 20000)
            FakeBill.tillOpenTable("t-s5")  // one order, with the kitchen
            tryVerify(function() { return find("Adisyonu kapat") !== null }, 20000)
            const bill = FakeBill.businessOpenBillId("t-s5")
            verify(bill.length > 0)
            press("Öde")
            press("Yöntem Kart")  // the whole remaining amount, by card

            till.holdTapClock()
            tryVerify(function() { return !polishing(app) })
            const submit = find("Ödemeyi kaydet")
            const at = submit.mapToItem(testRoot, submit.width / 2, submit.height / 2)
            mouseClick(testRoot, at.x, at.y)
            tryVerify(function() { return JSON.parse(FakeBill.businessBill("t-s5")).payments.length === 1 }, 20000)
            tryVerify(function() { const c = find("Adisyonu kapat"); return c !== null && c.closable }, 20000)
            tryVerify(function() { return !polishing(app) })
            compare(finder.pressableAt(testRoot, at.x, at.y), "Adisyonu kapat", "the close button came under the finger")

            till.advanceTapClock(data.after)
            mouseClick(testRoot, at.x, at.y)
            if (data.closed) {
                tryVerify(function() { return FakeBill.businessOpenBillId("t-s5") === "" }, 20000)
                return
            }
            // A close sent would put "Gönderiliyor…" in the button's place at once.
            verify(find("Adisyonu kapat"), "the press sent nothing")
            verify(!shows("Gönderiliyor…"))
            compare(FakeBill.businessOpenBillId("t-s5"), bill)
            const orders = JSON.parse(FakeBill.businessBill("t-s5")).orders
            compare(orders.map(function(o) { return o.status }), ["PREPARING"])
        }

        // A real controller against the demo business: the screen's commands change its bills.
        function test_end_to_end_discount_void_move() {
            verify(FakeBill.startTill())
            tryVerify(function() { return FakeBill.tillLoaded() }, 20000)
            FakeBill.tillOpenTable("t-s7")
            tryVerify(function() { return find("Adisyonu kapat") !== null }, 20000)
            const bill = FakeBill.businessOpenBillId("t-s7")
            verify(bill.length > 0)

            press("İndirim")
            press("İndirimi uygula")  // %10, Müdavim
            tryVerify(function() { return JSON.parse(FakeBill.businessBill("t-s7")).discount !== null }, 20000)
            const discounted = JSON.parse(FakeBill.businessBill("t-s7"))
            compare(discounted.discount.discount.basis_points, 1000)
            compare(discounted.discount.reason, "Müdavim")
            tryVerify(function() { return find("Adisyonu kapat") !== null }, 20000)  // the dialog closed
            tryVerify(function() { return named("İndirim (%10) ").length === 1 }, 20000, "the discount row")

            press("Kalem Humus")
            press("Kalem İkram")
            tryVerify(function() {
                const b = JSON.parse(FakeBill.businessBill("t-s7"))
                return b.orders.some(function(o) { return o.items.some(function(i) { return i.name_tr === "Humus" && i.voided }) })
            }, 20000)
            tryVerify(function() { return shows("İkram / iptal") }, 20000)

            tryVerify(function() { return find("Masa taşı") !== null }, 20000)
            press("Masa taşı")
            press("Hedef masa 1")
            tryVerify(function() { return FakeBill.businessOpenBillId("t-s1") === bill }, 20000)
            compare(FakeBill.businessOpenBillId("t-s7"), "")
            tryVerify(function() { return find("Adisyon başlığı").text === "Masa 1" }, 20000)
            shoot("end-to-end-moved")
        }
    }
}
