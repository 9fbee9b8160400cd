#pragma once
// The kiosk's network backend: Wi-Fi and Ethernet through the operating system's network manager
// over D-Bus. One thread of the backend's own owns the bus connection; each operation hands its
// work to that thread and the awaiting task resumes on its own executor when the work is done,
// so the runtime's workers never block on the bus. Never a command-line tool: a Wi-Fi password
// on a command line is visible to every process, while here it travels only inside the message.
//
// Identifiers: a network's `id` is the object path of its strongest access point, `saved_id` the
// object path of its saved connection profile.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "network/network.hpp"

namespace pos_core::network {

struct NetworkManagerOptions {
  // The bus the network manager is on; none: the system bus. Tests give a private bus.
  std::optional<std::string> bus_address;
  // How long `connect` and `activate` wait for the connection to come up.
  std::chrono::milliseconds connect_timeout = std::chrono::seconds(30);
};

class NetworkManagerBackend final : public NetworkBackend {
 public:
  // Never fails: the bus is reached on the first call, and again after it was lost.
  explicit NetworkManagerBackend(NetworkManagerOptions options = {});
  // Waits for the bus thread to end; calls still waiting fail with "NetworkManager yok".
  ~NetworkManagerBackend() override;

  NetworkManagerBackend(const NetworkManagerBackend&) = delete;
  NetworkManagerBackend& operator=(const NetworkManagerBackend&) = delete;

  boost::asio::awaitable<NetworkStatus> status() override;
  boost::asio::awaitable<Result> scan() override;
  boost::asio::awaitable<NetworksResult> networks() override;
  boost::asio::awaitable<Result> activate(WifiNetwork network) override;
  boost::asio::awaitable<Result> connect(std::string ssid, WifiSecurity security,
                                         std::optional<std::string> password,
                                         std::optional<std::string> id) override;
  boost::asio::awaitable<Result> forget(std::string saved_id) override;
  boost::asio::awaitable<Result> set_wifi_enabled(bool enabled) override;
  std::string_view name() const noexcept override { return "NetworkManager"; }

  class Loop;

 private:
  std::unique_ptr<Loop> loop_;
};

}  // namespace pos_core::network
