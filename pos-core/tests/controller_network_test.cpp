// The network monitor's schedule on a manual clock, the network refresh, and the Wi-Fi commands
// against a scripted backend that logs every call and lets the test look at the published state
// at the moment of each call. One thread runs everything: the test moves the clock and runs the
// io_context until nothing is ready.

#include "controller/controller.hpp"
#include "controller/network_monitor.hpp"
#include "store/store.hpp"
#include "test_support.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pos_core::controller {

// Defined with the command tests: names only the variant, never a PIN or a password.
void PrintTo(const Command& c, std::ostream* os);

namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using pos_core::testing::argon2_hash;
using pos_core::testing::TempDir;
using namespace std::chrono_literals;
using Calls = std::vector<std::string>;

// Every call is logged as a short text; the answers are what the test sets. A call may take
// time on the manual clock, and `on_call` runs at the start of each call.
class ScriptedBackend final : public network::NetworkBackend {
 public:
  // The backend shares the fixture's manual clock, so a status call that takes time ends only when
  // the test advances that same clock.
  explicit ScriptedBackend(std::shared_ptr<async::Clock> clock) : clock_(std::move(clock)) {}

  // The call is logged and `on_call` runs before any wait, so the log shows a status call as soon
  // as it starts; with `status_takes` at zero it answers at once, otherwise the round stays inside
  // this call until the clock has moved by `status_takes`.
  asio::awaitable<NetworkStatus> status() override {
    co_await called("status");
    if (status_takes > async::Clock::duration::zero()) co_await clock_->wait_for(status_takes);
    co_return status_answer;
  }
  // The scan answer is returned as set; a test sees the screen's scanning flag during the scan
  // through `on_call`, which runs before this returns.
  asio::awaitable<network::Result> scan() override {
    co_await called("scan");
    co_return scan_answer;
  }
  asio::awaitable<network::NetworksResult> networks() override {
    co_await called("networks");
    co_return listed;
  }
  asio::awaitable<network::Result> activate(WifiNetwork network) override {
    // Both ssid and id go into the log, so a test can tell which of two networks with the same
    // name was activated, for example "ap-1" rather than "ap-3".
    co_await called(fmt::format("activate {} {}", network.ssid, network.id));
    co_return answer;
  }
  asio::awaitable<network::Result> connect(std::string ssid, WifiSecurity security, std::optional<std::string> password,
                                           std::optional<std::string> id) override {
    co_await called(fmt::format("connect {} sec={} pw={} id={}", ssid, static_cast<int>(security),
                                password.value_or("<none>"), id.value_or("<none>")));
    co_return answer;
  }
  asio::awaitable<network::Result> forget(std::string saved_id) override {
    co_await called("forget " + saved_id);
    co_return answer;
  }
  asio::awaitable<network::Result> set_wifi_enabled(bool enabled) override {
    co_await called(enabled ? "wifi on" : "wifi off");
    co_return answer;
  }
  std::string_view name() const noexcept override { return "scripted"; }

  // Calls pile up across every call until a test clears them, which each check does before the
  // step it looks at.
  Calls calls;
  // The hook runs inside the call, before the answer goes back, so reading the published state
  // there shows what the controller published while the backend is working.
  std::function<void(const std::string&)> on_call;
  NetworkStatus status_answer;
  async::Clock::duration status_takes{};
  network::Result scan_answer;
  // By default the list succeeds and is empty, rather than failing.
  network::NetworksResult listed = std::vector<WifiNetwork>{};
  network::Result answer;  // of activate, connect, forget and set_wifi_enabled

 private:
  // The call is added to `calls` before the hook runs, so a hook that reads `calls` already sees
  // its own call.
  asio::awaitable<void> called(std::string what) {
    calls.push_back(what);
    if (on_call) on_call(what);
    co_return;
  }
  std::shared_ptr<async::Clock> clock_;
};

