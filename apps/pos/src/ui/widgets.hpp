#pragma once
// What the shared widgets derive from their props: text sizes, the connection pill's text and
// dot, a text field's shown text, and the text fields the screens place.

#include <cstdint>
#include <string>
#include <string_view>

#include "interaction/hover.hpp"

namespace pos_app::ui {

// A text size cut to whole pixels towards zero; NaN gives 0, sizes beyond int32 its limits.
int text_pixel_size(float size) noexcept;

// The link status as the pill needs it; the bridge fills it from the controller's LinkStatus
// (tags Connecting 0, Online 1, Offline 2).
enum class LinkKind : std::uint8_t { Connecting = 0, Online = 1, Offline = 2 };

struct LinkView {
  LinkKind kind = LinkKind::Connecting;
  std::uint64_t retry_in_secs = 0;  // Offline only: the published delay, not counted down here
};

struct PillLook {
  std::string text;
  interaction::Rgba dot;
  bool operator==(const PillLook&) const = default;
};

PillLook pill_look(const LinkView& link);

// A secret value shows one "•" per character (scalar value), never the value itself.
std::string shown_text(std::string_view value, bool secret);

// The text fields the screens place, with what each passes to the field and the limit it gives
// its keyboard.
enum class FieldUse : std::uint8_t {
  WifiNetworkName, WifiPassword, WifiConnectPin, WifiForgetPin, WifiOffPin,
  SettingsPin, PrinterNetworkAddress, PrinterUsbDevice, ServerAddress,
};
inline constexpr int field_use_count = 9;

enum class FieldKeyboard : std::uint8_t { Text, Pin };

struct FieldSpec {
  std::string_view caption;
  std::string_view placeholder;
  bool secret = false;  // the Wi-Fi password is secret unless "Parolayı göster" is on
  unsigned max_chars = 0;
  FieldKeyboard keyboard = FieldKeyboard::Text;
};

FieldSpec field_spec(FieldUse use) noexcept;

}  // namespace pos_app::ui
