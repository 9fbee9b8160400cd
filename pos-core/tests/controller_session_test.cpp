// The till end to end without a window: the controller's main task against the fake business on
// 127.0.0.1, with the real cloud client, a store in a temporary directory, the printer sending
// to a loopback listener, and every schedule (polls, debounce, retries, heartbeats) on a manual
// clock that the test moves.
//
// The runtime has two worker threads as in the till. The test thread only reads the published
// state, moves the clock, and drives the business; every limit below is a guard against a hang,
// far beyond what the work takes on a loaded machine.

#include "controller/controller.hpp"
#include "controller/handle.hpp"
#include "printer/escpos.hpp"
#include "release/boot.hpp"
#include "store/store.hpp"

#include "fake_business.hpp"
#include "printer_listener.hpp"
#include "release_test_support.hpp"
#include "test_support.hpp"

#include <sqlite3.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <date/date.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pos_core::controller {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using pos_core::testing::argon2_hash;
using pos_core::testing::TempDir;
namespace fj = fake_cloud::json;
using fake_cloud::Business;
using namespace std::chrono_literals;

constexpr auto patience = 20s;

// Waits in real time for what the till's threads do.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = patience) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The kitchen printer on loopback.
class PrinterListener : public fake_cloud::PrinterListener {
 public:
  PrinterConfig config() const {
    return PrinterConfig{PrinterTarget{PrinterTarget::Network{"127.0.0.1", port()}}, CodePage::PC857};
  }
  // The bytes of the i-th ticket received.
  escpos::Bytes ticket(std::size_t i) const {
    const std::string t = tickets().at(i);
    return escpos::Bytes(t.begin(), t.end());
  }
};

// A network backend whose status the test sets.
class TestNetwork final : public network::NetworkBackend {
 public:
  void set(NetworkStatus s) {
    std::lock_guard lock(mutex_);
    status_ = std::move(s);
  }
  asio::awaitable<NetworkStatus> status() override {
    std::lock_guard lock(mutex_);
    ++status_calls_;
    co_return status_;
  }
  int status_calls() {
    std::lock_guard lock(mutex_);
    return status_calls_;
  }
  asio::awaitable<network::Result> scan() override { co_return network::Result{}; }
  asio::awaitable<network::NetworksResult> networks() override {
    co_return network::NetworksResult{std::vector<WifiNetwork>{}};
  }
  asio::awaitable<network::Result> activate(WifiNetwork) override { co_return network::Result{}; }
  asio::awaitable<network::Result> connect(std::string, WifiSecurity, std::optional<std::string>,
                                           std::optional<std::string>) override {
    co_return network::Result{};
  }
  asio::awaitable<network::Result> forget(std::string) override { co_return network::Result{}; }
  asio::awaitable<network::Result> set_wifi_enabled(bool) override { co_return network::Result{}; }
  std::string_view name() const noexcept override { return "test"; }

 private:
  std::mutex mutex_;
  NetworkStatus status_;
  int status_calls_ = 0;
};

// Orders from guests go straight to NEW; the kitchen ticket setting is on.
fj::Value scenario(std::optional<std::string> pin_hash = std::nullopt) {
  fj::Value s = fj::parse(R"({
    "business": {"id": "biz-t", "name": "Deneme Lokantası", "slug": "deneme", "timezone": "Europe/Istanbul"},
    "settings": {"confirmation_mode": "OFF", "day_cutoff": "04:00", "kitchen_ticket": true},
    "device": {"id": "dev-t", "name": "Kasa T"},
    "business_day": "2026-03-14",
    "rooms": [{"id": "r-1", "name": "Salon", "tables": [{"id": "t-1", "label": "1"}, {"id": "t-2", "label": "2"}]}],
    "menu": {"categories": [{"id": "c-1", "name": "İçecekler", "products": [
      {"id": "p-ayran", "name": "Ayran", "price_minor": 4000},
      {"id": "p-cay", "name": "Çay", "price_minor": 1500}]}]}
  })");
  if (pin_hash) {
    fj::Value device = *s.find("device");
    device.set("pin_hash", *pin_hash);
    s.set("device", std::move(device));
  }
  return s;
}

const date::sys_days utc_base = date::year{2026} / 3 / 14;

class TillTest : public ::testing::Test {
 protected:
  explicit TillTest(fj::Value business_scenario = scenario(), fake_cloud::BusinessOptions options = {})
      : business(business_scenario, std::move(options)) {}
  ~TillTest() override {
    stop();
    work_.reset();
    io_.stop();
    for (auto& t : threads_)
      if (t.joinable()) t.join();
  }

  // Builds the controller over the store as `prepare` leaves it and spawns its main task.
  void start(const std::function<void(store::Store&)>& prepare = {}) {
    auto opened = store::Store::open(dir_.path);
    ASSERT_TRUE(opened) << opened.error().text();
    if (prepare) prepare(*opened);

    ControllerRuntime runtime;
    runtime.executor = io_.get_executor();
    runtime.blocking = pool_.get_executor();
    runtime.clock = clock_;
    runtime.utc_now = [clock = clock_] { return utc_base + (clock->now() - async::Clock::time_point{}); };
    runtime.exit_process = [this](int status) {
      std::lock_guard lock(mutex_);
      exits_.push_back(status);
    };
    TaskHooks hooks = default_tasks ? TaskHooks::defaults() : TaskHooks{};
    hooks.stream_message = [this](const events::StreamMessage& m) {
      std::lock_guard lock(mutex_);
      messages_.push_back(m);
    };
    if (!default_tasks) {
      hooks.check_release = [this](const auto&, const api::ApiClient&, const std::string& token) {
        std::lock_guard lock(mutex_);
        release_checks_.push_back(token);
      };
    }

    auto built = Controller::create(config, std::move(*opened), network, std::move(runtime), std::move(hooks));
    ASSERT_TRUE(built) << built.error();
    ui_.emplace(std::move(built->second));
    if (before_run) before_run();
    asio::co_spawn(io_, Controller::run(std::move(built->first)), [done = done_](std::exception_ptr e) {
      if (e) ADD_FAILURE() << "the main task threw";
      done->store(true);
    });
    for (auto& t : threads_) t = std::thread([this] { io_.run(); });
  }

  // A till that is already paired with the business.
  void start_paired(const std::function<void(store::Store&)>& more = {}) {
    token = business.issue_token();
    start([&](store::Store& s) {
      ASSERT_TRUE(s.save_device_token(token));
      if (more) more(s);
    });
  }

  // Closes the UI's queue; the main task must end.
  void stop() {
    if (!ui_) return;
    ui_.reset();
    EXPECT_TRUE(eventually([&] { return done_->load(); })) << "the main task did not end";
  }

  PosState state() const { return ui_->state().get(); }
  UiHandle& ui() { return *ui_; }
  void send(Command c) { ASSERT_TRUE(ui_->send(std::move(c))); }

  bool loaded_and_online() const {
    return ui_->state().read([](const PosState& s) { return s.phase.loaded() && s.link.tag() == 1; });
  }

  UtcTime utc() const { return utc_base + (clock_->now() - async::Clock::time_point{}); }

