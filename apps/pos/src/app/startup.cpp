/*
 * Makes the start-up choices that need no window: opening the store with its mode faults logged,
 * picking and saving the server address, building the controller's configuration and the window's
 * parameters. settle_server_url logs rejected options, reads the stored address and asks
 * choose_server_url, whose order of sources decides; the result is then passed to
 * controller_config.
 */
#include "app/startup.hpp"

#include <system_error>

#include "controller/handle.hpp"
#include "log.hpp"
#include "redact.hpp"
#include "version.hpp"
#include "utf8.hpp"

namespace pos_app::app {

using platform::PlatformKind;

namespace {

// An address counts only when the client could reach it; white space around it and trailing "/"
// are removed as the settings screen removes them from a typed one.
std::optional<std::string> usable_server_url(const std::optional<std::string>& given) {
  if (!given) return std::nullopt;
  std::string address = pos_core::controller::normalise_server_url(*given);
  if (address.empty() || !pos_core::controller::valid_server_url(address)) return std::nullopt;
  return address;
}

}  // namespace

pos_core::store::Result<pos_core::store::Store> open_local_store(const std::filesystem::path& data_dir) {
  pos_core::store::ModeFaults faults;
  // Both calls share one fault list, so report clears it after logging; without that, the
  // directory's faults would be logged again after the store opens.
  const auto report = [&] {
    for (const pos_core::store::ModeFault& fault : faults) {
      pos_core::log::warn(log_target, "mode not narrowed",
                          {{"error", fault.error.text()}, {"path", fault.path.string()}});
    }
    faults.clear();
  };
  auto created = pos_core::store::create_data_dir(data_dir, &faults);
  report();
  // A directory that cannot be made stops here, before any store is opened.
  if (!created) return created.error();
  auto store = pos_core::store::Store::open(data_dir, &faults);
  report();
  return store;
}

std::string choose_server_url(const Options& options, const std::optional<std::string>& stored,
                              PlatformKind kind) {
  if (auto given = usable_server_url(options.server)) return *given;
  if (auto kept = usable_server_url(stored)) return *kept;
  if (auto fallback = usable_server_url(options.default_server)) return *fallback;
  if (auto built_in = platform::default_server_url(kind)) return std::string(*built_in);
  // Reached only when no given address is usable and the platform has no built-in address.
  return std::string(kiosk_local_server);
}

std::string settle_server_url(const pos_core::store::Store& store, const Options& options, PlatformKind kind) {
  for (const auto* given : {&options.server, &options.default_server}) {
    // Only options that were given but are unusable are logged; an unusable stored address is
    // passed over without a message.
    if (*given && !usable_server_url(*given)) {
      const std::string address = pos_core::controller::normalise_server_url(**given);
      const std::optional<std::string> fault = pos_core::api::server_address_fault(address);
      // The fault quotes the address, and the address may carry a password.
      pos_core::log::warn(log_target, "server_url ignored",
                          {{"error", fault ? pos_core::with_address_redacted(*fault, address)
                                           : "scheme is neither http:// nor https://"}});
    }
  }
  std::optional<std::string> stored;
  if (auto read = store.get_setting(server_url_key)) stored = std::move(*read);
  std::string chosen = choose_server_url(options, stored, kind);
  // The choice is written back even when it came from the store, so an address given once with
  // --server is kept on later starts without it.
  if (auto saved = store.set_setting(server_url_key, chosen); !saved) {
    pos_core::log::warn(log_target, "server_url not saved", {{"error", saved.error().text()}});
  }
  return chosen;
}

std::optional<std::string> release_target(PlatformKind kind) {
  switch (kind) {
    case PlatformKind::Windows: return "windows-x86_64";
    case PlatformKind::MacOs: return "macos-x86_64";
    case PlatformKind::Linux: return "linux-x86_64";
    case PlatformKind::Kiosk: break;
  }
  return std::nullopt;
}

std::optional<std::string> read_release_public_key(const std::filesystem::path& path) {
  const std::optional<std::string> text = platform::read_utf8_file(path);
  if (!text) return std::nullopt;
  const std::string_view key = pos_core::utf8::trim_white_space(*text);
  if (key.empty()) return std::nullopt;
  return std::string(key);
}

pos_core::controller::ControllerConfig controller_config(const Options& options, std::string server_url,
                                                         PlatformKind kind) {
  pos_core::controller::ControllerConfig config;
  config.server_url = std::move(server_url);
  config.device_label = platform::device_label(kind);
  config.app_version = std::string(pos_core::app_version);
  config.image_version = platform::image_version(kind);
  // A releases directory counts only on the kiosk; desktop kinds ignore --releases.
  if (kind == PlatformKind::Kiosk && options.releases) config.releases_dir = std::filesystem::path(*options.releases);
  // Reads the default key file; a missing, non-UTF-8 or blank file leaves the key unset.
  config.release_public_key = read_release_public_key();
  config.release_target = release_target(kind);
  config.desktop = platform::is_desktop(kind);
  return config;
}

WindowParams window_params(PlatformKind kind, bool windowed) {
  WindowParams params;
  // Desktop kinds keep the default size, decorations and icon and only gain an app id; the others
  // get a larger minimum, no icon, and decorations only with --windowed.
  if (platform::is_desktop(kind)) {
    params.app_id = "com.tarnwick.duvo";
    return params;
  }
  params.min_width = 1280;
  params.min_height = 720;
  params.decorations = windowed;
  params.icon = false;
  return params;
}

std::filesystem::path running_executable() {
#ifdef __linux__
  std::error_code ec;
  // On Linux the /proc/self/exe link names the running binary; elsewhere, or when reading it
  // fails, the path is empty.
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return path;
#endif
  return {};
}

}  // namespace pos_app::app
