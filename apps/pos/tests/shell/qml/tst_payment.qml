import QtQuick
import QtTest
import Duvo
import Fakes
import "../../qml"  // Finder, shared with the widget tests

// The payment panel on a bill of the demo business: its first look, the splits, keys and busy
// state over the fake till's state, and three cash payments with tips and change recorded by a
// real till against the demo business, then the bill closed and its information ticket printed.
Item {
    id: testRoot
    width: 1280
    height: 728  // the bill screen's content area under its header

    Finder { id: finder }

    // The panel as the bill screen hosts it: shown while the mode is Payment.
    Component {
        id: hostComponent
        Rectangle {
            property alias bill: context
            readonly property Item panel: loader.item
            anchors.fill: parent
            color: Theme.background
            SettlingBillContext { id: context }
            Loader {
                id: loader
                anchors.fill: parent
                active: context.mode === 2 && context.open
                sourceComponent: PaymentPanel { bill: context }
            }
        }
    }

    TillTestCase {
        name: "Payment"
        shotRoot: testRoot

        property var host: null

        function init() {
            till.reset(2)
            Interaction.attachWindow(testRoot.Window.window)
        }

        function cleanup() {
            host = null
            FakePayment.stop()
        }

        function find(name) { return finder.find(host, name) }
        function click(name) {
            const item = find(name)
            verify(item, "no " + name)
            frame()  // rows and chips laid out where they now stand
            mouseClick(item)
        }
        // The accessible names shown under the panel that start with prefix, in tree order.
        function names(prefix) {
            let out = []
            const walk = function(item) {
                if (!item || !item.visible)
                    return
                const name = item.Accessible.name
                if (name && name.startsWith(prefix))
                    out.push(name)
                for (let i = 0; i < item.children.length; ++i)
                    walk(item.children[i])
            }
            walk(host.panel)
            return out
        }
        function fieldText(caption) { return finder.texts(find("Alan " + caption))[0] }
        // "1.234,50 ₺" in kuruş.
        function kurus(text) {
            return Math.round(Number(text.replace(" ₺", "").split(".").join("").replace(",", ".")) * 100)
        }
        function typeKeys(text) {
            for (const c of text)
                keyClick(c)
        }

        // The fake till's state with the demo bill of a table, the panel open on it.
        function openDemo(table) {
            const billId = FakePayment.showDemoBill(table)
            verify(billId !== "")
            host = createTemporaryObject(hostComponent, testRoot)
            tryVerify(function() { return host.bill.hasDetail })
            host.bill.showPayment()
            verify(host.panel)
            return billId
        }

        function test_first_opening() {
            openDemo("t-s3")
            verify(find("Yöntem Nakit").selected)
            verify(!find("Yöntem Kart").selected)
            verify(find("Bölme Tamamı").selected)
            verify(finder.texts(host.panel).indexOf("Kalan tutarın tamamı alınır.") >= 0)
            compare(find("Bahşiş").label, "+ Bahşiş")
            verify(!find("Alan Bahşiş"))
            verify(!find("Form hatası"))
            const remaining = names("Kalan ")
            compare(remaining.length, 1)
            compare(find("Ödemeyi kaydet").label, "Ödemeyi kaydet · " + remaining[0].slice(6))
            verify(find("Para üstü 0,00 ₺"))
            shoot("payment-first-opening")

            // The keypad starts on the free amount, hidden until "Serbest" shows it.
            click("Tuş 7")
            keyClick(Qt.Key_5)
            verify(!find("Alan Tutar"))
            click("Bölme Serbest")
            compare(fieldText("Tutar"), "75 ₺")
            verify(find("Ödenecek tutar 75,00 ₺"))

            // Cash typed, then the card: the cash block and the change go, the keypad leaves
            // the tendered text.
            click("Alan Alınan (nakit)")
            keyClick(Qt.Key_1)
            compare(fieldText("Alınan (nakit)"), "1 ₺")
            click("Yöntem Kart")
            verify(!find("Alan Alınan (nakit)"))
            verify(names("Para üstü").length === 0)
            verify(names("Hızlı ").length === 0)
            keyClick(Qt.Key_0)
            compare(fieldText("Tutar"), "750 ₺")
            shoot("payment-card-free")
        }

        function test_equal_split_and_lines() {
            openDemo("t-s7")
            click("Bölme Eşit böl")
            click("Kişi azalt")
            verify(find("Kişi sayısı 2"))
            click("Kişi artır")
            verify(find("Kişi sayısı 3"))
            const shares = names("Pay ")
            compare(shares.length, 3)
            verify(shares[0].startsWith("Pay 1 "))
            verify(find("Ödenecek tutar " + shares[0].split(" ").slice(2).join(" ")))
            shoot("payment-equal")

            click("Bölme Kaleme göre")
            const lines = names("Öde kalem ")
            verify(lines.length >= 4)
            click(lines[0])
            click(lines[1])
            click(lines[1])  // ticked twice: off again
            verify(find(lines[0]).ticked)
            verify(find(lines[0]).text.startsWith("☑ "))
            verify(!find(lines[1]).ticked)
            verify(find(lines[1]).text.startsWith("☐ "))
            verify(find("Ödenecek tutar " + find(lines[0]).total))
            click("Bahşiş")
            click("Tuş 2")
            click("Tuş 0")
            verify(finder.texts(host.panel).indexOf("Bahşiş dahil") >= 0)
            compare(find("Bahşiş").label, "Bahşiş ✓")
            shoot("payment-by-line-tip")

            // The tip stays typed while it is off, and counts again when it is back.
            click("Bahşiş")
            verify(!find("Alan Bahşiş"))
            verify(finder.texts(host.panel).indexOf("Bahşiş dahil") < 0)
            click("Bahşiş")
            compare(fieldText("Bahşiş"), "20 ₺")
        }

        function test_quick_cash_and_checks() {
            openDemo("t-s3")
            click("Bölme Serbest")
            click("Tuş 1")
            click("Tuş 2")
            const quick = find("Hızlı 12,00 ₺")
            verify(quick)
            verify(!quick.selected)
            mouseClick(quick)
            compare(fieldText("Alınan (nakit)"), "12 ₺")
            verify(find("Hızlı 12,00 ₺").selected)
            verify(find("Para üstü 0,00 ₺"))
            compare(names("Hızlı ").length, 4)

            // Ten lira against twelve: refused, nothing sent, the line says why.
            click("Tuş ⌫")
            click("Tuş ⌫")
            click("Tuş 1")
            click("Tuş 0")
            till.clearSent()
            click("Ödemeyi kaydet")
            compare(find("Form hatası").text, "Alınan tutar ödenecekten az.")
            compare(till.sent, [])
            shoot("payment-error")

            // Nothing typed for a free payment.
            click("Alan Tutar")
            click("Tuş ⌫")
            click("Tuş ⌫")
            keyClick(Qt.Key_Return)
            compare(find("Form hatası").text, "Ödenecek tutarı girin.")
            compare(till.sent, [])
        }

        function test_busy_enter_does_nothing_and_escape_closes() {
            const billId = openDemo("t-s3")
            till.addInFlight(billId)
            tryVerify(function() { return !find("Ödemeyi kaydet") })
            verify(finder.texts(host.panel).indexOf("Gönderiliyor…") >= 0)
            verify(find("Ödemeden vazgeç"))
            shoot("payment-busy")
            till.clearSent()
            keyClick(Qt.Key_Return)
            compare(till.sent, [])
            verify(!find("Form hatası"))
            keyClick(Qt.Key_Escape)
            compare(host.bill.mode, 0)
            verify(!host.panel)
            compare(till.sent, [])
        }

        function test_cancel_sends_nothing() {
            openDemo("t-s3")
            till.clearSent()
            click("Ödemeden vazgeç")
            compare(host.bill.mode, 0)
            compare(till.sent, [])
        }

        // Three cash payments of an equal split, each with a tip and change, against the demo
        // business through a real till; then the bill is closed and its ticket printed.
        function test_pays_a_demo_bill_end_to_end() {
            till.holdTapClock()
            FakePayment.start()
            tryVerify(function() { return FakePayment.loaded() }, 20000)
            FakePayment.openTable("t-s7")
            tryVerify(function() { return FakePayment.billShown() }, 20000)
            host = createTemporaryObject(hostComponent, testRoot)
            tryVerify(function() { return host.bill.hasDetail }, 20000)
            host.bill.showPayment()
            const billId = host.bill.billId()
            const before = FakePayment.bill(billId)
            compare(before.payments, 0)
            const total = Number(before.remaining_minor)
            verify(total > 0)

            click("Bölme Eşit böl")
            click("Kişi artır")
            const shares = names("Pay ").map(function(n) { return kurus(n.split(" ").slice(2).join(" ")) })
            compare(shares.length, 3)
            compare(shares[0] + shares[1] + shares[2], total)

            const tips = [1000, 500, 250]
            let expected = []
            for (let i = 0; i < 3; ++i) {
                tryVerify(function() { return find("Ödemeyi kaydet") }, 20000)
                // Staff read the next share before they press on: the guard after it is over.
                till.advanceTapClock(2 * Theme.tapGuardMs)
                verify(find("Ödenecek tutar " + names("Pay ")[i].split(" ").slice(2).join(" ")))
                // The tip: switched on once, typed afresh after each payment.
                if (i === 0)
                    click("Bahşiş")
                else
                    click("Alan Bahşiş")
                compare(fieldText("Bahşiş"), "0 ₺")
                if (i === 0) typeKeys("10")
                if (i === 1) { click("Tuş 5") }
                if (i === 2) { click("Tuş 2"); click("Tuş ,"); click("Tuş 5") }
                const due = shares[i] + tips[i]
                let tendered = 0
                if (i === 1) {
                    // Typed on the keyboard: the next whole ten lira above what is due.
                    tendered = (Math.floor(due / 1000) + 1) * 1000
                    click("Alan Alınan (nakit)")
                    typeKeys(String(tendered / 100))
                } else {
                    // A suggested amount above what is due.
                    const chip = names("Hızlı ")[1]
                    tendered = kurus(chip.slice(6))
                    click(chip)
                }
                verify(tendered > due)
                const change = names("Para üstü ")[0]
                compare(kurus(change.slice(10)), tendered - due)
                if (i === 0) shoot("payment-e2e-first")
                click("Ödemeyi kaydet")
                expected.push(JSON.stringify({ amount_minor: String(shares[i]), method: "CASH",
                                               tendered_minor: String(tendered), tip_minor: String(tips[i]) }))
                tryVerify(function() { return FakePayment.bill(billId).payments === i + 1 }, 20000)
            }
            compare(FakePayment.paymentBodies(), expected)
            const paid = FakePayment.bill(billId)
            compare(paid.remaining_minor, "0")
            compare(paid.tip_minor, "1750")

            // Nothing remains: back to the bill, which closes; its ticket lists the payments.
            tryVerify(function() { return host.bill.mode === 0 && !host.panel }, 20000)
            tryVerify(function() { return !host.bill.busy }, 20000)
            host.bill.closeBill()
            tryVerify(function() { return FakePayment.bill(billId).status === "CLOSED" }, 20000)
            tryVerify(function() { return !host.bill.busy }, 20000)
            FakePayment.printInformationTicket()
            tryVerify(function() { return FakePayment.informationTickets().length === 1 }, 20000)
            const ticket = FakePayment.informationTickets()[0]
            compare(ticket.split("\n").filter(function(l) { return l.startsWith("Nakit") }).length, 3)
            compare(ticket.split("\n").filter(function(l) { return l.indexOf("Bahsis") >= 0 }).length, 3)
            compare(ticket.split("\n").filter(function(l) { return l.indexOf("Para ustu") >= 0 }).length, 3)
            verify(ticket.indexOf("Adisyon kapandi.") >= 0, ticket)
        }

        // Enter records the payment as the submit button's press does, and is judged like it:
        // the second Enter of two in a row, once the next share stands under the button, must
        // not pay that share; an Enter a deliberate while later does.
        function test_enter_twice_pays_one_share_data() {
            return [
                { tag: "150 ms apart", after: 150, payments: 1 },
                { tag: "a deliberate while apart", after: Theme.tapGuardMs + 400, payments: 2 },
            ]
        }

        function test_enter_twice_pays_one_share(data) {
            till.holdTapClock()
            FakePayment.start()
            tryVerify(function() { return FakePayment.loaded() }, 20000)
            FakePayment.openTable("t-s5")
            tryVerify(function() { return FakePayment.billShown() }, 20000)
            host = createTemporaryObject(hostComponent, testRoot)
            tryVerify(function() { return host.bill.hasDetail }, 20000)
            host.bill.showPayment()
            const billId = host.bill.billId()
            click("Yöntem Kart")
            click("Bölme Eşit böl")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return FakePayment.bill(billId).payments === 1 }, 20000)
            tryVerify(function() { return find("Ödemeyi kaydet") && !host.bill.busy }, 20000)

            till.advanceTapClock(data.after)
            keyClick(Qt.Key_Return)
            if (data.payments === 1) {
                verify(!host.bill.busy, "the second Enter sent nothing")
                compare(FakePayment.paymentBodies().length, 1)
            } else {
                tryVerify(function() { return FakePayment.bill(billId).payments === 2 }, 20000)
                compare(FakePayment.bill(billId).remaining_minor, "0")
            }
        }

        // A chip and then the submit, a quarter of a second later: both count. Every chip lies
        // farther from the submit than a fingertip, wherever on either the finger lands.
        function test_a_chip_then_the_submit_data() {
            return [
                { tag: "a method", chip: "Yöntem Kart" },
                { tag: "a split", chip: "Bölme Eşit böl" },
                { tag: "the tip", chip: "Bahşiş" },
                { tag: "a quick cash amount", chip: "Hızlı " },
            ]
        }

        function test_a_chip_then_the_submit(data) {
            openDemo("t-s3")
            const name = data.chip === "Hızlı " ? names("Hızlı ").pop() : data.chip
            const chip = find(name)
            const submit = find("Ödemeyi kaydet")
            verify(chip && submit)
            frame()
            const c = chip.mapToItem(testRoot, 0, 0)
            const s = submit.mapToItem(testRoot, 0, 0)
            const dx = Math.max(0, s.x - (c.x + chip.width), c.x - (s.x + submit.width))
            const dy = Math.max(0, s.y - (c.y + chip.height), c.y - (s.y + submit.height))
            verify(Math.sqrt(dx * dx + dy * dy) > Theme.tapRadius, name + " lies within a fingertip of the submit")

            till.holdTapClock()
            till.clearSent()
            click(name)
            verify(find(name).selected, name + " took its press")
            till.advanceTapClock(250)
            click("Ödemeyi kaydet")
            compare(till.sent, ["Remote"])
        }

        // One tap is one action: after a share is paid the panel offers the next one under the
        // same button, and the second press of a double tap (150 ms later) must not pay it; a
        // deliberate press a second later does. The guard's clock is held and moved by hand.
        function test_a_double_tap_pays_one_share() {
            till.holdTapClock()
            FakePayment.start()
            tryVerify(function() { return FakePayment.loaded() }, 20000)
            FakePayment.openTable("t-s5")
            tryVerify(function() { return FakePayment.billShown() }, 20000)
            host = createTemporaryObject(hostComponent, testRoot)
            tryVerify(function() { return host.bill.hasDetail }, 20000)
            host.bill.showPayment()
            const billId = host.bill.billId()
            compare(FakePayment.bill(billId).payments, 0)

            click("Yöntem Kart")
            click("Bölme Eşit böl")
            verify(find("Kişi sayısı 2"))
            const shares = names("Pay ")
            compare(shares.length, 2)
            click("Ödemeyi kaydet")
            tryVerify(function() { return FakePayment.bill(billId).payments === 1 }, 20000)
            tryVerify(function() { return find("Ödemeyi kaydet") && !host.bill.busy }, 20000)
            verify(find("Ödenecek tutar " + shares[1].split(" ").slice(2).join(" ")))

            till.advanceTapClock(150)
            click("Ödemeyi kaydet")
            verify(!host.bill.busy, "the second press of the tap sent nothing")
            wait(200)
            compare(FakePayment.bill(billId).payments, 1)
            compare(FakePayment.paymentBodies().length, 1)

            till.advanceTapClock(2 * Theme.tapGuardMs)
            click("Ödemeyi kaydet")
            tryVerify(function() { return FakePayment.bill(billId).payments === 2 }, 20000)
            compare(FakePayment.bill(billId).remaining_minor, "0")
            compare(FakePayment.paymentBodies().length, 2)
        }
    }
}
