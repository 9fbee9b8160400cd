#pragma once
// The published network state kept fresh, and the Wi-Fi commands of the UI, all through the
// network backend.
//
// The monitor runs for the whole process: every 2 s (after the round's own backend calls) it
// publishes the status; while the network screen is open it publishes the list too and asks for
// a scan every fifth round, since scans are slow and disturb the radio. Each refresh and each
// Wi-Fi command is a task of its own; several may run at once, and their results reach the
// screen only while it is open. A failing list counts as an empty one, a failing scan is
// ignored; a command's failure is the text on the network screen, nothing is logged.

#include "controller/command.hpp"
#include "controller/context.hpp"
#include "controller/stop_signal.hpp"
#include "network/network.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace pos_core::controller {

inline constexpr std::chrono::seconds network_poll_period{2};
// While the screen is open, a scan is asked for at the rounds that are multiples of this.
inline constexpr std::uint64_t scan_every_rounds = 5;

// The monitor task: rounds 0, 1, 2 … until `stop` gives anything, the first round at once and
// each later one network_poll_period after the previous round ended.
boost::asio::awaitable<void> watch_network(std::shared_ptr<ControllerContext> context, StopReceiver stop);

// With `scan`: the screen marked scanning and a scan asked for (its result ignored). Then the
// list and the status, published together.
boost::asio::awaitable<void> refresh_network(std::shared_ptr<ControllerContext> context, bool scan);

// ConnectSavedNetwork, ConnectNetwork, ForgetNetwork or SetWifiEnabled (anything else is
// ignored): looks networks up in a fresh list, passes the PIN gate where the command changes
// what is saved or switches Wi-Fi off, calls the backend, publishes the outcome (none on
// success) and refreshes without a scan.
boost::asio::awaitable<void> run_network_command(std::shared_ptr<ControllerContext> context, Command command);

// A copy of the first listed network whose ssid equals `ssid` byte for byte.
std::optional<WifiNetwork> find_network(const std::vector<WifiNetwork>& networks, std::string_view ssid);

// The hooks' defaults: each spawns its task on the context's executor and returns at once.
StopTask start_network_monitor(const std::shared_ptr<ControllerContext>& context);
void spawn_network_refresh(const std::shared_ptr<ControllerContext>& context, bool scan);
void spawn_network_command(const std::shared_ptr<ControllerContext>& context, Command command);

}  // namespace pos_core::controller
