#pragma once
// The network-control backend of the build: the desktop kinds manage nothing; the kiosk
// manages Wi-Fi and Ethernet through the operating system's network manager.

#include <boost/asio/awaitable.hpp>

#include <memory>

#include "network/network.hpp"
#include "platform/platform_kind.hpp"

namespace pos_app::platform::network {

// Never fails. Start-up runs it to completion on the runtime before building the controller.
boost::asio::awaitable<std::shared_ptr<pos_core::NetworkBackend>> create_backend(PlatformKind kind);

}  // namespace pos_app::platform::network