// Kafe carries the saved id "saved-1", which is what forget hands to the backend; Bahçe and the
// second Kafe have none.
const WifiNetwork kafe{"Kafe", "ap-1", "saved-1", true, WifiSecurity::Wpa2, 80};
const WifiNetwork bahce{"Bahçe", "ap-2", std::nullopt, false, WifiSecurity::Wpa2, 40};
// Same name as `kafe` but another id and an open network, so name lookups must pick the first of
// the two.
const WifiNetwork kafe_again{"Kafe", "ap-3", std::nullopt, false, WifiSecurity::Open, 20};

// Every field is filled, so comparing the published status against this checks the whole status,
// not just the ssid.
NetworkStatus wifi_status(std::string ssid) {
  NetworkStatus s;
  s.kind = network::ConnectionKind::Wifi;
  s.ssid = std::move(ssid);
  s.signal = 70;
  s.managed = true;
  s.wifi_enabled = true;
  s.ipv4 = "192.168.1.20";
  s.dns = {"192.168.1.1"};
  return s;
}

class NetworkTest : public ::testing::Test {
 protected:
  NetworkTest() { build(); }

  // The old controller is dropped before the store is opened again in the same directory. An
  // ASSERT here returns only from `build`, leaving `context` null, and the calling test keeps
  // running.
  void build(std::shared_ptr<NetworkBackend> chosen = {}) {
    context.reset();
    ui.reset();
    auto opened = store::Store::open(dir.path);
    ASSERT_TRUE(opened) << opened.error().text();
    ControllerRuntime runtime;
    // Both executors are the one io_context, so all controller work runs on the test's thread and
    // only while `run` polls.
    runtime.executor = io.get_executor();
    runtime.blocking = io.get_executor();
    runtime.clock = clock;
    ControllerConfig config;
    config.server_url = "https://panel.example";
    config.app_version = "0.1.0";
    config.desktop = false;
    // A chosen backend replaces the scripted one; `backend` still points to the scripted one,
    // which then gets no calls.
    std::shared_ptr<NetworkBackend> used = chosen ? chosen : std::shared_ptr<NetworkBackend>(backend);
    auto built = Controller::create(config, std::move(*opened), std::move(used), std::move(runtime), TaskHooks{});
    ASSERT_TRUE(built) << built.error();
    context = built->first.context;
    ui.emplace(std::move(built->second));
  }

  void run() {
    // `restart` is needed because an io_context that ran out of work stays stopped; `poll` runs
    // only ready handlers and never waits, so work waiting on the manual clock resumes only after
    // `advance`.
    io.restart();
    io.poll();
  }
  // Moves the clock and runs what became ready.
  void advance(async::Clock::duration d) {
    clock->advance(d);
    run();
  }
  // The task runs at once until it waits on the clock or ends.
  void spawn(asio::awaitable<void> task) {
    asio::co_spawn(io, std::move(task), asio::detached);
    run();
  }
  // Runs one command to its end and gives the backend's calls.
  Calls command(Command c) {
    backend->calls.clear();
    spawn(run_network_command(context, std::move(c)));
    return backend->calls;
  }

  PosState state() const { return ui->state().get(); }
  StateSender& sender() { return context->state; }
  // Time from now to the earliest deadline still waiting on the manual clock, or none when no
  // timer is pending; a stopped monitor must leave none.
  std::optional<async::Clock::duration> next_wait() const {
    auto next = clock->next_deadline();
    if (!next) return std::nullopt;
    return *next - clock->now();
  }

  asio::io_context io;
  std::shared_ptr<async::ManualClock> clock = std::make_shared<async::ManualClock>();
  std::shared_ptr<ScriptedBackend> backend = std::make_shared<ScriptedBackend>(clock);
  TempDir dir{"duvo-network"};
  std::shared_ptr<ControllerContext> context;
  std::optional<UiHandle> ui;
};

// ---- the monitor ----

