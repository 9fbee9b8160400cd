/*
 * Keeps the published network status and Wi-Fi list current and carries out the UI's Wi-Fi
 * commands, each as a detached coroutine on the context's executor. `watch_network` loops over
 * `monitor_round`, which checks whether the network screen is open and then publishes either the
 * status alone or the list and status together, with an occasional scan. Commands go through
 * `carry_out`, which fetches a fresh list, applies the PIN gate where required and calls the
 * backend. The outcome is then published and a refresh without a scan follows. Everything shares
 * the context's backend and `StateSender`.
 */
#include "controller/network_monitor.hpp"

#include "async/mailbox.hpp"
#include "controller/pin_gate.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

namespace pos_core::controller {

namespace asio = boost::asio;

namespace {

asio::awaitable<std::vector<WifiNetwork>> listed(NetworkBackend& backend) {
  network::NetworksResult result = co_await backend.networks();
  // A failed listing becomes an empty list, so callers need no error branch.
  if (!result) co_return std::vector<WifiNetwork>{};
  co_return std::move(*result);
}

std::optional<std::string> outcome_of(const network::Result& result) {
  // Success maps to none; a failure becomes its error text.
  if (result) return std::nullopt;
  return result.error().text();
}

bool screen_open(const ControllerContext& context) {
  return context.state.read([](const PosState& s) { return s.network_screen.has_value(); });
}

asio::awaitable<void> monitor_round(ControllerContext& context, std::uint64_t round) {
  NetworkBackend& backend = *context.network;
  if (screen_open(context)) {
    // Rounds 0, 5, 10 … scan. At 2 s between rounds, that is one scan per ten seconds or more
    // while the screen stays open.
    if (round % scan_every_rounds == 0) {
      context.state.mark_scanning();
      (void)co_await backend.scan();
    }
    std::vector<WifiNetwork> networks = co_await listed(backend);
    NetworkStatus status = co_await backend.status();
    // List and status are published together in one state update.
    context.state.set_network_and_list(std::move(status), std::move(networks));
  } else {
    NetworkStatus status = co_await backend.status();
    context.state.set_network_status(std::move(status));
  }
}

// The PIN gate for a command that carries a PIN; the refusal text, or none when allowed.
asio::awaitable<std::optional<std::string>> refused(const std::shared_ptr<ControllerContext>& context,
                                                    std::optional<std::string> pin) {
  PinVerdict verdict = co_await check_pin(context, std::move(pin));
  co_return std::move(verdict.refusal);
}

// The outcome of one command: the text for the screen, none on success.
asio::awaitable<std::optional<std::string>> carry_out(const std::shared_ptr<ControllerContext>& context,
                                                      Command command) {
  NetworkBackend& backend = *context->network;
  StateSender& state = context->state;
  // The list is fetched fresh for each command. A failed listing yields an empty list, so a
  // saved-network connect then ends with the NotFound text.
  const std::vector<WifiNetwork> networks = co_await listed(backend);

  if (auto* c = command.get_if<Command::ConnectSavedNetwork>()) {
    std::optional<WifiNetwork> found = find_network(networks, c->ssid);
    // An unknown SSID fails before the screen is marked connecting.
    if (!found) co_return NetworkError{NetworkError::NotFound{}}.text();
    state.set_connecting(c->ssid);
    WifiNetwork network = std::move(*found);
    const network::Result result = co_await backend.activate(std::move(network));
    co_return outcome_of(result);
  }

  if (auto* c = command.get_if<Command::ConnectNetwork>()) {
    // A refusal becomes the command's outcome, and nothing reaches the backend.
    if (auto refusal = co_await refused(context, std::move(c->pin))) co_return refusal;
    state.set_connecting(c->ssid);
    std::optional<std::string> id = std::move(c->id);
    // Without an explicit id, the id of a listed network with the same SSID is used when one
    // exists; otherwise no id is passed.
    if (!id) {
      if (auto found = find_network(networks, c->ssid)) id = std::move(found->id);
    }
    std::string ssid = std::move(c->ssid);
    std::optional<std::string> password = std::move(c->password);
    const WifiSecurity security = c->security;
    const network::Result result =
        co_await backend.connect(std::move(ssid), security, std::move(password), std::move(id));
    co_return outcome_of(result);
  }

  if (auto* c = command.get_if<Command::ForgetNetwork>()) {
    if (auto refusal = co_await refused(context, std::move(c->pin))) co_return refusal;
    std::optional<WifiNetwork> found = find_network(networks, c->ssid);
    // Not listed, or listed but not saved: there is nothing to forget.
    if (!found || !found->saved_id) co_return std::nullopt;
    std::string saved_id = std::move(*found->saved_id);
    const network::Result result = co_await backend.forget(std::move(saved_id));
    co_return outcome_of(result);
  }

  if (auto* c = command.get_if<Command::SetWifiEnabled>()) {
    // Switching on cannot lock anyone out; switching off can, so it asks for the PIN.
    if (!c->enabled) {
      if (auto refusal = co_await refused(context, std::move(c->pin))) co_return refusal;
    }
    const network::Result result = co_await backend.set_wifi_enabled(c->enabled);
    co_return outcome_of(result);
  }

  // `run_network_command` filters with `is_wifi_command` first, so only the four handled
  // alternatives get here.
  co_return std::nullopt;
}

// This must list exactly the alternatives `carry_out` handles. A command left out here is dropped
// with no outcome published.
bool is_wifi_command(const Command& command) {
  return command.is<Command::ConnectSavedNetwork>() || command.is<Command::ConnectNetwork>() ||
         command.is<Command::ForgetNetwork>() || command.is<Command::SetWifiEnabled>();
}

}  // namespace

std::optional<WifiNetwork> find_network(const std::vector<WifiNetwork>& networks, std::string_view ssid) {
  auto it = std::find_if(networks.begin(), networks.end(), [&](const WifiNetwork& n) { return n.ssid == ssid; });
  if (it == networks.end()) return std::nullopt;
  // Returns a copy, so callers can move fields out without touching the list.
  return *it;
}

asio::awaitable<void> watch_network(std::shared_ptr<ControllerContext> context, StopReceiver stop) {
  async::Selector selector(co_await asio::this_coro::executor);
  async::Deadline next_round(*context->clock);
  // `round` grows on every pass, including passes whose backend call threw, so the scan schedule
  // keeps its spacing.
  for (std::uint64_t round = 0;; ++round) {
    try {
      co_await monitor_round(*context, round);
    } catch (const std::exception&) {
      // A backend that throws misses one round; the monitor goes on.
    }
    // Armed after the round ends, so slow backend calls stretch the gap: a round taking 1 s gives
    // 3 s from start to start.
    next_round.arm_after(network_poll_period);
    auto woken = co_await selector.next(stop, next_round);
    // Index 0 is the stop receiver waking. A stop that `stop_given` reports after the deadline
    // fired also ends the loop.
    if (woken.index() == 0 || stop_given(stop)) co_return;
  }
}

asio::awaitable<void> refresh_network(std::shared_ptr<ControllerContext> context, bool scan) {
  NetworkBackend& backend = *context->network;
  if (scan) {
    context->state.mark_scanning();
    (void)co_await backend.scan();
  }
  std::vector<WifiNetwork> networks = co_await listed(backend);
  NetworkStatus status = co_await backend.status();
  context->state.set_network_and_list(std::move(status), std::move(networks));
}

asio::awaitable<void> run_network_command(std::shared_ptr<ControllerContext> context, Command command) {
  if (!is_wifi_command(command)) co_return;
  std::optional<std::string> outcome = co_await carry_out(context, std::move(command));
  // The outcome is published before the refresh, so the screen gets the result first and the fresh
  // list and status just after.
  context->state.finish_network_command(std::move(outcome));
  co_await refresh_network(context, false);
}

StopTask start_network_monitor(const std::shared_ptr<ControllerContext>& context) {
  auto [stop, stopped] = stop_signal();
  // The task is detached; the returned `StopTask` is what ends it.
  asio::co_spawn(context->executor, watch_network(context, std::move(stopped)), asio::detached);
  return std::move(stop);
}

void spawn_network_refresh(const std::shared_ptr<ControllerContext>& context, bool scan) {
  asio::co_spawn(context->executor, refresh_network(context, scan), asio::detached);
}

void spawn_network_command(const std::shared_ptr<ControllerContext>& context, Command command) {
  asio::co_spawn(context->executor, run_network_command(context, std::move(command)), asio::detached);
}

}  // namespace pos_core::controller
