#pragma once
// A session: the life of one device token with the cloud.
//
// Connecting fetches the snapshot (cached, published), resends a command that failed in
// transport, refreshes the open bill and business day, and starts the event-stream reader and
// the heartbeat. Connected, one loop waits fairly on four things: the reader's messages, the
// refresh deadline, the heartbeat and the UI's commands. An event only schedules a snapshot
// fetch 250 ms later (a burst costs one fetch; "resync" fetches at once); its contents are never
// applied. A heartbeat tick fetches the snapshot as well when the stream has said nothing for a
// while, or nothing but keep-alive comments for a few minutes. When the cloud cannot be reached
// the last snapshot stays on screen and the session retries on the schedule of offline.hpp.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>

namespace pos_core::controller {

class Controller;

enum class SessionEnd : std::uint8_t {
  Revoked = 0,   // the cloud refused the device
  Unpaired = 1,  // staff unpaired the till
  Shutdown = 2,  // the UI's command queue was closed
};

// Why the connected loop stopped.
enum class LoopExit : std::uint8_t { ConnectionLost = 0, Revoked = 1, Shutdown = 2 };

boost::asio::awaitable<SessionEnd> run_session(Controller& controller, std::string token);

}  // namespace pos_core::controller