  // Waits until the till's next timer is due `d` from now.
  void await_wait(async::Clock::duration d) {
    const auto due = clock_->now() + d;
    ASSERT_TRUE(eventually([&] { return clock_->next_deadline() == due; }))
        << "no wait of " << std::chrono::duration_cast<std::chrono::milliseconds>(d).count() << " ms; next timer in "
        << (clock_->next_deadline()
                ? std::chrono::duration_cast<std::chrono::milliseconds>(*clock_->next_deadline() - clock_->now()).count()
                : -1)
        << " ms";
  }
  // As await_wait, then moves the clock there.
  void expect_wait(async::Clock::duration d) {
    await_wait(d);
    clock_->advance(d);
  }

  std::vector<fake_cloud::RecordedRequest> requests(std::string_view method, std::string_view path) {
    std::vector<fake_cloud::RecordedRequest> out;
    for (auto& r : business.server().requests())
      if (r.method == method && r.path == path) out.push_back(std::move(r));
    return out;
  }
  std::string request_list() {
    std::string out;
    for (auto& r : business.server().requests())
      out += fmt::format("{} {} conn {} #{}\n", r.method, r.path, r.connection, r.index_on_connection);
    return out;
  }
  std::size_t snapshots() { return requests("QUERY", "/api/v1/pos/snapshot").size(); }

  std::size_t messages() const {
    std::lock_guard lock(mutex_);
    return messages_.size();
  }
  // Waits until the session has acted on `n` stream messages in all.
  void await_messages(std::size_t n) {
    ASSERT_TRUE(eventually([&] { return messages() >= n; }))
        << "the session took " << messages() << " messages; the business's last event is "
        << business.last_event_id() << " with " << business.open_streams() << " open streams; requests:\n"
        << request_list();
  }
  // Emits an event and waits until the session has taken that one (its refresh is then armed).
  // Counting messages would not do: the hook for the stream's Opened may run only after the
  // published link already says online.
  void emit_and_take() {
    const std::string id = business.emit_event();
    ASSERT_TRUE(eventually([&] { return took_event(id); }))
        << "the session did not take " << id << "; it took " << messages() << " messages; requests:\n"
        << request_list();
  }
  bool took_event(const std::string& id) const {
    std::lock_guard lock(mutex_);
    return std::any_of(messages_.begin(), messages_.end(), [&](const events::StreamMessage& m) {
      const auto* event = std::get_if<events::Event>(&m);
      return event && event->envelope.id == id;
    });
  }

  std::optional<Order> shown_order(const std::string& id) const {
    return ui_->state().read([&](const PosState& s) -> std::optional<Order> {
      const Snapshot* snapshot = s.phase.snapshot();
      if (!snapshot) return std::nullopt;
      for (const Order& o : snapshot->active_orders)
        if (o.id == id) return o;
      return std::nullopt;
    });
  }

  bool token_file() const { return fs::exists(dir_.path / "device_token"); }
  std::vector<int> exits() const {
    std::lock_guard lock(mutex_);
    return exits_;
  }

  Business business;
  ControllerConfig config{business.base_url(), "Test", "0.1.0", std::nullopt, std::nullopt,
                          std::nullopt,        std::nullopt, true};
  std::shared_ptr<network::NetworkBackend> network = std::make_shared<network::Unmanaged>();
  std::string token;
  TempDir dir_{"duvo-session"};

  std::shared_ptr<async::ManualClock> clock_ = std::make_shared<async::ManualClock>();
  mutable std::mutex mutex_;
  std::vector<events::StreamMessage> messages_;
  std::vector<std::string> release_checks_;
  std::vector<int> exits_;
  // The till's own background tasks (network monitor, release check, installation,
  // confirmation) instead of none.
  bool default_tasks = false;
  // Runs once the UI's end exists, before the main task starts.
  std::function<void()> before_run;

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
  asio::thread_pool pool_{1};
  std::thread threads_[2];
  std::shared_ptr<std::atomic<bool>> done_ = std::make_shared<std::atomic<bool>>(false);
  std::optional<UiHandle> ui_;
};

// ---- pairing ----

TEST_F(TillTest, PairsFromNoTokenToLoaded) {
  struct Frame {
    std::size_t phase;
    std::optional<PairingNote> note;
    bool code = false;
    std::uint8_t link = 0;
  };
  std::mutex frames_mutex;
  std::vector<Frame> frames;
  std::optional<Subscription> subscription;

  // Every frame the main task publishes, in order.
  before_run = [&] {
    subscription.emplace(ui().state().subscribe([&] {
      Frame f = ui().state().read([](const PosState& s) {
        Frame f{s.phase.value.index(), std::nullopt, false, s.link.tag()};
        if (const PairingView* v = s.phase.pairing()) {
          f.note = v->note;
          f.code = v->user_code.has_value();
        }
        return f;
      });
      std::lock_guard lock(frames_mutex);
      frames.push_back(std::move(f));
    }));
  };
  start();
  ASSERT_TRUE(eventually([&] { return state().phase.pairing() && state().phase.pairing()->user_code; }));
  const auto pairing = business.pairing();
  ASSERT_TRUE(pairing);
  const PosState shown = state();
  const PairingView& view = *shown.phase.pairing();
  EXPECT_EQ(view.user_code, pairing->user_code);
  EXPECT_EQ(view.verification_link, business.base_url() + "/pair?code=" + pairing->user_code);
  EXPECT_EQ(view.panel_address, business.base_url());
  EXPECT_EQ(view.note, PairingNote(PairingNote::Waiting{}));
  EXPECT_EQ(view.expires_at, utc() + 600s);
  EXPECT_EQ(shown.link, LinkStatus(LinkStatus::Online{}));
  EXPECT_FALSE(token_file());

  // A poll every 5 s: pending, then the token once the code is confirmed in the panel.
  expect_wait(5s);
  ASSERT_TRUE(eventually([&] { return business.pairing()->polls == 1; }));
  EXPECT_TRUE(state().phase.pairing());
  ASSERT_TRUE(business.approve_pairing());
  expect_wait(5s);
  ASSERT_TRUE(eventually([&] { return loaded_and_online(); }));
  EXPECT_EQ(business.pairing()->polls, 2u);
  EXPECT_EQ(state().phase.snapshot()->device.name, "Kasa T");
  EXPECT_TRUE(token_file());
  ASSERT_TRUE(eventually([&] { return business.heartbeats().size() == 1; }));
  {
    std::lock_guard lock(mutex_);
    ASSERT_EQ(release_checks_.size(), 1u);
    EXPECT_FALSE(release_checks_[0].empty());
  }
  // The cache is written off the session, so it may come a moment after the screen.
  ASSERT_TRUE(eventually([&] {
    auto cache = store::Store::open(dir_.path)->load_snapshot();
    return cache && *cache && (*cache)->body.find("\"Kasa T\"") != std::string::npos;
  }));

  subscription.reset();
  std::lock_guard lock(frames_mutex);
  // The code was requested with the note Requesting while the link said Connecting.
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.front().phase, 1u);
  EXPECT_EQ(frames.front().note, PairingNote(PairingNote::Requesting{}));
  EXPECT_FALSE(frames.front().code);
  EXPECT_EQ(frames.front().link, 0u);
}

