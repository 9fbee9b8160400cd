import QtQuick
import QtTest
import Duvo
import Fakes 1.0
import "../../qml"  // Finder, shared with the widget tests

// The settings screen in the root: the locked view with the PIN by keys and by pad, the main
// view's sections per platform, the printer and server editors, the keyboard preference and
// unpairing over the FakeTill's state; then a whole till against the demo business: the PIN
// unlocks (and five wrong ones lock it out), a network printer is saved and its test page
// reaches a printer on loopback, and a server address is stored without its trailing slash.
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
        name: "Settings"

        function start(kind) {
            till.reset(kind)
            Interaction.attachWindow(testRoot.Window.window)
            app = createTemporaryObject(appComponent, testRoot)
            verify(app)
            till.loadDemo()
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

        function typeText(text) {
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function shown(fieldName) {
            const box = find(fieldName)
            verify(box, fieldName)
            return findChild(box, "shown").text
        }

        function hasText(text) {
            return finder.texts(app).indexOf(text) >= 0
        }

        function openUnlocked(extra) {
            let screen = { unlocked: true, serverUrl: "https://panel.example", deviceName: "Kasa 1" }
            for (const key in extra)
                screen[key] = extra[key]
            FakeAdmin.openSettings(screen)
            settle()
            verify(find("Ayarlar ekranı"))
        }

        // ---- over the FakeTill's state ----

        function test_locked_view_by_physical_keys() {
            start(2)
            FakeAdmin.openSettings({})
            settle()
            verify(find("Ayarlar kilidi"))
            verify(!find("Ayarlar ekranı"))
            verify(!find("Yazıcı Yok"), "nothing of the settings while locked")
            verify(hasText("PIN'i klavyeyle yazın, Enter ile açın."))
            verify(!find("Rakam 1"))
            verify(!find("Form hatası"))

            typeText("123456789a")
            compare(shown("Alan PIN"), "••••••••")  // the ninth digit and the letter are ignored
            keyClick(Qt.Key_Backspace)
            compare(shown("Alan PIN"), "•••••••")
            keyClick(Qt.Key_Return)
            compare(till.sent, ["UnlockSettings"])
            compare(shown("Alan PIN"), "PIN")  // empty again: the placeholder
            press("Ayarları aç")  // an empty PIN still goes: the gate answers
            compare(till.sent, ["UnlockSettings", "UnlockSettings"])

            FakeAdmin.unlockResult("PIN yanlış. Kalan deneme: 3.")
            settle()
            compare(find("Form hatası").text, "PIN yanlış. Kalan deneme: 3.")
            compare(find("Form hatası").color, Theme.red)
            typeText("12")
            shoot("settings-locked-desktop")

            keyClick(Qt.Key_Escape)
            compare(till.sent, ["UnlockSettings", "UnlockSettings", "CloseSettings"])
            press("Ayarlar kapat")
            compare(till.sent[3], "CloseSettings")
        }

        function test_locked_view_on_the_kiosk_uses_the_pad() {
            start(255)
            FakeAdmin.openSettings({})
            settle()
            verify(find("Rakam 1"))
            verify(!hasText("PIN'i klavyeyle yazın, Enter ile açın."))
            typeText("1234")
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Escape)
            compare(till.sent, [], "no physical key acts on the kiosk")
            for (const d of ["1", "2", "3", "4", "5", "6", "7", "8", "9"])
                press("Rakam " + d)
            compare(shown("Alan PIN"), "••••••••")
            press("PIN sil")
            compare(shown("Alan PIN"), "•••••••")
            shoot("settings-locked-kiosk")
            press("Ayarları aç")
            compare(till.sent, ["UnlockSettings"])
            compare(shown("Alan PIN"), "PIN")

            FakeAdmin.unlockResult("")
            settle()
            verify(find("Ayarlar ekranı"))
        }

        function test_desktop_main_view() {
            start(2)
            FakeAdmin.setPrinter("network", "10.0.0.5", 9100, "PC857", 0, "")
            openUnlocked({})
            compare(find("Ağ yönlendirmesi").text, "Ağ bağlantısını masaüstünüzün ağ ayarlarından yönetin.")
            verify(!find("Ayarlar Wi-Fi"))
            verify(find("Dokunmatik ekran klavyesi"))
            verify(!find("Döndür 0"), "rotation is the kiosk's")
            compare(findChild(app, "serverAddress").text, "https://panel.example")
            verify(find("Yazıcı Yok"))
            verify(find("Yazıcı Ağ (TCP 9100)").selected)
            verify(!find("Yazıcı USB"), "no USB choice on a desktop")
            compare(findChild(app, "printerAddress").text, "Adres 10.0.0.5:9100")
            compare(findChild(app, "printerStatus").text, "Ağ yazıcısı 10.0.0.5:9100 · hazır")
            compare(find("Yazıcıyı kaydet").label, "Kaydedildi")
            compare(find("Yazıcıyı kaydet").primary, false)
            verify(hasText("Duvo uygulaması 0.1.0"))
            verify(hasText("Cihaz adı Kasa 1"))
            verify(!hasText("İmaj —"))
            verify(hasText("Güncel. Yeni sürüm çıkınca burada indirme bağlantısı görünür."))
            verify(find("Eşleştirmeyi kaldır"))
            const scroller = findChild(app, "settingsScroller")
            verify(scroller.interactive)
            shoot("settings-main-desktop")

            // Two prints waiting and an error: in red, on the saved setting.
            FakeAdmin.setPrinter("network", "10.0.0.5", 9100, "PC857", 2, "Yazıcı yanıt vermedi (3 sn).")
            settle()
            compare(findChild(app, "printerStatus").text, "2 fiş basılamadı: Yazıcı yanıt vermedi (3 sn).")
            compare(findChild(app, "printerStatus").color, Theme.red)

            // The message line of the main view.
            FakeAdmin.openSettings({ unlocked: true, message: "Adres http:// ya da https:// ile başlamalı." })
            settle()
            compare(find("Form hatası").text, "Adres http:// ya da https:// ile başlamalı.")
        }

        function test_printer_kind_code_page_editor_and_save() {
            start(2)
            FakeAdmin.setPrinter("none", "", 0, "PC857", 0, "")
            openUnlocked({})
            verify(!findChild(app, "printerAddress").visible)
            compare(findChild(app, "printerStatus").text, "Yazıcı tanımlı değil.")
            press("Yazıcı Ağ (TCP 9100)")
            compare(findChild(app, "printerAddress").text, "Adres 192.168.1.100:9100")
            compare(find("Yazıcıyı kaydet").label, "Kaydet")
            compare(find("Yazıcıyı kaydet").primary, true)
            compare(findChild(app, "printerStatus").text, "Yazıcı tanımlı değil.", "the saved setting is shown")
            press("Test sayfası")
            compare(till.sent, ["PrintTestPage"])

            press("Yazıcı adresini değiştir")
            verify(!find("Ayarlar ekranı"))
            compare(shown("Alan IP adresi ve port"), "192.168.1.100:9100")
            verify(!find("Tuş a"), "no on-screen keyboard on this desktop")
            for (let i = 0; i < 9; ++i)
                keyClick(Qt.Key_Backspace)
            typeText("abandoned")
            keyClick(Qt.Key_Escape)
            compare(findChild(app, "printerAddress").text, "Adres 192.168.1.100:9100")
            press("Yazıcı adresini değiştir")
            compare(shown("Alan IP adresi ve port"), "192.168.1.100:9100", "refilled from the edit")
            for (let i = 0; i < 18; ++i)
                keyClick(Qt.Key_Backspace)
            typeText(" yazici.local ")
            shoot("settings-printer-editor")
            keyClick(Qt.Key_Return)
            compare(findChild(app, "printerAddress").text, "Adres yazici.local:9100")

            press("Kod sayfası Harf çevirisi")
            verify(find("Kod sayfası Harf çevirisi").selected)
            press("Yazıcıyı kaydet")
            compare(till.sent, ["PrintTestPage", "SavePrinter"])
            FakeAdmin.setPrinter("network", "yazici.local", 9100, "ASCII", 0, "")
            settle()
            compare(find("Yazıcıyı kaydet").label, "Kaydedildi")
            press("Kod sayfası PC857 (Türkçe)")
            compare(find("Yazıcıyı kaydet").label, "Kaydet")
            press("Kod sayfası Harf çevirisi")
            compare(find("Yazıcıyı kaydet").label, "Kaydedildi", "switched back to the saved code page")

            press("Yazıcı Yok")
            verify(!findChild(app, "printerAddress").visible)
        }

        function test_a_saved_usb_printer_offers_usb_on_a_desktop() {
            start(2)
            FakeAdmin.setPrinter("usb", "/dev/usb/lp1", 0, "PC857", 0, "")
            openUnlocked({})
            verify(find("Yazıcı USB").selected)
            compare(findChild(app, "printerAddress").text, "Aygıt /dev/usb/lp1")
            press("Yazıcı adresini değiştir")
            verify(find("Alan USB aygıtı"))
            typeText(":2")
            keyClick(Qt.Key_Return)
            compare(findChild(app, "printerAddress").text, "Aygıt /dev/usb/lp1:2", "a colon stays in a USB path")
        }

        function test_server_editor() {
            start(2)
            openUnlocked({})
            press("Sunucu adresini değiştir")
            compare(shown("Alan Adres"), "https://panel.example")
            verify(hasText("Yeni adres duvo yeniden başlatılınca kullanılır."))
            typeText("/x")
            keyClick(Qt.Key_Escape)
            verify(find("Ayarlar ekranı"))
            compare(till.sent, [], "Escape sends nothing")
            press("Sunucu adresini değiştir")
            compare(shown("Alan Adres"), "https://panel.example", "preset again from the address in use")
            press("Sunucu adresi kapat")
            verify(find("Ayarlar ekranı"))
            press("Sunucu adresini değiştir")
            keyClick(Qt.Key_Return)
            compare(till.sent, ["SaveServerUrl"])
            press("Sunucu adresini değiştir")
            press("Adresi kaydet")
            compare(till.sent, ["SaveServerUrl", "SaveServerUrl"])
            FakeAdmin.serverUrlSaved("https://yeni.example")
            settle()
            compare(findChild(app, "serverAddress").text, "https://yeni.example")
        }

        function test_keyboard_switch_writes_desktop_json() {
            start(2)
            const dir = FakeAdmin.tempDir() + "/config"
            FakeAdmin.setPlatform(2, 0, dir)
            OnScreenKeyboard.shown = false
            openUnlocked({})
            verify(hasText("Kapalı"))
            press("Dokunmatik ekran klavyesi")
            compare(OnScreenKeyboard.shown, true)
            verify(hasText("Açık"))
            verify(FakeAdmin.fileExists(dir + "/desktop.json"))
            verify(!find("Form hatası"))
            // Now the editors show their keyboard.
            press("Sunucu adresini değiştir")
            verify(find("Tuş a"))
            press("Tuş a")
            compare(shown("Alan Adres"), "https://panel.examplea")
            shoot("settings-server-editor-keyboard")
            keyClick(Qt.Key_Escape)

            // A directory that cannot be made: the flag still follows, the failure is shown.
            const blocked = FakeAdmin.blockedDir()
            FakeAdmin.setPlatform(2, 0, blocked)
            FakeAdmin.closeSettings()
            settle()
            openUnlocked({})
            press("Dokunmatik ekran klavyesi")
            compare(OnScreenKeyboard.shown, false)
            const error = find("Form hatası")
            verify(error)
            verify(error.text.startsWith("Tercih kaydedilemedi: "), error.text)
            verify(error.text.indexOf(blocked) < 0, "no path is shown")
            shoot("settings-keyboard-error")
        }

        function test_kiosk_main_view() {
            start(255)
            till.setNetwork(true, 1, "Kafe", 72, true, false)
            FakeAdmin.setReleases("0.2.0", "", "")
            openUnlocked({ rotation: 90, imageVersion: "2026.03" })
            verify(!find("Ağ yönlendirmesi"))
            verify(hasText("Wi-Fi · Kafe · %72"))
            verify(!find("Dokunmatik ekran klavyesi"), "the kiosk always shows its keyboards")
            verify(find("Yazıcı USB"))
            verify(find("Döndür 90").selected)
            verify(!find("Döndür 0").selected)
            verify(hasText("İmaj 2026.03"))
            verify(hasText("Güncelleme hazır: 0.2.0"))
            verify(!findChild(app, "settingsScroller").interactive)
            shoot("settings-main-kiosk")

            press("Döndür 90")
            press("Döndür 180")
            press("Şimdi güncelle")
            press("Ayarlar Wi-Fi")
            compare(till.sent, ["SetRotation", "SetRotation", "InstallUpdate", "OpenNetwork"])
            FakeAdmin.rotationSaved(180)
            settle()
            verify(find("Döndür 180").selected)
        }

        function test_download_opens_the_release_page() {
            start(2)
            FakeAdmin.setPlatform(2, 0, "")
            FakeAdmin.setReleases("", "0.3.0", "javascript:alert(1)")
            openUnlocked({})
            verify(hasText("Yeni sürüm var: 0.3.0"))
            press("Yeni sürümü indir")
            FakeAdmin.setReleases("", "0.3.0", "https://indir.example/duvo-0.3.0")
            settle()
            press("Yeni sürümü indir")
            compare(FakeAdmin.openedUrls.length, 2)
            verify(FakeAdmin.openedUrls[0].endsWith("/duvo/indir"), FakeAdmin.openedUrls[0])
            verify(FakeAdmin.openedUrls[0].startsWith("https://"), FakeAdmin.openedUrls[0])
            compare(FakeAdmin.openedUrls[1], "https://indir.example/duvo-0.3.0")
            compare(till.sent, [])
        }

        function test_unpair_confirmation_and_escape() {
            start(2)
            openUnlocked({})
            press("Eşleştirmeyi kaldır")
            verify(find("Eşleştirmeyi kaldır onay"))
            verify(hasText("Duvo bu işletmeden ayrılır ve yeni eşleştirme kodu gösterir. Panelde cihaz kaydı kalır; oradan da silin."))
            compare(find("Eşleştirmeyi kaldır onay").fill, Theme.red)
            shoot("settings-unpair")
            keyClick(Qt.Key_Escape)
            verify(!find("Eşleştirmeyi kaldır onay"))
            verify(find("Ayarlar ekranı"), "the first Escape only closes the confirmation")
            compare(till.sent, [])
            press("Eşleştirmeyi kaldır")
            press("Kaldırmaktan vazgeç")
            verify(find("Eşleştirmeyi kaldır"))
            press("Eşleştirmeyi kaldır")
            press("Eşleştirmeyi kaldır onay")
            compare(till.sent, ["Unpair"])
            keyClick(Qt.Key_Escape)
            keyClick(Qt.Key_Escape)
            compare(till.sent, ["Unpair", "CloseSettings"])
        }

        // ---- a whole till against the demo business ----

        function startTill(variant) {
            till.reset(2)
            Interaction.attachWindow(testRoot.Window.window)
            app = createTemporaryObject(appComponent, testRoot)
            verify(FakeAdmin.startTill(2, variant))
            tryCompare(Pos, "mainScreen", 5, 20000)  // the tables, once the snapshot is in
            keyClick(Qt.Key_Comma, Qt.ControlModifier)
            tryVerify(function() { return find("Ayarlar kilidi") || find("Ayarlar ekranı") }, 20000)
        }

        function test_till_unlocks_with_the_pin_and_prints_the_test_page() {
            startTill("demo")
            verify(find("Ayarlar kilidi"))
            typeText("1111")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find("Form hatası") }, 20000)
            compare(find("Form hatası").text, "PIN yanlış. Kalan deneme: 4.")
            compare(shown("Alan PIN"), "PIN")
            typeText("1234")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find("Ayarlar ekranı") }, 20000)
            verify(!find("Form hatası"), "the message is cleared with the unlock")
            verify(hasText("Duvo uygulaması 0.1.0"))

            compare(findChild(app, "printerStatus").text, "Yazıcı tanımlı değil.")
            press("Yazıcı Ağ (TCP 9100)")
            press("Yazıcı adresini değiştir")
            for (let i = 0; i < 18; ++i)
                keyClick(Qt.Key_Backspace)
            typeText("127.0.0.1:" + FakeAdmin.printerPort())
            keyClick(Qt.Key_Return)
            press("Yazıcıyı kaydet")
            tryCompare(find("Yazıcıyı kaydet"), "label", "Kaydedildi", 20000)
            compare(findChild(app, "printerStatus").text,
                    "Ağ yazıcısı 127.0.0.1:" + FakeAdmin.printerPort() + " · hazır")
            verify(FakeAdmin.storedSetting("printer").indexOf("127.0.0.1") >= 0)
            press("Test sayfası")
            tryVerify(function() { return FakeAdmin.tickets() === 1 }, 20000)
            verify(FakeAdmin.ticket(0).indexOf("127.0.0.1:" + FakeAdmin.printerPort()) >= 0, "the saved printer's test page")
        }

        function test_five_wrong_pins_lock_the_settings() {
            startTill("demo")
            for (let attempt = 1; attempt <= 5; ++attempt) {
                typeText("999" + attempt)
                keyClick(Qt.Key_Return)
                const expected = attempt < 5 ? "PIN yanlış. Kalan deneme: " + (5 - attempt) + "."
                                             : "Çok fazla yanlış deneme. 60 sn bekleyin."
                tryVerify(function() { const e = find("Form hatası"); return e && e.text === expected }, 20000,
                          expected)
            }
            // Locked out: the right PIN is not looked at for the rest of the minute. The gate
            // answers within milliseconds; the screen is still locked well after that.
            typeText("1234")
            keyClick(Qt.Key_Return)
            compare(shown("Alan PIN"), "PIN")
            wait(300)
            verify(find("Ayarlar kilidi"))
            verify(find("Form hatası").text.startsWith("Çok fazla yanlış deneme. "), find("Form hatası").text)
            shoot("settings-locked-out")
        }

        // One tap is one action on a button that stays where it is: "Aç" empties the field, so
        // the second press of a double tap (or a second Enter) would send an empty PIN and spend
        // an attempt. A second press a deliberate while later is the gate's to judge.
        function test_a_double_tap_on_unlock_spends_one_attempt_data() {
            return [
                { tag: "a double tap", after: 150, enter: false, left: 4 },
                { tag: "Enter twice", after: 150, enter: true, left: 4 },
                { tag: "two presses", after: 900, enter: false, left: 3 },
            ]
        }

        function test_a_double_tap_on_unlock_spends_one_attempt(data) {
            startTill("demo")
            till.holdTapClock()
            typeText("1111")
            const unlock = find("Ayarları aç")
            for (let i = 0; i < 2; ++i) {
                if (i > 0)
                    till.advanceTapClock(data.after)
                if (data.enter)
                    keyClick(Qt.Key_Return)
                else
                    mouseClick(unlock)
            }
            const answer = function(left) {
                const expected = "PIN yanlış. Kalan deneme: " + left + "."
                tryVerify(function() { const e = find("Form hatası"); return e && e.text === expected }, 20000, expected)
            }
            answer(data.left)
            // Nothing else was sent: the next wrong PIN leaves one attempt fewer.
            typeText("2222")
            till.advanceTapClock(2 * Theme.tapGuardMs)
            mouseClick(find("Ayarları aç"))
            answer(data.left - 1)
        }

        function test_till_without_a_pin_opens_unlocked_and_stores_the_address_stripped() {
            startTill("no-pin")
            verify(find("Ayarlar ekranı"))
            press("Sunucu adresini değiştir")
            for (let i = 0; i < 60; ++i)
                keyClick(Qt.Key_Backspace)
            typeText("http://127.0.0.1:8080//")
            keyClick(Qt.Key_Return)
            tryCompare(findChild(app, "serverAddress"), "text", "http://127.0.0.1:8080", 20000)
            compare(FakeAdmin.storedSetting("server_url"), "http://127.0.0.1:8080")
            tryVerify(function() { return Pos.notice.present }, 20000)
            compare(Pos.notice.text, "Sunucu adresi kaydedildi; duvo yeniden başlatılınca geçerli olur.")
        }
    }
}
