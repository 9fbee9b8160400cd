#pragma once
// Sending the staff's changes to the cloud, one remote command at a time, and the two fetches
// that keep the open bill and day-close screens fresh.
//
// A command carries one idempotency key for its whole life: when it fails in transport it is
// parked in the session's one slot and sent again, with the same key, after the next good
// connection snapshot, so the cloud can tell the repetition and apply it once.

#include "api/client.hpp"
#include "api/commands.hpp"
#include "controller/command.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace pos_core::controller {

class Controller;
class StateSender;
struct PosState;

struct PendingCommand {
  api::RemoteCommand command;
  std::string idempotency_key;  // made once per UI command, kept on a resend
  bool operator==(const PendingCommand&) const = default;
};

// The cloud refused the device: "DEVICE_REVOKED" or "DEVICE_UNAUTHORIZED".
bool is_revocation(const api::ApiError& error) noexcept;

enum class RemoteOutcome : std::uint8_t {
  Answered = 0,  // success or a refusal, shown to staff
  Parked = 1,    // failed in transport: waits in the slot for the resend
  Revoked = 2,   // the cloud refused the device; nothing shown
};

// Sends the command (its key marked in flight meanwhile) and shows the outcome: the success
// text and the answer on the open screen, or "İşlem uygulanamadı: {}". A transport failure
// parks the whole command in `slot`; a command parked there before is answered as unsent.
boost::asio::awaitable<RemoteOutcome> execute_remote(Controller& controller, const std::string& token,
                                                     PendingCommand pending, std::optional<PendingCommand>& slot);

// The remote command a UI command stands for: the command of Remote, the order transition of
// TransitionOrder; none for every other command.
std::optional<api::RemoteCommand> remote_command_of(Command command);

// A remote command that will not be sent after all (the till shows itself offline, the command
// came during an offline wait, or it lost its parking place): answered as a failure to reach
// the server, so a screen that waits for its answer settles and keeps what staff entered.
void answer_unsent(StateSender& state, const api::RemoteCommand& command);
// answer_unsent for a UI command that stands for a remote command; nothing for any other.
void answer_if_remote(StateSender& state, const Command& command);

// The success notice, its subject taken from the answer: "{} güncellendi.", "Masa 5 açıldı.",
// "Adisyon Masa 7'ya taşındı.", "14.12.2026 iş günü kapatıldı." …
std::string success_notice(const api::RemoteCommand& command, const api::RemoteReply& answer);

// Fetches the bill of the open bill view (its bill, or the open bill of its table in the
// loaded snapshot). True only on a revocation.
boost::asio::awaitable<bool> refresh_bill(Controller& controller, const std::string& token);

// The business day the open day-close screen is fetched for: the closed day it already shows
// (closing moves the cloud's current day on, and staff read and print the closed day's summary
// next), else the loaded snapshot's business day. None without the screen or a snapshot.
std::optional<json::Date> day_close_date(const PosState& state);

// Fetches the day of day_close_date for the open day-close screen. True only on a revocation.
boost::asio::awaitable<bool> refresh_business_day(Controller& controller, const std::string& token);

}  // namespace pos_core::controller