TEST_F(TillTest, PairingRetriesTheCodeRequestWhileTheCloudIsUnreachable) {
  business.set_offline(true);
  start();
  for (std::uint64_t delay : {1, 2, 4, 8, 16, 30, 30}) {
    ASSERT_TRUE(eventually([&] {
      const PosState s = state();
      const auto* offline = std::get_if<LinkStatus::Offline>(&s.link.value);
      return offline && offline->retry_in_secs == delay && clock_->next_deadline() == clock_->now() + 1s * delay;
    })) << delay;
    const PosState s = state();
    const auto& offline = std::get<LinkStatus::Offline>(s.link.value);
    EXPECT_EQ(offline.reason, OfflineReason::ServerUnreachable);
    EXPECT_EQ(offline.next_retry_at, utc() + 1s * delay);
    EXPECT_EQ(offline.last_online, std::nullopt);
    EXPECT_EQ(s.phase.pairing()->note,
              PairingNote(PairingNote::Error{"Sunucuya ulaşılamıyor. Ağ bağlantısını denetleyin."}));
    if (delay == 16) {
      // RetryNow makes the next request at once.
      send(Command::RetryNow{});
      continue;
    }
    clock_->advance(1s * delay);
  }
  business.set_offline(false);
  send(Command::RetryNow{});
  ASSERT_TRUE(eventually([&] { return state().phase.pairing() && state().phase.pairing()->user_code; }));
  EXPECT_EQ(state().link, LinkStatus(LinkStatus::Online{}));
  EXPECT_EQ(state().phase.pairing()->note, PairingNote(PairingNote::Waiting{}));
}

TEST_F(TillTest, DeniedAndExpiredCodesAreReplacedWithTheirNote) {
  const auto code_requests = [&] { return requests("POST", "/api/v1/pos/pairing").size(); };
  const auto shown_code = [&] {
    const PosState s = state();
    return s.phase.pairing() ? s.phase.pairing()->user_code : std::nullopt;
  };
  start();
  ASSERT_TRUE(eventually([&] { return shown_code().has_value(); }));
  const auto first = shown_code();

  ASSERT_TRUE(business.deny_pairing());
  expect_wait(5s);
  ASSERT_TRUE(eventually([&] { return code_requests() == 2 && shown_code() != first; }));
  EXPECT_EQ(state().phase.pairing()->note, PairingNote(PairingNote::Denied{}));
  EXPECT_EQ(shown_code(), business.pairing()->user_code);

  // Two slow-downs: the polls come 10 s, then 15 s apart; then the code expires.
  business.slow_down_polls(2);
  expect_wait(5s);
  expect_wait(10s);
  expect_wait(15s);
  ASSERT_TRUE(eventually([&] { return business.pairing()->polls == 3; }));
  await_wait(15s);
  ASSERT_TRUE(business.expire_pairing());
  clock_->advance(15s);
  ASSERT_TRUE(eventually([&] { return code_requests() == 3; }));
  ASSERT_TRUE(eventually([&] { return state().phase.pairing()->note == PairingNote(PairingNote::Expired{}); }));
  EXPECT_EQ(business.pairing()->polls, 0u);
}

TEST_F(TillTest, AnUnreadableStoreIsReadAgainEveryFiveSecondsAndNeverPairedOver) {
  {
    std::ofstream bad(dir_.path / "device_token", std::ios::binary);
    bad << "\xff\xfe";  // not UTF-8
  }
  start();
  for (int i = 0; i < 3; ++i) expect_wait(5s);
  // The file is mended only once the read that the last step started has failed too: mended
  // sooner, that read could find the token already.
  await_wait(5s);
  EXPECT_TRUE(std::holds_alternative<SessionPhase::Starting>(state().phase.value));
  EXPECT_TRUE(requests("POST", "/api/v1/pos/pairing").empty());

  ASSERT_TRUE(store::replace_file(dir_.path / "device_token", business.issue_token()));
  clock_->advance(5s);
  ASSERT_TRUE(eventually([&] { return loaded_and_online(); }));
  EXPECT_TRUE(requests("POST", "/api/v1/pos/pairing").empty());
}

TEST_F(TillTest, UnpairingWhilePairingEndsTheNextSessionAtOnce) {
  start();
  ASSERT_TRUE(eventually([&] { return state().phase.pairing() && state().phase.pairing()->user_code; }));
  send(Command::OpenSettings{});  // the desktop shows the settings while pairing
  send(Command::Unpair{});
  // The Unpair cuts the poll's wait short: the poll goes at once.
  ASSERT_TRUE(eventually([&] { return business.pairing()->polls == 1; }));
  EXPECT_FALSE(state().settings);
  ASSERT_TRUE(business.approve_pairing());
  expect_wait(5s);
  // The session that follows ends before it connects; the new token is forgotten.
  ASSERT_TRUE(eventually([&] { return requests("POST", "/api/v1/pos/pairing").size() == 2; }));
  ASSERT_TRUE(eventually([&] { return state().phase.pairing() && state().phase.pairing()->user_code; }));
  EXPECT_EQ(snapshots(), 0u);
  EXPECT_FALSE(token_file());
  EXPECT_EQ(state().phase.pairing()->note, PairingNote(PairingNote::Waiting{}));
}

TEST_F(TillTest, AKioskWithoutAnyConnectionOpensItsWifiScreenToPair) {
  auto backend = std::make_shared<TestNetwork>();
  NetworkStatus none;
  none.managed = true;
  backend->set(none);
  network = backend;
  config.desktop = false;
  start();
  ASSERT_TRUE(eventually([&] { return state().phase.pairing() && state().phase.pairing()->user_code; }));
  EXPECT_TRUE(state().network_screen);
}

class TillWithHastyPairingTest : public TillTest {
 protected:
  static fake_cloud::BusinessOptions hasty() {
    fake_cloud::BusinessOptions options;
    options.pairing_interval = 0;
    return options;
  }
  TillWithHastyPairingTest() : TillTest(scenario(), hasty()) {}
};

// A cloud that asks for polls 0 s apart still gets them a second apart, not in a busy loop.
TEST_F(TillWithHastyPairingTest, PollsComeASecondApartWhateverTheIntervalSays) {
  start();
  ASSERT_TRUE(eventually([&] { return state().phase.pairing() && state().phase.pairing()->user_code; }));
  for (unsigned polls = 1; polls <= 3; ++polls) {
    expect_wait(1s);
    ASSERT_TRUE(eventually([&] { return business.pairing()->polls == polls; }));
  }
  await_wait(1s);
  EXPECT_EQ(business.pairing()->polls, 3u);
}

class TillWithShortCodesTest : public TillTest {
 protected:
  static fake_cloud::BusinessOptions short_codes() {
    fake_cloud::BusinessOptions options;
    options.pairing_interval = 3600;
    options.pairing_expires_in = 6;
    return options;
  }
  TillWithShortCodesTest() : TillTest(scenario(), short_codes()) {}
};

// A code that expires long before the next poll is due is not left on screen for the interval:
// the poll comes when the code expires and a new code is asked for, as on any expiry.
TEST_F(TillWithShortCodesTest, ACodeIsReplacedWhenItExpiresWhateverThePollInterval) {
  const auto code_requests = [&] { return requests("POST", "/api/v1/pos/pairing").size(); };
  start();
  ASSERT_TRUE(eventually([&] { return state().phase.pairing() && state().phase.pairing()->user_code; }));
  EXPECT_EQ(state().phase.pairing()->expires_at, utc() + 6s);
  for (std::size_t codes = 2; codes <= 3; ++codes) {
    expect_wait(6s);
    ASSERT_TRUE(eventually([&] { return code_requests() == codes && state().phase.pairing()->expires_at == utc() + 6s; }))
        << codes;
    EXPECT_EQ(state().phase.pairing()->note, PairingNote(PairingNote::Expired{}));
    EXPECT_EQ(business.pairing()->polls, 0u);  // of the new code
  }
}

