#pragma once
// How the controller reaches whatever manages the till's network: Wi-Fi and Ethernet on the
// kiosk, nothing on the desktop. The controller never touches the operating system's network
// itself.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/system/result.hpp>

namespace pos_core::network {

enum class ConnectionKind : std::uint8_t { Ethernet = 0, Wifi = 1 };

struct NetworkStatus {
  std::optional<ConnectionKind> kind;  // the connection in use, if any
  std::optional<std::string> ssid;     // the Wi-Fi network in use, as text (ssid_text)
  std::optional<std::uint8_t> signal;  // Wi-Fi signal, per cent
  bool managed = false;                // false: nothing can be changed from the till
  bool wifi_enabled = false;
  bool ethernet_carrier = false;
  std::optional<std::string> ipv4;
  std::optional<std::string> gateway;
  std::vector<std::string> dns;
  std::optional<std::string> mac;

  bool operator==(const NetworkStatus&) const = default;
};

// Open 0, Wpa2 1, Wpa3 2, Wpa2Wpa3 3 (mixed), Enterprise 4 (cannot be joined from the till).
enum class WifiSecurity : std::uint8_t { Open = 0, Wpa2 = 1, Wpa3 = 2, Wpa2Wpa3 = 3, Enterprise = 4 };

struct WifiNetwork {
  // The network's name exactly as the access point gives it: bytes, most often UTF-8 but not
  // always (another encoding, or none). Networks are told apart, found, joined and forgotten by
  // these bytes; what staff see is ssid_text of them.
  std::string ssid;
  std::string id;                       // the backend's id of the network seen in a scan
  std::optional<std::string> saved_id;  // present exactly when the network is saved
  bool active = false;
  WifiSecurity security = WifiSecurity::Open;
  std::uint8_t signal = 0;  // per cent

  bool operator==(const WifiNetwork&) const = default;
};

// Each kind has one Turkish text, shown to staff and logged as it is.
struct NetworkError {
  struct WrongPassword {
    bool operator==(const WrongPassword&) const = default;
  };
  struct NotFound {
    bool operator==(const NotFound&) const = default;
  };
  struct NoIpAddress {
    bool operator==(const NoIpAddress&) const = default;
  };
  struct Timeout {
    bool operator==(const Timeout&) const = default;
  };
  struct InvalidPassword {
    bool operator==(const InvalidPassword&) const = default;
  };
  struct Unsupported {
    bool operator==(const Unsupported&) const = default;
  };
  struct Other {
    std::string text;
    bool operator==(const Other&) const = default;
  };

  std::variant<WrongPassword, NotFound, NoIpAddress, Timeout, InvalidPassword, Unsupported, Other>
      kind;

  static NetworkError other(std::string text) { return {Other{std::move(text)}}; }

  std::string text() const;

  bool operator==(const NetworkError&) const = default;
};

[[noreturn]] void throw_exception_from_error(const NetworkError& e, const boost::source_location&);
std::ostream& operator<<(std::ostream& os, const NetworkError& e);

using Result = boost::system::result<void, NetworkError>;
using NetworksResult = boost::system::result<std::vector<WifiNetwork>, NetworkError>;

// Shared (by shared pointer) and used from several tasks at once. Arguments are taken by value
// so that they live in the coroutine frame.
class NetworkBackend {
 public:
  virtual ~NetworkBackend() = default;

  virtual boost::asio::awaitable<NetworkStatus> status() = 0;
  // Asks for a fresh scan.
  virtual boost::asio::awaitable<Result> scan() = 0;
  // The networks known now, in the backend's order.
  virtual boost::asio::awaitable<NetworksResult> networks() = 0;
  // Connects to a saved network.
  virtual boost::asio::awaitable<Result> activate(WifiNetwork network) = 0;
  // Connects to a network and saves it; `ssid` is the name's bytes (WifiNetwork::ssid, or what
  // staff typed for a hidden network), at most 32; `id` is the scanned network's id, none for a
  // hidden one.
  virtual boost::asio::awaitable<Result> connect(std::string ssid, WifiSecurity security,
                                                 std::optional<std::string> password,
                                                 std::optional<std::string> id) = 0;
  virtual boost::asio::awaitable<Result> forget(std::string saved_id) = 0;
  virtual boost::asio::awaitable<Result> set_wifi_enabled(bool enabled) = 0;

  // The backend's name, its debug form.
  virtual std::string_view name() const noexcept = 0;
};

// The backend of the desktop builds: manages nothing.
class Unmanaged final : public NetworkBackend {
 public:
  boost::asio::awaitable<NetworkStatus> status() override;
  boost::asio::awaitable<Result> scan() override;
  boost::asio::awaitable<NetworksResult> networks() override;
  boost::asio::awaitable<Result> activate(WifiNetwork network) override;
  boost::asio::awaitable<Result> connect(std::string ssid, WifiSecurity security,
                                         std::optional<std::string> password,
                                         std::optional<std::string> id) override;
  boost::asio::awaitable<Result> forget(std::string saved_id) override;
  boost::asio::awaitable<Result> set_wifi_enabled(bool enabled) override;
  std::string_view name() const noexcept override { return "Unmanaged"; }
};

// 8 to 63 characters, counted as Unicode scalar values.
bool valid_password(std::string_view password) noexcept;

// The name staff see for an SSID's bytes: UTF-8 as it is, each ill-formed sequence as U+FFFD.
std::string ssid_text(std::string_view ssid);

}  // namespace pos_core::network

namespace pos_core {
using network::NetworkBackend;
using network::NetworkError;
using network::NetworkStatus;
using network::Unmanaged;
using network::WifiNetwork;
using network::WifiSecurity;
}  // namespace pos_core
