// The kiosk's network backend against a mock network manager (python3-dbusmock's template) on a
// private bus that each test starts for itself: never the machine's own system bus.

#include "network/kiosk/network_manager.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "log.hpp"
#include "mock_network_manager.hpp"
#include "network/kiosk/dbus.hpp"

namespace {

namespace asio = boost::asio;
namespace nw = pos_core::network;
namespace nwt = pos_core::network::testing;
namespace dbus = pos_core::network::dbus;
using dbus::Arg;
using dbus::Value;
using nwt::activated;
using nwt::active_iface;
using nwt::ap_iface;
using nwt::bytes_of;
using nwt::device_iface;
using nwt::disconnected;
using nwt::eap;
using nwt::mock_iface;
using nwt::nm;
using nwt::nm_path;
using nwt::psk;
using nwt::sae;
using nwt::str;
using nwt::template_path;
using nwt::unavailable;
using nwt::wired_iface;

// Turns a result into "ok" or its error text, so one equality check covers both success and each
// failure message.
std::string text_of(const nw::Result& r) { return r ? std::string("ok") : r.error().text(); }

// A bus of the test's own with the mock network manager on it.
class MockNetworkManager : public ::testing::Test {
 protected:
  // The bus address and directory are copied only after the mock has started.
  void SetUp() override {
    if (!mock_.start()) return;
    address_ = mock_.address();
    dir_ = mock_.dir();
  }

  // Stops the mock manager. The test's directory is still used afterwards to build a socket path
  // that has no bus.
  void stop_mock() { mock_.stop_manager(); }

  // Runs one call of a backend to its end. The runtime outlives every backend of a test: the
  // bus thread may still be leaving its post when the awaiting task has already resumed.
  template <class T>
  T run(asio::awaitable<T> task) {
    // Each call restarts the context, because an io_context that has run out of work must be
    // restarted before it can run again. The completion handler stores the value or rethrows the
    // coroutine's exception, so the failure surfaces out of ctx_.run().
    std::optional<T> out;
    ctx_.restart();
    asio::co_spawn(ctx_, std::move(task), [&](std::exception_ptr e, T v) {
      if (e) std::rethrow_exception(e);
      out = std::move(v);
    });
    ctx_.run();
    return std::move(*out);
  }

  // Only the bus address is set; every other option keeps its default.
  nw::NetworkManagerOptions options() const {
    nw::NetworkManagerOptions o;
    o.bus_address = address_;
    return o;
  }

  std::vector<Value> call(const std::string& path, const std::string& iface, const std::string& method,
                          const std::vector<Arg>& args) {
    return mock_.call(path, iface, method, args);
  }
  std::string add_wifi_device(const std::string& name, std::int32_t state) { return mock_.add_wifi_device(name, state); }
  std::string add_ethernet_device(const std::string& name, std::int32_t state) {
    return mock_.add_ethernet_device(name, state);
  }
  std::string add_access_point(const std::string& device, const std::string& name, const std::string& ssid,
                               std::uint8_t strength, std::uint32_t security) {
    return mock_.add_access_point(device, name, ssid, strength, security);
  }
  std::string add_access_point_bytes(const std::string& device, const std::string& name, const std::string& ssid,
                                     std::uint8_t strength, std::uint32_t security) {
    return mock_.add_access_point_bytes(device, name, ssid, strength, security);
  }
  std::string add_saved(const std::string& device, const std::string& name, const std::string& ssid) {
    return mock_.add_saved(device, name, ssid);
  }
  std::string add_active(const std::string& device, const std::string& profile, const std::string& ap,
                         const std::string& name) {
    return mock_.add_active(device, profile, ap, name);
  }
  void set_property(const std::string& path, const std::string& iface, const std::string& name, Arg value) {
    mock_.set_property(path, iface, name, std::move(value));
  }
  // Adds an IP4Config object with one /24 address, a gateway and a list of name servers as dicts,
  // then points the device's Ip4Config property at it. The status reads its addresses from there.
  void add_ip4(const std::string& device, const std::string& config, const std::string& address,
               const std::string& gateway, const std::vector<std::string>& dns) {
    std::vector<Arg> servers;
    for (const auto& d : dns) servers.push_back(Arg::dict("sv", {Arg::str("address"), Arg::variant(Arg::str(d))}));
    call(template_path, mock_iface, "AddObject",
         {Arg::str(config), Arg::str("org.freedesktop.NetworkManager.IP4Config"),
          Arg::dict("sv", {Arg::str("AddressData"),
                           Arg::variant(Arg::array("a{sv}", {Arg::dict("sv", {Arg::str("address"), Arg::variant(Arg::str(address)),
                                                                             Arg::str("prefix"), Arg::variant(Arg::u32(24))})})),
                           Arg::str("Gateway"), Arg::variant(Arg::str(gateway)),
                           Arg::str("NameserverData"), Arg::variant(Arg::array("a{sv}", std::move(servers)))}),
          Arg::array("(ssss)", {})});
    call(device, mock_iface, "AddProperty", {Arg::str(device_iface), Arg::str("Ip4Config"), Arg::variant(Arg::path(config))});
  }
  // Replaces the mock manager's method with the given Python body, which runs with the given input
  // and output signatures.
  void override_manager(const std::string& method, const std::string& in, const std::string& out, const std::string& code) {
    mock_.override_manager(method, in, out, code);
  }
  std::vector<std::vector<Value>> calls(const std::string& path, const std::string& method) {
    return mock_.calls(path, method);
  }
  std::vector<std::string> saved_profiles() { return mock_.saved_profiles(); }
  std::vector<std::string> active_connections() { return mock_.active_connections(); }

