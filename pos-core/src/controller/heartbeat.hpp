#pragma once
// The till's health report to the cloud, sent by the session when it connects and every 60 s.

#include "api/client.hpp"
#include "api/pairing.hpp"

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace pos_core::controller {

class Controller;

// The body from what holds now: the versions, the printer's state, the connection (a Wi-Fi
// signal only on Wi-Fi) and, with a releases directory, the last result of the release state.
boost::asio::awaitable<api::HeartbeatRequest> heartbeat_request(Controller& controller);

// Sends the heartbeat; the session decides what a failure means.
boost::asio::awaitable<api::Result<api::HeartbeatAck>> send_heartbeat(Controller& controller, const std::string& token);

// The last_result of the release state in the directory; none when the file is missing,
// unreadable or has none.
std::optional<std::string> last_release_result(const std::filesystem::path& releases_dir);

}  // namespace pos_core::controller
