// The kiosk's network backend against a mock network manager (python3-dbusmock's template) on a
// private bus that each test starts for itself: never the machine's own system bus.

#include "network/kiosk/network_manager.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "log.hpp"
#include "network/kiosk/dbus.hpp"

extern char** environ;

namespace {

namespace asio = boost::asio;
namespace nw = pos_core::network;
namespace dbus = pos_core::network::dbus;
namespace fs = std::filesystem;
using dbus::Arg;
using dbus::Value;

constexpr const char* nm = "org.freedesktop.NetworkManager";
constexpr const char* nm_path = "/org/freedesktop/NetworkManager";
constexpr const char* mock_iface = "org.freedesktop.DBus.Mock";
constexpr const char* template_path = "/org/freedesktop";
constexpr const char* device_iface = "org.freedesktop.NetworkManager.Device";
constexpr const char* wired_iface = "org.freedesktop.NetworkManager.Device.Wired";
constexpr const char* active_iface = "org.freedesktop.NetworkManager.Connection.Active";
constexpr std::uint64_t call_timeout = 20'000'000;

constexpr std::int32_t unavailable = 20;
constexpr std::int32_t disconnected = 30;
constexpr std::int32_t activated = 100;
constexpr std::uint32_t psk = 0x100;
constexpr std::uint32_t eap = 0x200;
constexpr std::uint32_t sae = 0x400;

std::string text_of(const nw::Result& r) { return r ? std::string("ok") : r.error().text(); }

// --- processes the test starts, and ends itself ---

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env, int out_fd,
            int err_fd) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The given variables replace inherited ones of the same name (a session bus of the machine's
  // own, say), and no bus address but the test's reaches the child.
  std::vector<std::string> env_store(extra_env);
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('='));
    if (name.starts_with("DBUS_")) continue;
    bool replaced = false;
    for (const auto& x : extra_env) replaced = replaced || x.substr(0, x.find('=')) == name;
    if (!replaced) env_store.emplace_back(entry);
  }
  std::vector<char*> env;
  for (auto& e : env_store) env.push_back(e.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  if (err_fd >= 0) posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  pid_t pid = -1;
  const int r = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  return r == 0 ? pid : -1;
}

