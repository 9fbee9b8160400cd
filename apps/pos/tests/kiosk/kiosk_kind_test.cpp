// The start-up facts of the kiosk kind, as the kiosk build compiles them: the kind, its always-on
// keyboards, and the network manager backend where a desktop gets the unmanaged one.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "platform/network.hpp"
#include "platform/platform.hpp"

namespace {

using pos_app::platform::PlatformKind;

std::string backend_name(PlatformKind kind) {
  boost::asio::io_context io;
  auto future = boost::asio::co_spawn(io, pos_app::platform::network::create_backend(kind),
                                      boost::asio::use_future);
  io.run();
  return std::string(future.get()->name());
}

TEST(KioskKind, StartsAsTheKioskWithItsKeyboardsAlwaysOn) {
  const pos_app::platform::Platform facts = pos_app::platform::current();
  EXPECT_EQ(facts.kind, PlatformKind::Kiosk);
  EXPECT_EQ(facts.keyboard_kind, pos_app::platform::keyboard_always);
}

TEST(KioskKind, ManagesTheNetworkThroughTheNetworkManagerOnlyOnTheKiosk) {
  EXPECT_EQ(backend_name(PlatformKind::Kiosk), "NetworkManager");
  EXPECT_NE(backend_name(PlatformKind::Linux), "NetworkManager");
}

}  // namespace
