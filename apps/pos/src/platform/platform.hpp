#pragma once
// Everything that differs between the till's builds: the per-user directories, the device's
// label and image version, the built-in cloud panel address, the browser opener and the one-line
// description of the network. Functions whose result depends on the kind take it as an argument
// (so every kind is tested on one machine); the file readers have a pure form beside them.
//
// Per-user directories of the application (qualifier "com", organisation "tarnwick",
// application "tarnwick-duvo"):
//   Linux, Kiosk  configuration  $XDG_CONFIG_HOME/tarnwick-duvo  (else $HOME/.config/tarnwick-duvo)
//                 data           $XDG_DATA_HOME/tarnwick-duvo    (else $HOME/.local/share/tarnwick-duvo)
//                 (an XDG variable counts only when it holds an absolute path)
//   MacOs         both           $HOME/Library/Application Support/com.tarnwick.tarnwick-duvo
//   Windows       configuration  %APPDATA%\tarnwick\tarnwick-duvo\config
//                 data           %APPDATA%\tarnwick\tarnwick-duvo\data
// None when the variable they hang from ($HOME, %APPDATA%) is unset or not an absolute path.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "network/network.hpp"
#include "platform/platform_kind.hpp"

namespace pos_app::platform {

inline constexpr std::string_view log_target = "pos_app::platform";

// keyboard_kind: the on-screen keyboards are always shown.
inline constexpr std::uint8_t keyboard_always = 255;

constexpr bool is_desktop(PlatformKind kind) noexcept { return kind != PlatformKind::Kiosk; }

// The keyboard kind a build of this kind carries: 0 (the desktop configuration decides) on the
// desktop kinds, always on on the kiosk.
constexpr std::uint8_t keyboard_kind_of(PlatformKind kind) noexcept {
  return is_desktop(kind) ? 0 : keyboard_always;
}

// The platform facts, built once at start-up and shared with every screen.
struct Platform {
  std::optional<std::filesystem::path> config_dir;  // none: no per-user directories
  std::uint8_t keyboard_kind = keyboard_always;
  std::function<void(const std::string& url)> open_url;
  PlatformKind kind = PlatformKind::Kiosk;

  // What a component uses when it finds no platform facts: no configuration directory, the
  // keyboards always on, the real opener, the kiosk.
  static Platform fallback();
};

// An environment lookup: the variable's value, none when unset.
using Environment = std::function<std::optional<std::string>(const char* name)>;
Environment process_environment();

struct UserDirs {
  std::filesystem::path config;
  std::filesystem::path data;
  bool operator==(const UserDirs&) const = default;
};

std::optional<UserDirs> user_dirs(PlatformKind kind, const Environment& env);

// The build's platform facts; never fails.
Platform current();

// The per-user data directory, else the store's fallback choice (store::data_dir).
std::filesystem::path default_data_dir();
std::filesystem::path default_data_dir(PlatformKind kind, const Environment& env);

// The device model the till reports: on the kiosk the device tree's model with trailing NULs
// and surrounding white space removed ("Geliştirici makinesi" when unreadable or blank); on the
// desktop kinds "Masaüstü (Linux)" and the like.
std::string device_label(PlatformKind kind);
std::string device_label(PlatformKind kind, const std::optional<std::string>& model_file);

// The kiosk image's version (the marker file trimmed; an empty file gives ""); none elsewhere.
std::optional<std::string> image_version(PlatformKind kind);
std::optional<std::string> image_version(PlatformKind kind, const std::optional<std::string>& marker_file);

// The cloud panel's address on the desktop kinds (a build setting, no trailing slash); none on
// the kiosk, which talks to the local address.
std::optional<std::string_view> default_server_url(PlatformKind kind) noexcept;

// "Ethernet", "Wi-Fi · Kafe · %72", "Wi-Fi · ?", "Bağlı değil" or "Ağ yönetimi yok".
std::string network_label(const pos_core::NetworkStatus& status);

// Where staff manage the network on a desktop; none on the kiosk (the till manages it).
std::optional<std::string_view> network_hint(PlatformKind kind) noexcept;

// An address the opener takes: absolute, http or https, with a host. Anything else (file:,
// javascript:, a relative path, text with spaces) is refused.
bool openable_url(std::string_view url);

// Hands the address to the system's browser as one argument, without a shell, and returns at
// once. A refused address or a failure is logged (WARN "browser not opened"); nothing is shown.
// GUI thread.
void open_url(const std::string& url);

// The whole file as UTF-8 text; none when it cannot be read or is not UTF-8.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path);

}  // namespace pos_app::platform
