// The controller as start-up builds it, and the local handling of the UI's commands: the settings
// gate, the server address, the rotation, the printer commands, the PIN unlock on a manual clock.

#include "controller/controller.hpp"
#include "controller/handle.hpp"
#include "controller/pin_gate.hpp"
#include "json/read.hpp"
#include "printer/escpos.hpp"
#include "store/store.hpp"
#include "test_support.hpp"

#include <sqlite3.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pos_core::controller {

// Commands carry PINs and passwords: a failing check names only the variant.
void PrintTo(const Command& c, std::ostream* os) { *os << c.name(); }

namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using pos_core::testing::argon2_hash;
using pos_core::testing::TempDir;
using namespace std::chrono_literals;

// The printer's far end: keeps what it was sent, or answers with a time-out.
struct FakePrinter {
  // Guards sent and fail inside fake_send.
  std::mutex mutex;
  // One entry per successful send, holding the exact bytes received.
  std::vector<std::vector<std::uint8_t>> sent;
  // When true, every send answers with a printer time-out and records nothing.
  bool fail = false;
};

// Takes the bytes by value, so the coroutine owns its copy after the caller's span is gone.
asio::awaitable<printer::SendResult> fake_send(std::shared_ptr<FakePrinter> fake, std::vector<std::uint8_t> bytes) {
  std::lock_guard lock(fake->mutex);
  if (fake->fail) co_return printer::PrinterError::timeout();
  fake->sent.push_back(std::move(bytes));
  co_return printer::SendResult{};
}

// What the command handling asked of the network and release tasks.
struct HookCalls {
  // Each call to refresh_network adds its scan flag, in order.
  std::vector<bool> refreshes;  // scan flags
  // Commands given to run_network_command, in the order received. A test compares this list whole.
  std::vector<Command> network_commands;
  // Each call to install_staged_release adds its manual flag, in order.
  std::vector<bool> installs;  // manual flags
};