TEST_F(NetworkTest, MonitorPollsTheStatusAndListsAndScansOnlyWhileTheScreenIsOpen) {
  backend->status_answer = wifi_status("Kafe");
  backend->listed = std::vector<WifiNetwork>{kafe, bahce};
  std::vector<bool> scanning_at_scan;
  backend->on_call = [&](const std::string& what) {
    if (what == "scan") scanning_at_scan.push_back(state().network_screen && state().network_screen->scanning);
  };

  // The monitor keeps only the `stopped` half; calling `stop` is what ends it.
  auto [stop, stopped] = stop_signal();
  spawn(watch_network(context, std::move(stopped)));
  // Round 0 runs at once; with the screen closed only the status is asked for.
  EXPECT_EQ(backend->calls, Calls{"status"});
  EXPECT_EQ(state().network, wifi_status("Kafe"));
  // After round 0 the monitor sleeps for exactly 2 s.
  EXPECT_EQ(next_wait(), 2s);

  backend->calls.clear();
  advance(2s);  // round 1
  EXPECT_EQ(backend->calls, Calls{"status"});

  // Open from round 2 on: every round lists, rounds 5 and 10 scan first.
  sender().open_network_screen(false);
  // Rounds are counted from 0, so of rounds 2 to 11 only 5 and 10 meet round % 5 == 0 and scan;
  // that gives the two entries checked below.
  for (int round = 2; round <= 11; ++round) {
    SCOPED_TRACE(round);
    backend->calls.clear();
    advance(2s);
    const Calls expected = round % 5 == 0 ? Calls{"scan", "networks", "status"} : Calls{"networks", "status"};
    EXPECT_EQ(backend->calls, expected);
    ASSERT_TRUE(state().network_screen);
    EXPECT_EQ(state().network_screen->networks, (std::vector<WifiNetwork>{kafe, bahce}));
    EXPECT_FALSE(state().network_screen->scanning);
  }
  // At both scans the screen already showed scanning, and by the end of each round the flag was
  // cleared again.
  EXPECT_EQ(scanning_at_scan, (std::vector<bool>{true, true}));

  sender().close_network_screen();
  backend->calls.clear();
  advance(2s);  // round 12
  EXPECT_EQ(backend->calls, Calls{"status"});

  // `run` lets the monitor see the stop and end; after that, 10 s more gives no call and leaves no
  // timer.
  stop();
  run();
  backend->calls.clear();
  advance(10s);
  EXPECT_TRUE(backend->calls.empty());
  EXPECT_EQ(next_wait(), std::nullopt);
}

TEST_F(NetworkTest, MonitorScansAtRoundZeroWhenTheScreenIsAlreadyOpen) {
  sender().open_network_screen(false);
  // The list fails with NotFound and the scan fails with a plain error text.
  backend->listed = network::NetworksResult(NetworkError{NetworkError::NotFound{}});
  backend->scan_answer = NetworkError::other("tarama olmadı");
  auto [stop, stopped] = stop_signal();
  spawn(watch_network(context, std::move(stopped)));
  EXPECT_EQ(backend->calls, (Calls{"scan", "networks", "status"}));
  // A failed scan is ignored and a failed list is an empty one.
  ASSERT_TRUE(state().network_screen);
  EXPECT_TRUE(state().network_screen->networks.empty());
  EXPECT_FALSE(state().network_screen->scanning);
  // Neither failure reaches the screen's error field.
  EXPECT_FALSE(state().network_screen->error);
  stop();
  run();
}

TEST_F(NetworkTest, MonitorSleepsAfterEachRoundAndStopsWhenItsStopIsDropped) {
  // Each status call now waits 700 ms, so every round takes two advances: one to end the status
  // wait and one for the sleep.
  backend->status_takes = 700ms;
  std::vector<async::Clock::time_point> asked;
  backend->on_call = [&](const std::string&) { asked.push_back(clock->now()); };
  {
    auto [stop, stopped] = stop_signal();
    spawn(watch_network(context, std::move(stopped)));
    // Three loops after round 0 give four status calls: one at the start and one after each 700 ms
    // + 2 s.
    for (int i = 0; i < 3; ++i) {
      advance(700ms);
      advance(2s);
    }
    ASSERT_EQ(asked.size(), 4u);
    // A round takes the backend's time, then the 2 s sleep follows.
    for (std::size_t i = 1; i < asked.size(); ++i) EXPECT_EQ(asked[i] - asked[i - 1], 2700ms) << i;
  }
  // Leaving the block destroyed `stop`; the fourth round is still in its status wait, so the 700
  // ms advance lets it end and the monitor then stops instead of sleeping again.
  run();
  advance(700ms);
  asked.clear();
  advance(10s);
  EXPECT_TRUE(asked.empty());
}

