#pragma once
// The desktop configuration file desktop.json in the per-user configuration directory: one
// preference, whether the on-screen keyboards and keypads are shown with a physical keyboard.
//
// Read strictly: a JSON object whose optional key "on_screen_keyboard" holds a boolean; other
// keys are skipped; the key twice, another type, text that is not JSON or anything after the
// object make the whole file invalid. Written as exactly
//   {
//     "on_screen_keyboard": true
//   }
// with no line feed at the end.

#include <filesystem>
#include <string>
#include <string_view>

#include "json/error.hpp"
#include "json/read.hpp"
#include "store/store.hpp"

namespace pos_app::platform::config {

inline constexpr std::string_view log_target = "pos_app::platform::config";
inline constexpr std::string_view file_name = "desktop.json";

struct DesktopConfig {
  bool on_screen_keyboard = false;
  bool operator==(const DesktopConfig&) const = default;
};
POS_JSON_RECORD(DesktopConfig);

pos_core::json::Result<DesktopConfig> parse_desktop_config(std::string_view text);
std::string desktop_config_text(const DesktopConfig& config);

// The file's record; the default when it cannot be read (no log) or is invalid (WARN "desktop
// config ignored" with the reader's message and the path). Never fails.
DesktopConfig load_desktop_config(const std::filesystem::path& config_dir);

// Creates the directory when missing, then replaces the file atomically. The failing step's
// error is returned.
pos_core::store::Result<void> save_desktop_config(const DesktopConfig& config,
                                                  const std::filesystem::path& config_dir);

}  // namespace pos_app::platform::config