// ---- the session ----

TEST_F(TillTest, EventsAreDebouncedAndAResyncFetchesAtOnce) {
  start_paired();
  ASSERT_TRUE(eventually([&] { return loaded_and_online(); }));
  await_messages(1);  // Opened
  const std::size_t fetched = snapshots();
  ASSERT_EQ(fetched, 1u);

  // Two events 100 ms apart: one fetch, 250 ms after the first.
  const auto first = clock_->now();
  emit_and_take();
  EXPECT_EQ(clock_->next_deadline(), first + 250ms);
  clock_->advance(100ms);
  emit_and_take();
  EXPECT_EQ(clock_->next_deadline(), first + 250ms);
  clock_->advance(149ms);
  EXPECT_EQ(snapshots(), fetched);
  clock_->advance(1ms);
  ASSERT_TRUE(eventually([&] { return snapshots() == fetched + 1; }));

  // An event after the fetch sets a new deadline (taken once the refresh is done).
  emit_and_take();
  EXPECT_EQ(snapshots(), fetched + 1);
  EXPECT_EQ(clock_->next_deadline(), clock_->now() + 250ms);

  // A resync fetches at once, without waiting for that deadline.
  const std::size_t before = messages();
  business.resync_streams();
  await_messages(before + 1);
  ASSERT_TRUE(eventually([&] { return snapshots() == fetched + 2; }));
  {
    std::lock_guard lock(mutex_);
    EXPECT_TRUE(std::holds_alternative<events::Resync>(messages_.back()));
  }
}

// A stream held open that says nothing (a proxy that holds it): the heartbeat tick that finds
// nothing heard for a while fetches the snapshot, so a change reaches the screen within two
// minutes. A stream that brings its changes, between keep-alive comments, costs no fetch but
// theirs.
TEST_F(TillTest, AChangeMadeWhileTheStreamIsSilentIsShownWithinTwoMinutes) {
  start_paired();
  ASSERT_TRUE(eventually([&] { return loaded_and_online(); }));
  await_messages(1);  // Opened
  ASSERT_TRUE(eventually([&] { return business.heartbeats().size() == 1 && business.open_streams() == 1; }));
  const auto heartbeats = [&] { return business.heartbeats().size(); };

  // Healthy: a keep-alive every 20 s and a change every two minutes, ten minutes long: no fetch
  // but the first and one for each change.
  std::size_t taken = messages();
  std::size_t changes = 0;
  for (int i = 0; i < 30; ++i) {
    if (i % 6 == 0) {
      emit_and_take();
      ++taken;
      ++changes;
    }
    business.keep_alive();
    await_messages(++taken);
    clock_->advance(20s);
    ASSERT_TRUE(eventually([&] { return heartbeats() == 1 + static_cast<std::size_t>(i + 1) / 3; })) << i;
    ASSERT_TRUE(eventually([&] { return snapshots() == 1 + changes; })) << i;
  }
  EXPECT_EQ(snapshots(), 1 + changes);
  const std::size_t fetched = snapshots();

  // Silent: the guest's order reaches no stream. The next tick, a minute on, finds nothing heard
  // for 80 s and fetches.
  business.mute_streams(true);
  const std::string id = business.add_guest_order({"t-1", {{"p-cay", 1, {}, std::nullopt}}, std::nullopt, "tr"});
  const auto changed = clock_->now();
  expect_wait(60s);
  ASSERT_TRUE(eventually([&] { return shown_order(id).has_value(); }));
  EXPECT_LE(clock_->now() - changed, 120s);
  EXPECT_EQ(snapshots(), fetched + 1);
  EXPECT_EQ(business.open_streams(), 1u);  // still open: the session never saw a loss
  // While the silence lasts, a fetch a minute at most.
  expect_wait(60s);
  ASSERT_TRUE(eventually([&] { return snapshots() == fetched + 2; }));
  ASSERT_TRUE(eventually([&] { return heartbeats() == 13; }));
  await_wait(60s);
  EXPECT_EQ(snapshots(), fetched + 2);
}

// A stream that goes on with keep-alive comments and brings no event (the event source behind
// the server broke, its HTTP layer keeps the stream alive) shows that the line is up, not that
// the till is current: a heartbeat tick that finds nothing but comments for three minutes
// fetches the snapshot, so the guests' orders still reach the screen. Comments alone cost one
// fetch in three minutes, not one a minute as silence does; once events come again they cost
// nothing more.
TEST_F(TillTest, OrdersBehindAStreamOfKeepAlivesOnlyAreShownWithinThreeMinutes) {
  start_paired();
  ASSERT_TRUE(eventually([&] { return loaded_and_online(); }));
  await_messages(1);  // Opened
  ASSERT_TRUE(eventually([&] { return business.heartbeats().size() == 1 && business.open_streams() == 1; }));
  const auto heartbeats = [&] { return business.heartbeats().size(); };
  business.withhold_events(true);

  // A keep-alive every 15 s for ten minutes; a guest order at the start and one just after the
  // first fetch it brought.
  const auto start = clock_->now();
  struct Placed {
    std::string id;
    async::Clock::time_point at;
    std::optional<async::Clock::time_point> shown;
  };
  std::vector<Placed> orders;
  const auto place = [&] {
    orders.push_back({business.add_guest_order({"t-1", {{"p-cay", 1, {}, std::nullopt}}, std::nullopt, "tr"}),
                      clock_->now(), std::nullopt});
  };
  place();
  std::size_t taken = messages();
  for (int i = 1; i <= 40; ++i) {
    business.keep_alive();
    await_messages(++taken);
    clock_->advance(15s);
    if (i % 4 == 0) {
      ASSERT_TRUE(eventually([&] { return heartbeats() == 1 + static_cast<std::size_t>(i / 4); })) << i;
    }
    for (Placed& o : orders) {
      // An order is due on screen at the tick three minutes after it was placed, at the latest.
      if (!o.shown && clock_->now() - o.at >= 180s) {
        ASSERT_TRUE(eventually([&] { return shown_order(o.id).has_value(); }))
            << "placed at " << (o.at - start) / 1s << " s";
      }
      if (!o.shown && shown_order(o.id)) o.shown = clock_->now();
    }
    if (orders.size() == 1 && orders[0].shown) place();
  }
  ASSERT_EQ(orders.size(), 2u);
  for (const Placed& o : orders) EXPECT_LE(*o.shown - o.at, 180s);
  EXPECT_LE(snapshots(), 1u + 600 / 180);
  EXPECT_EQ(business.open_streams(), 1u);

  // Events again: each costs its own fetch and no tick adds one, however few they are.
  business.withhold_events(false);
  const std::size_t fetched = snapshots();
  for (int i = 1; i <= 24; ++i) {
    if (i % 8 == 1) {
      emit_and_take();
      ++taken;
    }
    business.keep_alive();
    await_messages(++taken);
    clock_->advance(15s);
    if (i % 4 == 0) {
      ASSERT_TRUE(eventually([&] { return heartbeats() == 11 + static_cast<std::size_t>(i / 4); })) << i;
    }
    ASSERT_TRUE(eventually([&] { return snapshots() == fetched + static_cast<std::size_t>(i + 7) / 8; })) << i;
  }
  EXPECT_EQ(snapshots(), fetched + 3);
}

