/*
 * Starts a private D-Bus daemon from a generated config in a temporary directory, reads its
 * address from a pipe, spawns python3-dbusmock's networkmanager template against that address, and
 * polls the bus over a control connection until the manager's name is owned. The helpers then
 * drive the mock through its template methods and its Mock interface (SetProperty, AddMethod,
 * GetMethodCalls, ClearCalls), and read state back through the Settings and Properties interfaces.
 * Child owns each spawned process. Every call goes through control_, so start() must have
 * succeeded before any other member is used. The destructor tears down in a fixed order:
 * connection, mock, daemon, then directory.
 */
#include "mock_network_manager.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string_view>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

// The process's own environment, copied by spawn() into each child's environment.
extern char** environ;

namespace pos_core::network::testing {

namespace fs = std::filesystem;
using dbus::Arg;
using dbus::Value;

namespace {

// 20,000,000 microseconds, so each bus call may take up to 20 seconds.
constexpr std::uint64_t call_timeout_us = 20'000'000;
// Generous: the mock is a Python process on a machine that may be loaded.
constexpr auto start_timeout = std::chrono::seconds(60);

// Returns the child's pid, or -1 when posix_spawnp fails. The child's environment holds extra_env
// first, then every inherited entry except DBUS_* ones and those whose name extra_env already
// sets. For example, extra_env {"DBUS_SESSION_BUS_ADDRESS=unix:…"} plus an inherited PATH gives
// the child both, and drops any inherited bus address. A negative fd leaves that stream inherited.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env, int out_fd,
            int err_fd) {
  std::vector<char*> args;
  // The exec-style API takes non-const char pointers; argv's strings outlive the spawn call.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The given variables replace inherited ones of the same name, and no bus address but the
  // test's reaches the child (a session bus of the machine's own, say).
  std::vector<std::string> env_store(extra_env);
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    // A variable's name is the text before its first '='. An entry without '=' counts as all name.
    const std::string_view name = entry.substr(0, entry.find('='));
    if (name.starts_with("DBUS_")) continue;
    bool replaced = false;
    for (const auto& x : extra_env) replaced = replaced || x.substr(0, x.find('=')) == name;
    if (!replaced) env_store.emplace_back(entry);
  }
  std::vector<char*> env;
  // env points into env_store's buffers, so env_store must outlive the posix_spawnp call.
  for (auto& e : env_store) env.push_back(e.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  if (err_fd >= 0) posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  pid_t pid = -1;
  // posix_spawnp searches PATH and returns an error number instead of setting errno.
  const int r = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  return r == 0 ? pid : -1;
}

// Runs argv with stdout and stderr sent to /dev/null. Returns its exit code, or -1 when it cannot
// be spawned or waited for, or ends by a signal.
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
  // The fixed path is checked first; otherwise a PATH lookup counts only if `--version` exits with
  // 0.
  if (access("/usr/bin/dbus-daemon", X_OK) == 0) return "/usr/bin/dbus-daemon";
  if (run_quietly({"dbus-daemon", "--version"}) == 0) return "dbus-daemon";
  return std::nullopt;
}

// The distribution's interpreter first: a python3 earlier on PATH may lack the package.
std::optional<std::string> find_python_with_dbusmock() {
  // Returns the first interpreter that can import the dbusmock module.
  for (const char* candidate : {"/usr/bin/python3", "python3"})
    if (run_quietly({candidate, "-c", "import dbusmock"}) == 0) return candidate;
  return std::nullopt;
}

// Gives the whole file as text for failure messages; a file that cannot be opened gives an empty
// string.
std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> paths(const std::vector<Value>& out) {
  std::vector<std::string> listed;
  if (!out.empty() && out.front().as_list())
    for (const auto& p : *out.front().as_list()) listed.push_back(str(&p));
  return listed;
}

