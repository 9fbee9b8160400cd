import QtQuick
import QtTest
import Duvo
import "../../qml"  // Finder, shared with the widget tests

// The offline screen over a loaded business: texts per reason and platform, status rows,
// countdown, the retry by button and by F5 (desktop, while its layer is the top).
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
        name: "Offline"

        function start(kind) {
            till.reset(kind)
            Interaction.attachWindow(testRoot.Window.window)
            app = createTemporaryObject(appComponent, testRoot)
            verify(app)
            till.load("Deniz Lokantası", ["Salon"])
        }

        function screen() {
            return finder.find(app, "Bağlantı yok ekranı")
        }

        function test_desktop_texts_and_retry() {
            start(2)
            till.setOffline(1, 12.4, -1)
            settle()
            verify(screen())
            compare(findChild(screen(), "headline").text, "Sunucuya ulaşılamıyor")
            compare(findChild(screen(), "explanation").text,
                    "Sunucuya ulaşılamıyor. Bilgisayarın internet bağlantısını kontrol edin.")
            compare(finder.find(screen(), "Ağ yönlendirmesi").text, "Ağ bağlantısını masaüstünüzün ağ ayarlarından yönetin.")
            compare(finder.find(screen(), "Son bağlantı").text, "—")
            verify(!finder.find(screen(), "Ethernet"))
            verify(!finder.find(screen(), "Bağlantı yok Wi-Fi ayarları"))
            const countdown = findChild(screen(), "countdown").text
            verify(/^([1-9]|1[0-2]) sn sonra yeniden denenecek$/.test(countdown), countdown)
            verify(finder.texts(screen()).indexOf(
                "Siparişler sunucuda güvende. Bağlantı dönünce ekran kendiliğinden açılır.") >= 0)
            compare(finder.find(screen(), "Şimdi dene").fill, Theme.primary)
            shoot("offline-desktop")

            mouseClick(finder.find(screen(), "Şimdi dene"))
            keyClick(Qt.Key_F5)
            compare(till.sent, ["RetryNow", "RetryNow"])
        }

        function test_f5_waits_for_the_overlay_above() {
            start(2)
            till.setOffline(1, 30, 5)
            settle()
            keyClick(Qt.Key_F1)
            verify(finder.find(app, "Kısayollar"))
            keyClick(Qt.Key_F5)
            compare(till.sent, [])
            keyClick(Qt.Key_Escape)
            verify(!finder.find(app, "Kısayollar"))
            keyClick(Qt.Key_F5)
            compare(till.sent, ["RetryNow"])
        }

        function test_the_retry_moment_has_come() {
            start(2)
            till.setOffline(2, 0.6, 3)
            settle()
            compare(findChild(screen(), "headline").text, "Saat eşitleniyor")
            compare(findChild(screen(), "countdown").text, "Yeniden deneniyor…")
            verify(/^\d\d:\d\d:\d\d$/.test(finder.find(screen(), "Son bağlantı").text))
        }

        function test_kiosk_rows_and_buttons() {
            start(255)
            till.setNetwork(true, -1, "", -1, false, false)
            till.setOffline(0, 8, -1)
            settle()
            compare(findChild(screen(), "headline").text, "Ağ bağlantısı yok")
            const ethernet = finder.find(screen(), "Ethernet")
            const wifi = finder.find(screen(), "Wi-Fi")
            compare(ethernet.text, "Kablo takılı değil")
            compare(ethernet.color, Theme.red)
            compare(wifi.text, "Kapalı")
            compare(wifi.color, Theme.red)
            compare(finder.find(screen(), "Son bağlantı").color, Theme.ink)
            verify(!finder.find(screen(), "Ağ yönlendirmesi"))
            compare(finder.find(screen(), "Şimdi dene").fill, Theme.white)
            shoot("offline-kiosk")

            keyClick(Qt.Key_F5)
            compare(till.sent, [])  // the kiosk takes no physical keys
            mouseClick(finder.find(screen(), "Bağlantı yok Wi-Fi ayarları"))
            mouseClick(finder.find(screen(), "Şimdi dene"))
            compare(till.sent, ["OpenNetwork", "RetryNow"])

            till.setNetwork(true, 1, "Kafe", 80, true, false)
            till.setOffline(1, 8, -1)
            settle()
            compare(finder.find(screen(), "Wi-Fi").text, "Kafe · %80")
            compare(finder.find(screen(), "Wi-Fi").color, Theme.ink)
            compare(findChild(screen(), "explanation").text,
                    "Ağ var ama sunucuya ulaşılamıyor. İnternet bağlantısını ve modemi kontrol edin.")
        }

        function test_kiosk_wifi_screen_lies_above() {
            start(255)
            till.setOffline(1, 8, -1)
            till.openNetworkScreen()
            settle()
            verify(screen())
            verify(finder.find(app, "Wi-Fi kapat"))
            // The Wi-Fi screen is the last child drawn: above the offline screen.
            const loaders = app.children
            let wifiAt = -1, offlineAt = -1
            for (let i = 0; i < loaders.length; ++i) {
                if (loaders[i].item && finder.find(loaders[i].item, "Wi-Fi kapat")) wifiAt = i
                if (loaders[i].item && finder.find(loaders[i].item, "Bağlantı yok ekranı")) offlineAt = i
            }
            verify(wifiAt > offlineAt && offlineAt >= 0, wifiAt + " " + offlineAt)
        }
    }
}
