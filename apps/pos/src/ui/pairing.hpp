#pragma once
// What the pairing screen derives from the published pairing view: the note's text and colour,
// the code and address lines, the countdown and the platform's button. Pure.

#include <optional>
#include <string>
#include <string_view>

#include "controller/state.hpp"
#include "interaction/hover.hpp"
#include "platform/platform_kind.hpp"

namespace pos_app::ui {

using pos_core::controller::PairingNote;
using pos_core::controller::UtcTime;

std::string pairing_note_text(const PairingNote& note);
// Grey for the notes that only inform, red for the ones that report a refusal or a failure.
interaction::Rgba pairing_note_colour(const PairingNote& note);

// The code, or "····-····" while there is none.
std::string pairing_code_text(const std::optional<std::string>& code);
// The verification link cut before its first "?"; "" while there is no link.
std::string pairing_address_text(const std::optional<std::string>& link);

// "m:ss" of the whole seconds left (towards zero, 0 once past); "" without an expiry.
std::string pairing_countdown_text(std::optional<UtcTime> expires_at, UtcTime now);

// The desktop builds offer the settings, the kiosk its Wi-Fi screen.
struct PairingButton {
  std::string_view label;  // also the accessible name
  bool opens_network = false;
  bool operator==(const PairingButton&) const = default;
};
PairingButton pairing_button(platform::PlatformKind kind) noexcept;

}  // namespace pos_app::ui
