#include "controller/controller.hpp"
#include "controller/offline.hpp"
#include "controller/pairing.hpp"
#include "controller/session.hpp"
#include "log.hpp"

namespace pos_core::controller {

namespace asio = boost::asio;
using namespace std::chrono_literals;

asio::awaitable<void> Controller::run(Controller controller) {
  const std::shared_ptr<ControllerContext> context = controller.context;
  const ControllerConfig& config = context->config;
  const TaskHooks& hooks = context->hooks;

  StopTask stop_network;
  StopTask stop_confirmation;
  if (hooks.watch_network) stop_network = hooks.watch_network(context);
  if (config.releases_dir && hooks.confirm_release)
    stop_confirmation = hooks.confirm_release(context, *config.releases_dir, config.app_version);

  // A token to use as it is: the first pairing's, or one the store could not keep.
  std::optional<std::string> token;
  for (;;) {
    if (!token) {
      auto stored = controller.store->load_device_token();
      if (!stored) {
        log::error(log_target, "local store unreadable", {{"error", stored.error().text()}});
        if (!co_await wait_offline(controller, 5s)) break;
        continue;
      }
      if (*stored) {
        token = std::move(**stored);
      } else {
        PairingNote requesting = PairingNote::Requesting{};
        std::optional<PairedDevice> paired = co_await pair(controller, std::move(requesting));
        if (!paired) break;
        token = std::move(paired->token);
      }
    }

    std::string session_token = std::move(*token);
    token.reset();
    const SessionEnd end = co_await run_session(controller, std::move(session_token));
    if (end == SessionEnd::Shutdown) break;

    // Forget the device: the next business must not see this one's PIN, bill or settings.
    PairingNote note = end == SessionEnd::Revoked ? PairingNote(PairingNote::Revoked{})
                                                  : PairingNote(PairingNote::Requesting{});
    if (auto forgotten = controller.store->forget_device(); !forgotten)
      log::error(log_target, "device token could not be removed", {{"error", forgotten.error().text()}});
    context->pin_hash.set(std::nullopt);
    context->state.reset_to_pairing(note);

    std::optional<PairedDevice> paired = co_await pair(controller, std::move(note));
    if (!paired) break;
    // The next session reads the token as the store now holds it; when the store could not
    // keep it, the token pairing gave is used for this run instead of pairing over and over.
    if (!paired->saved) token = std::move(paired->token);
  }

  if (stop_network) stop_network();
  if (stop_confirmation) stop_confirmation();
}

}  // namespace pos_core::controller