// ---- the refresh ----

TEST_F(NetworkTest, RefreshPublishesTheListWithTheStatus) {
  backend->status_answer = wifi_status("Kafe");
  backend->listed = std::vector<WifiNetwork>{kafe};

  // With the screen closed the list is dropped but the status is taken.
  spawn(refresh_network(context, false));
  EXPECT_EQ(backend->calls, (Calls{"networks", "status"}));
  EXPECT_EQ(state().network, wifi_status("Kafe"));
  EXPECT_FALSE(state().network_screen);

  sender().open_network_screen(true);
  EXPECT_TRUE(state().network_screen->scanning);  // shown at once, before any list
  bool scanning_during = false;
  backend->on_call = [&](const std::string& what) {
    // Reads the screen while the scan is running, to show the scanning flag stays set through the
    // scan.
    if (what == "scan") scanning_during = state().network_screen->scanning;
  };
  backend->calls.clear();
  spawn(refresh_network(context, true));
  EXPECT_EQ(backend->calls, (Calls{"scan", "networks", "status"}));
  EXPECT_TRUE(scanning_during);
  EXPECT_EQ(state().network_screen->networks, std::vector<WifiNetwork>{kafe});
  EXPECT_FALSE(state().network_screen->scanning);
  EXPECT_TRUE(state().network_screen->pin_required);
}

// ---- the Wi-Fi commands ----

