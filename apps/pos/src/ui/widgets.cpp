/*
 * Implements the pure widget rules. It cuts text sizes to whole pixels, picks the connection
 * pill's text and dot colour for a LinkView, masks secret field text, and gives each text field
 * use its caption, placeholder, secret flag, limit and keyboard.
 */
#include "ui/widgets.hpp"

#include <cmath>
#include <limits>

#include "ui/theme.hpp"
#include "utf8.hpp"

namespace pos_app::ui {

int text_pixel_size(float size) noexcept {
  if (std::isnan(size)) return 0;
  constexpr auto max = std::numeric_limits<std::int32_t>::max();
  constexpr auto min = std::numeric_limits<std::int32_t>::min();
  // 2147483648.0f is 2^31 exactly. Checking it before the cast keeps out-of-range sizes away from
  // an undefined float-to-int conversion, so 3e9 gives INT32_MAX.
  if (size >= 2147483648.0f) return max;
  if (size <= -2147483648.0f) return min;
  return static_cast<int>(std::trunc(size));
}

PillLook pill_look(const LinkView& link) {
  switch (link.kind) {
    case LinkKind::Online: return {"Bağlı", palette::green};
    case LinkKind::Offline:
      // The delay is printed as published; 30 gives "Bağlantı yok · 30 sn sonra".
      return {"Bağlantı yok · " + std::to_string(link.retry_in_secs) + " sn sonra", palette::red};
    case LinkKind::Connecting: break;
  }
  return {"Bağlanıyor", palette::amber};
}

std::string shown_text(std::string_view value, bool secret) {
  if (!secret) return std::string(value);
  std::string dots;
  // Counts characters, not bytes, so "ş" (two UTF-8 bytes) shows one dot, and an empty value shows
  // nothing.
  for (std::size_t n = pos_core::utf8::count(value); n > 0; --n) dots += "\u2022";
  return dots;
}

FieldSpec field_spec(FieldUse use) noexcept {
  switch (use) {
    case FieldUse::WifiNetworkName: return {"Ağ adı", "Ağ adını yazın", false, 32, FieldKeyboard::Text};
    case FieldUse::WifiPassword:
      return {"Parola (8–63 karakter)", "Parolayı yazın", true, 63, FieldKeyboard::Text};
    case FieldUse::WifiConnectPin:
    case FieldUse::WifiForgetPin:
    // The three Wi-Fi PIN uses share one spec; only SettingsPin differs, and only in its caption.
    case FieldUse::WifiOffPin: return {"Duvo PIN'i", "PIN", true, 8, FieldKeyboard::Pin};
    case FieldUse::SettingsPin: return {"PIN", "PIN", true, 8, FieldKeyboard::Pin};
    case FieldUse::PrinterNetworkAddress:
      return {"IP adresi ve port", "192.168.1.100:9100", false, 64, FieldKeyboard::Text};
    case FieldUse::PrinterUsbDevice: return {"USB aygıtı", "/dev/usb/lp0", false, 64, FieldKeyboard::Text};
    case FieldUse::ServerAddress: return {"Adres", "https://", false, 200, FieldKeyboard::Text};
  }
  // Reached only for a value outside the enum; the default spec has a limit of 0.
  return {};
}

}  // namespace pos_app::ui
