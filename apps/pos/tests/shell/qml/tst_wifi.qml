import QtQuick
import QtTest
import Duvo
import Fakes 1.0
import "../../qml"  // Finder, shared with the widget tests

// The kiosk's Wi-Fi screen over the demo business: the page's states, joining a secured
// network with the till PIN through the on-screen keys (and the command that goes out),
// a failed try, forgetting a network, and the Wi-Fi switch both ways.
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
        name: "Wifi"

        readonly property var status: ({
            managed: true, wifiEnabled: true, kind: 1, ssid: "Kıyı Mutfak", signal: 82,
            ipv4: "192.168.4.20", gateway: "192.168.4.1", dns: ["192.168.4.1", "1.1.1.1"],
            mac: "DC:A6:32:10:20:30", carrier: false
        })
        readonly property var networks: [
            { ssid: "Kıyı Mutfak", saved: true, active: true, security: 1, signal: 82 },
            { ssid: "Kıyı Bahçe", security: 3, signal: 64 },
            { ssid: "Kıyı Misafir", security: 0, signal: 40 },
            { ssid: "Depo", saved: true, security: 2, signal: 24 },
            { ssid: "Liman Ofis", security: 4, signal: 55 }
        ]

        function start(pinRequired) {
            till.reset(255)
            Interaction.attachWindow(testRoot.Window.window)
            app = createTemporaryObject(appComponent, testRoot)
            verify(app)
            FakeWifi.catchCommands()
            FakeWifi.loadDemo(pinRequired)
            FakeWifi.setStatus(status)
            FakeWifi.openScreen(pinRequired)
            FakeWifi.setNetworks(networks)
            settle()
            verify(page())
        }

        function page() {
            return finder.find(app, "Wi-Fi ekranı")
        }

        // A screen part that was just built has its places only once its positioners polished.
        function tap(item) {
            for (let p = item; p; p = p.parent) {
                if (isPolishScheduled(p))
                    verify(waitForItemPolished(p))
            }
            mouseClick(item)
        }

        function press(name) {
            const item = finder.find(page(), name)
            verify(item, "no " + name)
            tap(item)
        }

        function type(text) {
            for (const c of text)
                press("Tuş " + c)
        }

        function typePin(pin) {
            for (const d of pin)
                press("Rakam " + d)
        }

        function field(caption) {
            return finder.find(page(), "Alan " + caption)
        }

        function shownValue(caption) {
            return findChild(field(caption), "shown").text
        }

        function texts() {
            return finder.texts(page())
        }

        function test_page_rows_panel_and_texts() {
            start(true)
            verify(finder.find(page(), "Wi-Fi kapat"))
            compare(finder.find(page(), "Wi-Fi anahtarı").on, true)
            verify(texts().indexOf("Wi-Fi açık") >= 0)
            compare(finder.find(page(), "Etkin bağlantı").text, "Wi-Fi · Kıyı Mutfak · %82")
            compare(finder.find(page(), "Etkin bağlantı").color, Theme.ink)
            compare(finder.find(page(), "IPv4 adresi").text, "192.168.4.20")
            compare(finder.find(page(), "DNS").text, "192.168.4.1, 1.1.1.1")
            compare(finder.find(page(), "Ethernet kablosu").text, "Takılı değil")

            for (const n of networks)
                verify(finder.find(page(), "Ağ " + n.ssid), n.ssid)
            compare(finder.find(finder.find(page(), "Ağ Kıyı Mutfak"), "Sinyal 4 / 4").visible, true)
            verify(finder.find(finder.find(page(), "Ağ Depo"), "Sinyal 1 / 4"))
            const mutfak = finder.texts(finder.find(page(), "Ağ Kıyı Mutfak"))
            verify(mutfak.indexOf("Bağlı") >= 0 && mutfak.indexOf("WPA2 · %82") >= 0, mutfak)
            verify(finder.texts(finder.find(page(), "Ağ Depo")).indexOf("Kayıtlı") >= 0)
            verify(finder.texts(finder.find(page(), "Ağ Liman Ofis")).indexOf("Kurumsal ağ · Desteklenmiyor") >= 0)
            verify(finder.find(page(), "Unut Kıyı Mutfak"))
            verify(finder.find(page(), "Unut Depo"))
            verify(!finder.find(page(), "Unut Kıyı Bahçe"))
            verify(finder.find(page(), "Ağ adını elle gir"))
            shoot("wifi-list")

            // Taps that send nothing, and one that joins at once, without a PIN.
            press("Ağ Kıyı Mutfak")
            press("Ağ Liman Ofis")
            press("Ağ Depo")
            compare(FakeWifi.takeCommands(), [{ name: "ConnectSavedNetwork", ssid: "Depo" }])
            verify(!finder.find(page(), "Bağlan"))

            // A connect running: the banner and the row's chip; the refresh still rescans.
            FakeWifi.startConnecting("Depo")
            FakeWifi.markScanning()
            settle()
            verify(texts().indexOf("“Depo” ağına bağlanılıyor… (en çok 30 sn)") >= 0)
            verify(finder.texts(finder.find(page(), "Ağ Depo")).indexOf("Bağlanıyor…") >= 0)
            verify(texts().indexOf("Taranıyor…") >= 0)
            shoot("wifi-connecting")
            press("Yenile")
            compare(FakeWifi.takeCommands(), [{ name: "RescanNetworks" }])
            FakeWifi.finishCommand("Ağ bulunamadı.")
            FakeWifi.setNetworks([])
            settle()
            compare(finder.find(page(), "Wi-Fi hatası").text, "Bağlanılamadı: Ağ bulunamadı.")
            compare(finder.find(page(), "Wi-Fi hatası").color, Theme.red)
            verify(texts().indexOf("Ağ bulunamadı. Yenile'ye dokunun.") >= 0)

            press("Wi-Fi kapat")
            compare(FakeWifi.takeCommands(), [{ name: "CloseNetwork" }])
        }

        function test_unmanaged_and_wifi_off() {
            start(false)
            FakeWifi.setStatus({})
            settle()
            verify(!finder.find(page(), "Wi-Fi anahtarı"))
            compare(finder.find(page(), "Etkin bağlantı").text, "Ağ yönetimi yok")
            compare(finder.find(page(), "Etkin bağlantı").color, Theme.red)
            verify(!finder.find(page(), "IPv4 adresi"))
            verify(texts().indexOf("NetworkManager bu cihazda bulunamadı; ağ buradan yönetilemiyor.") >= 0)
            shoot("wifi-unmanaged")

            FakeWifi.setStatus({ managed: true, wifiEnabled: false, carrier: true, kind: 0, ipv4: "10.0.0.7" })
            settle()
            compare(finder.find(page(), "Wi-Fi anahtarı").on, false)
            verify(texts().indexOf("Wi-Fi kapalı") >= 0)
            verify(texts().indexOf("Wi-Fi kapalı. Ağları görmek için sağ üstten açın.") >= 0)
            verify(!finder.find(page(), "Ağ Kıyı Bahçe"))
            verify(finder.find(page(), "Ağ adını elle gir"))
            compare(finder.find(page(), "Etkin bağlantı").text, "Ethernet")
            compare(finder.find(page(), "MAC").text, "—")
            shoot("wifi-off")
            press("Wi-Fi anahtarı")
            compare(FakeWifi.takeCommands(), [{ name: "SetWifiEnabled", enabled: true, pin: undefined }])
        }

        function test_join_a_secured_network_with_the_pin() {
            start(true)
            press("Ağ Kıyı Bahçe")
            verify(texts().indexOf("Güvenlik: WPA2/WPA3") >= 0)
            verify(field("Parola (8–63 karakter)"))
            verify(field("Duvo PIN'i"))
            verify(finder.find(page(), "Tuş q"), "the text keyboard types the password")
            verify(!finder.find(page(), "Rakam 1"))

            type("deniz")
            press("Bağlan")
            compare(finder.find(page(), "Form hatası").text, "Parola 8–63 karakter olmalı.")
            compare(FakeWifi.takeCommands(), [])
            type("kabugu")
            compare(shownValue("Parola (8–63 karakter)"), "•••••••••••")
            press("Parolayı göster")
            compare(shownValue("Parola (8–63 karakter)"), "denizkabugu")
            // Shown in clear, the password still stays out of the accessibility tree.
            verify(findChild(field("Parola (8–63 karakter)"), "shown").Accessible.ignored)
            verify(finder.names(app).every(n => n.indexOf("denizkabugu") < 0))

            press("Bağlan")
            compare(finder.find(page(), "Form hatası").text, "Duvo PIN'ini girin.")
            tap(field("Duvo PIN'i"))
            verify(finder.find(page(), "Rakam 1"), "the PIN pad for the PIN")
            verify(!finder.find(page(), "Tuş q"))
            typePin("2580")
            compare(shownValue("Duvo PIN'i"), "••••")
            verify(findChild(field("Duvo PIN'i"), "shown").Accessible.ignored)
            shoot("wifi-connect-dialog")
            press("Bağlan")
            compare(FakeWifi.takeCommands(), [{
                name: "ConnectNetwork", ssid: "Kıyı Bahçe", password: "denizkabugu", id: "/ap/Kıyı Bahçe",
                pin: "2580", security: 3
            }])
            verify(!finder.find(page(), "Form hatası"))
            verify(!finder.find(page(), "Bağlan"))
            verify(texts().indexOf("Bağlanıyor… (en çok 30 sn)") >= 0)
            verify(!finder.find(page(), "Rakam 1"), "no keys while waiting")

            // The controller refuses: the error, the password kept, the PIN to type again.
            FakeWifi.startConnecting("Kıyı Bahçe")
            settle()
            FakeWifi.finishCommand("Parola yanlış.")
            settle()
            compare(finder.find(page(), "Form hatası").text, "Parola yanlış.")
            compare(shownValue("Parola (8–63 karakter)"), "denizkabugu")
            compare(shownValue("Duvo PIN'i"), "PIN")  // the placeholder: empty
            shoot("wifi-connect-failed")

            typePin("2580")
            press("Bağlan")
            compare(FakeWifi.takeCommands().length, 1)
            FakeWifi.startConnecting("Kıyı Bahçe")
            settle()
            FakeWifi.finishCommand("")
            settle()
            verify(!finder.find(page(), "Bağlan"))
            verify(finder.find(page(), "Ağ Kıyı Bahçe"), "back at the list")

            // Opening again starts empty.
            press("Ağ Kıyı Bahçe")
            compare(shownValue("Parola (8–63 karakter)"), "Parolayı yazın")
            press("Vazgeç")
            verify(finder.find(page(), "Ağ Kıyı Bahçe"))
        }

        function test_hidden_network_and_the_focus_that_follows_the_fields() {
            start(false)
            press("Ağ adını elle gir")
            verify(texts().indexOf("Gizli ağa bağlan") >= 0)
            compare(finder.find(page(), "Güvenlik WPA2").selected, true)
            type("liman")
            compare(shownValue("Ağ adı"), "liman")
            tap(field("Parola (8–63 karakter)"))
            type("parola")
            press("Güvenlik Açık")
            verify(!field("Parola (8–63 karakter)"))
            verify(finder.find(page(), "Açık ağ uyarısı"))
            // The password's field is gone: the keys type the name again.
            type("x")
            compare(shownValue("Ağ adı"), "limanx")
            shoot("wifi-hidden-open")
            press("Güvenlik WPA3")
            compare(shownValue("Parola (8–63 karakter)"), "••••••")
            press("Güvenlik Açık")
            press("Bağlan")
            compare(FakeWifi.takeCommands(), [{
                name: "ConnectNetwork", ssid: "limanx", password: undefined, id: undefined, pin: undefined,
                security: 0
            }])
            // "Vazgeç" while waiting: closed at once; the late answer only reaches the banner.
            press("Vazgeç")
            verify(finder.find(page(), "Ağ adını elle gir"))
            FakeWifi.finishCommand("Zaman aşımı.")
            settle()
            verify(!finder.find(page(), "Form hatası"))
            compare(finder.find(page(), "Wi-Fi hatası").text, "Bağlanılamadı: Zaman aşımı.")
        }

        // A kiosk that was never online opens the screen itself while pairing, before the PIN is
        // known; when pairing ends with the screen still open, the dialogs ask for the PIN.
        function test_the_pin_field_follows_the_snapshot_that_brings_the_pin() {
            till.reset(255)
            Interaction.attachWindow(testRoot.Window.window)
            app = createTemporaryObject(appComponent, testRoot)
            verify(app)
            FakeWifi.catchCommands()
            till.startPairing()
            FakeWifi.setStatus(status)
            FakeWifi.openScreen(false)
            FakeWifi.setNetworks(networks)
            settle()
            verify(page())
            press("Ağ adını elle gir")
            verify(!field("Duvo PIN'i"))
            FakeWifi.loadDemo(true)
            settle()
            verify(page())
            verify(field("Duvo PIN'i"), "the PIN field once the snapshot carries the PIN")
            shoot("wifi-connect-after-pairing")
            type("depo")
            tap(field("Parola (8–63 karakter)"))
            type("limanparola")
            press("Bağlan")
            compare(FakeWifi.takeCommands(), [])
            compare(finder.find(page(), "Form hatası").text, "Duvo PIN'ini girin.")
            frame()  // the error line scrolled into view first
            tap(field("Duvo PIN'i"))
            typePin("2580")
            press("Bağlan")
            compare(FakeWifi.takeCommands(), [{
                name: "ConnectNetwork", ssid: "depo", password: "limanparola", id: undefined, pin: "2580",
                security: 1
            }])
            FakeWifi.finishCommand("")
            settle()
            // Switching Wi-Fi off asks for the PIN now too.
            press("Wi-Fi anahtarı")
            compare(FakeWifi.takeCommands(), [])
            verify(texts().indexOf("Wi-Fi kapatılsın mı?") >= 0)
            verify(field("Duvo PIN'i"))
            shoot("wifi-off-after-pairing")
        }

        // With the focus in "Ağ adı" at the top, the error line under the PIN field is scrolled
        // into view when it appears.
        function test_an_error_line_that_appears_is_scrolled_into_view() {
            start(true)
            press("Ağ adını elle gir")
            press("Bağlan")
            const form = findChild(page(), "connectForm")
            const scroller = form.parent.parent
            const error = finder.find(page(), "Form hatası")
            verify(error)
            compare(error.text, "Ağ adını girin.")
            // Once the column has placed the line (below the fields), it is in view.
            tryVerify(function() {
                const top = error.mapToItem(scroller, 0, 0).y
                return error.y > 0 && !isPolishScheduled(form) && top >= 0 && top + error.height <= scroller.height
            }, 2000, "the error line in view")
            verify(error.mapToItem(form, 0, 0).y > field("Duvo PIN'i").mapToItem(form, 0, 0).y)
            shoot("wifi-hidden-error")
            // Typing the name and pressing again: the next error shows as well.
            type("depo")
            tap(field("Parola (8–63 karakter)"))
            type("limanparola")
            press("Bağlan")
            compare(finder.find(page(), "Form hatası").text, "Duvo PIN'ini girin.")
            tryVerify(function() {
                const e = finder.find(page(), "Form hatası")
                const top = e.mapToItem(scroller, 0, 0).y
                return e.y > 0 && !isPolishScheduled(form) && top >= 0 && top + e.height <= scroller.height
            }, 2000, "the second error in view")
            compare(FakeWifi.takeCommands(), [])
        }

        function test_a_hidden_network_with_the_pin_scrolls_above_the_keys() {
            start(true)
            press("Ağ adını elle gir")
            type("depo")
            tap(field("Parola (8–63 karakter)"))
            type("limanparola")
            // Everything does not fit above the keyboard: the buttons stay, the fields scroll.
            verify(finder.find(page(), "Bağlan"))
            const form = findChild(page(), "connectForm")
            const pin = field("Duvo PIN'i")
            const scroller = form.parent.parent
            mouseDrag(form, form.width / 2, 300, 0, -300)
            tryVerify(function() { return !scroller.moving && !scroller.dragging })
            const pinBottom = pin.mapToItem(scroller, 0, pin.height).y
            verify(pinBottom <= scroller.height, "the PIN field scrolled into view: " + pinBottom)
            tap(pin)
            verify(finder.find(page(), "Rakam 1"))
            typePin("2580")
            shoot("wifi-hidden-pin")
            press("Bağlan")
            compare(FakeWifi.takeCommands(), [{
                name: "ConnectNetwork", ssid: "depo", password: "limanparola", id: undefined, pin: "2580",
                security: 1
            }])
        }

        function test_forget_and_switch_off_with_the_pin() {
            start(true)
            press("Unut Depo")
            verify(texts().indexOf("“Depo” ağını unut") >= 0)
            verify(texts().indexOf("Kayıtlı parola silinir; yeniden bağlanmak için parola gerekir.") >= 0)
            typePin("123")
            press("Bu ağı unut")
            compare(finder.find(page(), "Form hatası").text, "Duvo PIN'ini girin.")
            typePin("4")
            press("Bu ağı unut")
            compare(FakeWifi.takeCommands(), [{ name: "ForgetNetwork", ssid: "Depo", pin: "1234" }])
            verify(texts().indexOf("İşleniyor…") >= 0)
            verify(!finder.find(page(), "Bu ağı unut"))
            FakeWifi.finishCommand("")
            settle()
            verify(finder.find(page(), "Ağ Depo"), "closed after the success")

            press("Wi-Fi anahtarı")
            verify(texts().indexOf("Wi-Fi kapatılsın mı?") >= 0)
            shoot("wifi-off-dialog")
            typePin("1234")
            press("Wi-Fi'yi kapat")
            compare(FakeWifi.takeCommands(), [{ name: "SetWifiEnabled", enabled: false, pin: "1234" }])
            FakeWifi.finishCommand("PIN yanlış. Kalan deneme: 4.")
            settle()
            compare(finder.find(page(), "Form hatası").text, "PIN yanlış. Kalan deneme: 4.")
            compare(shownValue("Duvo PIN'i"), "PIN")
            press("Vazgeç")

            // The network in use always asks, here with the PIN.
            press("Unut Kıyı Mutfak")
            verify(texts().indexOf("Bu ağ şu an kullanılıyor. Unutulursa duvo bağlantısını kaybedecek.") >= 0)
            shoot("wifi-forget-dialog")
        }

        // One tap is one action on what stays where it is: a double tap on a saved network
        // connects once, on "Yenile" scans once, on "Wi-Fi kapat" closes once, on the switch
        // turns Wi-Fi off once; a second press a deliberate while later acts again.
        function test_a_double_tap_sends_one_command_data() {
            const rows = []
            for (const [name, command] of [["Ağ Depo", "ConnectSavedNetwork"], ["Yenile", "RescanNetworks"],
                                           ["Wi-Fi kapat", "CloseNetwork"], ["Wi-Fi anahtarı", "SetWifiEnabled"]]) {
                rows.push({ tag: name + ", a double tap", name: name, command: command, after: 150, sent: 1 })
                rows.push({ tag: name + ", two presses", name: name, command: command, after: 900, sent: 2 })
            }
            return rows
        }

        function test_a_double_tap_sends_one_command(data) {
            start(false)
            till.holdTapClock()
            const item = finder.find(page(), data.name)
            verify(item, data.name)
            tap(item)
            till.advanceTapClock(data.after)
            tap(item)
            const sent = FakeWifi.takeCommands()
            compare(sent.length, data.sent, JSON.stringify(sent))
            for (const command of sent)
                compare(command.name, data.command)
        }

        function test_without_a_pin_nothing_asks_but_the_network_in_use() {
            start(false)
            press("Unut Depo")
            compare(FakeWifi.takeCommands(), [{ name: "ForgetNetwork", ssid: "Depo", pin: undefined }])
            press("Wi-Fi anahtarı")
            compare(FakeWifi.takeCommands(), [{ name: "SetWifiEnabled", enabled: false, pin: undefined }])
            press("Ağ Kıyı Misafir")
            // An open network without a PIN: no field and no keys.
            verify(finder.find(page(), "Açık ağ uyarısı"))
            verify(!finder.find(page(), "Tuş q"))
            verify(!finder.find(page(), "Rakam 1"))
            shoot("wifi-open-network")
            press("Bağlan")
            compare(FakeWifi.takeCommands(), [{
                name: "ConnectNetwork", ssid: "Kıyı Misafir", password: undefined, id: "/ap/Kıyı Misafir",
                pin: undefined, security: 0
            }])
            FakeWifi.finishCommand("")
            settle()
            press("Unut Kıyı Mutfak")
            verify(!field("Duvo PIN'i"))
            press("Bu ağı unut")
            compare(FakeWifi.takeCommands(), [{ name: "ForgetNetwork", ssid: "Kıyı Mutfak", pin: undefined }])
        }
    }
}
