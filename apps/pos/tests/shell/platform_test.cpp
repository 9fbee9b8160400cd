// Platform facts: per-user directories, device label, image version, network label, the
// browser opener's address check.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "log.hpp"
#include "platform/platform.hpp"
#include "store/store.hpp"

namespace {

using namespace pos_app::platform;
using pos_core::NetworkStatus;
using pos_core::network::ConnectionKind;

// Turns a map into an Environment lookup in which a missing name yields nullopt, so a case can
// tell an unset variable from an empty one. The map is captured by value, so the lambda outlives
// its argument.
Environment env_of(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// On Linux and the kiosk, the XDG variables count only when absolute; otherwise HOME's .config and
// .local/share are used. HOME must be set and absolute, or the result is nullopt. macOS uses one
// folder for both directories. Windows needs APPDATA and ignores HOME.
TEST(Platform, UserDirectoriesPerKind) {
  struct Case {
    const char* name;
    PlatformKind kind;
    std::map<std::string, std::string> env;
    std::optional<UserDirs> expected;
  };
  const std::vector<Case> cases = {
      {"linux, home only", PlatformKind::Linux, {{"HOME", "/home/a"}},
       UserDirs{"/home/a/.config/tarnwick-duvo", "/home/a/.local/share/tarnwick-duvo"}},
      {"linux, XDG dirs", PlatformKind::Linux,
       {{"HOME", "/home/a"}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/data"}},
       UserDirs{"/cfg/tarnwick-duvo", "/data/tarnwick-duvo"}},
      {"relative XDG dirs do not count", PlatformKind::Kiosk,
       {{"HOME", "/home/k"}, {"XDG_CONFIG_HOME", "cfg"}, {"XDG_DATA_HOME", ""}},
       UserDirs{"/home/k/.config/tarnwick-duvo", "/home/k/.local/share/tarnwick-duvo"}},
      {"no home", PlatformKind::Linux, {{"XDG_CONFIG_HOME", "/cfg"}}, std::nullopt},
      {"relative home", PlatformKind::Linux, {{"HOME", "home"}}, std::nullopt},
      {"macos", PlatformKind::MacOs, {{"HOME", "/Users/a"}},
       UserDirs{"/Users/a/Library/Application Support/com.tarnwick.tarnwick-duvo",
                "/Users/a/Library/Application Support/com.tarnwick.tarnwick-duvo"}},
      {"windows", PlatformKind::Windows, {{"APPDATA", "/roaming"}},
       UserDirs{"/roaming/tarnwick/tarnwick-duvo/config", "/roaming/tarnwick/tarnwick-duvo/data"}},
      {"windows without APPDATA", PlatformKind::Windows, {{"HOME", "/home/a"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(user_dirs(c.kind, env_of(c.env)), c.expected) << c.name;
  }
}

// With HOME set, the data directory is the per-user data directory. With an empty environment,
// user_dirs finds nothing and the result is whatever pos_core::store::data_dir() returns.
TEST(Platform, DataDirectoryFallsBackToTheStoresChoice) {
  EXPECT_EQ(default_data_dir(PlatformKind::Linux, env_of({{"HOME", "/home/a"}})),
            std::filesystem::path("/home/a/.local/share/tarnwick-duvo"));
  EXPECT_EQ(default_data_dir(PlatformKind::Linux, env_of({})), pos_core::store::data_dir());
}

// Desktop kinds name the operating system and ignore the model text. The kiosk trims whitespace
// and NUL bytes from both ends of the model text; the explicit lengths keep the NULs inside the
// strings. If nothing is left, or no text is given, the kiosk falls back to the developer-machine
// label.
TEST(Platform, DeviceLabel) {
  const std::string developer = "Geliştirici makinesi";
  EXPECT_EQ(device_label(PlatformKind::Windows, std::nullopt), "Masaüstü (Windows)");
  EXPECT_EQ(device_label(PlatformKind::MacOs, std::string("Pi")), "Masaüstü (macOS)");
  EXPECT_EQ(device_label(PlatformKind::Linux, std::nullopt), "Masaüstü (Linux)");
  EXPECT_EQ(device_label(PlatformKind::Kiosk, std::string("Raspberry Pi 4 Model B Rev 1.4\0", 31)),
            "Raspberry Pi 4 Model B Rev 1.4");
  EXPECT_EQ(device_label(PlatformKind::Kiosk, std::string(" Board X \n\0\0", 12)), "Board X");
  EXPECT_EQ(device_label(PlatformKind::Kiosk, std::string("\0 \0\0", 4)), developer);
  EXPECT_EQ(device_label(PlatformKind::Kiosk, std::string("  \n")), developer);
  EXPECT_EQ(device_label(PlatformKind::Kiosk, std::nullopt), developer);
  // The desktop labels never read the model file.
  EXPECT_EQ(device_label(PlatformKind::Linux), "Masaüstü (Linux)");
}

// Only the kiosk reports a version, trimmed of surrounding whitespace. An empty text stays an
// empty string rather than becoming nullopt, and no text gives nullopt. Other kinds give nullopt
// even when text is given.
TEST(Platform, ImageVersion) {
  EXPECT_EQ(image_version(PlatformKind::Kiosk, std::string(" 2026.03.1\n")), "2026.03.1");
  EXPECT_EQ(image_version(PlatformKind::Kiosk, std::string("")), "");
  EXPECT_EQ(image_version(PlatformKind::Kiosk, std::nullopt), std::nullopt);
  EXPECT_EQ(image_version(PlatformKind::Linux, std::string("2026.03.1")), std::nullopt);
  EXPECT_EQ(image_version(PlatformKind::Windows), std::nullopt);
}

// Each desktop kind must have a built-in https address with no trailing slash; the kiosk has none.
TEST(Platform, BuiltInPanelAddress) {
  for (PlatformKind kind : {PlatformKind::Windows, PlatformKind::MacOs, PlatformKind::Linux}) {
    const auto url = default_server_url(kind);
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->starts_with("https://")) << *url;
    EXPECT_FALSE(url->ends_with("/")) << *url;
  }
  EXPECT_EQ(default_server_url(PlatformKind::Kiosk), std::nullopt);
}

// Ethernet shows just its name. Wi-Fi joins the SSID and signal with " · ", uses "?" without an
// SSID and drops a missing signal. The Wi-Fi cases leave managed false yet still show Wi-Fi, so
// the connection kind is checked before managed. With no kind, managed gives the not-connected
// text, and unmanaged gives the no-management text.
TEST(Platform, NetworkLabel) {
  struct Case {
    NetworkStatus status;
    std::string expected;
  };
  NetworkStatus ethernet;
  ethernet.kind = ConnectionKind::Ethernet;
  ethernet.managed = true;
  NetworkStatus wifi;
  wifi.kind = ConnectionKind::Wifi;
  wifi.ssid = "Kafe";
  wifi.signal = 72;
  NetworkStatus wifi_unknown;
  wifi_unknown.kind = ConnectionKind::Wifi;
  NetworkStatus wifi_no_signal = wifi;
  wifi_no_signal.signal.reset();
  NetworkStatus managed_none;
  managed_none.managed = true;
  const std::vector<Case> cases = {
      {ethernet, "Ethernet"},
      {wifi, "Wi-Fi · Kafe · %72"},
      {wifi_unknown, "Wi-Fi · ?"},
      {wifi_no_signal, "Wi-Fi · Kafe"},
      {managed_none, "Bağlı değil"},
      {NetworkStatus{}, "Ağ yönetimi yok"},
  };
  for (const Case& c : cases) EXPECT_EQ(network_label(c.status), c.expected);
}

// These are the same strings offline_view uses as its hint; the kiosk gets none.
TEST(Platform, NetworkHintOnTheDesktopsOnly) {
  EXPECT_EQ(network_hint(PlatformKind::Windows),
            "Ağ bağlantısını Windows'ta Ayarlar → Ağ ve İnternet bölümünden yönetin.");
  EXPECT_EQ(network_hint(PlatformKind::MacOs), "Ağ bağlantısını macOS'ta Sistem Ayarları → Ağ bölümünden yönetin.");
  EXPECT_EQ(network_hint(PlatformKind::Linux), "Ağ bağlantısını masaüstünüzün ağ ayarlarından yönetin.");
  EXPECT_EQ(network_hint(PlatformKind::Kiosk), std::nullopt);
}

// Accepted cases are http or https in any letter case, with a non-empty host. Other schemes, text
// without a scheme, an empty host, a space or newline in the address, a leading dash and the empty
// string are all refused.
TEST(Platform, OnlyWebAddressesAreOpened) {
  struct Case {
    const char* url;
    bool openable;
  };
  const std::vector<Case> cases = {
      {"https://duvo.tarnwick.example/duvo/indir", true},
      {"http://127.0.0.1:8080/pair?code=ABCD-EFGH", true},
      {"HTTPS://Example.com", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"mailto:a@b.c", false},
      {"ftp://example.com/x", false},
      {"/duvo/indir", false},
      {"example.com", false},
      {"http://", false},
      {"https:///path", false},
      {"https://exa mple.com", false},
      {"https://example.com/\n--flag", false},
      {"", false},
      {"-https://example.com", false},
  };
  for (const Case& c : cases) EXPECT_EQ(openable_url(c.url), c.openable) << c.url;
}

// A refused address produces exactly one log line, a WARN from the platform target.
TEST(Platform, RefusedAddressIsLoggedAndNotOpened) {
  pos_core::log::Capture capture;
  open_url("file:///etc/passwd");
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("WARN pos_app::platform: browser not opened error="), std::string::npos) << lines[0];
}

// The fallback record is a kiosk: keyboard always, no config directory, and a non-empty open_url
// callable. keyboard_kind_of maps Linux to 0 and the kiosk to keyboard_always.
TEST(Platform, FallbackRecordIsTheKiosk) {
  const Platform fallback = Platform::fallback();
  EXPECT_EQ(fallback.kind, PlatformKind::Kiosk);
  EXPECT_EQ(fallback.keyboard_kind, keyboard_always);
  EXPECT_FALSE(fallback.config_dir);
  EXPECT_TRUE(fallback.open_url);
  EXPECT_EQ(keyboard_kind_of(PlatformKind::Linux), 0);
  EXPECT_EQ(keyboard_kind_of(PlatformKind::Kiosk), keyboard_always);
}

}  // namespace