// Reads the whole file in binary mode, so a trailing line end would show up in the comparison.
std::string text_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs one statement on pos.db through a connection of its own, to break the store on purpose.
void sql(const fs::path& dir, const char* statement) {
  sqlite3* db = nullptr;
  // An ASSERT in this void helper returns only from the helper; the calling test goes on.
  ASSERT_EQ(sqlite3_open((dir / "pos.db").c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  // sqlite3_free accepts a null pointer, so this runs whether or not an error message was set.
  sqlite3_free(error);
  sqlite3_close(db);
}

// A USB printer configuration. Tests store it serialised, send it in SavePrinter and compare it to
// the published state.
const PrinterConfig usb_printer{PrinterTarget{PrinterTarget::Usb{"/dev/usb/lp0"}}, CodePage::ASCII};

ControllerConfig kiosk_config() {
  ControllerConfig c;
  c.server_url = "https://panel.example";
  c.device_label = "Test";
  c.app_version = "0.1.0";
  c.image_version = "2026.1";
  // The address and the two versions set here are what OpenSettings shows later.
  c.desktop = false;
  return c;
}

class ControllerTest : public ::testing::Test {
 protected:
  // Builds the controller over the data directory as `prepare` leaves the store.
  void build(const std::function<void(store::Store&)>& prepare = {}, bool real_pool = false) {
    // The store is opened and handed to prepare before the controller takes it. That way settings,
    // tokens and cached snapshots written by prepare are present when construction reads them.
    auto opened = store::Store::open(dir.path);
    ASSERT_TRUE(opened) << opened.error().text();
    if (prepare) prepare(*opened);

    ControllerRuntime runtime;
    runtime.executor = io.get_executor();
    // With real_pool, blocking work runs on one worker thread. Otherwise it is queued on io itself
    // and runs only inside run().
    if (real_pool) pool.emplace(1);
    runtime.blocking = pool ? asio::any_io_executor(pool->get_executor()) : asio::any_io_executor(io.get_executor());
    // The manual clock moves only through clock->advance, which is how the PIN lock-out is timed.
    runtime.clock = clock;
    // Captures this, so a later change to now changes the time the controller sees.
    runtime.utc_now = [this] { return now; };
    // Every print, whatever its target, goes to the fake, which is shared by pointer with the
    // test.
    runtime.printer_sender = [fake = fake](PrinterTarget, std::span<const std::uint8_t> bytes) {
      return fake_send(fake, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    };
    TaskHooks hooks;
    // The hooks record their arguments instead of starting network scans, network commands or
    // installs.
    hooks.refresh_network = [this](const auto&, bool scan) { calls.refreshes.push_back(scan); };
    hooks.run_network_command = [this](const auto&, Command c) { calls.network_commands.push_back(std::move(c)); };
    hooks.install_staged_release = [this](const auto&, bool manual) { calls.installs.push_back(manual); };

    // create returns the controller and the UI handle as a pair, or an error that the assertion
    // prints.
    auto built = Controller::create(kiosk_config(), std::move(*opened), std::make_shared<network::Unmanaged>(),
                                    std::move(runtime), std::move(hooks));
    ASSERT_TRUE(built) << built.error();
    controller.emplace(std::move(built->first));
    ui.emplace(std::move(built->second));
  }

  // Hands the command over and runs every task it started to its end.
  std::optional<Command> handle(Command command) {
    // handle_command returns a command it does not handle locally, and nullopt otherwise. run()
    // then drains every task the command spawned, so the state reflects it when handle returns.
    auto back = handle_command(*controller, std::move(command));
    run();
    return back;
  }
  void run() {
    // An io_context whose run() returned because it ran out of work needs restart() before it runs
    // again.
    io.restart();
    io.run();
  }

  PosState state() const { return ui->state().get(); }
  StateSender& sender() { return controller->context->state; }
  const store::Store& store() const { return *controller->store; }
  // A failing read gives the "<store failure>" marker instead of nullopt, so an expectation of
  // nullopt (no such key) cannot pass by accident.
  std::optional<std::string> setting(const char* key) const {
    auto v = store().get_setting(key);
    return v ? *v : std::optional<std::string>("<store failure>");
  }

  // Sets the PIN hash directly in the controller's context, without going through the store or a
  // cached snapshot.
  void set_pin(std::string_view pin) { controller->context->pin_hash.set(argon2_hash(pin)); }
  // The settings screen open and unlocked (no PIN set).
  void open_unlocked() {
    // Clearing the hash means OpenSettings has nothing to lock with.
    controller->context->pin_hash.set(std::nullopt);
    handle(Command::OpenSettings{});
    ASSERT_TRUE(state().settings && state().settings->unlocked);
  }
  void open_locked() {
    // With a hash set, the reopened screen comes up locked.
    set_pin("1234");
    handle(Command::OpenSettings{});
    ASSERT_TRUE(state().settings && !state().settings->unlocked);
  }
  // The snapshot is published as shared and const, as the controller would publish one it had
  // fetched.
  void load(Snapshot snapshot) { sender().set_snapshot_state(std::make_shared<const Snapshot>(std::move(snapshot))); }

  // Members are destroyed in reverse order, so controller and ui, declared last, go before the
  // io_context, the pool and the data directory.
  asio::io_context io;
  std::optional<asio::thread_pool> pool;
  std::shared_ptr<async::ManualClock> clock = std::make_shared<async::ManualClock>();
  // 2026-03-01 21:14 UTC, which is 00:14 on 2 March in Istanbul. The ticket tests rely on this
  // date rollover.
  UtcTime now = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + 21h + 14min;
  TempDir dir{"duvo-controller"};
  std::shared_ptr<FakePrinter> fake = std::make_shared<FakePrinter>();
  HookCalls calls;
  std::optional<Controller> controller;
  std::optional<UiHandle> ui;
};

// ---- construction ----

TEST_F(ControllerTest, StoredPrinterSettingIsPublishedFromTheFirstFrame) {
  struct Case {
    std::optional<std::string> stored;
    PrinterConfig expected;
  };
  // A stored configuration that parses, one with an unknown target kind, text that is not JSON,
  // and no settings row at all. Only the first gives a configuration other than the default.
  const Case cases[] = {
      {usb_printer.serialize(), usb_printer},
      {std::string(R"({"target":{"kind":"FAX"},"code_page":"PC857"})"), PrinterConfig{}},
      {std::string("not json"), PrinterConfig{}},
      {std::nullopt, PrinterConfig{}},
  };
  for (const auto& c : cases) {
    // The controller and its handle are dropped before build reopens the store for the next case.
    controller.reset();
    ui.reset();
    build([&](store::Store& s) {
      if (c.stored)
        ASSERT_TRUE(s.set_setting("printer", *c.stored));
      else
        sql(dir.path, "DELETE FROM settings");
    });
    // From the first published state: the configuration as read, nothing queued, no last error and
    // not printing.
    EXPECT_EQ(state().printer, (PrinterStatus{{}, std::nullopt, c.expected, false})) << c.stored.value_or("-");
    EXPECT_EQ(controller->context->printer->config(), c.expected);
  }
}

TEST_F(ControllerTest, PinHashComesFromTheCacheOfAPairedTillOnly) {
  Snapshot with_pin;
  with_pin.device.name = "Kasa 1";
  with_pin.device.pin_hash = "$argon2id$v=19$m=64,t=1,p=1$c2FsdHNhbHQ$aGFzaGhhc2g";
  // The cache holds a whole snapshot as JSON text, but only its device.pin_hash matters here.
  const std::string cached = json::to_text(with_pin);
  struct Case {
    const char* name;
    std::optional<std::string> token;
    std::optional<std::string> body;
    bool locked;
  };
  // Only a stored device token together with a cache that still parses locks the settings screen.
  // A cache alone, or a token with a broken or absent cache, leaves it unlocked.
  const Case cases[] = {
      {"token and cache", "tok", cached, true},
      {"cache without a token", std::nullopt, cached, false},
      {"token, cache that no longer parses", "tok", std::string(R"({"device":1})"), false},
      {"token, no cache", "tok", std::nullopt, false},
  };
  for (const auto& c : cases) {
    controller.reset();
    ui.reset();
    std::error_code ec;
    // The error_code overload keeps a file left over from an earlier case, or none at all, from
    // throwing.
    fs::remove(dir.path / "device_token", ec);
    build([&](store::Store& s) {
      ASSERT_TRUE(s.forget_device());
      if (c.token) {
        ASSERT_TRUE(s.save_device_token(*c.token));
      }
      if (c.body) {
        ASSERT_TRUE(s.save_snapshot(*c.body, now));
      }
    });
    handle(Command::OpenSettings{});
    ASSERT_TRUE(state().settings) << c.name;
    EXPECT_EQ(state().settings->unlocked, !c.locked) << c.name;
  }
}

TEST_F(ControllerTest, DroppingTheUiHandleClosesTheCommandQueue) {
  build();
  CommandSender screen = ui->sender();
  // A copied sender and the handle's own send feed the same queue, and commands pop in the order
  // they were sent.
  EXPECT_TRUE(screen.send(Command::DismissNotice{}));
  EXPECT_TRUE(ui->send(Command::SelectRoom{"r2"}));
  auto first = controller->commands.try_pop();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->is<Command::DismissNotice>());
  EXPECT_EQ(controller->commands.try_pop(), std::optional<Command>(Command::SelectRoom{"r2"}));

  ui.reset();  // the window is gone; the screen's copy does not keep the queue open
  // Dropping the handle leaves no live sender, though the screen's copy still exists.
  EXPECT_TRUE(controller->commands.senders_gone());
  EXPECT_FALSE(screen.send(Command::DismissNotice{}));
  EXPECT_FALSE(controller->commands.try_pop());
}

// ---- what is handled here and what is given back ----

TEST_F(ControllerTest, SessionCommandsAreGivenBackUnchangedAndTouchNothing) {
  build();
  // Session commands come back unchanged. The state version stays the same, so handling them
  // published nothing.
  const Command given_back[] = {
      Command::TransitionOrder{"o1", api::RejectReason{api::RejectReason::WrongTable{}}, 3, OrderStatus::Rejected},
      Command::SelectRoom{"r1"},
      Command::SetTablesView{true},
      Command::RetryNow{},
      Command::OpenTable{"t1"},
      Command::OpenBill{"b1"},
      Command::OpenDayClose{},
      Command::Remote{api::RemoteCommand::CloseBill{"b1"}},
  };
  for (const auto& c : given_back) {
    const auto version = ui->state().version();
    EXPECT_EQ(handle(c), std::optional<Command>(c));
    EXPECT_EQ(ui->state().version(), version) << c.name();
  }
}

TEST_F(ControllerTest, ViewAndBillCommandsOfTheSession) {
  build();
  Snapshot s;
  s.rooms.resize(2);
  s.rooms[0].id = "r1";
  s.rooms[1].id = "r2";
  Table t;
  t.id = "t1";
  // Table t1 carries open bill b9, which is what OpenTable should open.
  t.open_bill = OpenBillSummary{"b9"};
  s.tables = {t};
  load(s);

  apply_view_command(*controller, Command::SelectRoom{"r2"});
  apply_view_command(*controller, Command::SetTablesView{true});
  apply_view_command(*controller, Command::OpenTable{"t1"});  // not a view command: dropped
  // loaded() gives the loaded-snapshot phase, which holds the selected room and the list flag.
  EXPECT_EQ(state().phase.loaded()->selected_room_id, "r2");
  EXPECT_TRUE(state().phase.loaded()->list_view);
  EXPECT_FALSE(state().bill_view);

  open_bill_view(*controller, Command::SelectRoom{"r1"});  // dropped
  EXPECT_FALSE(state().bill_view);
  open_bill_view(*controller, Command::OpenTable{"t1"});
  EXPECT_EQ(state().bill_view->bill_id, "b9");
  // OpenBill replaces the current bill view. It names no table, so table_id is empty.
  open_bill_view(*controller, Command::OpenBill{"b3"});
  EXPECT_EQ(state().bill_view->bill_id, "b3");
  EXPECT_EQ(state().bill_view->table_id, "");
}

TEST_F(ControllerTest, NetworkCommandsReachTheNetworkTasks) {
  build();
  handle(Command::OpenNetwork{});
  // The first OpenNetwork publishes a fresh network screen before any list has arrived.
  EXPECT_EQ(state().network_screen, (NetworkScreen{{}, {}, {}, 0, true, false}));
  set_pin("1234");
  sender().set_network_and_list(NetworkStatus{}, {WifiNetwork{.ssid = "Kafe", .id = "1", .saved_id = std::nullopt}});
  handle(Command::RescanNetworks{});  // the screen is not reset
  EXPECT_EQ(state().network_screen->networks.size(), 1u);
  handle(Command::OpenNetwork{});
  // Reopening after a PIN is set marks the screen as needing the PIN.
  EXPECT_TRUE(state().network_screen->pin_required);
  // Two OpenNetwork commands and one rescan each asked for a refresh with scan set, three in all.
  EXPECT_EQ(calls.refreshes, (std::vector<bool>{true, true, true}));

  const Command wifi[] = {
      Command::ConnectSavedNetwork{"Kafe"},
      Command::ConnectNetwork{"Kafe", "parola123", "1", "1234", WifiSecurity::Wpa2},
      Command::ForgetNetwork{"Kafe", "1234"},
      Command::SetWifiEnabled{false, std::nullopt},
  };
  // Wi-Fi commands go to run_network_command and are not given back. PINs and passwords pass
  // through unchanged, as the comparison on the next line checks.
  for (const auto& c : wifi) EXPECT_EQ(handle(c), std::nullopt) << c.name();
  EXPECT_EQ(calls.network_commands, std::vector<Command>(std::begin(wifi), std::end(wifi)));
  handle(Command::CloseNetwork{});
  EXPECT_FALSE(state().network_screen);
}

// ---- settings ----

TEST_F(ControllerTest, OpenSettingsFillsTheScreenAndLocksItWhenAPinIsSet) {
  // The stored rotation "+90" is read, but the stored server_url is not shown. The screen shows
  // the configured address from kiosk_config.
  build([](store::Store& s) {
    ASSERT_TRUE(s.set_setting("rotation", "+90"));
    ASSERT_TRUE(s.set_setting("server_url", "https://stored.example"));
  });
  handle(Command::OpenSettings{});
  EXPECT_EQ(state().settings,
            (SettingsScreen{"https://panel.example", "0.1.0", "", std::nullopt, "2026.1", 90, true}));

  Snapshot s;
  s.device.name = "Kasa 2";
  load(s);
  set_pin("1234");
  handle(Command::OpenSettings{});  // an open, unlocked screen is replaced by a locked one
  EXPECT_EQ(state().settings,
            (SettingsScreen{"https://panel.example", "0.1.0", "Kasa 2", std::nullopt, "2026.1", 90, false}));

  // Text that does not parse as a rotation shows as 0, including a negative value, one too large
  // for 16 bits, and an empty string.
  for (const char* stored : {"abc", "-90", "70000", ""}) {
    ASSERT_TRUE(store().set_setting("rotation", stored));
    handle(Command::OpenSettings{});
    EXPECT_EQ(state().settings->rotation, 0) << stored;
  }
}

TEST(ControllerRotation, StoredTextParsesAsAnUnsignedSixteenBitNumber) {
  struct Case {
    const char* text;
    std::optional<std::uint16_t> value;
  };
  // Only digits, after at most one leading plus sign. Leading zeros are allowed. 65536 overflows
  // the 16-bit range. No minus sign or white space is accepted anywhere, so "-0" fails even though
  // it is zero.
  const Case cases[] = {
      {"90", 90}, {"+90", 90}, {"0", 0}, {"000270", 270}, {"65535", 65535},
      {"65536", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt}, {"-0", std::nullopt},
      {"++90", std::nullopt}, {" 90", std::nullopt}, {"90\n", std::nullopt}, {"9a", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_rotation(c.text), c.value) << '"' << c.text << '"';
}

TEST(ControllerServerUrl, NormalisedThenCheckedForItsScheme) {
  struct Case {
    const char* typed;
    const char* normalised;
    bool valid;
  };
  const Case cases[] = {
      {"  https://kasa.example.com//  ", "https://kasa.example.com", true},
      {"http://10.0.0.5:8080/", "http://10.0.0.5:8080", true},
      // White space between trailing slashes stops the slash removal; it stays at the end, and
      // an address ending in white space cannot be reached.
      {"https://kasa.example.com/ /", "https://kasa.example.com/ ", false},
      {" https://a.example/ / ", "https://a.example/ ", false},
      {"https://kasa.example.com/duvo/", "https://kasa.example.com/duvo", true},
      {"http://[::1]:8080", "http://[::1]:8080", true},
      // Addresses the client could never reach, though they begin with the scheme.
      {"https://panel example.com", "https://panel example.com", false},
      {"https://panel.example.com:99999", "https://panel.example.com:99999", false},
      {"https://panel.example.com:0", "https://panel.example.com:0", false},
      {"https://panel.example.com:8o", "https://panel.example.com:8o", false},
      {"https://:443", "https://:443", false},
      {"https://user@panel.example.com", "https://user@panel.example.com", false},
      {"https://panel.example.com/?a=1", "https://panel.example.com/?a=1", false},
      {"\u00a0\u3000https://a.example/\u2003\t\n", "https://a.example", true},
      {"HTTPS://kasa.example.com", "HTTPS://kasa.example.com", false},
      {"Http://kasa", "Http://kasa", false},
      // The scheme alone loses its slashes and is no address.
      {"http://", "http:", false},
      {"ftp://kasa", "ftp://kasa", false},
      {"kasa.example.com", "kasa.example.com", false},
      {"", "", false},
      {" \t ", "", false},
  };
  for (const auto& c : cases) {
    const std::string n = normalise_server_url(c.typed);
    EXPECT_EQ(n, c.normalised) << '"' << c.typed << '"';
    // An empty result counts as invalid before valid_server_url is consulted.
    EXPECT_EQ(!n.empty() && valid_server_url(n), c.valid) << '"' << c.typed << '"';
  }
}

TEST_F(ControllerTest, SaveServerUrlStoresAValidAddressOnlyWhenUnlocked) {
  build();
  struct Case {
    const char* name;
    std::function<void()> screen;
    const char* typed;
    std::optional<std::string> stored;   // the setting afterwards
    std::optional<Notice> notice;
    std::optional<std::string> message;  // the settings line
  };
  const Notice saved{"Sunucu adresi kaydedildi; duvo yeniden başlatılınca geçerli olur.", false};
  const std::string format = "Adres http:// ya da https:// ile başlamalı.";
  // An unlocked screen stores a valid, normalised address and raises the saved notice, and shows
  // the format line for an invalid one. A locked screen still shows the format line for invalid
  // input but stores nothing for valid input. A closed screen gets neither.
  const Case cases[] = {
      {"unlocked, valid", [&] { open_unlocked(); }, " https://yeni.example/ ", "https://yeni.example", saved,
       std::nullopt},
      {"unlocked, invalid", [&] { open_unlocked(); }, "HTTPS://yeni", std::nullopt, std::nullopt, format},
      {"unlocked, never reachable: as a bad scheme", [&] { open_unlocked(); }, "https://yeni.example:99999",
       std::nullopt, std::nullopt, format},
      {"locked, valid: nothing", [&] { open_locked(); }, "https://yeni.example", std::nullopt, std::nullopt,
       std::nullopt},
      {"locked, invalid: the line still", [&] { open_locked(); }, "   ", std::nullopt, std::nullopt, format},
      {"closed", [&] { handle(Command::CloseSettings{}); }, "https://yeni.example", std::nullopt, std::nullopt,
       std::nullopt},
  };
  for (const auto& c : cases) {
    // Each case starts with no settings rows and no notice, so the checks see only this case's
    // effects.
    sql(dir.path, "DELETE FROM settings");
    sender().clear_notice();
    c.screen();
    EXPECT_EQ(handle(Command::SaveServerUrl{c.typed}), std::nullopt);
    const PosState s = state();
    EXPECT_EQ(setting("server_url"), c.stored) << c.name;
    EXPECT_EQ(s.notice, c.notice) << c.name;
    if (s.settings) {
      EXPECT_EQ(s.settings->message, c.message) << c.name;
      // The screen shows the stored address after a save, and the configured one otherwise.
      EXPECT_EQ(s.settings->server_url, c.stored.value_or("https://panel.example")) << c.name;
    }
  }

  // A store that refuses the write: the error notice, and the address still on the screen.
  open_unlocked();
  // With the settings table dropped the write fails.
  sql(dir.path, "DROP TABLE settings");
  handle(Command::SaveServerUrl{"https://yeni.example"});
  EXPECT_EQ(state().notice, (Notice{"Sunucu adresi kaydedilemedi.", true}));
  // The typed address stays on the screen though it was not saved.
  EXPECT_EQ(state().settings->server_url, "https://yeni.example");
}

TEST_F(ControllerTest, SetRotationWritesTheSettingAndTheFile) {
  build();
  const fs::path file = dir.path / "rotation";
  open_unlocked();
  handle(Command::SetRotation{45});  // not a rotation: nothing at all
  EXPECT_EQ(setting("rotation"), std::nullopt);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(state().notice);

  // The last value written is 180, which the reopen below must read back.
  for (std::uint16_t degrees : {90, 0, 270, 180}) {
    handle(Command::SetRotation{degrees});
    EXPECT_EQ(setting("rotation"), std::to_string(degrees));
    EXPECT_EQ(text_file(file), std::to_string(degrees));  // no line end
    EXPECT_EQ(state().settings->rotation, degrees);
    EXPECT_EQ(state().notice, (Notice{"Ekran yönü kaydedildi; yeniden başlatınca uygulanır.", false}));
  }
  handle(Command::OpenSettings{});
  EXPECT_EQ(state().settings->rotation, 180);  // read back from the setting

  // A failure of either write is reported, never as saved.
  const Notice failed{"Ekran yönü kaydedilemedi.", true};
  fs::remove(file);
  fs::create_directory(file);  // the file cannot be replaced
  handle(Command::SetRotation{90});
  EXPECT_EQ(state().notice, failed);
  // The setting write itself succeeded, yet the notice reports failure because the file write did
  // not.
  EXPECT_EQ(setting("rotation"), "90");
  fs::remove(file);
  sql(dir.path, "DROP TABLE settings");
  sender().clear_notice();
  // Here the setting write fails while the file is written, and the notice is the same failure.
  handle(Command::SetRotation{270});
  EXPECT_EQ(state().notice, failed);
  EXPECT_EQ(text_file(file), "270");
}

// The commands that change settings act only on an open, unlocked screen; otherwise they are
// dropped without a word.
TEST_F(ControllerTest, SettingsGate) {
  build();
  struct Gated {
    Command command;
    std::function<bool()> acted;
  };
  std::optional<Command> last_back;
  // Each probe looks for one gated command's side effect. Unpair has none of its own here, so it
  // is seen only by being given back.
  const Gated gated[] = {
      {Command::SaveServerUrl{"https://yeni.example"}, [&] { return setting("server_url").has_value(); }},
      {Command::SetRotation{90}, [&] { return setting("rotation").has_value(); }},
      {Command::Unpair{}, [&] { return last_back.has_value(); }},
      {Command::InstallUpdate{}, [&] { return calls.installs == std::vector<bool>{true}; }},  // asked by staff
      {Command::SavePrinter{usb_printer}, [&] { return controller->context->printer->config() == usb_printer; }},
  };
  enum class Screen { Closed, Locked, Unlocked };
  for (const Screen screen : {Screen::Closed, Screen::Locked, Screen::Unlocked}) {
    for (const auto& g : gated) {
      // Each round resets the settings rows, the install calls and the printer configuration,
      // closes the screen, and then opens it locked or unlocked as the round requires.
      sql(dir.path, "DELETE FROM settings");
      calls.installs.clear();
      controller->context->printer->set_config(PrinterConfig{});
      handle(Command::CloseSettings{});
      if (screen == Screen::Locked) open_locked();
      if (screen == Screen::Unlocked) open_unlocked();
      sender().clear_notice();

      last_back = handle(g.command);
      EXPECT_EQ(g.acted(), screen == Screen::Unlocked) << g.command.name() << " " << static_cast<int>(screen);
      if (screen != Screen::Unlocked) {
        EXPECT_FALSE(state().notice) << g.command.name();
        // A locked screen stays open and a closed one stays closed.
        EXPECT_EQ(state().settings.has_value(), screen == Screen::Locked) << g.command.name();
      }
    }
  }
}

TEST_F(ControllerTest, UnpairClosesTheUnlockedSettingsAndIsGivenBack) {
  build();
  // With the screen closed, Unpair is swallowed.
  EXPECT_EQ(handle(Command::Unpair{}), std::nullopt);
  open_locked();
  EXPECT_EQ(handle(Command::Unpair{}), std::nullopt);
  EXPECT_TRUE(state().settings);
  open_unlocked();
  // Only from an unlocked screen is Unpair given back, and the settings screen closes on the way.
  EXPECT_EQ(handle(Command::Unpair{}), std::optional<Command>(Command::Unpair{}));
  EXPECT_FALSE(state().settings);
}

TEST_F(ControllerTest, SavePrinterAppliesTheConfigurationEvenWhenTheStoreRefusesIt) {
  build();
  open_unlocked();
  handle(Command::SavePrinter{usb_printer});
  EXPECT_EQ(setting("printer"), usb_printer.serialize());
  EXPECT_EQ(state().printer, (PrinterStatus{{}, std::nullopt, usb_printer, false}));
  EXPECT_EQ(state().notice, (Notice{"Yazıcı ayarı kaydedildi.", false}));

  const PrinterConfig tcp{PrinterTarget{PrinterTarget::Network{"192.168.1.50", 9100}}, CodePage::PC857};
  sql(dir.path, "DROP TABLE settings");
  // The new configuration is applied and published although writing it to the store fails. Only
  // the notice reports the failure.
  handle(Command::SavePrinter{tcp});
  EXPECT_EQ(controller->context->printer->config(), tcp);
  EXPECT_EQ(state().printer.config, tcp);
  EXPECT_EQ(state().notice, (Notice{"Yazıcı ayarı kaydedilemedi.", true}));
}

// ---- printing ----

TEST_F(ControllerTest, PrintWithoutAPrinterOnlySaysSo) {
  build();
  Snapshot s;
  load(s);
  // A bill view with loaded details, so each print command has its data and only the missing
  // printer stops it.
  sender().show_bill_view(Command::OpenBill{"b1"});
  sender().bill_loaded(BillDetail{}, "b1", false);
  for (const Command& c : {Command(Command::PrintTestPage{}), Command(Command::PrintDaySummary{}),
                          Command(Command::PrintInformationTicket{})}) {
    sender().clear_notice();
    handle(c);
    EXPECT_EQ(state().notice, (Notice{"Yazıcı tanımlı değil; Ayarlar'dan ekleyin.", true})) << c.name();
    // Nothing was queued and no print started.
    EXPECT_FALSE(state().printer.printing);
    EXPECT_TRUE(state().printer.queued.empty());
  }
  EXPECT_TRUE(fake->sent.empty());
}

TEST_F(ControllerTest, PrintCommandsWithoutTheirDataDoNothing) {
  build([](store::Store& s) { ASSERT_TRUE(s.set_setting("printer", usb_printer.serialize())); });
  const auto version = ui->state().version();
  handle(Command::PrintDaySummary{});        // no snapshot
  handle(Command::PrintInformationTicket{});  // no bill view
  sender().show_bill_view(Command::OpenBill{"b1"});
  handle(Command::PrintInformationTicket{});  // no detail fetched yet
  EXPECT_EQ(ui->state().version(), version + 2);
  EXPECT_TRUE(fake->sent.empty());
}

TEST_F(ControllerTest, PrintCommandsSendTheirTickets) {
  build([](store::Store& s) { ASSERT_TRUE(s.set_setting("printer", usb_printer.serialize())); });
  Snapshot snapshot;
  snapshot.business.name = "Kafe Duvo";
  snapshot.business.timezone = "Europe/Istanbul";
  snapshot.business_day = json::Date{2026, 3, 1};
  load(snapshot);
  BillDetail detail;
  detail.bill.id = "b1";
  detail.bill.number_label = "#12";
  detail.bill.table.label = "5";
  sender().show_bill_view(Command::OpenBill{"b1"});
  sender().bill_loaded(detail, "b1", false);
  BusinessDay day;
  day.date = json::Date{2026, 3, 1};

  // 21:14 UTC is 00:14 of the next day in Istanbul.
  const auto at = local_time(now, snapshot.time_zone());
  // local_time gives the wall-clock time in the business zone, counted from the local epoch, so it
  // compares against 2 March 00:14.
  EXPECT_EQ(at.time_since_epoch(), (std::chrono::sys_days{std::chrono::year{2026} / 3 / 2} + 14min).time_since_epoch());
  struct Case {
    std::function<void()> before;
    Command command;
    escpos::Bytes bytes;
  };
  // The expected bytes come from the same ticket builders, with the ASCII code page of usb_printer
  // and the local time computed above.
  const Case cases[] = {
      {[] {}, Command::PrintTestPage{}, escpos::test_page("USB yazıcı /dev/usb/lp0", CodePage::ASCII)},
      {[] {}, Command::PrintInformationTicket{}, escpos::information_ticket("Kafe Duvo", detail, at, CodePage::ASCII)},
      // The day-close screen closed: the summary goes without the day's figures.
      {[] {}, Command::PrintDaySummary{}, escpos::day_summary(snapshot, std::nullopt, at, CodePage::ASCII)},
      {[&] {
         sender().open_day_close();
         sender().day_loaded(day);
       },
       Command::PrintDaySummary{}, escpos::day_summary(snapshot, day, at, CodePage::ASCII)},
  };
  for (const auto& c : cases) {
    c.before();
    fake->sent.clear();
    // handle_command without run() leaves the send task pending, so printing is already true.
    handle_command(*controller, c.command);
    EXPECT_TRUE(state().printer.printing) << c.command.name();  // before the task runs
    run();
    EXPECT_FALSE(state().printer.printing) << c.command.name();
    // Exactly one job is sent per command.
    ASSERT_EQ(fake->sent.size(), 1u) << c.command.name();
    EXPECT_EQ(fake->sent[0], c.bytes) << c.command.name();
    EXPECT_FALSE(state().notice) << c.command.name();
  }
}

TEST_F(ControllerTest, FailedPrintsAreQueuedThenResentOrCleared) {
  build([](store::Store& s) { ASSERT_TRUE(s.set_setting("printer", usb_printer.serialize())); });
  BillDetail detail;
  detail.bill.number_label = "#3";
  detail.bill.table.label = "12";
  // A bill view with an empty id and loaded details, enough for an information ticket.
  sender().show_bill_view(Command::OpenBill{""});
  sender().bill_loaded(detail, "", false);

  fake->fail = true;
  handle(Command::PrintTestPage{});
  handle(Command::PrintInformationTicket{});
  PosState s = state();
  // With both sends timing out, the notice names the last failed ticket. Both jobs are queued by
  // their labels and the time-out is kept as last_error.
  EXPECT_EQ(s.notice, (Notice{"Bilgi fişi Masa 12 #3 basılamadı: Yazıcı yanıt vermedi (3 sn).", true}));
  EXPECT_EQ(s.printer.queued, (std::vector<std::string>{"Test sayfası", "Bilgi fişi Masa 12 #3"}));
  EXPECT_EQ(s.printer.last_error, "Yazıcı yanıt vermedi (3 sn).");

  handle(Command::RetryPrintQueue{});  // still failing
  EXPECT_EQ(state().notice, (Notice{"Yeniden yazdırılamadı: Yazıcı yanıt vermedi (3 sn).", true}));
  EXPECT_EQ(state().printer.queued.size(), 2u);

  fake->fail = false;
  // The command is handed over without running, so printing shows as true while the resend is
  // pending.
  handle_command(*controller, Command::RetryPrintQueue{});
  EXPECT_TRUE(state().printer.printing);
  run();
  s = state();
  // The queued jobs are resent in one go and the notice counts them.
  EXPECT_EQ(s.notice, (Notice{"2 fiş basıldı.", false}));
  EXPECT_TRUE(s.printer.queued.empty());
  EXPECT_FALSE(s.printer.printing);
  EXPECT_EQ(fake->sent.size(), 2u);

  fake->fail = true;
  handle(Command::PrintTestPage{});
  EXPECT_EQ(state().printer.queued.size(), 1u);
  handle(Command::ClearPrintQueue{});
  // Clearing the queue also clears last_error, leaving the status the configuration alone would
  // give.
  EXPECT_EQ(state().printer, (PrinterStatus{{}, std::nullopt, usb_printer, false}));
}

// ---- PIN ----

TEST_F(ControllerTest, UnlockCountsDownToTheLockOutOnTheManualClock) {
  build();
  open_locked();  // PIN 1234
  struct Step {
    async::Clock::duration advance;
    const char* pin;
    std::optional<std::string> message;  // none: unlocked
  };
  // Five attempts are allowed. The fifth wrong one starts a 60 s lock-out. After 20.5 s the
  // message shows 39 s. After a further 39.1 s, with 0.4 s left, it shows 1. Another 0.4 s ends
  // the lock-out, and counting starts again from five.
  const Step steps[] = {
      {0s, "0000", "PIN yanlış. Kalan deneme: 4."},
      {0s, "", "PIN yanlış. Kalan deneme: 3."},  // an empty PIN is just wrong
      {0s, "12345", "PIN yanlış. Kalan deneme: 2."},
      {0s, "4321", "PIN yanlış. Kalan deneme: 1."},
      {0s, "0000", "Çok fazla yanlış deneme. 60 sn bekleyin."},
      {20500ms, "1234", "Çok fazla yanlış deneme. 39 sn bekleyin."},  // the right PIN is refused too
      {39100ms, "1234", "Çok fazla yanlış deneme. 1 sn bekleyin."},   // 0.4 s left shows 1
      {400ms, "0000", "PIN yanlış. Kalan deneme: 4."},                // ended: counting from the start
      {0s, "9999", "PIN yanlış. Kalan deneme: 3."},
      {0s, "1234", std::nullopt},
      {0s, "0000", "PIN yanlış. Kalan deneme: 4."},  // a success resets the counter
  };
  for (const auto& step : steps) {
    // Time moves only here, on the manual clock, before each attempt.
    clock->advance(step.advance);
    EXPECT_EQ(handle(Command::UnlockSettings{step.pin}), std::nullopt);
    const auto settings = state().settings;
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->message, step.message) << step.pin;
    EXPECT_EQ(settings->unlocked, !step.message.has_value()) << step.pin;
  }
}

TEST_F(ControllerTest, PinGateWithoutHashWithoutPinAndOnARealPool) {
  // The real pool runs the PIN check's blocking work on a worker thread while io drives the
  // coroutine.
  build({}, true);
  auto check = [&](std::optional<std::string> pin) {
    std::optional<PinVerdict> out;
    // Any exception from the check is rethrown into the test, and out stays empty if the coroutine
    // never finished.
    asio::co_spawn(io, check_pin(controller->context, std::move(pin)), [&](std::exception_ptr e, PinVerdict v) {
      if (e) std::rethrow_exception(e);
      out = std::move(v);
    });
    run();
    EXPECT_TRUE(out);
    // The sentinel verdict stands in only when the check did not complete, which the EXPECT_TRUE
    // above has already reported.
    return out.value_or(PinVerdict{"<not run>"});
  };
  // No hash: everything goes, with or without a PIN.
  EXPECT_TRUE(check(std::nullopt).allowed());
  EXPECT_TRUE(check("anything").allowed());
  open_unlocked();
  handle(Command::UnlockSettings{"anything"});
  EXPECT_TRUE(state().settings->unlocked);

  set_pin("1234");
  EXPECT_EQ(check(std::nullopt), (PinVerdict{"Bu işlem duvo PIN'i ister."}));
  EXPECT_EQ(check("1"), (PinVerdict{"PIN yanlış. Kalan deneme: 4."}));  // the missing PIN did not count
  EXPECT_TRUE(check("1234").allowed());

  // The screen closed before the check ends: nothing is published.
  handle(Command::OpenSettings{});
  // Both commands are queued before run(), so the screen closes while the check is pending, and
  // the late verdict must not reopen it.
  handle_command(*controller, Command::UnlockSettings{"1234"});
  handle_command(*controller, Command::CloseSettings{});
  run();
  EXPECT_FALSE(state().settings);
}

}  // namespace
}  // namespace pos_core::controller