// The steps of start(), with the assertions that end it.
void bring_up(fs::path& dir, std::string& address, Child& daemon, Child& mock, std::optional<dbus::Bus>& control,
              const std::function<bool()>& name_owned) {
  // GTest's fatal assertions, skips and failures only work in a function returning void, so
  // start() delegates here and checks the test's state afterwards.
  const auto daemon_program = find_dbus_daemon();
  const auto python = find_python_with_dbusmock();
  if (!daemon_program || !python) {
    const std::string why = !daemon_program ? "dbus-daemon is not installed" : "python3-dbusmock is not installed";
    const char* ci = std::getenv("CI");
    // A non-empty CI variable makes a missing tool a failure. GTEST_FAIL returns, so the skip is
    // never reached in that case.
    if (ci && *ci) GTEST_FAIL() << why << "; CI installs dbus and python3-dbusmock (scripts/install-deps)";
    GTEST_SKIP() << why;
  }

  // mkdtemp rewrites the XXXXXX in place, so the template must be a writable buffer.
  std::string dir_template = (fs::temp_directory_path() / "duvo-nm-test-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir_template.data()), nullptr);
  dir = dir_template;
  const fs::path config = dir / "bus.conf";
  // The daemon listens on a socket inside the temporary directory, and its policy lets any peer
  // send, eavesdrop and own any name. The config names no service directory.
  std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig>\n"
                           "  <type>session</type>\n"
                           "  <listen>unix:dir="
                        << dir.string()
                        << "</listen>\n"
                           "  <auth>EXTERNAL</auth>\n"
                           "  <policy context=\"default\">\n"
                           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                           "    <allow eavesdrop=\"true\"/>\n"
                           "    <allow own=\"*\"/>\n"
                           "  </policy>\n"
                           "</busconfig>\n";

  int pipe_fds[2];
  // The pipe is close-on-exec so neither end leaks into the children. dup2 in the child gives fd 1
  // a copy without that flag.
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  const int daemon_log = open((dir / "daemon.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  daemon = Child(spawn({*daemon_program, "--config-file=" + config.string(), "--nofork", "--nopidfile",
                        "--print-address=1"},
                       {}, pipe_fds[1], daemon_log));
  // The parent's write end is closed so that the read below reaches end-of-file if the daemon
  // exits without printing.
  close(pipe_fds[1]);
  close(daemon_log);
  std::string printed;
  char c = 0;
  while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') printed += c;
  close(pipe_fds[0]);
  // running() also reaps a daemon that has already exited, so a daemon that died on startup is
  // reported with its log.
  ASSERT_TRUE(daemon.running()) << "dbus-daemon did not start: " << read_file(dir / "daemon.log");
  ASSERT_FALSE(printed.empty()) << "dbus-daemon printed no address: " << read_file(dir / "daemon.log");
  address = printed;

  const int log_fd = open((dir / "mock.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // --session makes the mock use DBUS_SESSION_BUS_ADDRESS, which spawn() sets to the private bus
  // in place of any inherited one. Both of the mock's streams go to mock.log.
  mock = Child(spawn({*python, "-m", "dbusmock", "--session", "--template", "networkmanager"},
                     {"DBUS_SESSION_BUS_ADDRESS=" + address}, log_fd, log_fd));
  close(log_fd);

  // The control connection opens before the mock is up. Readiness is then judged only by the
  // name_owned callback.
  auto bus = dbus::Bus::open(address);
  ASSERT_TRUE(bus) << bus.error().message;
  control.emplace(std::move(*bus));
  // Ready once the manager's name is owned.
  const auto until = std::chrono::steady_clock::now() + start_timeout;
  // Polls every 20 ms for up to 60 s. Each ASSERT returns from bring_up, with the mock's log
  // attached when the mock has exited.
  for (;;) {
    if (name_owned()) break;
    ASSERT_TRUE(mock.running()) << "the mock ended: " << read_file(dir / "mock.log");
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "the mock never took its name";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

// ---- Child ----

Child::Child(Child&& o) noexcept : pid_(std::exchange(o.pid_, -1)) {}

// Stops the child this object already holds before taking the other's, so no process is left
// running unowned. Self-assignment does nothing.
Child& Child::operator=(Child&& o) noexcept {
  if (this != &o) {
    stop();
    pid_ = std::exchange(o.pid_, -1);
  }
  return *this;
}

// A non-blocking wait reaps a child that has exited and forgets its pid, so stop() cannot signal a
// pid the system may have reused. If waitpid reports an error, the child still counts as running.
bool Child::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

// Blocks until the child exits after SIGTERM.
void Child::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string str(const Value* v) { return v && v->as_string() ? *v->as_string() : "<none>"; }

// Copies the bytes unchanged, so SSIDs that are not valid UTF-8 can be compared byte for byte.
std::string bytes_of(const Value* v) {
  if (!v || !v->as_bytes()) return "<none>";
  return std::string(v->as_bytes()->begin(), v->as_bytes()->end());
}

// ---- MockNetworkManager ----

MockNetworkManager::~MockNetworkManager() {
  // The connection closes before the daemon it talks to, and the mock stops before the daemon. The
  // directory goes last, and the error_code overload keeps the destructor from throwing.
  control_.reset();
  mock_.stop();
  daemon_.stop();
  if (!dir_.empty()) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

bool MockNetworkManager::start() {
  bring_up(dir_, address_, daemon_, mock_, control_, [this] { return name_owned(); });
  // A fatal failure or a skip inside bring_up only returns from bring_up, so the test's state is
  // read here to tell the fixture to stop.
  return !::testing::Test::HasFatalFailure() && !::testing::Test::IsSkipped();
}

void MockNetworkManager::stop_manager() {
  mock_.stop();
  // Waits up to 60 s for the name to drop. If it never drops, this just returns, without a
  // failure.
  const auto until = std::chrono::steady_clock::now() + start_timeout;
  while (name_owned() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

bool MockNetworkManager::name_owned() {
  // Asks the bus daemon itself whether any peer owns the manager's name.
  auto r = control_->call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                          {Arg::str(nm)}, call_timeout_us);
  // False when the call fails, the reply is empty, or its first value is not a boolean.
  return r && !r->empty() && r->front().as_bool().value_or(false);
}

std::vector<Value> MockNetworkManager::call(const std::string& path, const std::string& iface,
                                            const std::string& method, const std::vector<Arg>& args) {
  auto r = control_->call(nm, path, iface, method, args, call_timeout_us);
  // EXPECT is non-fatal: the test records the error name and message and goes on with an empty
  // reply.
  EXPECT_TRUE(r) << method << ": " << (r ? "" : r.error().name + " " + r.error().message);
  return r ? std::move(*r) : std::vector<Value>{};
}

std::string MockNetworkManager::template_call(const std::string& method, const std::vector<Arg>& args) {
  auto out = call(template_path, mock_iface, method, args);
  // An empty string when the call failed or returned nothing.
  return out.empty() ? "" : str(&out.front());
}

std::string MockNetworkManager::add_wifi_device(const std::string& name, std::int32_t state) {
  // `name` is sent as both the first and the second argument.
  return template_call("AddWiFiDevice", {Arg::str(name), Arg::str(name), Arg::i32(state)});
}

std::string MockNetworkManager::add_ethernet_device(const std::string& name, std::int32_t state) {
  return template_call("AddEthernetDevice", {Arg::str(name), Arg::str(name), Arg::i32(state)});
}

std::string MockNetworkManager::add_access_point(const std::string& device, const std::string& name,
                                                 const std::string& ssid, std::uint8_t strength,
                                                 std::uint32_t security) {
  // The hardware address ends in the last character of `name`: "ap3" gives "AA:BB:CC:00:00:03".
  // `name` must not be empty, since substr(size() - 1) then throws.
  return template_call("AddAccessPoint", {Arg::str(device), Arg::str(name), Arg::str(ssid),
                                          Arg::str("AA:BB:CC:00:00:0" + name.substr(name.size() - 1)), Arg::u32(2),
                                          Arg::u32(2412), Arg::u32(54000), Arg::byte(strength), Arg::u32(security)});
}

std::string MockNetworkManager::add_access_point_bytes(const std::string& device, const std::string& name,
                                                       const std::string& ssid, std::uint8_t strength,
                                                       std::uint32_t security) {
  // The access point is created with a text placeholder SSID, then its Ssid property is replaced
  // with the raw bytes.
  const std::string ap = add_access_point(device, name, "placeholder-" + name, strength, security);
  set_property(ap, ap_iface, "Ssid", Arg::byte_array(std::vector<std::uint8_t>(ssid.begin(), ssid.end())));
  return ap;
}

std::string MockNetworkManager::add_saved(const std::string& device, const std::string& name,
                                          const std::string& ssid) {
  return template_call("AddWiFiConnection", {Arg::str(device), Arg::str(name), Arg::str(ssid), Arg::str("wpa-psk")});
}

std::string MockNetworkManager::add_saved_bytes(const std::string& id, const std::string& ssid,
                                                std::uint32_t timestamp) {
  // Builds the a{sa{sv}} settings by hand: a "connection" group with type, id and timestamp, and
  // an "802-11-wireless" group with the SSID as a byte array. It calls the Settings AddConnection
  // method directly and returns the new profile's path.
  std::vector<Arg> connection = {Arg::str("type"), Arg::variant(Arg::str("802-11-wireless")),
                                 Arg::str("id"), Arg::variant(Arg::str(id)),
                                 Arg::str("timestamp"), Arg::variant(Arg::u32(timestamp))};
  std::vector<Arg> wireless = {Arg::str("ssid"),
                               Arg::variant(Arg::byte_array(std::vector<std::uint8_t>(ssid.begin(), ssid.end())))};
  auto out = call(nm_path + std::string("/Settings"), "org.freedesktop.NetworkManager.Settings", "AddConnection",
                  {Arg::dict("sa{sv}", {Arg::str("connection"), Arg::dict("sv", std::move(connection)),
                                        Arg::str("802-11-wireless"), Arg::dict("sv", std::move(wireless))})});
  return out.empty() ? "" : str(&out.front());
}

std::string MockNetworkManager::add_active(const std::string& device, const std::string& profile,
                                           const std::string& ap, const std::string& name) {
  // The device goes in as a one-element string array.
  return template_call("AddActiveConnection",
                       {Arg::array("s", {Arg::str(device)}), Arg::str(profile), Arg::str(ap), Arg::str(name), Arg::u32(2)});
}

void MockNetworkManager::set_property(const std::string& path, const std::string& iface, const std::string& name,
                                      Arg value) {
  // The value is wrapped in a variant, as SetProperty takes any type.
  call(template_path, mock_iface, "SetProperty",
       {Arg::str(path), Arg::str(iface), Arg::str(name), Arg::variant(std::move(value))});
}

void MockNetworkManager::override_manager(const std::string& method, const std::string& in, const std::string& out,
                                          const std::string& code) {
  // Installs `code` as method `method` on the manager object under the manager's interface, with
  // the given in and out signatures, e.g. add_and_activate_any_ssid.
  call(nm_path, mock_iface, "AddMethod", {Arg::str(nm), Arg::str(method), Arg::str(in), Arg::str(out), Arg::str(code)});
}

std::vector<std::vector<Value>> MockNetworkManager::calls(const std::string& path, const std::string& method) {
  std::vector<std::vector<Value>> out;
  auto r = call(path, mock_iface, "GetMethodCalls", {Arg::str(method)});
  if (r.empty() || !r.front().as_list()) return out;
  // Keeps the second field of each two-field row, the argument list; rows of any other shape are
  // skipped.
  for (const auto& row : *r.front().as_list()) {
    const auto* fields = row.as_list();
    if (fields && fields->size() == 2 && (*fields)[1].as_list()) out.push_back(*(*fields)[1].as_list());
  }
  return out;
}

std::vector<Value> MockNetworkManager::joins() {
  std::vector<Value> out;
  // Calls logged without arguments are skipped.
  for (auto& args : calls(nm_path, "AddAndActivateConnection"))
    if (!args.empty()) out.push_back(std::move(args.front()));
  return out;
}

// Empties the mock's call log, so later calls() and joins() see only what follows.
void MockNetworkManager::clear_calls() { call(nm_path, mock_iface, "ClearCalls", {}); }

std::vector<std::string> MockNetworkManager::saved_profiles() {
  return paths(call(nm_path + std::string("/Settings"), "org.freedesktop.NetworkManager.Settings", "ListConnections", {}));
}

std::vector<std::string> MockNetworkManager::active_connections() {
  return paths(call(nm_path, "org.freedesktop.DBus.Properties", "Get", {Arg::str(nm), Arg::str("ActiveConnections")}));
}

}  // namespace pos_core::network::testing
