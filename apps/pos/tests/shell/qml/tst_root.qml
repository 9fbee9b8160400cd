import QtQuick
import QtTest
import Duvo
import "../../qml"  // Finder, shared with the widget tests

// The root component over a published state driven through the real state cell: which screen
// is shown for each phase and part, the banners and their commands.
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
        name: "Root"

        function init() {
            till.reset(2)
            Interaction.attachWindow(testRoot.Window.window)
            app = createTemporaryObject(appComponent, testRoot)
            verify(app)
        }

        function test_starting_screen() {
            settle()
            verify(finder.texts(app).indexOf("Duvo açılıyor…") >= 0)
        }

        function test_pairing_then_settings_on_desktop() {
            till.showPairing("ABCD-EFGH", "http://127.0.0.1:9/pair?code=ABCD-EFGH", 125, "waiting")
            settle()
            verify(finder.find(app, "Eşleştirme kodu"))
            compare(finder.find(app, "Eşleştirme kodu").text, "ABCD-EFGH")
            const button = finder.find(app, "Ayarlar")
            verify(button)
            mouseClick(button)
            compare(till.sent, ["OpenSettings"])
            till.openSettings()
            settle()
            verify(!finder.find(app, "Eşleştirme kodu"))
            verify(finder.find(app, "Ayarlar kapat"))
        }

        function test_loaded_shows_tables_with_business() {
            till.load("Deniz Lokantası", ["Salon", "Bahçe"])
            settle()
            verify(finder.texts(app).indexOf("Deniz Lokantası") >= 0)
            compare(Pos.rooms.count, 2)
        }

        function test_notice_banner_colours_and_dismiss() {
            till.failCommand("zaman aşımı")
            settle()
            const banner = finder.find(app, "İşlem uygulanamadı: zaman aşımı")
            verify(banner)
            compare(banner.fill, Theme.red)
            mouseClick(banner)
            compare(till.sent, ["DismissNotice"])
            till.clearNotice()
            settle()
            verify(!finder.find(app, "İşlem uygulanamadı: zaman aşımı"))
        }

        function test_printer_queue_banner() {
            till.queuePrints(3, false)
            settle()
            const banner = finder.find(app, "Yazıcı kuyruğu")
            verify(banner)
            verify(finder.texts(banner).indexOf("3 fiş basılamadı") >= 0)
            mouseClick(finder.find(app, "Yeniden yazdır"))
            mouseClick(finder.find(app, "Yazıcı kuyruğunu boşalt"))
            compare(till.sent, ["RetryPrintQueue", "ClearPrintQueue"])
            till.queuePrints(3, true)
            settle()
            verify(finder.texts(finder.find(app, "Yazıcı kuyruğu")).indexOf("Yazdırılıyor…") >= 0)
            till.queuePrints(0, true)
            settle()
            verify(!finder.find(app, "Yazıcı kuyruğu"))
        }

        function test_offline_screen_when_loaded_and_starting_not_pairing() {
            till.setOffline(1, 12, -1)
            settle()
            // Starting: shown, so a till that cannot reach the cloud says why.
            verify(finder.find(app, "Bağlantı yok ekranı"))
            till.showPairing("", "", NaN, "requesting")
            till.setOffline(1, 12, -1)
            settle()
            verify(!finder.find(app, "Bağlantı yok ekranı"))
            till.load("Deniz", ["Salon"])
            settle()
            verify(finder.find(app, "Bağlantı yok ekranı"))
            till.setOnline()
            settle()
            verify(!finder.find(app, "Bağlantı yok ekranı"))
        }

        function test_network_updates_leave_the_screen_alone() {
            till.load("Deniz", ["Salon", "Bahçe"])
            settle()
            const screen = app.children[0].item
            verify(screen)
            for (let i = 0; i < 5; ++i) {
                till.setNetwork(true, 1, "Kafe", 50 + i, true, false)
                settle()
            }
            compare(app.children[0].item, screen)
        }

        function test_shortcuts_overlay_with_f1_on_desktop() {
            till.showPairing("ABCD-EFGH", "", NaN, "waiting")
            settle()
            keyClick(Qt.Key_F1)
            verify(finder.find(app, "Kısayollar"))
            keyClick(Qt.Key_F1)
            verify(!finder.find(app, "Kısayollar"))
        }
    }
}