TEST_F(TillTest, AcceptingANewOrderPrintsOneKitchenTicket) {
  PrinterListener printer;
  start_paired([&](store::Store& s) { ASSERT_TRUE(s.set_setting("printer", printer.config().serialize())); });
  ASSERT_TRUE(eventually([&] { return loaded_and_online(); }));

  const std::string id = business.add_guest_order({"t-1", {{"p-ayran", 2, {}, "buzlu"}}, std::nullopt, "tr"});
  await_messages(2);
  clock_->advance(250ms);
  ASSERT_TRUE(eventually([&] { return shown_order(id).has_value(); }));
  const Order guest = *shown_order(id);
  ASSERT_EQ(guest.status, OrderStatus::New);

  // Staff accept it: the answer's refresh shows it ACCEPTED and its ticket prints.
  send(Command::TransitionOrder{id, std::nullopt, guest.version, OrderStatus::Accepted});
  ASSERT_TRUE(eventually([&] { return printer.tickets().size() == 1; }));
  ASSERT_TRUE(eventually([&] { return !state().printer.printing; }));
  // The ticket is asked for just before the snapshot is shown, so on a busy machine it may be
  // printed first.
  ASSERT_TRUE(eventually([&] { return shown_order(id) && shown_order(id)->status == OrderStatus::Accepted; }));
  const Order accepted = *shown_order(id);
  EXPECT_EQ(accepted.status, OrderStatus::Accepted);
  const PosState now_shown = state();
  const Snapshot& shown = *now_shown.phase.snapshot();
  EXPECT_EQ(printer.ticket(0),
            escpos::kitchen_ticket(accepted, local_time(utc(), shown.time_zone()), CodePage::PC857));
  EXPECT_EQ(state().notice, (Notice{accepted.number_label + " güncellendi.", false}));
  EXPECT_TRUE(state().printer.queued.empty());

  // Moving on in the kitchen prints nothing more.
  for (OrderStatus to : {OrderStatus::Preparing, OrderStatus::Ready}) {
    const Order current = *shown_order(id);
    send(Command::TransitionOrder{id, std::nullopt, current.version, to});
    ASSERT_TRUE(eventually([&] { return shown_order(id) && shown_order(id)->status == to; }));
    clock_->advance(250ms);  // the event of the change may bring one more snapshot
  }
  // A ticket is asked for before its snapshot is shown; one asked for now would reach the
  // listener within this grace.
  ASSERT_TRUE(eventually([&] { return !state().printer.printing; }));
  EXPECT_FALSE(eventually([&] { return printer.tickets().size() > 1; }, 300ms));
  EXPECT_TRUE(state().printer.queued.empty());
}

TEST_F(TillTest, ALostLinkRetriesOnScheduleAndResumesFromTheNewSnapshot) {
  start_paired();
  ASSERT_TRUE(eventually([&] { return loaded_and_online(); }));
  emit_and_take();  // the till now knows an event id
  const std::string seen = business.last_event_id();
  clock_->advance(250ms);
  ASSERT_TRUE(eventually([&] { return snapshots() == 2; }));

  const UtcTime lost_at = utc();
  business.set_offline(true);
  // The first 5 s: a try every 500 ms, nothing shown.
  for (int i = 0; i < 10; ++i) {
    await_wait(500ms);
    EXPECT_EQ(state().link, LinkStatus(LinkStatus::Online{})) << i;
    clock_->advance(500ms);
  }
  // Then the offline state, and waits of 1, 2, 4, 8, 16, 30 s.
  for (std::uint64_t delay : {1, 2, 4, 8, 16, 30}) {
    ASSERT_TRUE(eventually([&] {
      const PosState s = state();
      const auto* offline = std::get_if<LinkStatus::Offline>(&s.link.value);
      return offline && offline->retry_in_secs == delay && clock_->next_deadline() == clock_->now() + 1s * delay;
    })) << delay;
    const auto offline = std::get<LinkStatus::Offline>(state().link.value);
    EXPECT_EQ(offline.last_online, lost_at);
    EXPECT_EQ(offline.next_retry_at, utc() + 1s * delay);
    EXPECT_EQ(offline.reason, OfflineReason::ServerUnreachable);
    // The last snapshot stays on screen.
    EXPECT_TRUE(state().phase.loaded());
    if (delay == 8) {
      send(Command::RetryNow{});  // cuts the wait short: the 16 s wait follows at once
      continue;
    }
    if (delay == 30) break;
    clock_->advance(1s * delay);
  }

  // The business moved on meanwhile; the till resumes from its new snapshot's event id.
  business.emit_event();
  business.emit_event();
  const std::string latest = business.last_event_id();
  business.set_offline(false);
  send(Command::RetryNow{});
  ASSERT_TRUE(eventually([&] { return loaded_and_online(); }));
  const auto streams = requests("QUERY", "/api/v1/pos/events");
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_NE(latest, seen);
  EXPECT_EQ(streams[1].header("Last-Event-ID"), latest);
  EXPECT_EQ(state().phase.snapshot()->last_event_id, latest);

  // The count started again once the stream brought an event: a new loss waits 500 ms first.
  emit_and_take();
  business.drop_connections();
  expect_wait(500ms);
  ASSERT_TRUE(eventually([&] { return loaded_and_online() && requests("QUERY", "/api/v1/pos/events").size() == 3; }));
}

// A stream that breaks as soon as it has opened is an outage like any other: the retries back
// off instead of reconnecting (snapshot, heartbeat, stream) every half second for ever.
TEST_F(TillTest, AStreamThatBreaksOnceOpenedBacksOffAsAnyOutage) {
  business.server().on("QUERY", "/api/v1/pos/events", [](const fake_cloud::RecordedRequest&) {
    fake_cloud::Reply r = fake_cloud::Reply::event_stream({});
    r.hang_up = true;  // the headers, then the connection cut
    return r;
  });
  start_paired();
  for (int i = 0; i < 10; ++i) expect_wait(500ms);
  for (std::uint64_t delay : {1, 2, 4}) expect_wait(1s * delay);
  ASSERT_TRUE(eventually([&] { return requests("QUERY", "/api/v1/pos/events").size() == 14; })) << request_list();
  await_wait(8s);
  EXPECT_EQ(snapshots(), 14u);
  EXPECT_TRUE(state().link.is_offline());
}

// While another process holds pos.db, the cache write waits on the store's busy time-out off the
// session: a command sent meanwhile is taken at once, and the write still lands once the
// database is free.
TEST_F(TillTest, ABusyStoreDoesNotHoldUpTheSession) {
  start_paired();
  ASSERT_TRUE(eventually([&] { return loaded_and_online(); }));
  await_messages(1);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir_.path / "pos.db").c_str(), &other), SQLITE_OK);
  sqlite3_busy_timeout(other, 20000);  // the connecting snapshot's write may still be going on
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

  const std::string id = business.add_guest_order({"t-2", {{"p-ayran", 1, {}, std::nullopt}}, std::nullopt, "tr"});
  ASSERT_TRUE(eventually([&] { return took_event(business.last_event_id()); }));
  clock_->advance(250ms);
  ASSERT_TRUE(eventually([&] { return shown_order(id).has_value(); }));
  send(Command::SetTablesView{true});
  ASSERT_TRUE(eventually([&] { return state().phase.loaded()->list_view; }));
  // The write is still waiting for the database: freed now, it goes through.
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  ASSERT_TRUE(eventually([&] {
    auto cache = store::Store::open(dir_.path)->load_snapshot();
    return cache && *cache && (*cache)->body.find(id) != std::string::npos;
  }));
}

