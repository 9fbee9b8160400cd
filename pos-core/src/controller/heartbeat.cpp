#include "controller/heartbeat.hpp"

#include "controller/controller.hpp"
#include "release/release_state.hpp"

#include <fstream>
#include <iterator>

namespace pos_core::controller {

namespace asio = boost::asio;

std::optional<std::string> last_release_result(const std::filesystem::path& releases_dir) {
  // The state file is small; anything far larger is not one.
  constexpr std::streamsize limit = 1 << 20;
  std::ifstream in(releases_dir / "state.json", std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  text.resize(static_cast<std::size_t>(limit) + 1);
  in.read(text.data(), limit + 1);
  const std::streamsize got = in.gcount();
  if (in.bad() || got > limit) return std::nullopt;
  text.resize(static_cast<std::size_t>(got));
  auto state = ReleaseState::deserialize(text);
  if (!state) return std::nullopt;
  return std::move(state->last_result);
}

asio::awaitable<api::HeartbeatRequest> heartbeat_request(Controller& controller) {
  ControllerContext& context = *controller.context;
  const NetworkStatus network = co_await context.network->status();
  const ControllerConfig& config = context.config;
  std::optional<std::string> update_status;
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
