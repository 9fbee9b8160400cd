/*
 * Waiting while the cloud is out of reach, for pairing and the session: a retry schedule with a
 * cap, the Offline link value built from the network status and clock, and a wait that keeps
 * serving UI commands. `offline_tick` follows one outage in a `RetryState`. It gives short fixed
 * retries first, then takes delays from `retry_delay`, builds the Offline value through
 * `offline_status` and publishes it. `wait_offline` races a deadline against the command queue and
 * acts only on commands that `handle_command` hands back.
 */
#include "controller/offline.hpp"

#include "async/mailbox.hpp"
#include "controller/controller.hpp"
#include "controller/handle.hpp"
#include "controller/remote.hpp"

#include <date/date.h>

#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <atomic>
#include <limits>

namespace pos_core::controller {

namespace asio = boost::asio;
using namespace std::chrono_literals;

namespace {
constexpr auto short_retry = 500ms;
constexpr auto short_phase = 5s;
constexpr std::chrono::seconds longest_retry = 30s;
}  // namespace

std::chrono::seconds retry_delay(std::uint32_t& counter) noexcept {
  // 2^5 is already past the cap; the shift never comes near the integer's width.
  const std::chrono::seconds delay = counter < 5 ? std::chrono::seconds(1u << counter) : longest_retry;
  // The counter saturates instead of wrapping to 0, which would start the 1 s delays again.
  if (counter != std::numeric_limits<std::uint32_t>::max()) ++counter;
  return std::min(delay, longest_retry);
}

OfflineReason offline_reason(const NetworkStatus& status, UtcTime now) noexcept {
  // Checked first: a managed network with no connection explains the outage before the clock does.
  if (status.managed && !status.kind) return OfflineReason::NoNetwork;
  static constexpr date::sys_days first_trusted_day = date::year{2025} / date::January / 1;
  if (now < first_trusted_day) return OfflineReason::ClockNotSynced;
  return OfflineReason::ServerUnreachable;
}

asio::awaitable<LinkStatus::Offline> offline_status(Controller& controller, std::chrono::seconds delay,
                                                     std::optional<UtcTime> last_online) {
  ControllerContext& context = *controller.context;
  const NetworkStatus status = co_await context.network->status();
  const UtcTime now = context.utc_now();
  LinkStatus::Offline offline;
  offline.reason = offline_reason(status, now);
  offline.last_online = last_online;
  // Example: a delay of 4 s at 12:00:00 gives `next_retry_at` 12:00:04 and `retry_in_secs` 4.
  offline.next_retry_at = now + delay;
  offline.retry_in_secs = static_cast<std::uint64_t>(delay.count());
  co_return offline;
}

asio::awaitable<async::Clock::duration> offline_tick(Controller& controller, RetryState& retry) {
  ControllerContext& context = *controller.context;
  const auto now = context.clock->now();
  // Set only on the first failure; every later call measures from it.
  if (!retry.first_failure) retry.first_failure = now;
  const auto elapsed = now - *retry.first_failure;
  // Example: a call at t=0 returns 500 ms, and one at t=4.8 s returns 200 ms, so this phase ends
  // exactly at 5 s. `attempt` is untouched here, so short retries use up none of the growing
  // steps.
  if (elapsed < short_phase) co_return std::min<async::Clock::duration>(short_retry, short_phase - elapsed);

  const std::chrono::seconds delay = retry_delay(retry.attempt);
  LinkStatus::Offline offline = co_await offline_status(controller, delay, retry.last_online);
  context.state.set_offline(std::move(offline));
  co_return delay;
}

asio::awaitable<bool> wait_offline(Controller& controller, async::Clock::duration duration) {
  async::Selector selector(co_await asio::this_coro::executor);
  async::Deadline timer(*controller.context->clock);
  timer.arm_after(duration);
  // The selector takes turns between its sources; which one it looks at first also changes from
  // one wait to the next, so neither is always first.
  static std::atomic<unsigned> turn{0};
  const bool commands_first = (turn.fetch_add(1, std::memory_order_relaxed) & 1u) != 0;
  for (;;) {
    std::optional<std::optional<Command>> taken;  // none: the time is up
    if (commands_first) {
      auto item = co_await selector.next(controller.commands, timer);
      // Here index 0 is the command queue; in the other branch it is index 1 because the arguments
      // are swapped.
      if (item.index() == 0) taken = std::move(std::get<0>(item));
    } else {
      auto item = co_await selector.next(timer, controller.commands);
      if (item.index() == 1) taken = std::move(std::get<1>(item));
    }
    if (!taken) co_return true;
    std::optional<Command>& received = *taken;
    // An inner none means the queue gave no command because it has closed, so the caller is told
    // to stop.
    if (!received) co_return false;

    std::optional<Command> back = handle_command(controller, std::move(*received));
    // A command `handle_command` hands nothing back for is done. The loop waits again on the same
    // deadline, which is not re-armed.
    if (!back) continue;
    if (back->is<Command::OpenTable>() || back->is<Command::OpenBill>()) {
      open_bill_view(controller, *back);
    } else if (back->is<Command::RetryNow>()) {
      co_return true;
    } else if (back->is<Command::Unpair>()) {
      controller.unpair_requested = true;
      co_return true;
    } else {
      // Everything else needs the cloud: a remote command is answered as unsent, any other
      // dropped without a word.
      answer_if_remote(controller.context->state, *back);
    }
  }
}

}  // namespace pos_core::controller