TEST_F(TillTest, ACommandLostInTransportIsResentWithItsKeyAndAppliedOnce) {
  start_paired();
  ASSERT_TRUE(eventually([&] { return loaded_and_online(); }));
  send(Command::OpenTable{"t-1"});
  send(Command::OpenDayClose{});
  ASSERT_TRUE(eventually([&] {
    const PosState s = state();
    return s.bill_view && !s.bill_view->loading && s.day_close && s.day_close->day;
  }));

  // The command takes effect but its answers never arrive: parked, and the connection ends.
  business.lose_next_answers(2);
  send(Command::Remote{api::RemoteCommand::OpenBill{{"t-1"}}});
  const auto command_requests = [&] { return requests("POST", "/api/v1/pos/bills"); };
  ASSERT_TRUE(eventually([&] { return !command_requests().empty(); }));
  // Reconnect after 500 ms (and after each later loss of an answer, should one be left).
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(eventually([&] {
      return state().notice.has_value() || clock_->next_deadline() == clock_->now() + 500ms;
    }));
    if (state().notice) break;
    clock_->advance(500ms);
  }
  ASSERT_TRUE(state().notice.has_value());
  EXPECT_EQ(state().notice, (Notice{"Masa 1 açıldı.", false}));
  // The new stream is asked for once the reconnection's refreshes are done.
  ASSERT_TRUE(eventually([&] { return requests("QUERY", "/api/v1/pos/events").size() == 2; }));

  // Every send carried the one key, and the business applied it once.
  const auto sent = command_requests();
  ASSERT_GE(sent.size(), 2u);
  const auto key = sent[0].header("Idempotency-Key");
  ASSERT_TRUE(key);
  for (const auto& r : sent) EXPECT_EQ(r.header("Idempotency-Key"), key);
  const auto log = business.commands();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].key, *key);
  EXPECT_EQ(log[0].replays, sent.size() - 1);
  ASSERT_TRUE(business.open_bill_of("t-1"));
  const std::string bill_id = *business.open_bill_of("t-1");

  // The resend came after the reconnecting snapshot and before the bill and day refresh.
  const auto all = business.server().requests();
  std::size_t resend = 0;
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].method == "POST" && all[i].path == "/api/v1/pos/bills") resend = i;
  ASSERT_GT(resend, 0u);
  EXPECT_EQ(all[resend - 1].path, "/api/v1/pos/snapshot");
  std::vector<std::string> after;
  for (std::size_t i = resend + 1; i < all.size() && after.size() < 3; ++i) after.push_back(all[i].path);
  EXPECT_EQ(after, (std::vector<std::string>{"/api/v1/pos/snapshot", "/api/v1/pos/bills/" + bill_id,
                                             "/api/v1/pos/business-days/2026-03-14"}));
  EXPECT_EQ(state().bill_view->bill_id, bill_id);
}

// Closing the day moves the cloud on to the next one; the day-close screen keeps the closed day,
// and its summary prints under that day's date with the frozen figures.
TEST_F(TillTest, AClosedDayStaysOnItsScreenAndPrintsUnderItsOwnDate) {
  PrinterListener printer;
  start_paired([&](store::Store& s) { ASSERT_TRUE(s.set_setting("printer", printer.config().serialize())); });
  ASSERT_TRUE(eventually([&] { return loaded_and_online(); }));
  const json::Date today{2026, 3, 14};
  const json::Date next{2026, 3, 15};
  send(Command::OpenDayClose{});
  ASSERT_TRUE(eventually([&] { return state().day_close && state().day_close->day; }));
  ASSERT_EQ(state().day_close->day->status, BusinessDayStatus::Open);
  const auto day_fetches = [&] {
    std::size_t n = 0;
    for (const auto& r : business.server().requests()) n += r.path.starts_with("/api/v1/pos/business-days/") ? 1 : 0;
    return n;
  };
  const std::size_t before = day_fetches();

  send(Command::Remote{api::RemoteCommand::CloseBusinessDay{today}});
  // The answer's refresh: the next day's snapshot, then the day fetched again. A view command
  // sent once that fetch has arrived is taken after the refresh has shown its answer.
  ASSERT_TRUE(eventually([&] { return day_fetches() > before + 1; })) << request_list();
  send(Command::SetTablesView{true});
  ASSERT_TRUE(eventually([&] { return state().phase.loaded()->list_view; }));
  const PosState shown = state();
  EXPECT_EQ(shown.phase.snapshot()->business_day, next);
  ASSERT_TRUE(shown.day_close && shown.day_close->day);
  EXPECT_EQ(shown.day_close->day->date, today);
  EXPECT_EQ(shown.day_close->day->status, BusinessDayStatus::Closed);
  EXPECT_TRUE(requests("QUERY", "/api/v1/pos/business-days/2026-03-15").empty());

  send(Command::PrintDaySummary{});
  ASSERT_TRUE(eventually([&] { return printer.tickets().size() == 1; }));
  Snapshot dated = *shown.phase.snapshot();
  dated.business_day = today;
  EXPECT_EQ(printer.ticket(0), escpos::day_summary(dated, shown.day_close->day,
                                                      local_time(utc(), dated.time_zone()), CodePage::PC857));
}

// A command the till does not send is still answered, as a failure to reach the server, so a
// screen waiting for its answer settles: during the offline wait, and while the link still shows
// offline after the cloud is back. Nothing reaches the cloud.
TEST_F(TillTest, ACommandWhileOfflineIsAnsweredAsNotSent) {
  start_paired();
  ASSERT_TRUE(eventually([&] { return loaded_and_online(); }));
  send(Command::OpenTable{"t-2"});
  ASSERT_TRUE(eventually([&] { return state().bill_view && !state().bill_view->loading; }));
  const Notice not_sent{"İşlem uygulanamadı: Sunucuya ulaşılamıyor.", true};

  business.set_offline(true);
  await_wait(500ms);  // the first offline wait; the link still shows online
  send(Command::TransitionOrder{"o-1", std::nullopt, 1, OrderStatus::Preparing});
  ASSERT_TRUE(eventually([&] { return state().bill_view->revision == 1; }));
  EXPECT_EQ(state().bill_view->error, "Sunucuya ulaşılamıyor.");
  EXPECT_EQ(state().notice, not_sent);

  for (int i = 0; i < 10; ++i) expect_wait(500ms);
  ASSERT_TRUE(eventually([&] { return state().link.is_offline(); }));
  business.set_offline(false);
  // The stream's answer is held back, so the link stays offline after the snapshot.
  business.server().on("QUERY", "/api/v1/pos/events", [](const fake_cloud::RecordedRequest&) {
    fake_cloud::Reply r;
    r.silent = true;
    return r;
  });
  expect_wait(1s);
  ASSERT_TRUE(eventually([&] { return requests("QUERY", "/api/v1/pos/events").size() == 2; }));
  send(Command::DismissNotice{});
  send(Command::Remote{api::RemoteCommand::OpenBill{{"t-2"}}});
  send(Command::SetTablesView{true});
  ASSERT_TRUE(eventually([&] { return state().phase.loaded()->list_view; }));
  EXPECT_EQ(state().bill_view->revision, 2u);
  EXPECT_EQ(state().bill_view->error, "Sunucuya ulaşılamıyor.");
  EXPECT_EQ(state().notice, not_sent);
  EXPECT_TRUE(requests("POST", "/api/v1/pos/bills").empty());
  EXPECT_TRUE(business.commands().empty());
  EXPECT_TRUE(state().link.is_offline());
}

