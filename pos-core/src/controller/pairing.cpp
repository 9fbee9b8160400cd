/*
 * Runs device pairing against the API. It starts a pairing, shows the user code, and polls until a
 * token arrives or the code expires or is denied, then stores the token. `make_attempt` turns the
 * server's answer into a `PairingAttempt`, `classify_poll` reduces each poll result to an outcome,
 * and `pairing_step` turns that outcome and the clock into wait, restart or done. `poll_wait`
 * picks the gap before the next poll. `pair` ties them together and waits only through
 * `wait_offline`, so UI commands are still handled during pairing.
 */
#include "controller/pairing.hpp"

#include "controller/controller.hpp"
#include "controller/handle.hpp"
#include "controller/offline.hpp"
#include "log.hpp"

#include <algorithm>

namespace pos_core::controller {

namespace asio = boost::asio;
using namespace std::chrono_literals;

PairingAttempt make_attempt(const api::PairingStarted& started, UtcTime now) {
  PairingAttempt attempt;
  attempt.device_code = started.device_code;
  attempt.user_code = started.user_code;
  attempt.verification_link = started.verification_uri_complete;
  // Whatever the server says, polls come at least a second apart: an interval of 0 would poll
  // in a busy loop.
  attempt.poll_interval = std::max<std::chrono::seconds>(std::chrono::seconds(started.interval), min_poll_interval);
  // Example: `expires_in` 600 at 12:00:00 gives `expires_at` 12:10:00.
  attempt.expires_at = now + std::chrono::seconds(started.expires_in);
  return attempt;
}

PairingPollOutcome classify_poll(const api::Result<api::PairingToken>& answer) {
  if (answer) return PairingPollOutcome::TokenIssued;
  const std::optional<api::PairingCode> code = api::pairing_code(answer.error());
  // An error without a pairing code is OtherFailure, which `pairing_step` answers with another
  // wait until the deadline.
  if (!code) return PairingPollOutcome::OtherFailure;
  switch (*code) {
    case api::PairingCode::Pending:
      return PairingPollOutcome::AwaitingApproval;
    case api::PairingCode::SlowDown:
    case api::PairingCode::RateLimited:
      return PairingPollOutcome::SlowDown;
    case api::PairingCode::Expired:
      return PairingPollOutcome::CodeExpired;
    case api::PairingCode::Denied:
      return PairingPollOutcome::CodeDenied;
  }
  // Reached only for a code value outside the listed cases.
  return PairingPollOutcome::OtherFailure;
}

PairingStep pairing_step(PairingAttempt& attempt, PairingPollOutcome outcome, UtcTime now) {
  // The deadline is checked before the outcome: a late Pending or SlowDown restarts as Expired,
  // but a token issued after the deadline is still accepted.
  if (outcome != PairingPollOutcome::TokenIssued && now >= attempt.expires_at)
    return {PairingStep::Restart{PairingNote::Expired{}}};
  switch (outcome) {
    case PairingPollOutcome::AwaitingApproval:
    case PairingPollOutcome::OtherFailure:
      return {PairingStep::Wait{}};
    case PairingPollOutcome::SlowDown:
      // The attempt is changed in place, so each slow-down adds 5 s for the rest of it: 5 s
      // becomes 10 s, then 15 s.
      attempt.poll_interval += 5s;
      return {PairingStep::Wait{}};
    case PairingPollOutcome::CodeExpired:
      return {PairingStep::Restart{PairingNote::Expired{}}};
    case PairingPollOutcome::CodeDenied:
      return {PairingStep::Restart{PairingNote::Denied{}}};
    case PairingPollOutcome::TokenIssued:
      break;
  }
  return {PairingStep::Done{}};
}

async::Clock::duration poll_wait(const PairingAttempt& attempt, UtcTime now) {
  // Rounded up, so the wait never ends before the deadline for lack of resolution.
  const auto left = std::chrono::ceil<async::Clock::duration>(attempt.expires_at - now);
  const async::Clock::duration interval = attempt.poll_interval;
  // Example: an interval of 5 s with 3 s left waits 3 s. Once the deadline has passed, `left` is
  // negative and `min_poll_interval` sets the floor.
  return std::max<async::Clock::duration>(std::min(interval, left), min_poll_interval);
}

asio::awaitable<std::optional<PairedDevice>> pair(Controller& controller, PairingNote note) {
  ControllerContext& context = *controller.context;
  const ControllerConfig& config = context.config;

  // A kiosk that has never been connected opens its Wi-Fi screen by itself.
  const NetworkStatus status = co_await context.network->status();
  // Managed, with no connection and no Ethernet carrier: Wi-Fi is the only way out, so the network
  // screen opens.
  if (status.managed && !status.kind && !status.ethernet_carrier)
    handle_command(controller, Command(Command::OpenNetwork{}));
  // Counts failed start requests for `retry_delay`. It is reset once a start succeeds, so each new
  // run of failures begins again at 1 s.
  std::uint32_t failed_requests = 0;

  for (;;) {
    // Called on every pass, so after each failure or restart the screen returns to the starting
    // state with the current note.
    context.state.start_pairing(controller.api.base_url(), note);
    api::Result<api::PairingStarted> started =
        co_await controller.api.start_pairing(config.device_label, config.app_version);
    if (!started) {
      const std::chrono::seconds delay = retry_delay(failed_requests);
      // Pairing has no earlier online time to show.
      std::optional<UtcTime> never_online;
      LinkStatus::Offline offline = co_await offline_status(controller, delay, never_online);
      context.state.pairing_failed(LinkStatus(std::move(offline)), started.error());
      if (!co_await wait_offline(controller, delay)) co_return std::nullopt;
      continue;
    }

    failed_requests = 0;
    PairingAttempt attempt = make_attempt(*started, context.utc_now());
    PairingView view;
    view.panel_address = controller.api.base_url();
    view.user_code = attempt.user_code;
    view.verification_link = attempt.verification_link;
    view.note = note;
    view.expires_at = attempt.expires_at;
    context.state.show_pairing_code(std::move(view));
    // The caller's note goes only with the first code shown. After that it is Waiting, unless a
    // restart sets Expired or Denied.
    note = PairingNote::Waiting{};

    std::optional<api::PairingToken> token;
    for (;;) {
      // The first poll also waits, so the interval holds from the moment the code is shown.
      if (!co_await wait_offline(controller, poll_wait(attempt, context.utc_now()))) co_return std::nullopt;
      api::Result<api::PairingToken> polled = co_await controller.api.poll_pairing(attempt.device_code);
      const PairingStep step = pairing_step(attempt, classify_poll(polled), context.utc_now());
      if (std::holds_alternative<PairingStep::Wait>(step.value)) continue;
      if (const auto* restart = std::get_if<PairingStep::Restart>(&step.value)) {
        note = restart->note;
        break;
      }
      // Reached only on Done, which `pairing_step` returns only for TokenIssued, so `polled` holds
      // a value.
      token = std::move(*polled);
      break;
    }
    // A restart asks for a fresh code, shown with the note set above.
    if (!token) continue;

    PairedDevice paired;
    paired.token = std::move(token->device_token);
    // A failed save is only logged and pairing still succeeds. `saved` stays false so the caller
    // can use the token without reading it back from the store.
    if (auto saved = controller.store->save_device_token(paired.token); saved) {
      paired.saved = true;
    } else {
      log::error(log_target, "device token could not be saved", {{"error", saved.error().text()}});
    }
    log::info(log_target, "paired", {{"device", token->device_id}});
    co_return paired;
  }
}

}  // namespace pos_core::controller
