#include "platform/network.hpp"

// The kiosk's backend is linked only into the kiosk kind (it needs the system bus library).
#if POS_PLATFORM_KIND == 255 && __has_include("network/kiosk/network_manager.hpp")
#include "network/kiosk/network_manager.hpp"
#define POS_APP_KIOSK_BACKEND 1
#endif

namespace pos_app::platform::network {

boost::asio::awaitable<std::shared_ptr<pos_core::NetworkBackend>> create_backend(PlatformKind kind) {
#ifdef POS_APP_KIOSK_BACKEND
  if (kind == PlatformKind::Kiosk) {
    co_return std::make_shared<pos_core::network::NetworkManagerBackend>();
  }
#endif
  // The desktop kinds; and a kiosk build made before its network backend was part of the tree,
  // which then reports an unmanaged network like a desktop.
  co_return std::make_shared<pos_core::Unmanaged>();
}

}  // namespace pos_app::platform::network
