// The offline screen's texts per reason and kind, its status rows and its countdown.

#include <gtest/gtest.h>

#include <chrono>

#include "offline/offline.hpp"

namespace {

using namespace pos_app::offline;
using namespace std::chrono_literals;
using pos_app::platform::PlatformKind;
using pos_core::NetworkStatus;
using pos_core::network::ConnectionKind;

// A fixed reference instant keeps the countdown cases independent of the wall clock; every
// countdown case is written as an offset from it.
const UtcTime now = std::chrono::sys_days(std::chrono::year(2026) / 3 / 1) + 10h;

// Each case sets only the reason, so the headline must come from the reason alone. For
// ServerUnreachable, the explanation also depends on the platform kind: the kiosk has its own
// text, and Windows and macOS share the desktop one. NoNetwork and ClockNotSynced keep one
// explanation on every kind tested.
TEST(Offline, TextsPerReason) {
  struct Case {
    OfflineReason reason;
    PlatformKind kind;
    std::string headline;
    std::string explanation;
  };
  // The two ServerUnreachable texts are separate strings: one for the kiosk and one shared by
  // every desktop kind in the table.
  const std::string unreachable_kiosk =
      "Ağ var ama sunucuya ulaşılamıyor. İnternet bağlantısını ve modemi kontrol edin.";
  const std::string unreachable_desktop = "Sunucuya ulaşılamıyor. Bilgisayarın internet bağlantısını kontrol edin.";
  const std::string no_network =
      "Duvo hiçbir ağa bağlı değil. Ethernet kablosunu kontrol edin ya da Wi-Fi'ye bağlanın.";
  const std::string clock =
      "Kasanın saati henüz eşitlenmedi; güvenli bağlantı kurulamıyor. Birkaç dakika içinde düzelir.";
  const std::vector<Case> cases = {
      {OfflineReason::NoNetwork, PlatformKind::Kiosk, "Ağ bağlantısı yok", no_network},
      {OfflineReason::NoNetwork, PlatformKind::Linux, "Ağ bağlantısı yok", no_network},
      {OfflineReason::ServerUnreachable, PlatformKind::Kiosk, "Sunucuya ulaşılamıyor", unreachable_kiosk},
      {OfflineReason::ServerUnreachable, PlatformKind::Windows, "Sunucuya ulaşılamıyor", unreachable_desktop},
      {OfflineReason::ServerUnreachable, PlatformKind::MacOs, "Sunucuya ulaşılamıyor", unreachable_desktop},
      {OfflineReason::ClockNotSynced, PlatformKind::Kiosk, "Saat eşitleniyor", clock},
      {OfflineReason::ClockNotSynced, PlatformKind::Linux, "Saat eşitleniyor", clock},
  };
  for (const Case& c : cases) {
    // The network status and the other fields stay at their defaults, so the headline and
    // explanation checked here must not depend on them.
    OfflineInput input;
    input.reason = c.reason;
    const OfflineView view = offline_view(input, c.kind);
    EXPECT_EQ(view.headline, c.headline);
    EXPECT_EQ(view.explanation, c.explanation);
  }
}

// Whole seconds left are truncated, not rounded: 12.4 s shows 12 and 1 s shows 1. Anything under a
// full second, including zero and a time already past, gives the retrying text instead of a zero
// count.
TEST(Offline, Countdown) {
  struct Case {
    UtcTime at;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {now + 12400ms, "12 sn sonra yeniden denenecek"},
      {now + 30s, "30 sn sonra yeniden denenecek"},
      {now + 1s, "1 sn sonra yeniden denenecek"},
      {now + 600ms, "Yeniden deneniyor…"},
      {now, "Yeniden deneniyor…"},
      {now - 3s, "Yeniden deneniyor…"},
  };
  // The current time is passed in, so countdown_text depends only on the two instants.
  for (const Case& c : cases) EXPECT_EQ(countdown_text(c.at, now), c.expected);
}

TEST(Offline, DesktopShowsTheHintAndTheLastContactOnly) {
  OfflineInput input;
  input.network.managed = true;  // whatever the status says, the desktop shows no network rows
  // These hint strings are the same ones network_hint is expected to return in platform_test, so
  // the two tests must change together.
  const std::vector<std::pair<PlatformKind, std::string>> hints = {
      {PlatformKind::Windows, "Ağ bağlantısını Windows'ta Ayarlar → Ağ ve İnternet bölümünden yönetin."},
      {PlatformKind::MacOs, "Ağ bağlantısını macOS'ta Sistem Ayarları → Ağ bölümünden yönetin."},
      {PlatformKind::Linux, "Ağ bağlantısını masaüstünüzün ağ ayarlarından yönetin."},
  };
  for (const auto& [kind, hint] : hints) {
    const OfflineView view = offline_view(input, kind);
    EXPECT_EQ(view.hint, hint);
    // On a desktop the rows hold only the last-contact row, even though the status is managed.
    // With no last_online set, its value is the dash placeholder and its flag is false.
    EXPECT_EQ(view.rows, (std::vector<StatusRow>{{"Son bağlantı", "—", false}}));
    EXPECT_FALSE(view.wifi_button);
    EXPECT_TRUE(view.retry_primary);
  }
  // The same input on the kiosk gives the inverse of every desktop case: no hint, a Wi-Fi button,
  // and retry is not the primary action.
  const OfflineView kiosk = offline_view(input, PlatformKind::Kiosk);
  EXPECT_EQ(kiosk.hint, std::nullopt);
  EXPECT_TRUE(kiosk.wifi_button);
  EXPECT_FALSE(kiosk.retry_primary);
}

// On the kiosk, status_rows always gives three rows: Ethernet, Wi-Fi, then last contact. In these
// cases the third field is true exactly when the status is managed and has no connection kind.
TEST(Offline, KioskStatusRows) {
  struct Case {
    const char* name;
    NetworkStatus network;
    StatusRow ethernet;
    StatusRow wifi;
  };
  // A default NetworkStatus is unmanaged, so both rows show the unknown text with the flag off.
  NetworkStatus unmanaged;
  NetworkStatus nothing;  // Wi-Fi off, no cable
  nothing.managed = true;
  // A cable is in and Wi-Fi is on, but no connection kind is set. The Ethernet row reports the
  // cable without calling it connected, and Wi-Fi reads as enabled but not connected.
  NetworkStatus cable_no_link = nothing;
  cable_no_link.ethernet_carrier = true;
  cable_no_link.wifi_enabled = true;
  NetworkStatus wifi;
  wifi.managed = true;
  wifi.wifi_enabled = true;
  wifi.kind = ConnectionKind::Wifi;
  wifi.ssid = "Kafe";
  wifi.signal = 80;
  // This is a Wi-Fi connection with neither an SSID nor a signal, so the row value falls back to
  // "?" instead of the "SSID · %signal" form seen in the case above.
  NetworkStatus wifi_unknown = wifi;
  wifi_unknown.ssid.reset();
  wifi_unknown.signal.reset();
  NetworkStatus ethernet;
  ethernet.managed = true;
  // The connection is over Ethernet while Wi-Fi is enabled: the Ethernet row shows connected and
  // the Wi-Fi row shows not connected.
  ethernet.kind = ConnectionKind::Ethernet;
  ethernet.ethernet_carrier = true;
  ethernet.wifi_enabled = true;
  const std::vector<Case> cases = {
      {"unmanaged", unmanaged, {"Ethernet", "Bilinmiyor", false}, {"Wi-Fi", "Bilinmiyor", false}},
      {"nothing at all", nothing, {"Ethernet", "Kablo takılı değil", true}, {"Wi-Fi", "Kapalı", true}},
      {"cable without a link", cable_no_link, {"Ethernet", "Kablo takılı", true}, {"Wi-Fi", "Bağlı değil", true}},
      {"on Wi-Fi", wifi, {"Ethernet", "Kablo takılı değil", false}, {"Wi-Fi", "Kafe · %80", false}},
      {"on an unnamed Wi-Fi", wifi_unknown, {"Ethernet", "Kablo takılı değil", false}, {"Wi-Fi", "?", false}},
      {"on Ethernet", ethernet, {"Ethernet", "Bağlı", false}, {"Wi-Fi", "Bağlı değil", false}},
  };
  for (const Case& c : cases) {
    OfflineInput input;
    input.network = c.network;
    const auto rows = status_rows(input, PlatformKind::Kiosk);
    // ASSERT stops this case on a wrong count before rows[2] is indexed.
    ASSERT_EQ(rows.size(), 3u) << c.name;
    EXPECT_EQ(rows[0], c.ethernet) << c.name;
    EXPECT_EQ(rows[1], c.wifi) << c.name;
    EXPECT_EQ(rows[2], (StatusRow{"Son bağlantı", "—", false})) << c.name;
  }
}

// last_online is held in UTC and shown as clock time in the business zone. For example, 10:04:05
// UTC shows as 13:04:05 in Istanbul (UTC+3) and as 11:04:05 in Berlin (UTC+1 in winter).
TEST(Offline, LastContactInTheBusinessZone) {
  OfflineInput input;
  input.last_online = std::chrono::sys_days(std::chrono::year(2026) / 1 / 2) + 10h + 4min + 5s;  // UTC
  input.zone = pos_core::business_time_zone("Europe/Istanbul");
  // The last-contact row is last on both Linux and the kiosk, so back() finds it whether the list
  // has one row or three.
  EXPECT_EQ(status_rows(input, PlatformKind::Linux).back(), (StatusRow{"Son bağlantı", "13:04:05", false}));
  input.zone = pos_core::business_time_zone("Europe/Berlin");
  EXPECT_EQ(status_rows(input, PlatformKind::Kiosk).back().value, "11:04:05");
}

}  // namespace