// A parked command waits for its resend without an answer; when the session ends first, it is
// answered as not sent.
TEST_F(TillTest, ACommandParkedWhenTheSessionEndsIsAnsweredAsNotSent) {
  start_paired();
  ASSERT_TRUE(eventually([&] { return loaded_and_online() && business.heartbeats().size() == 1; }));
  send(Command::OpenTable{"t-1"});
  ASSERT_TRUE(eventually([&] { return state().bill_view && !state().bill_view->loading; }));

  business.fail_next(1, 503);  // a gateway status: a failure in transport, nothing applied
  send(Command::Remote{api::RemoteCommand::OpenBill{{"t-1"}}});
  ASSERT_TRUE(eventually([&] { return !requests("POST", "/api/v1/pos/bills").empty(); }));
  await_wait(500ms);  // parked; the session waits to reconnect
  EXPECT_EQ(state().bill_view->revision, 0u);
  EXPECT_FALSE(state().notice);

  send(Command::OpenSettings{});  // no PIN: open and unlocked
  send(Command::Unpair{});
  ASSERT_TRUE(eventually([&] { return state().phase.pairing() != nullptr && state().notice.has_value(); }));
  EXPECT_EQ(state().notice, (Notice{"İşlem uygulanamadı: Sunucuya ulaşılamıyor.", true}));
  EXPECT_FALSE(business.open_bill_of("t-1"));
}

class TillWithPinTest : public TillTest {
 protected:
  TillWithPinTest() : TillTest(scenario(argon2_hash("1234"))) {}
};

TEST_F(TillWithPinTest, ARevokedTillForgetsTheDeviceAndPairsAgain) {
  start_paired();
  ASSERT_TRUE(eventually([&] { return loaded_and_online(); }));
  send(Command::OpenSettings{});
  ASSERT_TRUE(eventually([&] { return state().settings.has_value(); }));
  EXPECT_FALSE(state().settings->unlocked);  // the business's PIN holds
  send(Command::CloseSettings{});

  business.revoke_device();
  ASSERT_TRUE(eventually([&] { return state().phase.pairing() && state().phase.pairing()->user_code; }));
  EXPECT_EQ(state().phase.pairing()->note, PairingNote(PairingNote::Revoked{}));
  EXPECT_FALSE(token_file());
  auto cache = store::Store::open(dir_.path)->load_snapshot();
  ASSERT_TRUE(cache);
  EXPECT_FALSE(*cache);
  // The forgotten business's PIN no longer applies.
  send(Command::OpenSettings{});
  ASSERT_TRUE(eventually([&] { return state().settings.has_value(); }));
  EXPECT_TRUE(state().settings->unlocked);
  send(Command::CloseSettings{});

  ASSERT_TRUE(business.approve_pairing());
  expect_wait(5s);
  ASSERT_TRUE(eventually([&] { return loaded_and_online(); }));
  EXPECT_TRUE(token_file());
}

TEST_F(TillTest, APairingWhoseTokenCannotBeStoredStillRunsWithIt) {
  start_paired();
  ASSERT_TRUE(eventually([&] { return loaded_and_online(); }));
  business.revoke_device();
  ASSERT_TRUE(eventually([&] { return state().phase.pairing() && state().phase.pairing()->user_code; }));
  // The token file can no longer be written.
  fs::create_directory(dir_.path / "device_token.tmp");
  ASSERT_TRUE(business.approve_pairing());
  expect_wait(5s);
  ASSERT_TRUE(eventually([&] { return loaded_and_online(); }));
  EXPECT_FALSE(token_file());
  EXPECT_EQ(requests("POST", "/api/v1/pos/pairing").size(), 1u);  // no new code was asked for
}

TEST_F(TillTest, AStreamRefusedForTheDeviceEndsTheSessionAsRevoked) {
  business.server().on("QUERY", "/api/v1/pos/events", [](const fake_cloud::RecordedRequest&) {
    return fake_cloud::Reply::envelope(403, "DEVICE_REVOKED", "Bu cihazın erişimi kaldırıldı.");
  });
  start_paired();
  ASSERT_TRUE(eventually([&] { return state().phase.pairing() && state().phase.pairing()->user_code; }));
  EXPECT_EQ(state().phase.pairing()->note, PairingNote(PairingNote::Revoked{}));
  EXPECT_FALSE(token_file());
  EXPECT_EQ(requests("QUERY", "/api/v1/pos/events").size(), 1u);
}

TEST_F(TillTest, UnpairingDuringTheOfflineWaitEndsTheSession) {
  start_paired();
  ASSERT_TRUE(eventually([&] { return loaded_and_online(); }));
  business.set_offline(true);
  ASSERT_TRUE(eventually([&] { return clock_->next_deadline() == clock_->now() + 500ms; }));
  send(Command::OpenSettings{});  // no PIN: open and unlocked
  send(Command::Unpair{});
  // Pairing again; the cloud is still away, so the code request fails and is retried in 1 s.
  ASSERT_TRUE(eventually([&] {
    const PosState s = state();
    return s.phase.pairing() && s.link.is_offline() && !s.settings;
  }));
  EXPECT_FALSE(token_file());
  EXPECT_EQ(state().phase.pairing()->note,
            PairingNote(PairingNote::Error{"Sunucuya ulaşılamıyor. Ağ bağlantısını denetleyin."}));
  business.set_offline(false);
  expect_wait(1s);
  ASSERT_TRUE(eventually([&] { return state().phase.pairing() && state().phase.pairing()->user_code; }));
  EXPECT_EQ(state().phase.pairing()->note, PairingNote(PairingNote::Waiting{}));
}

TEST_F(TillTest, ThePinHashFollowsEverySnapshot) {
  const std::string hash = argon2_hash("2468");
  auto with_pin = std::make_shared<std::atomic<bool>>(false);
  // The business's snapshot, with the PIN set in the panel whenever the test says so.
  business.server().on("QUERY", "/api/v1/pos/snapshot", [this, hash, with_pin](const fake_cloud::RecordedRequest&) {
    fj::Value s = business.snapshot();
    fj::Value device = *s.find("device");
    device.set("pin_hash", *with_pin ? fj::Value(hash) : fj::Value(nullptr));
    s.set("device", std::move(device));
    return fake_cloud::Reply::json(200, fj::write(s));
  });
  start_paired();
  ASSERT_TRUE(eventually([&] { return loaded_and_online(); }));
  auto settings_locked = [&] {
    send(Command::OpenSettings{});
    EXPECT_TRUE(eventually([&] { return state().settings.has_value(); }));
    const bool locked = !state().settings->unlocked;
    send(Command::CloseSettings{});
    EXPECT_TRUE(eventually([&] { return !state().settings.has_value(); }));
    return locked;
  };
  EXPECT_FALSE(settings_locked());
  *with_pin = true;
  emit_and_take();
  clock_->advance(250ms);
  ASSERT_TRUE(eventually([&] { return snapshots() == 2; }));
  EXPECT_TRUE(settings_locked());
  *with_pin = false;
  emit_and_take();
  clock_->advance(250ms);
  ASSERT_TRUE(eventually([&] { return snapshots() == 3; }));
  EXPECT_FALSE(settings_locked());
}

