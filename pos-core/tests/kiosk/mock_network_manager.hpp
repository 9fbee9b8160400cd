#pragma once
// A mock network manager (python3-dbusmock's template) on a private bus that the test starts for
// itself, never the machine's own: what the kiosk backend's tests and the kiosk Wi-Fi screen's
// test share. The bus has no service activation, so only what the test starts is on it.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "network/kiosk/dbus.hpp"

namespace pos_core::network::testing {

// Device and access-point values of the manager's interface.
inline constexpr std::int32_t unavailable = 20;
inline constexpr std::int32_t disconnected = 30;
inline constexpr std::int32_t activated = 100;
inline constexpr std::uint32_t psk = 0x100;
inline constexpr std::uint32_t eap = 0x200;
inline constexpr std::uint32_t sae = 0x400;

inline constexpr const char* nm = "org.freedesktop.NetworkManager";
inline constexpr const char* nm_path = "/org/freedesktop/NetworkManager";
inline constexpr const char* mock_iface = "org.freedesktop.DBus.Mock";
inline constexpr const char* template_path = "/org/freedesktop";
inline constexpr const char* device_iface = "org.freedesktop.NetworkManager.Device";
inline constexpr const char* wired_iface = "org.freedesktop.NetworkManager.Device.Wired";
inline constexpr const char* ap_iface = "org.freedesktop.NetworkManager.AccessPoint";
inline constexpr const char* active_iface = "org.freedesktop.NetworkManager.Connection.Active";

// A process the test started; ended (SIGTERM, then reaped) when dropped.
class Child {
 public:
  Child() = default;
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(Child&& o) noexcept;
  Child& operator=(Child&& o) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { stop(); }
  bool running();
  void stop();

 private:
  pid_t pid_ = -1;
};

// Python for the mock's AddAndActivateConnection that takes an SSID of any bytes (the
// template's own reads the bytes back as UTF-8 text): the profile is saved as sent, without
// autoconnect, and activated through the access point given.
inline constexpr const char* add_and_activate_any_ssid =
    "s = dict(args[0])\n"
    "c = dict(s['connection'])\n"
    "c['autoconnect'] = dbus.Boolean(False)\n"
    "s['connection'] = c\n"
    "conn = dbus.ObjectPath(self.SettingsAddConnection(s))\n"
    "ret = (conn, self.activate_connection(self, conn, args[1], args[2]))\n";

std::string str(const dbus::Value* v);
// An `ay` value as a string of its bytes.
std::string bytes_of(const dbus::Value* v);

class MockNetworkManager {
 public:
  MockNetworkManager() = default;
  MockNetworkManager(const MockNetworkManager&) = delete;
  MockNetworkManager& operator=(const MockNetworkManager&) = delete;
  ~MockNetworkManager();

  // Starts the bus and the mock on it, and waits until the manager's name is owned. Call from a
  // fixture's SetUp and return when it gives false: without dbus-daemon or python3-dbusmock the
  // test is skipped (it fails when CI is set, where both are installed); a bus or mock that
  // does not come up is a fatal failure.
  bool start();
  // Ends the mock and waits until its name is gone; the bus stays.
  void stop_manager();

  const std::string& address() const { return address_; }
  const std::filesystem::path& dir() const { return dir_; }
  bool name_owned();

  // A call on the manager's side of the bus; a failure is a test failure and gives nothing.
  std::vector<dbus::Value> call(const std::string& path, const std::string& iface, const std::string& method,
                                const std::vector<dbus::Arg>& args);
  // A method of the mock's template; its first answer as text.
  std::string template_call(const std::string& method, const std::vector<dbus::Arg>& args);

  std::string add_wifi_device(const std::string& name, std::int32_t state);
  std::string add_ethernet_device(const std::string& name, std::int32_t state);
  // `name` ends in the digit that makes its hardware address.
  std::string add_access_point(const std::string& device, const std::string& name, const std::string& ssid,
                               std::uint8_t strength, std::uint32_t security);
  // The same with a name of any bytes (the template's own call takes text).
  std::string add_access_point_bytes(const std::string& device, const std::string& name, const std::string& ssid,
                                     std::uint8_t strength, std::uint32_t security);
  // A profile of a listed access point, found by its name (the template's own call).
  std::string add_saved(const std::string& device, const std::string& name, const std::string& ssid);
  // A profile of any SSID bytes, as the manager's settings would hold one saved earlier.
  std::string add_saved_bytes(const std::string& id, const std::string& ssid, std::uint32_t timestamp);
  std::string add_active(const std::string& device, const std::string& profile, const std::string& ap,
                         const std::string& name);
  void set_property(const std::string& path, const std::string& iface, const std::string& name, dbus::Arg value);
  // Replaces a method of the manager with Python code run by the mock.
  void override_manager(const std::string& method, const std::string& in, const std::string& out,
                        const std::string& code);
  // The settings sent with each AddAndActivateConnection so far.
  std::vector<dbus::Value> joins();
  // The arguments of each logged call of `method` on the object at `path`.
  std::vector<std::vector<dbus::Value>> calls(const std::string& path, const std::string& method);
  void clear_calls();
  std::vector<std::string> saved_profiles();
  std::vector<std::string> active_connections();

 private:
  std::filesystem::path dir_;
  std::string address_;
  Child daemon_;
  Child mock_;
  std::optional<dbus::Bus> control_;
};

}  // namespace pos_core::network::testing
