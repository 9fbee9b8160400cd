import QtQuick
import QtTest
import Duvo
import "../../qml"  // Finder, shared with the widget tests

// The pairing screen as the root shows it: code, address, QR panel, countdown, note colours,
// and the platform's button.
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
        name: "Pairing"

        readonly property string link: "http://127.0.0.1:8080/pair?code=WDJB-MJHT"

        function start(kind) {
            till.reset(kind)
            Interaction.attachWindow(testRoot.Window.window)
            app = createTemporaryObject(appComponent, testRoot)
            verify(app)
        }

        function named(objectName) {
            return findChild(app, objectName)
        }

        function test_code_address_qr_and_countdown() {
            start(2)
            till.showPairing("WDJB-MJHT", link, 125, "waiting")
            settle()
            compare(finder.find(app, "Eşleştirme kodu").text, "WDJB-MJHT")
            compare(named("address").text, "http://127.0.0.1:8080/pair")
            compare(named("note").text, "Telefonunuzla QR'ı okutun ya da adresi açıp kodu girin.")
            compare(named("note").color, Theme.grey)
            verify(/^[12]:\d\d$/.test(named("countdown").text), named("countdown").text)

            const qr = finder.find(app, "Eşleştirme QR kodu")
            verify(qr)
            compare(qr.text, link)  // the whole link, query included
            verify(qr.valid)
            compare(qr.width, qr.moduleSize * (qr.modules + 8))
            verify(qr.width <= 360 && qr.width > 360 - (qr.modules + 8))
            const card = named("qrCard")
            compare(card.width, qr.width + 48)
            compare(card.radius, 28)

            verify(finder.find(app, "Ağ yönlendirmesi"))
            compare(finder.find(app, "Ağ yönlendirmesi").text, "Ağ bağlantısını masaüstünüzün ağ ayarlarından yönetin.")
            mouseClick(finder.find(app, "Ayarlar"))
            compare(till.sent, ["OpenSettings"])
            shoot("pairing-desktop")
        }

        function test_before_the_code_arrives() {
            start(2)
            till.startPairing()
            settle()
            compare(finder.find(app, "Eşleştirme kodu").text, "····-····")
            compare(named("countdown").text, "")
            compare(named("address").text, "")
            compare(named("note").text, "Eşleştirme kodu alınıyor…")
            verify(!finder.find(app, "Eşleştirme QR kodu"))
            compare(named("qrCard").width, 360 + 48)
            compare(named("qrCard").height, 360 + 48)
        }

        function test_note_colours_and_plain_text() {
            start(2)
            const notes = [["denied", true], ["revoked", true], ["expired", false], ["requesting", false],
                           ["<b>Sunucu</b> yanıt vermedi", true]]
            for (const [note, red] of notes) {
                till.showPairing("WDJB-MJHT", link, 60, note)
                settle()
                compare(named("note").color, red ? Theme.red : Theme.grey, note)
                compare(named("note").textFormat, Text.PlainText)
            }
            compare(named("note").text, "<b>Sunucu</b> yanıt vermedi")
        }

        function test_kiosk_offers_the_wifi_screen() {
            start(255)
            till.showPairing("WDJB-MJHT", link, 60, "waiting")
            settle()
            verify(!finder.find(app, "Ağ yönlendirmesi"))
            verify(!finder.find(app, "Ayarlar"))
            mouseClick(finder.find(app, "Wi-Fi ayarları"))
            compare(till.sent, ["OpenNetwork"])
            // The settings part does not replace the pairing screen on the kiosk.
            till.openSettings()
            settle()
            verify(finder.find(app, "Eşleştirme kodu"))
            shoot("pairing-kiosk")
        }
    }
}
