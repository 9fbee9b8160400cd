#pragma once
// Local handling of the UI's commands: everything that needs neither the session nor the cloud.
//
// Every loop of the main task (pairing, session, offline wait) hands each command it receives to
// handle_command first. It carries the command out, or gives it back unchanged for the loop:
//   TransitionOrder, SelectRoom, SetTablesView, RetryNow, OpenTable, OpenBill, OpenDayClose,
//   Remote, and Unpair once the settings are unlocked (the settings screen is closed first).
// It never waits for the cloud: the store and the data directory are written in place, and
// everything slower (print, resend, PIN unlock, network refresh and Wi-Fi commands) runs as a
// task of its own that publishes its result through the state's updates.
//
// Settings gate: SaveServerUrl, SetRotation, Unpair, InstallUpdate and SavePrinter act only
// while the settings screen is open and unlocked at the moment they are handled, and are
// dropped silently otherwise (an invalid server address still writes the settings line).

#include "controller/command.hpp"
#include "controller/context.hpp"
#include "snapshot.hpp"

#include <date/date.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pos_core::controller {

class Controller;

// Handled: nullopt. Otherwise the command, given back for the caller.
std::optional<Command> handle_command(Controller& controller, Command command);

// SelectRoom and SetTablesView into the published state; every other command is dropped.
void apply_view_command(Controller& controller, const Command& command);

// A fresh bill view for OpenTable or OpenBill; every other command is dropped. Fetches nothing.
void open_bill_view(Controller& controller, const Command& command);

// Starts one print job: without a configured printer only the notice "Yazıcı tanımlı değil;
// Ayarlar'dan ekleyin." (nothing is queued); otherwise the printer part is marked printing and
// a print task is spawned, whose result is published when it ends. Returns at once.
void request_print(const std::shared_ptr<ControllerContext>& context, std::string title,
                   std::vector<std::uint8_t> bytes);

// The server address as staff typed it, made ready to store: white space (Unicode) removed from
// both ends, then every trailing "/" removed one at a time from the end (white space that this
// uncovers stays).
std::string normalise_server_url(std::string_view typed);
// Begins with "https://" or "http://", exactly (case matters), and the cloud client can use it:
// an absolute URL with a host and a port within range (api::server_address_fault).
bool valid_server_url(std::string_view address);

// A stored rotation: an optional "+" then decimal digits, within 0 to 65535.
std::optional<std::uint16_t> parse_rotation(std::string_view text) noexcept;
// 0, 90, 180 and 270 are the rotations a till can take.
bool valid_rotation(std::uint16_t degrees) noexcept;

// The wall-clock time of an instant in the business's zone, to the second, as tickets print it.
date::local_seconds local_time(UtcTime at, const TimeZone& zone) noexcept;
// The zone tickets print in: the loaded snapshot's, Europe/Istanbul without one.
TimeZone ticket_zone(const Snapshot* snapshot) noexcept;

}  // namespace pos_core::controller