TEST_F(NetworkTest, WifiCommandsCallTheBackendAndEndWithTheirOutcome) {
  // Cases with `pin_set` store this hash, so "1234" is the right PIN and "0000" a wrong one.
  const std::string pin_hash = argon2_hash("1234");
  struct Case {
    std::string name;
    Command command;
    bool pin_set = false;
    network::Result answer = {};
    Calls calls;  // besides the first list and the final refresh
    std::optional<std::string> outcome;
    std::optional<network::NetworksResult> listed = std::nullopt;  // none: Kafe and Bahçe
  };
  const network::Result wrong_password = NetworkError{NetworkError::WrongPassword{}};
  const network::Result timeout = NetworkError{NetworkError::Timeout{}};
  const std::string refused = "Bu işlem duvo PIN'i ister.";
  const std::vector<Case> cases = {
      {"saved network", Command::ConnectSavedNetwork{"Kafe"}, false, {}, {"activate Kafe ap-1"}, std::nullopt},
      {"saved network, first of two namesakes", Command::ConnectSavedNetwork{"Kafe"}, false, {},
       {"activate Kafe ap-1"}, std::nullopt, std::vector<WifiNetwork>{kafe, kafe_again}},
      {"saved network by another case", Command::ConnectSavedNetwork{"kafe"}, false, {}, {}, "Ağ bulunamadı."},
      {"saved network, wrong password", Command::ConnectSavedNetwork{"Kafe"}, false, wrong_password,
       {"activate Kafe ap-1"}, "Parola yanlış."},
      {"saved network, list failing", Command::ConnectSavedNetwork{"Kafe"}, false, {}, {}, "Ağ bulunamadı.",
       network::NetworksResult(NetworkError::other("liste yok"))},
      {"no saved network needs no PIN", Command::ConnectSavedNetwork{"Kafe"}, true, {}, {"activate Kafe ap-1"},
       std::nullopt},
      {"listed network without an id", Command::ConnectNetwork{"Bahçe", "gizli-parola", {}, {}, WifiSecurity::Wpa2},
       false, {}, {"connect Bahçe sec=1 pw=gizli-parola id=ap-2"}, std::nullopt},
      {"hidden network", Command::ConnectNetwork{"Gizli", "gizli-parola", {}, {}, WifiSecurity::Wpa3}, false, {},
       {"connect Gizli sec=2 pw=gizli-parola id=<none>"}, std::nullopt},
      {"the command's own id", Command::ConnectNetwork{"Bahçe", {}, "ap-9", {}, WifiSecurity::Open}, false, {},
       {"connect Bahçe sec=0 pw=<none> id=ap-9"}, std::nullopt},
      {"connect times out", Command::ConnectNetwork{"Bahçe", "gizli-parola", {}, {}, WifiSecurity::Wpa2}, false,
       timeout, {"connect Bahçe sec=1 pw=gizli-parola id=ap-2"}, "Bağlantı 30 saniyede kurulamadı."},
      {"connect without the PIN", Command::ConnectNetwork{"Bahçe", "gizli-parola", {}, {}, WifiSecurity::Wpa2},
       true, {}, {}, refused},
      {"connect with a wrong PIN", Command::ConnectNetwork{"Bahçe", "gizli-parola", {}, "0000", WifiSecurity::Wpa2},
       true, {}, {}, "PIN yanlış. Kalan deneme: 4."},
      {"connect with the PIN", Command::ConnectNetwork{"Bahçe", "gizli-parola", {}, "1234", WifiSecurity::Wpa2},
       true, {}, {"connect Bahçe sec=1 pw=gizli-parola id=ap-2"}, std::nullopt},
      {"forget a saved network", Command::ForgetNetwork{"Kafe", {}}, false, {}, {"forget saved-1"}, std::nullopt},
      {"forget fails", Command::ForgetNetwork{"Kafe", {}}, false, NetworkError::other("silinemedi"),
       {"forget saved-1"}, "silinemedi"},
      {"forget a network that is not saved", Command::ForgetNetwork{"Bahçe", {}}, false, {}, {}, std::nullopt},
      {"forget a network that is not listed", Command::ForgetNetwork{"Yok", {}}, false, {}, {}, std::nullopt},
      {"forget without the PIN", Command::ForgetNetwork{"Kafe", {}}, true, {}, {}, refused},
      {"forget with the PIN", Command::ForgetNetwork{"Kafe", "1234"}, true, {}, {"forget saved-1"}, std::nullopt},
      {"Wi-Fi on needs no PIN", Command::SetWifiEnabled{true, {}}, true, {}, {"wifi on"}, std::nullopt},
      {"Wi-Fi off without the PIN", Command::SetWifiEnabled{false, {}}, true, {}, {}, refused},
      {"Wi-Fi off with the PIN", Command::SetWifiEnabled{false, "1234"}, true, {}, {"wifi off"}, std::nullopt},
      {"Wi-Fi off on a till without a PIN", Command::SetWifiEnabled{false, {}}, false, {}, {"wifi off"}, std::nullopt},
      {"Wi-Fi switch fails", Command::SetWifiEnabled{true, {}}, false, NetworkError::other("radyo yok"), {"wifi on"},
       "radyo yok"},
  };

  // Each case builds a new controller, so every case starts its counters and screen from scratch.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build();
    // The PIN hash is set on the context directly, not through the store.
    context->pin_hash.set(c.pin_set ? std::optional<std::string>(pin_hash) : std::nullopt);
    backend->listed = c.listed.value_or(std::vector<WifiNetwork>{kafe, bahce});
    backend->answer = c.answer;
    backend->status_answer = wifi_status("Kafe");
    sender().open_network_screen(c.pin_set);
    // An earlier outcome leaves `completed` at 1 and an error on the screen, so the case can check
    // whether the command clears that error while working and that `completed` then reaches 2.
    sender().finish_network_command("önceki hata");  // the outcome of an earlier command
    std::vector<NetworkScreen> during;
    // Only the command's own backend calls are recorded; the list and status calls around it are
    // skipped.
    backend->on_call = [&](const std::string& what) {
      if (what != "networks" && what != "status") during.push_back(*state().network_screen);
    };

    // Every command lists first and refreshes at the end, even when it is refused or finds
    // nothing, so only the middle part changes per case.
    Calls expected{"networks"};
    expected.insert(expected.end(), c.calls.begin(), c.calls.end());
    expected.insert(expected.end(), {"networks", "status"});
    EXPECT_EQ(command(c.command), expected);

    // The network being connected is shown while the backend works, with no old error.
    ASSERT_EQ(during.size(), c.calls.size());
    for (const NetworkScreen& s : during) {
      // While a connect works, `connecting` is set and the old error is gone; forget and the Wi-Fi
      // switch set no `connecting` and leave the earlier error in place.
      const bool connects = c.command.is<Command::ConnectNetwork>() || c.command.is<Command::ConnectSavedNetwork>();
      EXPECT_EQ(s.connecting.has_value(), connects);
      EXPECT_EQ(s.error.has_value(), !connects);
    }
    const NetworkScreen screen = *state().network_screen;
    EXPECT_EQ(screen.error, c.outcome);
    EXPECT_EQ(screen.connecting, std::nullopt);
    EXPECT_EQ(screen.completed, 2u);  // one for the earlier command, one for this one
    // A failed list shows as an empty one.
    EXPECT_EQ(screen.networks, backend->listed ? *backend->listed : std::vector<WifiNetwork>{});
    EXPECT_EQ(state().network, wifi_status("Kafe"));
  }
}