// ---- heartbeat ----

TEST_F(TillTest, ADesktopHeartbeatReportsNothingItDoesNotHave) {
  start_paired();
  ASSERT_TRUE(eventually([&] { return business.heartbeats().size() == 1; }));
  EXPECT_EQ(business.heartbeats()[0].body,
            R"({"app_version":"0.1.0","image_version":null,"printer":"NONE","network":null,"wifi_signal":null})");
}

TEST_F(TillTest, AKioskHeartbeatEveryMinuteWithItsFacts) {
  PrinterListener printer;
  auto backend = std::make_shared<TestNetwork>();
  NetworkStatus ethernet;
  ethernet.managed = true;
  ethernet.kind = network::ConnectionKind::Ethernet;
  ethernet.ethernet_carrier = true;
  ethernet.signal = 70;  // an Ethernet link sends no signal, whatever the status says
  backend->set(ethernet);
  network = backend;
  TempDir releases{"duvo-session"};
  ASSERT_TRUE(store::replace_file(releases.path / "state.json",
                                  R"({"current":"0.1.0","last_result":"0.2.0 açılmadı; 0.1.0 dönüldü"})"));
  config.desktop = false;
  config.image_version = "2026.1";
  config.releases_dir = releases.path;
  start_paired([&](store::Store& s) { ASSERT_TRUE(s.set_setting("printer", printer.config().serialize())); });

  ASSERT_TRUE(eventually([&] { return business.heartbeats().size() == 1; }));
  const auto first = clock_->now();
  EXPECT_EQ(business.heartbeats()[0].body,
            R"({"app_version":"0.1.0","image_version":"2026.1","printer":"OK","network":"ETHERNET",)"
            R"("wifi_signal":null,"update_status":"0.2.0 açılmadı; 0.1.0 dönüldü"})");

  // On Wi-Fi the signal goes along; without one it is null.
  NetworkStatus wifi = ethernet;
  wifi.kind = network::ConnectionKind::Wifi;
  backend->set(wifi);
  expect_wait(60s);
  ASSERT_TRUE(eventually([&] { return business.heartbeats().size() == 2; }));
  EXPECT_EQ(*business.heartbeats()[1].fields.find("network"), fj::Value("WIFI"));
  EXPECT_EQ(*business.heartbeats()[1].fields.find("wifi_signal"), fj::Value(70));
  wifi.signal.reset();
  backend->set(wifi);

  // Ticks missed while the loop could not take them come at once, one per wait.
  clock_->advance(130s);
  ASSERT_TRUE(eventually([&] { return business.heartbeats().size() == 4; }));
  EXPECT_TRUE(business.heartbeats()[3].fields.find("wifi_signal")->is_null());
  ASSERT_TRUE(eventually([&] { return clock_->next_deadline() == first + 240s; }));
  EXPECT_EQ(business.heartbeats().size(), 4u);
}

// ---- the tasks beside the session ----

TEST_F(TillTest, AKioskTillMonitorsItsNetworkConfirmsItselfAndInstallsAStagedRelease) {
  default_tasks = true;
  auto backend = std::make_shared<TestNetwork>();
  NetworkStatus wifi;
  wifi.managed = true;
  wifi.wifi_enabled = true;
  wifi.kind = network::ConnectionKind::Wifi;
  wifi.ssid = "Kafe";
  wifi.signal = 60;
  backend->set(wifi);
  network = backend;

  release::testing::KeyPair keys;
  const std::string executable = std::string("\x7f" "ELF", 4) + std::string(40000, 'r');
  business.set_latest_release(fake_cloud::ReleaseInfo{"rel-2", "0.2.0", static_cast<std::int64_t>(executable.size()),
                                                      release::sha256_hex(release::testing::as_bytes(executable)),
                                                      keys.sign(executable), std::nullopt});
  business.set_release_binary("rel-2", executable);
  TempDir releases{"duvo-session"};
  const ReleaseState on_trial{"0.0.9", std::nullopt, Pending{"0.1.0", 1}, {}, std::nullopt};
  ASSERT_TRUE(release::save_state(releases.path, on_trial));
  config.desktop = false;
  config.releases_dir = releases.path;
  config.release_public_key = keys.public_base64();

  start_paired();
  ASSERT_TRUE(eventually([&] { return loaded_and_online(); }));
  // The monitor published the backend's status; the check staged the release, but the snapshot
  // that started the session came before it, so nothing is installed yet.
  ASSERT_TRUE(eventually([&] { return state().network == wifi; }));
  ASSERT_TRUE(eventually([&] { return state().staged_release == std::optional<std::string>("0.2.0"); }));
  EXPECT_TRUE(fs::is_regular_file(release::binary_path(releases.path, "0.2.0")));
  EXPECT_TRUE(exits().empty());
  EXPECT_EQ(release::load_state(releases.path), on_trial);

  // A minute after the main task started, the running release confirms itself. The stream
  // speaks meanwhile, so that the heartbeat's tick brings no snapshot of its own.
  clock_->advance(40s);
  const std::size_t taken = messages();
  business.keep_alive();
  await_messages(taken + 1);
  clock_->advance(20s);
  ASSERT_TRUE(eventually([&] { return release::load_state(releases.path).current == std::optional<std::string>("0.1.0"); }));
  EXPECT_EQ(release::load_state(releases.path), (ReleaseState{"0.1.0", "0.0.9", std::nullopt, {}, std::nullopt}));

  // The next snapshot comes at a quiet moment (03:00 in Istanbul, cutoff 04:00, nothing open).
  emit_and_take();
  clock_->advance(250ms);
  ASSERT_TRUE(eventually([&] { return !exits().empty(); }));
  EXPECT_EQ(exits().front(), 0);
  EXPECT_EQ(release::load_state(releases.path).pending, (Pending{"0.2.0", 0}));
  EXPECT_EQ(release::load_state(releases.path).current, "0.1.0");

  // The monitor ends with the main task: once every task is gone, nothing holds the backend but
  // this test, and no time that passes asks it for anything.
  stop();
  network.reset();
  ASSERT_TRUE(eventually([&] { return backend.use_count() == 1; })) << backend.use_count() - 1 << " holders left";
  const int calls = backend->status_calls();
  clock_->advance(10s);
  EXPECT_EQ(backend->status_calls(), calls);
}

TEST_F(TillTest, ADesktopTillOffersANewerBuildFromTheCatalogue) {
  default_tasks = true;
  config.release_target = "linux-x86_64";
  business.set_catalog(fj::parse(R"({"download_page": "/duvo/indir", "platforms": [
    {"platform": "linux-x86_64", "version": "0.2.0"}]})"));
  start_paired();
  ASSERT_TRUE(eventually([&] { return state().available_release == std::optional<std::string>("0.2.0"); }));
  EXPECT_EQ(state().available_link, business.base_url() + "/duvo/indir");
  EXPECT_EQ(state().staged_release, std::nullopt);
  EXPECT_TRUE(requests("QUERY", "/api/v1/pos/releases/latest").empty());
}

}  // namespace
}  // namespace pos_core::controller
