#pragma once
// The start-up decisions that do not need a window: the data directory and the store, the
// server address with its precedence and write-back, the facts handed to the controller, the
// window's parameters, and the path of the running executable. Log target of the executable:
// tarnwick_qr_pos.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/options.hpp"
#include "controller/context.hpp"
#include "platform/platform.hpp"
#include "store/store.hpp"

namespace pos_app::app {

inline constexpr std::string_view log_target = "tarnwick_qr_pos";

// The kiosk's own address: the local service on the same machine.
inline constexpr std::string_view kiosk_local_server = "http://127.0.0.1:23387";
inline constexpr std::string_view server_url_key = "server_url";
inline constexpr const char* release_public_key_file = "/usr/lib/tarnwick-qr-pos/release-pubkey.ed25519";

// Creates the data directory and opens the store on it. A wider mode there that cannot be
// narrowed (a read-only file system) is logged at WARN "mode not narrowed" and the start goes on;
// a directory that cannot be made or a store that cannot be opened is the error.
pos_core::store::Result<pos_core::store::Store> open_local_store(const std::filesystem::path& data_dir);

// --server; else the stored address; else --default-server; else the build's panel address;
// else (the kiosk) the local address. Each given address is trimmed as the settings screen trims
// a typed one and counts only when the cloud client could reach it (an absolute http or https
// URL with a host and a port within range); one that could not is passed over.
std::string choose_server_url(const Options& options, const std::optional<std::string>& stored,
                              platform::PlatformKind kind);

// Reads the stored address (a failure counts as none, silently), chooses, and always writes
// the choice back (a failure is logged at WARN "server_url not saved"). An option whose address
// is passed over is logged at WARN "server_url ignored". Returns the choice.
std::string settle_server_url(const pos_core::store::Store& store, const Options& options,
                              platform::PlatformKind kind);

// "windows-x86_64", "macos-x86_64", "linux-x86_64"; none on the kiosk.
std::optional<std::string> release_target(platform::PlatformKind kind);

// The key file's text trimmed; none when it cannot be read, is not UTF-8 or is blank.
std::optional<std::string> read_release_public_key(const std::filesystem::path& path = release_public_key_file);

// The facts of the controller; device label and image version are read from the system here.
pos_core::controller::ControllerConfig controller_config(const Options& options, std::string server_url,
                                                         platform::PlatformKind kind);

struct WindowParams {
  std::string title = "Tarnwick Duvo";
  int width = 1280;
  int height = 800;
  int min_width = 1180;
  int min_height = 680;
  bool decorations = true;
  std::optional<std::string> app_id;  // desktop kinds
  bool icon = true;                   // desktop kinds
  bool operator==(const WindowParams&) const = default;
};
WindowParams window_params(platform::PlatformKind kind, bool windowed);

// The running executable's path; empty when the system does not tell.
std::filesystem::path running_executable();

}  // namespace pos_app::app