TEST_F(NetworkTest, WithTheUnmanagedBackendCommandsEndWithItsTexts) {
  // The unmanaged backend is used in place of the scripted one, so the outcomes are its own texts.
  build(std::make_shared<network::Unmanaged>());
  sender().open_network_screen(false);
  const struct {
    Command command;
    std::optional<std::string> outcome;
  } rows[] = {
      {Command::ConnectSavedNetwork{"Kafe"}, "Ağ bulunamadı."},
      {Command::ForgetNetwork{"Kafe", {}}, std::nullopt},
      {Command::ConnectNetwork{"Kafe", "gizli-parola", {}, {}, WifiSecurity::Wpa2}, "NetworkManager yok"},
      {Command::SetWifiEnabled{false, {}}, "NetworkManager yok"},
  };
  // `completed` grows by one for each command, also when the outcome is no error.
  std::uint32_t completed = 0;
  for (const auto& r : rows) {
    // The trace uses only the command's name, so no PIN or password shows in a failure.
    SCOPED_TRACE(r.command.name());
    spawn(run_network_command(context, r.command));
    EXPECT_EQ(state().network_screen->error, r.outcome);
    EXPECT_EQ(state().network_screen->completed, ++completed);
  }
  // The unmanaged backend's status is published as not managed.
  EXPECT_FALSE(state().network.managed);
}

TEST_F(NetworkTest, ACommandFinishingAfterTheScreenClosedChangesOnlyTheStatus) {
  backend->listed = std::vector<WifiNetwork>{kafe};
  backend->status_answer = wifi_status("Kafe");
  sender().open_network_screen(false);
  backend->on_call = [&](const std::string& what) {
    // The screen is closed while the activate call is in progress.
    if (what.starts_with("activate")) sender().close_network_screen();
  };
  spawn(run_network_command(context, Command::ConnectSavedNetwork{"Kafe"}));
  // Ending the command does not reopen the screen; only the status is published.
  EXPECT_EQ(state().network_screen, std::nullopt);
  EXPECT_EQ(state().network, wifi_status("Kafe"));
}

// Names match byte for byte: another case, a trailing space, or the same letters in decomposed
// form do not match, and with two matches the first in the list wins, so "Kafe" gives `kafe`, not
// `kafe_again`.
TEST(FindNetwork, TakesTheFirstExactNamesake) {
  const std::vector<WifiNetwork> listed{bahce, kafe, kafe_again};
  const struct {
    std::string ssid;
    std::optional<WifiNetwork> found;
  } rows[] = {
      {"Kafe", kafe},
      {"Bahçe", bahce},
      {"kafe", std::nullopt},
      {"Kafe ", std::nullopt},
      {"Bahc\xcc\xa7" "e", std::nullopt},  // the same name in decomposed form is another name
      {"", std::nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(find_network(listed, r.ssid), r.found) << r.ssid;
  // An empty list finds nothing.
  EXPECT_EQ(find_network({}, "Kafe"), std::nullopt);
}

}  // namespace
}  // namespace pos_core::controller
