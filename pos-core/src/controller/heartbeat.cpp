/*
 * Builds the heartbeat body from the controller's config, the network backend's status, the
 * printer's heartbeat state and, when a releases directory is configured, the last release result.
 * It then sends that body through the controller's API client with the given token.
 */
#include "controller/heartbeat.hpp"

#include "controller/controller.hpp"
#include "release/boot.hpp"

namespace pos_core::controller {

namespace asio = boost::asio;

std::optional<std::string> last_release_result(const std::filesystem::path& releases_dir) {
  return release::load_state(releases_dir).last_result;
}

asio::awaitable<api::HeartbeatRequest> heartbeat_request(Controller& controller) {
  ControllerContext& context = *controller.context;
  const NetworkStatus network = co_await context.network->status();
  const ControllerConfig& config = context.config;
  std::optional<std::string> update_status;
  // Without a releases directory, the update status stays empty and no release state is read.
  if (config.releases_dir) update_status = last_release_result(*config.releases_dir);
  co_return api::make_heartbeat_request(config.app_version, config.image_version,
                                        context.printer->status().heartbeat_state(), network,
                                        std::move(update_status));
}

asio::awaitable<api::Result<api::HeartbeatAck>> send_heartbeat(Controller& controller, const std::string& token) {
  const api::HeartbeatRequest body = co_await heartbeat_request(controller);
  co_return co_await controller.api.heartbeat(token, body);
}

}  // namespace pos_core::controller