int run_quietly(const std::vector<std::string>& argv) {
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t pid = spawn(argv, {}, null, null);
  close(null);
  if (pid < 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<std::string> find_dbus_daemon() {
  if (access("/usr/bin/dbus-daemon", X_OK) == 0) return "/usr/bin/dbus-daemon";
  if (run_quietly({"dbus-daemon", "--version"}) == 0) return "dbus-daemon";
  return std::nullopt;
}

// The distribution's interpreter first: a python3 earlier on PATH may lack the package.
std::optional<std::string> find_python_with_dbusmock() {
  for (const char* candidate : {"/usr/bin/python3", "python3"})
    if (run_quietly({candidate, "-c", "import dbusmock"}) == 0) return candidate;
  return std::nullopt;
}

class Child {
 public:
  Child() = default;
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(Child&& o) noexcept : pid_(std::exchange(o.pid_, -1)) {}
  Child& operator=(Child&& o) noexcept {
    stop();
    pid_ = std::exchange(o.pid_, -1);
    return *this;
  }
  ~Child() { stop(); }
  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    return true;
  }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string bytes_text(const Value* v) {
  if (!v || !v->as_bytes()) return "<none>";
  return std::string(v->as_bytes()->begin(), v->as_bytes()->end());
}

std::string str(const Value* v) { return v && v->as_string() ? *v->as_string() : "<none>"; }

// A bus of the test's own with the mock network manager on it.
class MockNetworkManager : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto daemon = find_dbus_daemon();
    const auto python = find_python_with_dbusmock();
    if (!daemon || !python) {
      const std::string why = !daemon ? "dbus-daemon is not installed" : "python3-dbusmock is not installed";
      const char* ci = std::getenv("CI");
      if (ci && *ci) GTEST_FAIL() << why << "; CI installs dbus and python3-dbusmock (scripts/install-deps)";
      GTEST_SKIP() << why;
    }

    char dir_template[] = "/tmp/duvo-nm-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    dir_ = dir_template;
    // A bus with no service activation: only what the test starts is on it.
    const fs::path config = dir_ / "bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <listen>unix:dir="
                          << dir_.string()
                          << "</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n";

    int pipe_fds[2];
    ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
    const int daemon_log = open((dir_ / "daemon.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    daemon_ = Child(spawn({*daemon, "--config-file=" + config.string(), "--nofork", "--nopidfile", "--print-address=1"},
                          {}, pipe_fds[1], daemon_log));
    close(pipe_fds[1]);
    close(daemon_log);
    ASSERT_TRUE(daemon_.running()) << "dbus-daemon did not start";
    std::string address;
    char c = 0;
    while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') address += c;
    close(pipe_fds[0]);
    ASSERT_FALSE(address.empty()) << "dbus-daemon printed no address: " << read_file(dir_ / "daemon.log");
    address_ = address;

    const int log_fd = open((dir_ / "mock.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    mock_ = Child(spawn({*python, "-m", "dbusmock", "--session", "--template", "networkmanager"},
                        {"DBUS_SESSION_BUS_ADDRESS=" + address_}, log_fd, log_fd));
    close(log_fd);

    auto bus = dbus::Bus::open(address_);
    ASSERT_TRUE(bus) << bus.error().message;
    control_.emplace(std::move(*bus));
    // Ready once the manager's name is owned (a generous bound for a loaded machine).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      if (name_owned()) break;
      ASSERT_TRUE(mock_.running()) << "the mock ended: " << read_file(dir_ / "mock.log");
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "the mock never took its name";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  void TearDown() override {
    control_.reset();
    mock_.stop();
    daemon_.stop();
    if (!dir_.empty()) {
      std::error_code ec;
      fs::remove_all(dir_, ec);
    }
  }

  bool name_owned() {
    auto r = control_->call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                            {Arg::str(nm)}, call_timeout);
    return r && !r->empty() && r->front().as_bool().value_or(false);
  }

  void stop_mock() {
    mock_.stop();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (name_owned() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  // Runs one call of a backend to its end. The runtime outlives every backend of a test: the
  // bus thread may still be leaving its post when the awaiting task has already resumed.
  template <class T>
  T run(asio::awaitable<T> task) {
    std::optional<T> out;
    ctx_.restart();
    asio::co_spawn(ctx_, std::move(task), [&](std::exception_ptr e, T v) {
      if (e) std::rethrow_exception(e);
      out = std::move(v);
    });
    ctx_.run();
    return std::move(*out);
  }

  nw::NetworkManagerOptions options() const {
    nw::NetworkManagerOptions o;
    o.bus_address = address_;
    return o;
  }

  std::vector<Value> call(const std::string& path, const std::string& iface, const std::string& method,
                          const std::vector<Arg>& args) {
    auto r = control_->call(nm, path, iface, method, args, call_timeout);
    EXPECT_TRUE(r) << method << ": " << (r ? "" : r.error().name + " " + r.error().message);
    return r ? std::move(*r) : std::vector<Value>{};
  }
  std::string call_text(const std::string& path, const std::string& method, const std::vector<Arg>& args) {
    auto out = call(path, mock_iface, method, args);
    return out.empty() ? "" : str(&out.front());
  }

  std::string add_wifi_device(const std::string& name, std::int32_t state) {
    return call_text(template_path, "AddWiFiDevice", {Arg::str(name), Arg::str(name), Arg::i32(state)});
  }
  std::string add_ethernet_device(const std::string& name, std::int32_t state) {
    return call_text(template_path, "AddEthernetDevice", {Arg::str(name), Arg::str(name), Arg::i32(state)});
  }
  std::string add_access_point(const std::string& device, const std::string& name, const std::string& ssid,
                               std::uint8_t strength, std::uint32_t security) {
    return call_text(template_path, "AddAccessPoint",
                     {Arg::str(device), Arg::str(name), Arg::str(ssid), Arg::str("AA:BB:CC:00:00:0" + name.substr(name.size() - 1)),
                      Arg::u32(2), Arg::u32(2412), Arg::u32(54000), Arg::byte(strength), Arg::u32(security)});
  }
  std::string add_saved(const std::string& device, const std::string& name, const std::string& ssid) {
    return call_text(template_path, "AddWiFiConnection",
                     {Arg::str(device), Arg::str(name), Arg::str(ssid), Arg::str("wpa-psk")});
  }
  std::string add_active(const std::string& device, const std::string& profile, const std::string& ap,
                         const std::string& name) {
    return call_text(template_path, "AddActiveConnection",
                     {Arg::array("s", {Arg::str(device)}), Arg::str(profile), Arg::str(ap), Arg::str(name), Arg::u32(2)});
  }
  void set_property(const std::string& path, const std::string& iface, const std::string& name, Arg value) {
    call(template_path, mock_iface, "SetProperty",
         {Arg::str(path), Arg::str(iface), Arg::str(name), Arg::variant(std::move(value))});
  }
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
  // Replaces a method of the manager with Python code run by the mock.
  void override_manager(const std::string& method, const std::string& in, const std::string& out, const std::string& code) {
    call(nm_path, mock_iface, "AddMethod", {Arg::str("org.freedesktop.NetworkManager"), Arg::str(method), Arg::str(in), Arg::str(out), Arg::str(code)});
  }
  // The arguments of each logged call of `method` on the object at `path`.
  std::vector<std::vector<Value>> calls(const std::string& path, const std::string& method) {
    std::vector<std::vector<Value>> out;
    auto r = call(path, mock_iface, "GetMethodCalls", {Arg::str(method)});
    if (r.empty() || !r.front().as_list()) return out;
    for (const auto& row : *r.front().as_list()) {
      const auto* fields = row.as_list();
      if (fields && fields->size() == 2 && (*fields)[1].as_list()) out.push_back(*(*fields)[1].as_list());
    }
    return out;
  }
  std::vector<std::string> saved_profiles() {
    std::vector<std::string> out;
    auto r = call("/org/freedesktop/NetworkManager/Settings", "org.freedesktop.NetworkManager.Settings", "ListConnections", {});
    if (!r.empty() && r.front().as_list())
      for (const auto& p : *r.front().as_list()) out.push_back(str(&p));
    return out;
  }
  std::vector<std::string> active_connections() {
    std::vector<std::string> out;
    auto r = call(nm_path, "org.freedesktop.DBus.Properties", "Get", {Arg::str(nm), Arg::str("ActiveConnections")});
    if (!r.empty() && r.front().as_list())
      for (const auto& p : *r.front().as_list()) out.push_back(str(&p));
    return out;
  }

  asio::io_context ctx_;
  fs::path dir_;
  std::string address_;
  Child daemon_;
  Child mock_;
  std::optional<dbus::Bus> control_;
};

// Python for the mock: activation starts and then hangs in "activating".
const std::string activation_hangs =
    "conn, ac = self.add_and_activate_connection(self, args[0], args[1], args[2])\n"
    "objects[ac].Set('org.freedesktop.NetworkManager.Connection.Active', 'State', dbus.UInt32(1))\n"
    "ret = (conn, ac)\n";

// Activation fails with the given device and active-connection reasons, signalled before the
// call is answered, as a real manager may.
std::string activation_fails(std::uint32_t device_reason, std::uint32_t active_reason) {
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

void expect_no_line_holds(const pos_core::log::Capture& capture, const std::string& secret) {
  for (const auto& line : capture.lines()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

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

TEST_F(MockNetworkManager, WithoutTheManagerStatusIsEmptyAndChangesFail) {
  const std::string wlan = add_wifi_device("wlan0", disconnected);
  add_access_point(wlan, "ap1", "Kafe", 60, psk);
  nw::NetworkManagerBackend backend(options());
  ASSERT_EQ(run(backend.networks())->size(), 1u);  // connected once, then the manager goes

  stop_mock();
  nw::NetworkManagerBackend unreachable({std::string("unix:path=") + (dir_ / "no-such-bus").string()});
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
  EXPECT_EQ(calls(wlan, "RequestScan").size(), 1u);

  auto listed = run(backend.networks());
  ASSERT_TRUE(listed);
  const std::vector<nw::WifiNetwork> expected = {
      {"Kafe", kafe, kafe_profile, true, nw::WifiSecurity::Wpa2, 80},
      {"Ofis", ofis, std::nullopt, false, nw::WifiSecurity::Wpa3, 65},
      {"Misafir", misafir, misafir_profile, false, nw::WifiSecurity::Open, 55},
      {"Depo", depo, std::nullopt, false, nw::WifiSecurity::Wpa2Wpa3, 30},
      {"Kurum", kurum, std::nullopt, false, nw::WifiSecurity::Enterprise, 20},
  };
  EXPECT_EQ(*listed, expected);
}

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
  ASSERT_EQ(sent[0].size(), 3u);
  const Value& settings = sent[0][0];
  const Value* security = settings.find("802-11-wireless-security");
  ASSERT_TRUE(security);
  EXPECT_EQ(str(security->find("psk")), password);
  EXPECT_EQ(str(security->find("key-mgmt")), "wpa-psk");
  ASSERT_TRUE(settings.find("802-11-wireless"));
  EXPECT_EQ(bytes_text(settings.find("802-11-wireless")->find("ssid")), "Kafe");
  EXPECT_FALSE(settings.find("802-11-wireless")->find("hidden"));
  EXPECT_EQ(str(&sent[0][1]), wlan);
  EXPECT_EQ(str(&sent[0][2]), ap);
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

  set_property(nm_path, "org.freedesktop.NetworkManager", "WirelessEnabled", Arg::boolean(false));
  EXPECT_EQ(text_of(run(backend.connect("Kafe", nw::WifiSecurity::Open, std::nullopt, ap))), "Wi-Fi kapalı.");
  EXPECT_TRUE(calls(nm_path, "AddAndActivateConnection").empty());
}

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
  EXPECT_EQ(bytes_text(sent[0][0].find("802-11-wireless")->find("ssid")), "Gizli");
}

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
  o.connect_timeout = std::chrono::milliseconds(300);
  nw::NetworkManagerBackend backend(o);
  EXPECT_EQ(text_of(run(backend.connect("Kafe", nw::WifiSecurity::Wpa2, std::string("parola-123"), ap))),
            "Bağlantı 30 saniyede kurulamadı.");
  // The attempt is stopped, not left running, and its profile is not kept.
  const auto stopped = calls(nm_path, "DeactivateConnection");
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_TRUE(str(&stopped[0][0]).starts_with("/org/freedesktop/NetworkManager/ActiveConnection/"));
  EXPECT_TRUE(saved_profiles().empty());
}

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
  ctx.run();
  EXPECT_TRUE(others_done);
  ASSERT_TRUE(connected);
  EXPECT_EQ(text_of(*connected), "Parola yanlış.");
}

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
  ctx.poll();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (calls(nm_path, "AddAndActivateConnection").empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  backend.reset();
  ctx.run();
  ASSERT_TRUE(connected);
  EXPECT_EQ(text_of(*connected), "NetworkManager yok");
}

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
  EXPECT_EQ(devices.front().as_list()->size(), 1u);
}

TEST_F(MockNetworkManager, SwitchesTheRadioOffAndOn) {
  add_wifi_device("wlan0", disconnected);
  nw::NetworkManagerBackend backend(options());
  ASSERT_TRUE(run(backend.status()).wifi_enabled);
  EXPECT_EQ(text_of(run(backend.set_wifi_enabled(false))), "ok");
  EXPECT_FALSE(run(backend.status()).wifi_enabled);
  auto held = call(nm_path, "org.freedesktop.DBus.Properties", "Get", {Arg::str(nm), Arg::str("WirelessEnabled")});
  ASSERT_FALSE(held.empty());
  EXPECT_EQ(held.front().as_bool(), false);
  EXPECT_EQ(text_of(run(backend.set_wifi_enabled(true))), "ok");
  EXPECT_TRUE(run(backend.status()).wifi_enabled);
}

}  // namespace
