import QtQuick
import QtTest
import Duvo
import Fakes 1.0
import "../../qml"  // Finder, shared with the widget tests

// The day-close screen in the root: before the day is read, the demo business's day read from
// its business-day JSON with the demo's open bills and waiting order, what does and does not
// block, the confirmation, the close in flight, a failed fetch, Escape; then a whole till
// against the demo business without open orders: the day is closed in the cloud and its
// summary printed on a printer on loopback.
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
        name: "DayClose"

        function start(kind) {
            till.reset(kind)
            Interaction.attachWindow(testRoot.Window.window)
            app = createTemporaryObject(appComponent, testRoot)
            verify(app)
        }

        function cleanup() {
            FakeAdmin.stopTill()
        }

        function find(name) {
            return finder.find(app, name)
        }

        function press(name) {
            settle()
            const item = find(name)
            verify(item, name)
            mouseClick(item)
        }

        function hasText(text) {
            return finder.texts(app).indexOf(text) >= 0
        }

        function pill() {
            return findChild(app, "pillCaption")
        }

        function test_before_the_day_is_read() {
            start(2)
            till.loadDemo()
            FakeAdmin.openDayClose()
            settle()
            verify(find("Gün sonu ekranı"))
            verify(find("Durum Okunuyor…"))
            compare(find("Durum Okunuyor…").color, Theme.white)
            for (const label of ["Ciro", "İndirim", "İkram", "Adisyon · ortalama", "Sipariş", "Tahsilat", "Bahşiş"])
                compare(find(label).text, "…", label)
            verify(!hasText("Kategoriler"))
            // The demo has open bills and an order waiting: the bills are named first.
            verify(hasText("Açık adisyonlar"))
            verify(hasText("1 sipariş onay bekliyor."))
            compare(pill().text, "Günü kapat · önce açık adisyonlar kapanmalı")
            verify(hasText("Bildirim: gün dönümünden 1 saat sonra yöneticilere “Gün kapanışa hazır” iletisi gider."))
            verify(find("Gün sonu yazdır"))
            shoot("day-close-reading")
        }

        function test_a_closed_day() {
            start(2)
            till.loadDemo()
            FakeAdmin.openDayClose()
            verify(FakeAdmin.loadDemoDay("CLOSED", false))
            settle()
            verify(find("Durum Kapalı"))
            compare(find("Durum Kapalı").color, Theme.ink)
            verify(hasText("Gün kapalı. Yeniden açma yönetim panelinden yapılır."))
            verify(hasText("Açık adisyonlar"), "the snapshot's open bills are still listed")
            verify(!find("Günü kapatmayı onayla"))
            verify(find("Gün sonu yazdır"))
            shoot("day-close-closed")
            verify(FakeAdmin.loadDemoDay("CLOSED", true))
            settle()
            verify(find("Durum Otomatik kapandı"))
        }

        function test_the_demo_day_from_its_business_day_json() {
            start(2)
            till.loadDemo()
            FakeAdmin.openDayClose()
            verify(FakeAdmin.loadDemoDay("OPEN", false))
            settle()
            verify(find("Durum Açık"))
            verify(/^\d+ · [0-9.]+,\d\d ₺$/.test(find("Adisyon · ortalama").text), find("Adisyon · ortalama").text)
            verify(/^[0-9.]+,\d\d ₺$/.test(find("Ciro").text), find("Ciro").text)
            verify(/^\d+$/.test(find("Sipariş").text), find("Sipariş").text)
            const rows = finder.names(app).filter(n => n.startsWith("Masa "))
            verify(rows.length > 0, "the demo's open bills are listed")
            verify(/^kalan [0-9.]+,\d\d ₺$/.test(find(rows[0]).text), find(rows[0]).text)
            shoot("day-close-demo")

            press("Gün sonu yazdır")
            compare(till.sent, ["PrintDaySummary"])
            // Blocked: the pill is not a button.
            mouseClick(find("Günü kapat"))
            compare(till.sent, ["PrintDaySummary"])
            FakeAdmin.dayFailed("Sunucuya ulaşılamıyor. Ağ bağlantısını denetleyin.")
            settle()
            compare(find("Form hatası").text, "Sunucuya ulaşılamıyor. Ağ bağlantısını denetleyin.")
            verify(/^[0-9.]+,\d\d ₺$/.test(find("Ciro").text), "what was read stays")
        }

        function test_closed_and_void_bills_and_confirmed_orders_do_not_block() {
            start(2)
            FakeAdmin.loadDemoWith(3, 99, true)
            FakeAdmin.openDayClose()
            verify(FakeAdmin.loadDemoDay("OPEN", false))
            settle()
            verify(hasText("Açık adisyon yok"))
            verify(hasText("Gün kapanabilir."))
            verify(!hasText("1 sipariş onay bekliyor."))
            verify(finder.names(app).filter(n => n.startsWith("Masa ")).length === 0)
            verify(!pill().visible)

            press("Günü kapat")
            verify(hasText("Gün kapanınca özet dondurulur ve ödeme alınmaz."))
            shoot("day-close-confirm")
            keyClick(Qt.Key_Escape)
            verify(!hasText("Gün kapanınca özet dondurulur ve ödeme alınmaz."), "Escape closes the confirmation")
            compare(till.sent, [])
            press("Günü kapat")
            press("Kapatmaktan vazgeç")
            press("Günü kapat")
            press("Günü kapatmayı onayla")
            compare(till.sent, ["Remote"])
            verify(!hasText("Gün kapanınca özet dondurulur ve ödeme alınmaz."))
            till.addInFlight("day:2026-03-14")
            settle()
            compare(pill().text, "Kapatılıyor…")
            keyClick(Qt.Key_Escape)
            compare(till.sent, ["Remote", "CloseDayClose"])
            press("Gün sonu kapat")
            compare(till.sent[2], "CloseDayClose")
        }

        function test_waiting_orders_alone_block() {
            start(2)
            FakeAdmin.loadDemoWith(99, 0, false)
            FakeAdmin.openDayClose()
            verify(FakeAdmin.loadDemoDay("OPEN", false))
            settle()
            verify(hasText("Onay bekleyen siparişler bitmeli."))
            compare(pill().text, "Günü kapat · önce siparişler onaylanmalı")
        }

        function test_no_physical_key_on_the_kiosk() {
            start(255)
            till.loadDemo()
            FakeAdmin.openDayClose()
            settle()
            keyClick(Qt.Key_Escape)
            compare(till.sent, [])
            press("Gün sonu kapat")
            compare(till.sent, ["CloseDayClose"])
        }

        // ---- a whole till against the demo business ----

        function test_till_closes_the_day_and_prints_its_summary() {
            till.reset(2)
            Interaction.attachWindow(testRoot.Window.window)
            app = createTemporaryObject(appComponent, testRoot)
            verify(FakeAdmin.startTill(2, "quiet"))
            tryCompare(Pos, "mainScreen", 5, 20000)
            const date = FakeAdmin.currentBusinessDay()  // "%Y-%m-%d"
            const shown = date.substring(8, 10) + "." + date.substring(5, 7) + "." + date.substring(0, 4)
            keyClick(Qt.Key_G, Qt.ControlModifier)
            tryVerify(function() { return find("Durum Açık") }, 20000)
            verify(hasText("İş günü " + shown))
            verify(hasText("Gün kapanabilir."))
            press("Günü kapat")
            press("Günü kapatmayı onayla")
            tryCompare(Pos.notice, "text", shown + " iş günü kapatıldı.", 20000)
            compare(FakeAdmin.businessDayStatus(date), "CLOSED")
            // The cloud moves the business on to the next day; the screen keeps the closed day.
            const next = FakeAdmin.currentBusinessDay()
            verify(next > date, next)
            tryVerify(function() { return find("Durum Kapalı") }, 20000)
            verify(hasText("İş günü " + shown))
            verify(hasText("Gün kapalı. Yeniden açma yönetim panelinden yapılır."))

            press("Gün sonu yazdır")
            tryVerify(function() { return FakeAdmin.tickets() === 1 }, 20000)
            verify(FakeAdmin.ticket(0).length > 0)
        }
    }
}
