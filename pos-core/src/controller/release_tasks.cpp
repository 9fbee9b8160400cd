/*
 * Ties the controller to the release pipeline. maybe_check_release decides under the release lock
 * whether a check is due, marks it started and spawns run_release_check, which clears the mark and
 * publishes what was found. install_staged_release reads the staged version recorded by that task
 * and hands it, with a quiet-moment test, to the installer. start_release_confirmation spawns
 * confirm_release, which waits for a deadline or a stop before confirming the running version.
 */
#include "controller/release_tasks.hpp"

#include "async/mailbox.hpp"
#include "release/boot.hpp"
#include "release/install.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include <type_traits>
#include <utility>
#include <variant>

namespace pos_core::controller {

namespace asio = boost::asio;

release::CheckSettings check_settings(const ControllerConfig& config) {
  release::CheckSettings settings;
  settings.releases_dir = config.releases_dir;
  settings.release_target = config.release_target;
  settings.public_key = config.release_public_key;
  settings.desktop = config.desktop;
  settings.app_version = config.app_version;
  return settings;
}

void maybe_check_release(const std::shared_ptr<ControllerContext>& context, const api::ApiClient& api,
                         const std::string& token) {
  release::CheckSettings settings = check_settings(context->config);
  const async::Clock::time_point now = context->clock->now();
  // The test and the marks share one locked section, so two callers at the same moment cannot both
  // start a check.
  const bool start = context->release.with([&](ReleaseBookkeeping& r) {
    if (!release::check_due(settings, r.checking, r.last_check, now)) return false;
    // Set when the check starts, so a failed check is not repeated for a day either.
    r.checking = true;
    r.last_check = now;
    return true;
  });
  // Spawned after the lock is let go; the task gets its own copies of the client and token, and
  // the settings are moved in.
  if (!start) return;
  asio::co_spawn(context->executor, run_release_check(context, api, token, std::move(settings)), asio::detached);
}

asio::awaitable<void> run_release_check(std::shared_ptr<ControllerContext> context, api::ApiClient api,
                                        std::string token, release::CheckSettings settings) {
  release::CheckOutcome outcome = co_await release::check_and_download(std::move(api), std::move(token),
                                                                      std::move(settings));
  // Every alternative clears `checking`, so a later check can become due again whatever this one
  // found.
  std::visit(
      [&](auto& found) {
        using Found = std::decay_t<decltype(found)>;
        if constexpr (std::is_same_v<Found, release::CheckOutcome::Staged>) {
          context->release.with([&](ReleaseBookkeeping& r) {
            r.checking = false;
            // The staged version is recorded under the lock before it is published, so
            // install_staged_release can find it from then on.
            r.staged = found.version;
          });
          context->state.set_staged_release(std::move(found.version));
        } else if constexpr (std::is_same_v<Found, release::CheckOutcome::Offer>) {
          context->release.with([](ReleaseBookkeeping& r) { r.checking = false; });
          std::optional<ReleaseOffer> offer;
          // An offer without a release publishes none, which clears an offer shown earlier.
          if (found.release) offer = ReleaseOffer{std::move(found.release->version), std::move(found.release->link)};
          context->state.set_available_release(std::move(offer));
        } else {
          // Any other outcome only clears `checking`; nothing is published.
          context->release.with([](ReleaseBookkeeping& r) { r.checking = false; });
        }
      },
      outcome.value);
}

void install_staged_release(const std::shared_ptr<ControllerContext>& context, bool manual) {
  // The staged version is copied out under the lock, so the installer works without holding it.
  const std::optional<std::string> staged =
      context->release.with([](const ReleaseBookkeeping& r) { return r.staged; });
  auto quiet_now = [&] {
    // The snapshot is immutable: it is judged after the read lock is let go.
    std::shared_ptr<const Snapshot> shown = context->state.read([](const PosState& s) {
      // Without a loaded phase there is no snapshot, and the moment never counts as quiet.
      const LoadedState* loaded = s.phase.loaded();
      return loaded ? loaded->snapshot : std::shared_ptr<const Snapshot>();
    });
    return shown && release::quiet_moment(*shown, context->utc_now());
  };
  (void)release::install_staged_release(context->config.releases_dir, staged, manual, quiet_now,
                                        context->exit_process);
}

asio::awaitable<void> confirm_release(std::shared_ptr<ControllerContext> context, StopReceiver stop,
                                      async::Clock::time_point started, std::filesystem::path releases_dir,
                                      std::string app_version) {
  async::Deadline due(*context->clock);
  // Counted from `started`, not from now: time spent before this task ran counts toward the wait.
  due.arm_at(started + release::confirm_after);
  async::Selector selector(co_await asio::this_coro::executor);
  auto woken = co_await selector.next(stop, due);
  // Index 0 is the stop; stop_given is tested too, so a stop that comes together with the deadline
  // still keeps the file untouched.
  if (woken.index() == 0 || stop_given(stop)) co_return;
  // Due now: this loads, confirms and saves at once.
  co_await release::confirm_release(context->clock, started, std::move(releases_dir), std::move(app_version));
}

StopTask start_release_confirmation(const std::shared_ptr<ControllerContext>& context,
                                    std::filesystem::path releases_dir, std::string app_version) {
  // The caller keeps `stop`; the task gets the receiving end.
  auto [stop, stopped] = stop_signal();
  const async::Clock::time_point started = context->clock->now();
  asio::co_spawn(context->executor,
                 confirm_release(context, std::move(stopped), started, std::move(releases_dir), std::move(app_version)),
                 asio::detached);
  return std::move(stop);
}

}  // namespace pos_core::controller