  nwt::MockNetworkManager mock_;
  asio::io_context ctx_;
  std::filesystem::path dir_;
  std::string address_;
};

// Python for the mock: activation starts and then hangs in "activating".
const std::string activation_hangs =
    "conn, ac = self.add_and_activate_connection(self, args[0], args[1], args[2])\n"
    "objects[ac].Set('org.freedesktop.NetworkManager.Connection.Active', 'State', dbus.UInt32(1))\n"
    "ret = (conn, ac)\n";

// Activation fails with the given device and active-connection reasons, signalled before the
// call is answered, as a real manager may.
std::string activation_fails(std::uint32_t device_reason, std::uint32_t active_reason) {
  // Both signals are emitted before the reply is returned, so the backend must handle a failure
  // reported before its call has been answered. device_reason is the third value of the device
  // signal, and active_reason is the second value of the active-connection signal.
  return "conn, ac = self.add_and_activate_connection(self, args[0], args[1], args[2])\n"
         "objects[ac].Set('org.freedesktop.NetworkManager.Connection.Active', 'State', dbus.UInt32(1))\n"
         "objects[args[1]].EmitSignal('org.freedesktop.NetworkManager.Device', 'StateChanged', 'uuu', "
         "[dbus.UInt32(120), dbus.UInt32(50), dbus.UInt32(" +
         std::to_string(device_reason) +
         ")])\n"
         "objects[ac].EmitSignal('org.freedesktop.NetworkManager.Connection.Active', 'StateChanged', 'uu', "
         "[dbus.UInt32(4), dbus.UInt32(" +
         std::to_string(active_reason) + ")])\n" + "ret = (conn, ac)\n";
}

// Fails for each captured log line that contains the secret, naming that line.
void expect_no_line_holds(const pos_core::log::Capture& capture, const std::string& secret) {
  for (const auto& line : capture.lines()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

// The Wi-Fi status takes its name and signal from the active access point (72) and its addresses
// from the device's IP4Config, while the Ethernet device without a carrier is ignored.
TEST_F(MockNetworkManager, StatusReportsTheConnectionInUse) {
  const std::string wlan = add_wifi_device("wlan0", activated);
  const std::string ap = add_access_point(wlan, "ap1", "Kafe", 72, psk);
  const std::string profile = add_saved(wlan, "kafe", "Kafe");
  add_active(wlan, profile, ap, "0");
  add_ip4(wlan, "/org/freedesktop/NetworkManager/IP4Config/1", "192.168.1.23", "192.168.1.1", {"192.168.1.1", "9.9.9.9"});
  const std::string eth = add_ethernet_device("eth0", unavailable);

  nw::NetworkManagerBackend backend(options());
  EXPECT_EQ(backend.name(), "NetworkManager");
  nw::NetworkStatus wifi;
  wifi.kind = nw::ConnectionKind::Wifi;
  wifi.ssid = "Kafe";
  wifi.signal = 72;
  wifi.managed = true;
  wifi.wifi_enabled = true;
  wifi.ethernet_carrier = false;
  wifi.ipv4 = "192.168.1.23";
  wifi.gateway = "192.168.1.1";
  wifi.dns = {"192.168.1.1", "9.9.9.9"};
  wifi.mac = "11:22:33:44:55:66";
  EXPECT_EQ(run(backend.status()), wifi);

  // A cable that comes up is the connection in use, as it is for the manager.
  set_property(eth, wired_iface, "Carrier", Arg::boolean(true));
  set_property(eth, device_iface, "State", Arg::u32(activated));
  add_ip4(eth, "/org/freedesktop/NetworkManager/IP4Config/2", "10.0.0.5", "10.0.0.1", {"10.0.0.1"});
  nw::NetworkStatus cable;
  cable.kind = nw::ConnectionKind::Ethernet;
  cable.managed = true;
  cable.wifi_enabled = true;
  cable.ethernet_carrier = true;
  cable.ipv4 = "10.0.0.5";
  cable.gateway = "10.0.0.1";
  cable.dns = {"10.0.0.1"};
  cable.mac = "78:DD:08:D2:3D:43";
  EXPECT_EQ(run(backend.status()), cable);
}

// One backend has already connected and one points at a socket that does not exist. Both must then
// report a status with only managed set and fail every change with the same text.
TEST_F(MockNetworkManager, WithoutTheManagerStatusIsEmptyAndChangesFail) {
  const std::string wlan = add_wifi_device("wlan0", disconnected);
  add_access_point(wlan, "ap1", "Kafe", 60, psk);
  nw::NetworkManagerBackend backend(options());
  // The first listing succeeds, which shows this backend really reached the manager before it
  // stopped.
  ASSERT_EQ(run(backend.networks())->size(), 1u);  // connected once, then the manager goes

  stop_mock();
  // A unix socket path inside the test's directory that no bus listens on.
  nw::NetworkManagerBackend unreachable({std::string("unix:path=") + (dir_ / "no-such-bus").string()});
  // Both backends go through the base interface, so every call is checked the same way.
  for (nw::NetworkBackend* b : {static_cast<nw::NetworkBackend*>(&backend), static_cast<nw::NetworkBackend*>(&unreachable)}) {
    nw::NetworkStatus none;
    none.managed = true;
    EXPECT_EQ(run(b->status()), none);
    ASSERT_FALSE(run(b->networks()));
    EXPECT_EQ(run(b->networks()).error().text(), "NetworkManager yok");
    EXPECT_EQ(text_of(run(b->scan())), "NetworkManager yok");
    EXPECT_EQ(text_of(run(b->connect("Kafe", nw::WifiSecurity::Wpa2, std::string("parola-123"), std::nullopt))),
              "NetworkManager yok");
    EXPECT_EQ(text_of(run(b->forget("/org/freedesktop/NetworkManager/Settings/1"))), "NetworkManager yok");
    EXPECT_EQ(text_of(run(b->set_wifi_enabled(false))), "NetworkManager yok");
  }
}

// There are two access points named Kafe. They must become one entry carrying the stronger one's
// path and signal, 80. The hidden access point has no name and is left out.
TEST_F(MockNetworkManager, ScanAsksTheRadioAndListsOneEntryPerNetwork) {
  const std::string wlan = add_wifi_device("wlan0", activated);
  add_access_point(wlan, "ap1", "Kafe", 40, psk);
  const std::string kafe = add_access_point(wlan, "ap2", "Kafe", 80, psk);
  const std::string misafir = add_access_point(wlan, "ap3", "Misafir", 55, 0);
  const std::string ofis = add_access_point(wlan, "ap4", "Ofis", 65, sae);
  const std::string depo = add_access_point(wlan, "ap5", "Depo", 30, psk | sae);
  const std::string kurum = add_access_point(wlan, "ap6", "Kurum", 20, eap);
  add_access_point(wlan, "ap7", "", 90, psk);  // hidden: no name to show
  const std::string kafe_profile = add_saved(wlan, "kafe", "Kafe");
  const std::string misafir_profile = add_saved(wlan, "misafir", "Misafir");
  add_active(wlan, kafe_profile, kafe, "0");

  nw::NetworkManagerBackend backend(options());
  EXPECT_EQ(text_of(run(backend.scan())), "ok");
  // Scanning asks the Wi-Fi device for exactly one scan.
  EXPECT_EQ(calls(wlan, "RequestScan").size(), 1u);

  auto listed = run(backend.networks());
  ASSERT_TRUE(listed);
  // Each entry is name, access point, saved profile, active, security and signal. Kafe and Misafir
  // find their profiles through the name. Security comes from the flags: psk gives Wpa2, sae gives
  // Wpa3, both give Wpa2Wpa3, eap gives Enterprise, and none gives Open.
  const std::vector<nw::WifiNetwork> expected = {
      {"Kafe", kafe, kafe_profile, true, nw::WifiSecurity::Wpa2, 80},
      {"Ofis", ofis, std::nullopt, false, nw::WifiSecurity::Wpa3, 65},
      {"Misafir", misafir, misafir_profile, false, nw::WifiSecurity::Open, 55},
      {"Depo", depo, std::nullopt, false, nw::WifiSecurity::Wpa2Wpa3, 30},
      {"Kurum", kurum, std::nullopt, false, nw::WifiSecurity::Enterprise, 20},
  };
  EXPECT_EQ(*listed, expected);
}

// Without a Wi-Fi device the listing is an empty success, but scanning and connecting fail with a
// message.
TEST_F(MockNetworkManager, WithoutARadioTheListIsEmptyAndChangesSaySo) {
  add_ethernet_device("eth0", activated);
  nw::NetworkManagerBackend backend(options());
  auto listed = run(backend.networks());
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->empty());
  EXPECT_EQ(text_of(run(backend.scan())), "Wi-Fi aygıtı bulunamadı.");
  EXPECT_EQ(text_of(run(backend.connect("Kafe", nw::WifiSecurity::Open, std::nullopt, std::nullopt))),
            "Wi-Fi aygıtı bulunamadı.");
}

// A profile for the same name already exists. After the connect only the new profile is left, and
// the listing reports it as saved and active.
TEST_F(MockNetworkManager, ConnectSavesTheNetworkOnceAndJoinsIt) {
  const std::string wlan = add_wifi_device("wlan0", disconnected);
  const std::string ap = add_access_point(wlan, "ap1", "Kafe", 70, psk);
  const std::string old_profile = add_saved(wlan, "kafe_eski", "Kafe");
  const std::string password = "gizli-parola-9";

  pos_core::log::Capture capture;
  nw::NetworkManagerBackend backend(options());
  EXPECT_EQ(text_of(run(backend.connect("Kafe", nw::WifiSecurity::Wpa2, password, ap))), "ok");

  // The password travels in the message, and only there.
  const auto sent = calls(nm_path, "AddAndActivateConnection");
  ASSERT_EQ(sent.size(), 1u);
  // The call carries the settings, the device and the access point.
  ASSERT_EQ(sent[0].size(), 3u);
  const Value& settings = sent[0][0];
  const Value* security = settings.find("802-11-wireless-security");
  ASSERT_TRUE(security);
  EXPECT_EQ(str(security->find("psk")), password);
  EXPECT_EQ(str(security->find("key-mgmt")), "wpa-psk");
  ASSERT_TRUE(settings.find("802-11-wireless"));
  EXPECT_EQ(bytes_of(settings.find("802-11-wireless")->find("ssid")), "Kafe");
  // When an access point is given, no hidden flag is sent.
  EXPECT_FALSE(settings.find("802-11-wireless")->find("hidden"));
  EXPECT_EQ(str(&sent[0][1]), wlan);
  EXPECT_EQ(str(&sent[0][2]), ap);
  // The password must not appear in any captured log line.
  expect_no_line_holds(capture, password);

  // The older profile of the same network is gone: one saved entry, the one that works.
  const auto profiles = saved_profiles();
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_NE(profiles[0], old_profile);
  auto listed = run(backend.networks());
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_TRUE((*listed)[0].active);
  EXPECT_EQ((*listed)[0].saved_id, profiles[0]);
  const auto status = run(backend.status());
  EXPECT_EQ(status.kind, nw::ConnectionKind::Wifi);
  EXPECT_EQ(status.ssid, "Kafe");
}

// The same access point is reused for each security choice, and each connect is checked against
// its own recorded call.
TEST_F(MockNetworkManager, ConnectSendsTheSecurityTheNetworkNeeds) {
  const std::string wlan = add_wifi_device("wlan0", disconnected);
  const std::string ap = add_access_point(wlan, "ap1", "Kafe", 70, psk);
  struct Case {
    nw::WifiSecurity security;
    std::optional<std::string> password;
    const char* key_mgmt;  // none: no security section at all
  };
  const Case cases[] = {
      {nw::WifiSecurity::Open, std::string("yok-sayilir"), nullptr},
      {nw::WifiSecurity::Wpa2, std::string("parola-12"), "wpa-psk"},
      {nw::WifiSecurity::Wpa3, std::string("parola-12"), "sae"},
      {nw::WifiSecurity::Wpa2Wpa3, std::string("parola-12"), "wpa-psk"},
  };
  nw::NetworkManagerBackend backend(options());
  for (const auto& c : cases) {
    // Clearing the recorded calls first means the count below belongs to this case alone.
    call(nm_path, mock_iface, "ClearCalls", {});
    EXPECT_EQ(text_of(run(backend.connect("Kafe", c.security, c.password, ap))), "ok");
    const auto sent = calls(nm_path, "AddAndActivateConnection");
    ASSERT_EQ(sent.size(), 1u);
    const Value* security = sent[0][0].find("802-11-wireless-security");
    if (!c.key_mgmt) {
      EXPECT_FALSE(security) << "an open network gets no password";
    } else {
      ASSERT_TRUE(security);
      EXPECT_EQ(str(security->find("key-mgmt")), c.key_mgmt);
      EXPECT_EQ(str(security->find("psk")), *c.password);
    }
  }
}

// Each case is refused before any call reaches the manager: Enterprise security, a password
// outside 8 to 63 characters, or a name that is empty or longer than 32 bytes. None of them may
// send AddAndActivateConnection.
TEST_F(MockNetworkManager, ConnectRefusesWhatCannotWorkWithoutAskingTheManager) {
  const std::string wlan = add_wifi_device("wlan0", disconnected);
  const std::string ap = add_access_point(wlan, "ap1", "Kurum", 70, eap);
  struct Case {
    std::string ssid;
    nw::WifiSecurity security;
    std::optional<std::string> password;
    const char* text;
  };
  const Case cases[] = {
      {"Kurum", nw::WifiSecurity::Enterprise, std::string("parola-123"), "Bu ağ türü desteklenmiyor."},
      {"Kafe", nw::WifiSecurity::Wpa2, std::nullopt, "Parola 8–63 karakter olmalı."},
      {"Kafe", nw::WifiSecurity::Wpa3, std::string("kısa"), "Parola 8–63 karakter olmalı."},
      {"Kafe", nw::WifiSecurity::Wpa2Wpa3, std::string(64, 'a'), "Parola 8–63 karakter olmalı."},
      {"", nw::WifiSecurity::Open, std::nullopt, "Ağ bulunamadı."},
      {std::string(33, 'x'), nw::WifiSecurity::Open, std::nullopt, "Ağ bulunamadı."},
  };
  nw::NetworkManagerBackend backend(options());
  for (const auto& c : cases)
    EXPECT_EQ(text_of(run(backend.connect(c.ssid, c.security, c.password, ap))), c.text) << c.ssid;
  EXPECT_TRUE(calls(nm_path, "AddAndActivateConnection").empty());

  // With Wi-Fi switched off, even a valid open network is refused before the manager is asked.
  set_property(nm_path, "org.freedesktop.NetworkManager", "WirelessEnabled", Arg::boolean(false));
  EXPECT_EQ(text_of(run(backend.connect("Kafe", nw::WifiSecurity::Open, std::nullopt, ap))), "Wi-Fi kapalı.");
  EXPECT_TRUE(calls(nm_path, "AddAndActivateConnection").empty());
}

// With no access point given, the backend sends "/" in its place and marks the network hidden. The
// name still goes in the settings as its bytes.
TEST_F(MockNetworkManager, ConnectHiddenNetworkByName) {
  const std::string wlan = add_wifi_device("wlan0", disconnected);
  add_access_point(wlan, "ap1", "Gizli", 50, psk);
  // The mock only joins through an access point; a real manager looks the name up itself.
  override_manager("AddAndActivateConnection", "a{sa{sv}}oo", "oo",
                   "ret = self.add_and_activate_connection(self, args[0], args[1], "
                   "args[2] if args[2] != '/' else objects[args[1]].access_points[0])\n");
  nw::NetworkManagerBackend backend(options());
  EXPECT_EQ(text_of(run(backend.connect("Gizli", nw::WifiSecurity::Wpa2, std::string("parola-123"), std::nullopt))), "ok");
  const auto sent = calls(nm_path, "AddAndActivateConnection");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(str(&sent[0][2]), "/");
  ASSERT_TRUE(sent[0][0].find("802-11-wireless"));
  EXPECT_EQ(sent[0][0].find("802-11-wireless")->find("hidden")->as_bool(), true);
  EXPECT_EQ(bytes_of(sent[0][0].find("802-11-wireless")->find("ssid")), "Gizli");
}

// Each case replaces the mock's activation with one that fails for the given reasons. The device
// reason decides when it is known, and the connection's reason decides when the device gives 0.
// The profile created for the attempt must be deleted every time.
TEST_F(MockNetworkManager, ConnectFailuresTellWhyAndKeepNoProfile) {
  const std::string wlan = add_wifi_device("wlan0", disconnected);
  const std::string ap = add_access_point(wlan, "ap1", "Kafe", 70, psk);
  struct Case {
    std::uint32_t device_reason;
    std::uint32_t active_reason;
    const char* text;
  };
  const Case cases[] = {
      {7, 9, "Parola yanlış."},          // no secrets
      {8, 1, "Parola yanlış."},          // the supplicant gave up the handshake
      {0, 10, "Parola yanlış."},         // only the connection says why: login failed
      {17, 5, "IP adresi alınamadı."},   // DHCP failed
      {53, 3, "Ağ bulunamadı."},         // SSID not found
      {39, 2, "Bağlantı kurulamadı."},   // anything else
  };
  const std::string password = "yanlis-parola-1";
  pos_core::log::Capture capture;
  nw::NetworkManagerBackend backend(options());
  for (const auto& c : cases) {
    override_manager("AddAndActivateConnection", "a{sa{sv}}oo", "oo", activation_fails(c.device_reason, c.active_reason));
    EXPECT_EQ(text_of(run(backend.connect("Kafe", nw::WifiSecurity::Wpa2, password, ap))), c.text)
        << c.device_reason << "/" << c.active_reason;
    EXPECT_TRUE(saved_profiles().empty()) << "a profile that failed stays saved";
  }
  expect_no_line_holds(capture, password);
}

TEST_F(MockNetworkManager, ConnectGivesUpAfterItsTime) {
  const std::string wlan = add_wifi_device("wlan0", disconnected);
  const std::string ap = add_access_point(wlan, "ap1", "Kafe", 70, psk);
  override_manager("AddAndActivateConnection", "a{sa{sv}}oo", "oo", activation_hangs);
  auto o = options();
  // A short timeout so the hanging activation ends the test quickly. The text checked is the
  // backend's own message for a timeout.
  o.connect_timeout = std::chrono::milliseconds(300);
  nw::NetworkManagerBackend backend(o);
  EXPECT_EQ(text_of(run(backend.connect("Kafe", nw::WifiSecurity::Wpa2, std::string("parola-123"), ap))),
            "Bağlantı 30 saniyede kurulamadı.");
  // The attempt is stopped, not left running, and its profile is not kept.
  const auto stopped = calls(nm_path, "DeactivateConnection");
  // The hanging attempt is deactivated once, by its active-connection path.
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_TRUE(str(&stopped[0][0]).starts_with("/org/freedesktop/NetworkManager/ActiveConnection/"));
  EXPECT_TRUE(saved_profiles().empty());
}

// Everything runs on one io_context thread. The second coroutine keeps calling status until the
// connect's call is recorded, which is only possible if the waiting connect does not block the
// thread. It then emits a failed state with reason 9, which must end the connect with the
// wrong-password text.
TEST_F(MockNetworkManager, AWaitingConnectHoldsNeitherTheRuntimeNorTheBus) {
  const std::string wlan = add_wifi_device("wlan0", disconnected);
  const std::string ap = add_access_point(wlan, "ap1", "Kafe", 70, psk);
  override_manager("AddAndActivateConnection", "a{sa{sv}}oo", "oo", activation_hangs);
  nw::NetworkManagerBackend backend(options());

  // One runtime thread: the connect waits while other calls go through on the same thread.
  asio::io_context& ctx = ctx_;
  std::optional<nw::Result> connected;
  asio::co_spawn(ctx, backend.connect("Kafe", nw::WifiSecurity::Wpa2, std::string("parola-123"), ap),
                 [&](std::exception_ptr e, nw::Result r) {
                   if (e) std::rethrow_exception(e);
                   connected = std::move(r);
                 });
  bool others_done = false;
  auto others = [&]() -> asio::awaitable<void> {
    // The connect has reached the manager once its attempt is listed.
    while (calls(nm_path, "AddAndActivateConnection").empty()) co_await backend.status();
    const auto status = co_await backend.status();
    EXPECT_TRUE(status.managed);
    auto listed = co_await backend.networks();
    EXPECT_TRUE(listed && listed->size() == 1u);
    // The connect must still be waiting, since the failure has not been signalled yet.
    EXPECT_FALSE(connected) << "the connect ended before it was told";
    others_done = true;
    // Now the manager tells that the attempt failed.
    const auto active = active_connections();
    EXPECT_EQ(active.size(), 1u);
    for (const auto& path : active)
      call(path, mock_iface, "EmitSignal",
           {Arg::str(active_iface), Arg::str("StateChanged"), Arg::str("uu"),
            Arg::array("v", {Arg::variant(Arg::u32(4)), Arg::variant(Arg::u32(9))})});
  };
  asio::co_spawn(ctx, others(), [](std::exception_ptr e) {
    if (e) std::rethrow_exception(e);
  });
  // Returns once both coroutines have finished.
  ctx.run();
  EXPECT_TRUE(others_done);
  ASSERT_TRUE(connected);
  EXPECT_EQ(text_of(*connected), "Parola yanlış.");
}

// The connect is started, and its call is left waiting in the mock. The backend is then destroyed,
// and the waiting connect must finish with the no-manager text instead of hanging.
TEST_F(MockNetworkManager, ABackendThatGoesAwayEndsTheCallsWaitingOnIt) {
  const std::string wlan = add_wifi_device("wlan0", disconnected);
  const std::string ap = add_access_point(wlan, "ap1", "Kafe", 70, psk);
  override_manager("AddAndActivateConnection", "a{sa{sv}}oo", "oo", activation_hangs);
  auto backend = std::make_unique<nw::NetworkManagerBackend>(options());

  asio::io_context& ctx = ctx_;
  std::optional<nw::Result> connected;
  asio::co_spawn(ctx, backend->connect("Kafe", nw::WifiSecurity::Wpa2, std::string("parola-123"), ap),
                 [&](std::exception_ptr e, nw::Result r) {
                   if (e) std::rethrow_exception(e);
                   connected = std::move(r);
                 });
  // Runs only the ready handlers, enough to send the connect, without waiting on its reply.
  ctx.poll();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Waits up to 60 seconds for the call to reach the mock before the backend is removed.
  while (calls(nm_path, "AddAndActivateConnection").empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  backend.reset();
  ctx.run();
  ASSERT_TRUE(connected);
  EXPECT_EQ(text_of(*connected), "NetworkManager yok");
}

// Activating sends the saved profile, the device and the access point to ActivateConnection.
TEST_F(MockNetworkManager, ActivateJoinsTheSavedProfile) {
  const std::string wlan = add_wifi_device("wlan0", disconnected);
  const std::string ap = add_access_point(wlan, "ap1", "Kafe", 70, psk);
  const std::string profile = add_saved(wlan, "kafe", "Kafe");
  add_access_point(wlan, "ap2", "Misafir", 50, 0);
  nw::NetworkManagerBackend backend(options());

  auto listed = run(backend.networks());
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  const nw::WifiNetwork kafe = (*listed)[0];
  ASSERT_EQ(kafe.saved_id, profile);
  EXPECT_EQ(text_of(run(backend.activate(kafe))), "ok");
  const auto sent = calls(nm_path, "ActivateConnection");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(str(&sent[0][0]), profile);
  EXPECT_EQ(str(&sent[0][1]), wlan);
  EXPECT_EQ(str(&sent[0][2]), ap);
  EXPECT_EQ(run(backend.status()).ssid, "Kafe");

  // A network that was never saved has nothing to activate.
  EXPECT_EQ(text_of(run(backend.activate((*listed)[1]))), "Ağ bulunamadı.");
  EXPECT_EQ(calls(nm_path, "ActivateConnection").size(), 1u);

  // A saved profile that fails to come up stays saved: it is the staff's, not this attempt's.
  override_manager("ActivateConnection", "ooo", "o",
                   "ac = self.activate_connection(self, args[0], args[1], args[2])\n"
                   "objects[ac].Set('org.freedesktop.NetworkManager.Connection.Active', 'State', dbus.UInt32(1))\n"
                   "objects[ac].EmitSignal('org.freedesktop.NetworkManager.Connection.Active', 'StateChanged', 'uu', "
                   "[dbus.UInt32(4), dbus.UInt32(9)])\n"
                   "ret = ac\n");
  EXPECT_EQ(text_of(run(backend.activate(kafe))), "Parola yanlış.");
  EXPECT_EQ(saved_profiles(), std::vector<std::string>{profile});
}

// Forgetting deletes the profile, and the listing then shows the network as not saved.
TEST_F(MockNetworkManager, ForgetDeletesOnlyASavedProfile) {
  const std::string wlan = add_wifi_device("wlan0", disconnected);
  add_access_point(wlan, "ap1", "Kafe", 70, psk);
  const std::string profile = add_saved(wlan, "kafe", "Kafe");
  nw::NetworkManagerBackend backend(options());

  EXPECT_EQ(text_of(run(backend.forget(profile))), "ok");
  EXPECT_TRUE(saved_profiles().empty());
  auto listed = run(backend.networks());
  ASSERT_TRUE(listed && listed->size() == 1u);
  EXPECT_FALSE((*listed)[0].saved_id);

  // Gone already, or not a profile at all: nothing is deleted.
  for (const std::string& id : {profile, wlan, std::string("../../etc"), std::string("")})
    EXPECT_EQ(text_of(run(backend.forget(id))), "Ağ bulunamadı.") << id;
  auto devices = call(nm_path, nm, "GetDevices", {});
  ASSERT_FALSE(devices.empty());
  // The device list still has its one device, so forgetting the device's path deleted nothing.
  EXPECT_EQ(devices.front().as_list()->size(), 1u);
}

TEST_F(MockNetworkManager, SwitchesTheRadioOffAndOn) {
  add_wifi_device("wlan0", disconnected);
  nw::NetworkManagerBackend backend(options());
  ASSERT_TRUE(run(backend.status()).wifi_enabled);
  EXPECT_EQ(text_of(run(backend.set_wifi_enabled(false))), "ok");
  EXPECT_FALSE(run(backend.status()).wifi_enabled);
  // Reads the manager's WirelessEnabled property directly, to show the change reached the manager
  // and not just the backend's status.
  auto held = call(nm_path, "org.freedesktop.DBus.Properties", "Get", {Arg::str(nm), Arg::str("WirelessEnabled")});
  ASSERT_FALSE(held.empty());
  EXPECT_EQ(held.front().as_bool(), false);
  EXPECT_EQ(text_of(run(backend.set_wifi_enabled(true))), "ok");
  EXPECT_TRUE(run(backend.status()).wifi_enabled);
}

// Names are bytes: one in another encoding (ISO-8859-9 "Çay"), two that differ only in a byte
// that is not UTF-8, and one of the full 32 bytes are listed, joined and cleaned up by exactly
// their bytes.
TEST_F(MockNetworkManager, NamesThatAreNotUtf8AreKeptAsTheirBytes) {
  // Names that are not UTF-8. Two of them differ only in their last byte, and one is the full 32
  // bytes long.
  const std::string cay = "\xC7" "ay";
  const std::string cafe_e9 = "Caf\xE9";
  const std::string cafe_e8 = "Caf\xE8";
  const std::string long_name(32, '\xE7');
  const std::string wlan = add_wifi_device("wlan0", disconnected);
  const std::string cay_ap = add_access_point_bytes(wlan, "ap1", cay, 80, psk);
  const std::string e9_ap = add_access_point_bytes(wlan, "ap2", cafe_e9, 70, psk);
  const std::string e8_ap = add_access_point_bytes(wlan, "ap3", cafe_e8, 60, psk);
  const std::string long_ap = add_access_point_bytes(wlan, "ap4", long_name, 50, 0);
  const std::string e9_profile = mock_.add_saved_bytes("cafe-e9", cafe_e9, 100);
  const std::string e8_profile = mock_.add_saved_bytes("cafe-e8", cafe_e8, 100);
  // The override lets the mock join a network by any name bytes.
  override_manager("AddAndActivateConnection", "a{sa{sv}}oo", "oo", nwt::add_and_activate_any_ssid);
  nw::NetworkManagerBackend backend(options());

  // Each entry keeps its exact bytes. The two Caf names stay separate, each with its own profile.
  auto listed = run(backend.networks());
  ASSERT_TRUE(listed);
  const std::vector<nw::WifiNetwork> expected = {
      {cay, cay_ap, std::nullopt, false, nw::WifiSecurity::Wpa2, 80},
      {cafe_e9, e9_ap, e9_profile, false, nw::WifiSecurity::Wpa2, 70},
      {cafe_e8, e8_ap, e8_profile, false, nw::WifiSecurity::Wpa2, 60},
      {long_name, long_ap, std::nullopt, false, nw::WifiSecurity::Open, 50},
  };
  EXPECT_EQ(*listed, expected);
  // ssid_text replaces the byte that is not UTF-8 with U+FFFD for display.
  EXPECT_EQ(nw::ssid_text(cay), "\uFFFDay");

  // The bytes sent are the access point's own: c7 61 79, not the text shown for them.
  EXPECT_EQ(text_of(run(backend.connect(cay, nw::WifiSecurity::Wpa2, std::string("parola-123"), cay_ap))), "ok");
  // A 32-byte name is a valid name, whatever it shows as.
  EXPECT_EQ(text_of(run(backend.connect(long_name, nw::WifiSecurity::Open, std::nullopt, long_ap))), "ok");
  const auto sent = mock_.joins();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(bytes_of(sent[0].find("802-11-wireless")->find("ssid")), cay);
  // The profile's id is a D-Bus string, so it gets the display text while the ssid keeps the raw
  // bytes.
  EXPECT_EQ(str(sent[0].find("connection")->find("id")), "\uFFFDay");  // a D-Bus string is UTF-8
  EXPECT_EQ(bytes_of(sent[1].find("802-11-wireless")->find("ssid")), long_name);

  // Joining "Caf\xE9" again replaces its older profile and leaves the other network's alone.
  mock_.clear_calls();
  // Connecting to the name ending in E9 again must remove its older profile and leave the E8
  // profile alone.
  EXPECT_EQ(text_of(run(backend.connect(cafe_e9, nw::WifiSecurity::Wpa2, std::string("parola-123"), e9_ap))), "ok");
  ASSERT_EQ(mock_.joins().size(), 1u);
  EXPECT_EQ(bytes_of(mock_.joins()[0].find("802-11-wireless")->find("ssid")), cafe_e9);
  const auto profiles = saved_profiles();
  EXPECT_EQ(std::count(profiles.begin(), profiles.end(), e9_profile), 0) << "the older profile stays";
  EXPECT_EQ(std::count(profiles.begin(), profiles.end(), e8_profile), 1) << "the other network's profile went";
}

// The manager leaving the bus while a connect waits ends the attempt with its own text at
// once, not with the time-out's at the connect deadline.
TEST_F(MockNetworkManager, AManagerThatLeavesDuringAConnectEndsIt) {
  // The manager leaves while the activation hangs, and the connect must end at once with the
  // no-manager text rather than the timeout text.
  const std::string wlan = add_wifi_device("wlan0", disconnected);
  const std::string ap = add_access_point(wlan, "ap1", "Kafe", 70, psk);
  override_manager("AddAndActivateConnection", "a{sa{sv}}oo", "oo", activation_hangs);
  nw::NetworkManagerBackend backend(options());

  std::optional<nw::Result> connected;
  asio::co_spawn(ctx_, backend.connect("Kafe", nw::WifiSecurity::Wpa2, std::string("parola-123"), ap),
                 [&](std::exception_ptr e, nw::Result r) {
                   if (e) std::rethrow_exception(e);
                   connected = std::move(r);
                 });
  // Starts the connect without blocking, so the test can wait for its active connection to appear.
  ctx_.poll();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (active_connections().empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(active_connections().empty()) << "the connect never reached the manager";
  // Stops the manager while the connect is still waiting on it.
  stop_mock();
  ctx_.run();
  ASSERT_TRUE(connected);
  EXPECT_EQ(text_of(*connected), "NetworkManager yok");
}

}  // namespace
