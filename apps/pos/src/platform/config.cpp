/*
 * Reads and writes desktop.json through the JSON record codec, with one boolean field parsed
 * strictly and written pretty-printed. Loading always yields a record: a file that cannot be read
 * gives the default silently, and an invalid one gives the default with a warning. Saving creates
 * the directory first and returns the first failing step's error.
 */
#include "platform/config.hpp"

#include <system_error>

#include "json/record.hpp"
#include "log.hpp"
#include "platform/platform.hpp"

namespace pos_app::platform::config {

namespace {
// The key may be absent (false); when present it must be a boolean (null included fails).
struct KeyboardFlag : pos_core::json::Bool {};
}  // namespace

}  // namespace pos_app::platform::config

namespace pos_core::json {
// Marking the codec optional lets the key be absent, so DesktopConfig keeps its default false; a
// present value of another type still fails the whole parse.
template <>
inline constexpr bool is_optional_codec<pos_app::platform::config::KeyboardFlag> = true;
}  // namespace pos_core::json

namespace pos_app::platform::config {

namespace json = pos_core::json;

POS_JSON_DEFINE_RECORD(DesktopConfig,
                       json::record<DesktopConfig>("struct DesktopConfig",
                                                   json::field<KeyboardFlag>("on_screen_keyboard",
                                                                             &DesktopConfig::on_screen_keyboard)))

json::Result<DesktopConfig> parse_desktop_config(std::string_view text) {
  return json::from_text<DesktopConfig>(text);
}

std::string desktop_config_text(const DesktopConfig& config) { return json::to_pretty_text(config); }

DesktopConfig load_desktop_config(const std::filesystem::path& config_dir) {
  const std::filesystem::path path = config_dir / file_name;
  const std::optional<std::string> text = read_utf8_file(path);
  if (!text) return DesktopConfig{};
  auto parsed = parse_desktop_config(*text);
  // Any parse failure, whether bad JSON, a duplicate key or a wrong type, lands here and is
  // reported once with the reader's message.
  if (!parsed) {
    pos_core::log::warn(log_target, "desktop config ignored",
                        {{"error", parsed.error().text()}, {"path", path.string()}});
    return DesktopConfig{};
  }
  return *parsed;
}

pos_core::store::Result<void> save_desktop_config(const DesktopConfig& config,
                                                  const std::filesystem::path& config_dir) {
  std::error_code ec;
  std::filesystem::create_directories(config_dir, ec);
  // Stopping here returns the directory's own error, so the caller sees why creation failed
  // instead of only the later file replacement failing.
  if (ec) return pos_core::store::StoreError::io(ec);
  // Not a secret: readable by the user's other programs.
  return pos_core::store::replace_file(config_dir / file_name, desktop_config_text(config), 0644);
}

}  // namespace pos_app::platform::config
