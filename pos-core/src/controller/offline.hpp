#pragma once
// Waiting while the cloud cannot be reached, shared by the pairing loop and the session: the
// retry schedule, the Offline link value shown meanwhile, and a wait that keeps serving the UI.
//
// Schedule of one outage: every failed attempt in its first 5 s is followed by a wait of 500 ms
// (the last one ending exactly at the 5 s mark) and nothing is shown; from then on each failure
// shows the offline state and waits 1, 2, 4, 8, 16, then 30 s. The session starts the count
// again only when the event stream opens.

#include "async/clock.hpp"
#include "controller/state.hpp"
#include "network/network.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <optional>

namespace pos_core::controller {

class Controller;

// The offline retry record; the session owns one for as long as it runs.
struct RetryState {
  std::optional<async::Clock::time_point> first_failure;  // first failed attempt of this outage
  std::uint32_t attempt = 0;                              // long retries so far in this outage
  std::optional<UtcTime> last_online;                     // when the connection was last lost
  bool operator==(const RetryState&) const = default;
};

// 2^n s while that is below 30 s, otherwise 30 s; then n grows by one, stopping at its maximum.
// From 0: 1, 2, 4, 8, 16, 30, 30, … s.
std::chrono::seconds retry_delay(std::uint32_t& counter) noexcept;

// NoNetwork when the till manages the network and no connection is up; otherwise ClockNotSynced
// when the UTC date is before 1 January 2025 (no certificate can be checked); otherwise
// ServerUnreachable.
OfflineReason offline_reason(const NetworkStatus& status, UtcTime now) noexcept;

// The Offline link value for a retry after `delay`, with the reason from the network backend.
boost::asio::awaitable<LinkStatus::Offline> offline_status(Controller& controller, std::chrono::seconds delay,
                                                            std::optional<UtcTime> last_online);

// Called after every failed attempt to reach the cloud: how long to wait before the next one.
// Publishes the Offline link from the 5 s mark of the outage on.
boost::asio::awaitable<async::Clock::duration> offline_tick(Controller& controller, RetryState& retry);

// Waits for `duration` while handling the UI's commands. True when the caller should carry on:
// the time is up, or RetryNow or Unpair came (Unpair sets unpair_requested). False when the
// command queue has been closed. Commands that need the cloud are dropped meanwhile; a bill
// view still opens (nothing is fetched).
boost::asio::awaitable<bool> wait_offline(Controller& controller, async::Clock::duration duration);

}  // namespace pos_core::controller
