#pragma once
// The till PIN as a gate: the settings unlock and the Wi-Fi changes pass it. Without a PIN hash
// everything is allowed. The Argon2 verification runs on the blocking pool, one check at a time
// (the context's PIN lock is held for the whole of it); nothing here logs.

#include "controller/context.hpp"
#include "pin.hpp"

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>

namespace pos_core::controller {

inline constexpr std::string_view pin_needed_text = "Bu işlem duvo PIN'i ister.";

// Allowed, or refused with the text for staff.
struct PinVerdict {
  std::optional<std::string> refusal;
  bool allowed() const noexcept { return !refusal.has_value(); }
  bool operator==(const PinVerdict&) const = default;
};

// Ok and NotConfigured allow; Wrong gives "PIN yanlış. Kalan deneme: {}.", Locked "Çok fazla
// yanlış deneme. {} sn bekleyin.".
PinVerdict verdict(const pin::PinCheck& check);

// No hash: allowed, whatever the PIN. A hash and no PIN: refused with pin_needed_text, the
// counter untouched. Otherwise the PIN is verified off the runtime's workers; a verification
// that fails to run counts as a wrong PIN with 0 attempts left.
boost::asio::awaitable<PinVerdict> check_pin(std::shared_ptr<ControllerContext> context,
                                             std::optional<std::string> pin);

// The task of UnlockSettings: the check, then the settings screen unlocked, or locked with the
// refusal text; nothing is published when the screen was closed meanwhile.
boost::asio::awaitable<void> unlock_settings(std::shared_ptr<ControllerContext> context, std::string pin);

}  // namespace pos_core::controller
