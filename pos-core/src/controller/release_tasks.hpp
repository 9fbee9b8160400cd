#pragma once
// The release pipeline as the controller runs it: the daily check when a session connects, the
// installation of a staged release after each snapshot (at a quiet moment) or when staff ask
// for it, and the kiosk's confirmation of the release it runs, 60 s after the main task started.

#include "api/client.hpp"
#include "controller/context.hpp"
#include "controller/stop_signal.hpp"
#include "release/check.hpp"

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <memory>
#include <string>

namespace pos_core::controller {

// The check's settings from the controller's configuration.
release::CheckSettings check_settings(const ControllerConfig& config);

// Starts the check task when one is due (kiosk with a releases directory, or a desktop build;
// none running; none started in the last 86,400 s, failed or not): `checking` and `last_check`
// are set under the release lock before it is spawned. Returns at once.
void maybe_check_release(const std::shared_ptr<ControllerContext>& context, const api::ApiClient& api,
                         const std::string& token);

// The check task: runs the check, then clears `checking` and, for a staged release, records it
// under the same lock; then publishes the staged release or the desktop offer (none clearing an
// earlier offer). A check that found nothing publishes nothing.
boost::asio::awaitable<void> run_release_check(std::shared_ptr<ControllerContext> context, api::ApiClient api,
                                               std::string token, release::CheckSettings settings);

// Installs the staged release, if any: unasked (`manual` false) only while a snapshot is shown
// that lists no open bill and no active order, near the day's cutoff in the business's zone.
// Ends the process through the context's exit; returns only when nothing was installed.
void install_staged_release(const std::shared_ptr<ControllerContext>& context, bool manual);

// The confirmation task: waits until release::confirm_after past `started`, then confirms the
// running version in the state file. Ends without touching the file when `stop` gives anything
// first.
boost::asio::awaitable<void> confirm_release(std::shared_ptr<ControllerContext> context, StopReceiver stop,
                                             async::Clock::time_point started, std::filesystem::path releases_dir,
                                             std::string app_version);

// The hook's default: spawns confirm_release counted from now.
StopTask start_release_confirmation(const std::shared_ptr<ControllerContext>& context,
                                    std::filesystem::path releases_dir, std::string app_version);

}  // namespace pos_core::controller
