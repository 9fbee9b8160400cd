/*
 * Checks a typed PIN against an Argon2 PHC hash with the argon2 library, keeping the failure count
 * and lock-out in a PinState that the caller owns. verify settles any lock-out first and only then
 * checks the PIN. The check goes through matches, which picks the Argon2 variant from the hash's
 * prefix. The caller must hold the state's lock for the whole call.
 */
#include "pin.hpp"

#include <argon2.h>

#include <algorithm>
#include <limits>
#include <ostream>
#include <string>

namespace pos_core::pin {

namespace {

// The variant named by the PHC prefix; "$argon2i$" is checked with its closing "$" so that
// "$argon2id$" is not taken for it.
std::optional<argon2_type> variant_of(std::string_view hash) {
  if (hash.starts_with("$argon2id$")) return Argon2_id;
  if (hash.starts_with("$argon2i$")) return Argon2_i;
  if (hash.starts_with("$argon2d$")) return Argon2_d;
  return std::nullopt;
}

bool matches(std::string_view hash, std::string_view pin) {
  // The library reads a C string: an embedded NUL would verify against a prefix of the hash.
  if (hash.find('\0') != std::string_view::npos) return false;
  const auto type = variant_of(hash);
  if (!type) return false;
  // The copy gives argon2_verify the terminating NUL it needs, which a string_view need not have.
  const std::string encoded(hash);
  // An empty view may have a null data pointer; passing "" with length 0 still checks an empty PIN
  // without handing the library null.
  const char* bytes = pin.data() != nullptr ? pin.data() : "";
  // Any other return, such as a malformed hash, counts as a mismatch, so an unusable hash costs a
  // failure just like a wrong PIN.
  return argon2_verify(encoded.c_str(), bytes, pin.size(), *type) == ARGON2_OK;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const PinCheck& check) {
  struct Print {
    std::ostream& os;
    void operator()(const PinCheck::Ok&) const { os << "Ok"; }
    void operator()(const PinCheck::Wrong& w) const {
      os << "Wrong(attempts_left=" << w.attempts_left << ")";
    }
    void operator()(const PinCheck::Locked& l) const {
      os << "Locked(seconds_left=" << l.seconds_left << ")";
    }
    void operator()(const PinCheck::NotConfigured&) const { os << "NotConfigured"; }
  };
  std::visit(Print{os}, check.kind);
  return os;
}

PinCheck verify(PinState& state, std::optional<std::string_view> hash, std::string_view pin,
                Instant now) {
  if (!hash) return {PinCheck::NotConfigured{}};

  if (state.locked_until) {
    if (now < *state.locked_until) {
      const auto left = std::chrono::duration_cast<std::chrono::seconds>(*state.locked_until - now);
      // Rounds down but never below 1: with 400 ms left the result is Locked 1, not Locked 0.
      const auto seconds = static_cast<std::uint64_t>(std::max<std::int64_t>(left.count(), 1));
      return {PinCheck::Locked{seconds}};
    }
    // The lock-out has ended, so the count starts again and five new failures are needed to lock
    // again.
    state.locked_until.reset();
    state.failures = 0;
  }

  if (matches(*hash, pin)) {
    state.failures = 0;
    return {PinCheck::Ok{}};
  }

  // Stops at the maximum instead of wrapping to 0.
  if (state.failures < std::numeric_limits<std::uint32_t>::max()) ++state.failures;
  if (state.failures >= max_failures) {
    state.locked_until = now + lockout_duration;
    // The fifth failure returns Locked 60 directly; no Wrong with 0 attempts left is ever
    // returned.
    return {PinCheck::Locked{static_cast<std::uint64_t>(lockout_duration.count())}};
  }
  // For example, after 2 failures this is Wrong with 3 attempts left.
  return {PinCheck::Wrong{max_failures - state.failures}};
}

}  // namespace pos_core::pin
