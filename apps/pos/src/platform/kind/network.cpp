#include "platform/network.hpp"

// The kiosk's backend is linked only into the kiosk kind (it needs the system bus library).
#if POS_PLATFORM_KIND == 255
#include "network/kiosk/network_manager.hpp"
#endif

namespace pos_app::platform::network {

boost::asio::awaitable<std::shared_ptr<pos_core::NetworkBackend>> create_backend(PlatformKind kind) {
#if POS_PLATFORM_KIND == 255
  if (kind == PlatformKind::Kiosk) {
    co_return std::make_shared<pos_core::network::NetworkManagerBackend>();
  }
#endif
  // The desktop kinds manage nothing.
  co_return std::make_shared<pos_core::Unmanaged>();
}

}  // namespace pos_app::platform::network
