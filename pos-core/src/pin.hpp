#pragma once
// The till PIN check: what staff type is verified against the Argon2 hash (PHC string) that the
// snapshot carries. Five failures in a row lock the check for 60 seconds. Nothing here logs.

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string_view>
#include <variant>

namespace pos_core::pin {

inline constexpr std::uint32_t max_failures = 5;
inline constexpr std::chrono::seconds lockout_duration{60};

// Monotonic, from the clock seam (async::Clock::time_point is this type).
using Instant = std::chrono::steady_clock::time_point;

// Lives as long as the process; guarded by its owner's lock for the whole verification.
struct PinState {
  std::optional<Instant> locked_until;  // the end of the current lock-out
  std::uint32_t failures = 0;           // since the last success or the last expired lock-out
  bool operator==(const PinState&) const = default;
};

struct PinCheck {
  struct Ok {
    bool operator==(const Ok&) const = default;
  };
  // Also for a hash that is unusable.
  struct Wrong {
    std::uint32_t attempts_left = 0;
    bool operator==(const Wrong&) const = default;
  };
  struct Locked {
    std::uint64_t seconds_left = 0;
    bool operator==(const Locked&) const = default;
  };
  // No hash is set: everything is allowed.
  struct NotConfigured {
    bool operator==(const NotConfigured&) const = default;
  };

  std::variant<Ok, Wrong, Locked, NotConfigured> kind;

  bool operator==(const PinCheck&) const = default;
};

// "Ok", "Wrong(attempts_left=3)", "Locked(seconds_left=39)", "NotConfigured".
std::ostream& operator<<(std::ostream& os, const PinCheck& check);

// Verifies `pin` (its bytes exactly as typed) against `hash` and updates `state`:
// - no hash: NotConfigured, state untouched;
// - locked and now before the end: Locked with the remaining whole seconds (at least 1), state
//   untouched, the PIN not examined; a lock-out that has ended is cleared with the counter;
// - a match: Ok, counter reset;
// - a mismatch or a hash that is not an argon2i/argon2d/argon2id PHC string: one more failure;
//   the fifth locks for 60 s (Locked 60), before that Wrong with 5 - failures left.
// Slow by design (Argon2): call it off the asynchronous workers and the UI thread.
PinCheck verify(PinState& state, std::optional<std::string_view> hash, std::string_view pin,
                Instant now);

}  // namespace pos_core::pin

namespace pos_core {
using pin::PinCheck;
using pin::PinState;
}  // namespace pos_core
