/*
 * Implements the per-kind platform facts as pure functions of a PlatformKind plus an injected
 * Environment or file contents, with thin wrappers that read the real environment and files.
 * user_dirs resolves the per-user directories from absolute environment variables, and
 * default_data_dir falls back to the store's choice when they cannot be resolved. The kiosk-only
 * files are read through read_utf8_file and normalised. open_url checks an address with
 * openable_url before handing it to Qt.
 */
#include "platform/platform.hpp"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include <boost/url/parse.hpp>
#include <boost/url/scheme.hpp>

#include <fmt/format.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "json/datetime.hpp"
#include "log.hpp"
#include "store/store.hpp"
#include "utf8.hpp"

#ifndef POS_DEFAULT_SERVER_URL
#define POS_DEFAULT_SERVER_URL "https://duvo.tarnwick.example"
#endif

namespace pos_app::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view app_qualifier = "com";
constexpr std::string_view app_organisation = "tarnwick";
constexpr std::string_view app_name = "tarnwick-duvo";

constexpr const char* device_model_file = "/proc/device-tree/model";
constexpr const char* image_marker_file = "/etc/tarnwick-pos-image";
constexpr std::string_view developer_machine = "Geliştirici makinesi";

// A variable's value when it is an absolute path.
std::optional<fs::path> absolute_var(const Environment& env, const char* name) {
  // An empty Environment function gives none instead of being called. An empty or relative value
  // is ignored too, so XDG_CONFIG_HOME="" falls back to the home-based path.
  if (!env) return std::nullopt;
  std::optional<std::string> value = env(name);
  if (!value || value->empty()) return std::nullopt;
  fs::path path(*value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

}  // namespace

Platform Platform::fallback() {
  // Aggregate order is config_dir, keyboard_kind, open_url, kind, so reordering the struct's
  // fields would change what each value fills.
  return Platform{std::nullopt, keyboard_always, &platform::open_url, PlatformKind::Kiosk};
}

Environment process_environment() {
  // getenv is read at each call, so the lookup sees the environment as it is when called, not when
  // the function was made.
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

std::optional<UserDirs> user_dirs(PlatformKind kind, const Environment& env) {
  switch (kind) {
    case PlatformKind::Linux:
    case PlatformKind::Kiosk: {
      const std::optional<fs::path> home = absolute_var(env, "HOME");
      if (!home) return std::nullopt;
      // Example: HOME=/home/a with XDG_CONFIG_HOME unset gives /home/a/.config/app_name for
      // configuration.
      const fs::path config = absolute_var(env, "XDG_CONFIG_HOME").value_or(*home / ".config");
      const fs::path data = absolute_var(env, "XDG_DATA_HOME").value_or(*home / ".local" / "share");
      return UserDirs{config / app_name, data / app_name};
    }
    case PlatformKind::MacOs: {
      const std::optional<fs::path> home = absolute_var(env, "HOME");
      if (!home) return std::nullopt;
      const fs::path dir = *home / "Library" / "Application Support" /
                           fmt::format("{}.{}.{}", app_qualifier, app_organisation, app_name);
      return UserDirs{dir, dir};
    }
    case PlatformKind::Windows: {
      const std::optional<fs::path> roaming = absolute_var(env, "APPDATA");
      if (!roaming) return std::nullopt;
      const fs::path dir = *roaming / app_organisation / app_name;
      return UserDirs{dir / "config", dir / "data"};
    }
  }
  // Reached only for a PlatformKind value outside the enumerators, such as one cast from an
  // integer; every named kind returns inside the switch.
  return std::nullopt;
}

fs::path default_data_dir(PlatformKind kind, const Environment& env) {
  if (std::optional<UserDirs> dirs = user_dirs(kind, env)) return dirs->data;
  return pos_core::store::data_dir();
}

std::string device_label(PlatformKind kind) {
  // Only the kiosk reads the device-tree file; the desktop kinds touch no file here.
  if (kind != PlatformKind::Kiosk) return device_label(kind, std::nullopt);
  return device_label(kind, read_utf8_file(device_model_file));
}

std::string device_label(PlatformKind kind, const std::optional<std::string>& model_file) {
  switch (kind) {
    case PlatformKind::Windows: return "Masaüstü (Windows)";
    case PlatformKind::MacOs: return "Masaüstü (macOS)";
    case PlatformKind::Linux: return "Masaüstü (Linux)";
    case PlatformKind::Kiosk: break;
  }
  if (!model_file) return std::string(developer_machine);
  // The device tree ends its strings with NULs; padding of NULs and blanks goes as a whole.
  std::string_view model = *model_file;
  // Example: "Pi 4\0 \0" loses its last NUL, trims to "Pi 4\0", then loses that NUL too; the loop
  // repeats until neither step removes anything.
  for (;;) {
    while (!model.empty() && model.back() == '\0') model.remove_suffix(1);
    const std::string_view trimmed = pos_core::utf8::trim_white_space(model);
    if (trimmed.size() == model.size()) break;
    model = trimmed;
  }
  // A file holding only NULs and blanks is treated the same as an unreadable one.
  if (model.empty()) return std::string(developer_machine);
  return std::string(model);
}

std::optional<std::string> image_version(PlatformKind kind) {
  if (kind != PlatformKind::Kiosk) return std::nullopt;
  return image_version(kind, read_utf8_file(image_marker_file));
}

std::optional<std::string> image_version(PlatformKind kind, const std::optional<std::string>& marker_file) {
  if (kind != PlatformKind::Kiosk || !marker_file) return std::nullopt;
  return std::string(pos_core::utf8::trim_white_space(*marker_file));
}

std::optional<std::string_view> default_server_url(PlatformKind kind) noexcept {
  if (!is_desktop(kind)) return std::nullopt;
  // Every desktop kind gets the same address, fixed when the file is compiled.
  return std::string_view(POS_DEFAULT_SERVER_URL);
}

std::string network_label(const pos_core::NetworkStatus& status) {
  using pos_core::network::ConnectionKind;
  if (status.kind == ConnectionKind::Ethernet) return "Ethernet";
  if (status.kind == ConnectionKind::Wifi) {
    std::string label = fmt::format("Wi-Fi · {}", status.ssid ? *status.ssid : std::string("?"));
    // The signal prints after a percent sign, as in " · %72", cast so it always formats as an
    // unsigned number.
    if (status.signal) label += fmt::format(" · %{}", static_cast<unsigned>(*status.signal));
    return label;
  }
  // managed separates a backend that controls the network but has no connection from one that
  // manages nothing.
  return status.managed ? "Bağlı değil" : "Ağ yönetimi yok";
}

std::optional<std::string_view> network_hint(PlatformKind kind) noexcept {
  switch (kind) {
    case PlatformKind::Windows: return "Ağ bağlantısını Windows'ta Ayarlar → Ağ ve İnternet bölümünden yönetin.";
    case PlatformKind::MacOs: return "Ağ bağlantısını macOS'ta Sistem Ayarları → Ağ bölümünden yönetin.";
    case PlatformKind::Linux: return "Ağ bağlantısını masaüstünüzün ağ ayarlarından yönetin.";
    case PlatformKind::Kiosk: break;
  }
  return std::nullopt;
}

bool openable_url(std::string_view url) {
  // Relative references such as "/path" have no scheme and fail to parse here.
  auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed) return false;
  const boost::urls::scheme scheme = parsed->scheme_id();
  if (scheme != boost::urls::scheme::http && scheme != boost::urls::scheme::https) return false;
  return parsed->has_authority() && !parsed->encoded_host().empty();
}

void open_url(const std::string& url) {
  if (!openable_url(url)) {
    pos_core::log::warn(log_target, "browser not opened",
                        {{"error", "only absolute http:// and https:// addresses are opened"}});
    return;
  }
  // QDesktopServices hands the address to the system's opener as one argument; no shell.
  const QUrl qurl(QString::fromStdString(url), QUrl::StrictMode);
  // StrictMode makes QUrl refuse text it would otherwise repair. An invalid QUrl and a refused
  // open share one warning.
  if (!qurl.isValid() || !QDesktopServices::openUrl(qurl)) {
    pos_core::log::warn(log_target, "browser not opened", {{"error", "the system could not open the address"}});
  }
}

std::optional<std::string> read_utf8_file(const fs::path& path) {
  std::error_code ec;
  // The error code is deliberately not checked: on error is_directory returns false and the open
  // below decides.
  if (fs::is_directory(path, ec)) return std::nullopt;  // opens, but reads as nothing
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // bad() catches a read that failed partway, and text that is not valid UTF-8 is treated like a
  // file that cannot be read.
  if (in.bad() || !pos_core::utf8::valid(text)) return std::nullopt;
  return text;
}

}  // namespace pos_app::platform
