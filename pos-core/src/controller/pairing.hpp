#pragma once
// Pairing by device code: the till asks the cloud for a code, shows it with the link of the
// panel's pairing page, and polls at the server's interval until the code is confirmed in the
// panel, denied, or expires; then it keeps the device token.

#include "api/client.hpp"
#include "async/clock.hpp"
#include "controller/state.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace pos_core::controller {

class Controller;

// One pairing code as the loop holds it.
struct PairingAttempt {
  std::string device_code;        // sent back on every poll
  std::string user_code;          // typed in the panel
  std::string verification_link;  // the panel's pairing page with the code filled in
  std::chrono::seconds poll_interval{0};  // the server's interval (1 s at least), plus 5 s per slow-down answer
  UtcTime expires_at{};
  bool operator==(const PairingAttempt&) const = default;
};

// The shortest wait between two polls, whatever interval the server gives.
inline constexpr std::chrono::seconds min_poll_interval{1};

// The attempt from the server's answer, received at `now`.
PairingAttempt make_attempt(const api::PairingStarted& started, UtcTime now);

// The class of one answer to the token poll, by the error code of the refusal.
enum class PairingPollOutcome : std::uint8_t {
  AwaitingApproval = 0,  // "PAIRING_PENDING"
  SlowDown = 1,          // "RATE_LIMITED", "PAIRING_SLOW_DOWN"
  CodeExpired = 2,       // "PAIRING_EXPIRED"
  CodeDenied = 3,        // "PAIRING_DENIED"
  TokenIssued = 4,       // a token came
  OtherFailure = 5,      // a network error, an unreadable answer, any other code
};

PairingPollOutcome classify_poll(const api::Result<api::PairingToken>& answer);

// What the loop does after a poll.
struct PairingStep {
  // Poll again, after poll_wait: the interval as the step left it, cut short at the expiry.
  struct Wait {
    bool operator==(const Wait&) const = default;
  };
  // A new code, with this note on the screen.
  struct Restart {
    PairingNote note;
    bool operator==(const Restart&) const = default;
  };
  struct Done {
    bool operator==(const Done&) const = default;
  };
  std::variant<Wait, Restart, Done> value;
  bool operator==(const PairingStep&) const = default;
};

// Any answer but a token at or after the expiry restarts with Expired. Otherwise: pending and
// other failures wait; a slow-down first adds 5 s to the interval (for good, within this
// attempt) and waits; expired and denied codes restart with their note; a token is done.
PairingStep pairing_step(PairingAttempt& attempt, PairingPollOutcome outcome, UtcTime now);

// How long to wait at `now` before the next poll, the first one included: the interval, cut
// short where the code expires (the poll there is answered as expired and a new code
// requested), and never below the shortest wait.
async::Clock::duration poll_wait(const PairingAttempt& attempt, UtcTime now);

struct PairedDevice {
  std::string token;
  bool saved = false;  // the store holds it now
};

// Pairs the till: requests codes (retried after 1, 2, 4 … 30 s while the cloud cannot be
// reached), shows them and polls, serving the UI's commands while it waits. `note` is the hint
// kept on screen while the first code is requested (Requesting, or Revoked after a revocation).
// The token is saved in the store (a failure is logged and pairing still succeeds). None only
// when the UI's command queue has been closed.
boost::asio::awaitable<std::optional<PairedDevice>> pair(Controller& controller, PairingNote note);

}  // namespace pos_core::controller
