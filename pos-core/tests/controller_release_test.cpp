// The release pipeline as the controller runs it: the daily check and what it publishes (the
// kiosk's staged release, the desktop's offer) against the fake cloud on 127.0.0.1, the
// installation after a snapshot only at a quiet moment or at once when staff ask for it (with a
// recorded end of the process), and the confirmation 60 s after start on a manual clock.

#include "controller/controller.hpp"
#include "controller/handle.hpp"
#include "controller/kitchen.hpp"
#include "controller/release_tasks.hpp"
#include "log.hpp"
#include "release/boot.hpp"
#include "store/store.hpp"

#include "api_test_support.hpp"
#include "fake_cloud.hpp"
#include "release_test_support.hpp"

#include <argon2.h>

#include <boost/asio/io_context.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pos_core::controller {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fake_cloud::Reply;
using release::testing::as_bytes;
using release::testing::KeyPair;
using release::testing::ScratchDir;

// 00:30 UTC is 03:30 in Istanbul: within two hours of a 04:00 cutoff.
const UtcTime quiet_hour = std::chrono::sys_days{std::chrono::year{2026} / 3 / 14} + 30min;

// Builds a minimal snapshot with the Istanbul zone, the given day cutoff and no open bill or
// order. With quiet_hour at 03:30 local time, the default "04:00" makes it a quiet moment.
Snapshot shown(std::string cutoff = "04:00") {
  Snapshot s;
  s.business.name = "Deneme";
  s.business.timezone = "Europe/Istanbul";
  s.settings.day_cutoff = std::move(cutoff);
  return s;
}

// Keeps only the controller's log lines. Each line is cut just past its first space and the spaces
// after it, so it starts at its level word, as in "INFO pos_core::controller: ...".
std::vector<std::string> controller_lines(const log::Capture& capture) {
  std::vector<std::string> out;
  for (const auto& l : capture.lines()) {
    if (l.find("pos_core::controller: ") == std::string::npos) continue;
    const auto level = l.find_first_not_of(' ', l.find(' '));
    out.push_back(l.substr(level));
  }
  return out;
}

// Runs one controller on an io_context that only the test thread polls. It uses a manual clock and
// a fixed UTC time, records exits without ending the process, and talks to the fake cloud.
class ReleaseTasksTest : public ::testing::Test {
 protected:
  // Sets up a kiosk (desktop false) that points at the fake server. Its releases directory sits
  // inside the scratch directory, and it holds the test key pair's public key, so releases signed
  // with keys.sign verify.
  ReleaseTasksTest() {
    config.server_url = server.base_url();
    config.device_label = "Test";
    config.app_version = "0.1.0";
    config.releases_dir = releases();
    config.release_public_key = keys.public_base64();
    config.desktop = false;
  }

  // Drops any earlier controller first, so a table loop can rebuild it for each row. A failed
  // ASSERT here only returns from build, so callers go on with an empty controller.
  void build() {
    controller.reset();
    ui.reset();
    auto opened = store::Store::open(scratch.path());
    ASSERT_TRUE(opened) << opened.error().text();
    ControllerRuntime runtime;
    // Both executors are the test's io_context, so no work runs until run() or check() polls it.
    runtime.executor = io.get_executor();
    runtime.blocking = io.get_executor();
    runtime.clock = clock;
    // Reads `now` at each call, so a test can move the UTC time before or after build.
    runtime.utc_now = [this] { return now; };
    // Only records the status: the test can still read the state file after the controller has
    // asked to exit.
    runtime.exit_process = [this](int status) { exits.push_back(status); };
    auto built = Controller::create(config, std::move(*opened), std::make_shared<network::Unmanaged>(),
                                    std::move(runtime));
    ASSERT_TRUE(built) << built.error();
    controller.emplace(std::move(built->first));
    ui.emplace(std::move(built->second));
  }

  std::shared_ptr<ControllerContext> context() { return controller->context; }
  PosState state() const { return ui->state().get(); }
  // Marks a version as staged directly, without any check.
  void stage(std::string version) {
    context()->release.with([&](ReleaseBookkeeping& r) { r.staged = std::move(version); });
  }
  // Hands the snapshot to apply_snapshot as a session would. This is where the tests expect the
  // install decision to be taken.
  void apply(Snapshot s) { apply_snapshot(context(), std::make_shared<const Snapshot>(std::move(s))); }

  void run() {
    // restart is needed because the io_context stops once it runs out of work. poll then runs only
    // the handlers that are ready and never blocks.
    io.restart();
    io.poll();
  }
  // Runs the runtime until the check task has ended; the fake cloud answers from its own thread.
  void check() {
    // Starts the check, then steps the loop 10 ms at a time. The fake cloud answers from its own
    // thread, so a plain poll could return before any answer arrives. The limit is 20 s of real
    // time.
    maybe_check_release(context(), controller->api, token);
    const auto limit = std::chrono::steady_clock::now() + 20s;
    io.restart();
    while (context()->release.get().checking && std::chrono::steady_clock::now() < limit) io.run_one_for(10ms);
    ASSERT_FALSE(context()->release.get().checking) << "the check did not end";
  }
  std::size_t requests() const { return server.requests().size(); }

  void publish(std::string version, const std::string& bytes) {
    // The doubled braces are fmt escapes for literal JSON braces. The size, SHA-256 and signature
    // are all computed from the exact bytes that the binary endpoint serves.
    server.on("QUERY", "/api/v1/pos/releases/latest",
              Reply::json(200, fmt::format(R"({{"release":{{"id":"rel-1","version":"{}","size":{},"sha256":"{}",)"
                                           R"("signature":"{}","notes":null}}}})",
                                           version, bytes.size(), release::sha256_hex(as_bytes(bytes)),
                                           keys.sign(bytes))));
    server.on("GET", "/api/v1/pos/releases/{}/binary", Reply::json(200, bytes));
  }

  fs::path releases() const { return scratch.path() / "releases"; }
  // Reads state.json from the releases directory; std::nullopt when it holds no pending entry.
  std::optional<Pending> pending() const { return release::load_state(releases()).pending; }

  fake_cloud::Server server;
  ScratchDir scratch;
  KeyPair keys;
  ControllerConfig config;
  std::string token = "tok";
  asio::io_context io;
  std::shared_ptr<async::ManualClock> clock = std::make_shared<async::ManualClock>();
  UtcTime now = quiet_hour;
  std::vector<int> exits;
  std::optional<Controller> controller;
  std::optional<UiHandle> ui;
};

// ---- installing ----

TEST_F(ReleaseTasksTest, AStagedReleaseInstallsItselfAfterASnapshotOnlyAtAQuietMoment) {
  // A row installs only if it says so, and runs at quiet_hour unless `at` is given.
  const struct Row {
    std::string name;
    std::function<void(Snapshot&)> change;
    UtcTime at = quiet_hour;
    bool installs = false;
  } rows[] = {
      {"no open bill, no order, near the cutoff", [](Snapshot&) {}, quiet_hour, true},
      {"one open bill", [](Snapshot& s) { s.open_bills.push_back(Bill{}); }},
      {"one active order", [](Snapshot& s) { s.active_orders.push_back(Order{}); }},
      {"two hours and two minutes after the cutoff", [](Snapshot&) {}, quiet_hour + 2h + 32min},
      {"a cutoff that is not a time", [](Snapshot& s) { s.settings.day_cutoff = "dört"; }},
      {"an unknown zone counts as Istanbul", [](Snapshot& s) { s.business.timezone = "Mars/Base"; }, quiet_hour,
       true},
  };
  // Each row starts from an empty releases directory and no recorded exits. It sets `now` before
  // build. The capture begins after staging, so only the lines that apply writes are counted.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove_all(releases());
    exits.clear();
    now = r.at;
    build();
    stage("0.2.0");
    Snapshot s = shown();
    r.change(s);
    log::Capture capture;
    apply(std::move(s));
    if (r.installs) {
      EXPECT_EQ(exits, std::vector<int>{0});
      // The pending entry for 0.2.0 is written before the exit with status 0 is asked for.
      EXPECT_EQ(pending(), (Pending{"0.2.0", 0}));
      EXPECT_EQ(controller_lines(capture),
                std::vector<std::string>{"INFO pos_core::controller: restarting into the new release version=0.2.0"});
    } else {
      EXPECT_TRUE(exits.empty());
      // When nothing installs, no state file is written at all.
      EXPECT_FALSE(fs::exists(releases() / "state.json"));
    }
    EXPECT_TRUE(state().phase.loaded());  // the snapshot is shown either way
  }
}

// With nothing staged, even the staff command from unlocked settings does nothing.
TEST_F(ReleaseTasksTest, NothingStagedNothingInstalled) {
  build();
  apply(shown());
  handle_command(*controller, Command::OpenSettings{});
  handle_command(*controller, Command::InstallUpdate{});
  EXPECT_TRUE(exits.empty());
  EXPECT_FALSE(fs::exists(releases() / "state.json"));
}

// The busy snapshot, with a bill and an order open, blocks the automatic install. The staff
// command installs anyway, but only from settings that are open and unlocked.
TEST_F(ReleaseTasksTest, StaffInstallAtOnceOnlyFromUnlockedSettings) {
  build();
  stage("0.2.0");
  Snapshot busy = shown();
  busy.open_bills.push_back(Bill{});
  busy.active_orders.push_back(Order{});
  apply(std::move(busy));
  EXPECT_TRUE(exits.empty());

  // Locked settings drop the command.
  context()->pin_hash.set(std::string("$argon2id$v=19$m=64,t=1,p=1$c2FsdHNhbHQ$aGFzaGhhc2hoYXNoaGFzaA"));
  // With a PIN hash set, the settings open locked, so the InstallUpdate that follows is dropped.
  handle_command(*controller, Command::OpenSettings{});
  handle_command(*controller, Command::InstallUpdate{});
  EXPECT_TRUE(exits.empty());

  // With the hash cleared, reopening the settings leaves them unlocked, and the command goes
  // through.
  context()->pin_hash.set(std::nullopt);
  handle_command(*controller, Command::OpenSettings{});
  handle_command(*controller, Command::InstallUpdate{});
  EXPECT_EQ(exits, std::vector<int>{0});
  EXPECT_EQ(pending(), (Pending{"0.2.0", 0}));
}

TEST_F(ReleaseTasksTest, AReleaseThatCannotBeMarkedStaysStagedAndTheTillRuns) {
  // The scratch directory must exist before a plain file can take the releases directory's place.
  fs::create_directories(scratch.path());
  release::testing::write_file(releases(), "a file where the directory belongs");
  build();
  stage("0.2.0");
  log::Capture capture;
  apply(shown());
  EXPECT_TRUE(exits.empty());
  ASSERT_EQ(controller_lines(capture).size(), 1u);
  // Writing the state file fails, so no exit is asked for. A single error line is logged, and the
  // version stays staged.
  EXPECT_TRUE(controller_lines(capture)[0].starts_with("ERROR pos_core::controller: update could not be staged error="));
  EXPECT_EQ(context()->release.get().staged, "0.2.0");
}

// ---- confirming ----

TEST_F(ReleaseTasksTest, TheRunningReleaseConfirmsItself60SecondsAfterStart) {
  // The trial state: current 0.0.9, a pending 0.1.0 with count 1, and a last-result text.
  const ReleaseState on_trial{"0.0.9", std::nullopt, Pending{"0.1.0", 1}, {}, "0.1.1 açılmadı; 0.0.9'e dönüldü"};
  ASSERT_TRUE(release::save_state(releases(), on_trial));
  build();
  // The 60 s count from the task's start, not from clock zero. At 5 + 59 = 64 s the file is
  // unchanged; at 65 s it is confirmed.
  clock->advance(5s);  // the main task starts here
  StopTask stop = start_release_confirmation(context(), releases(), "0.1.0");
  run();
  clock->advance(59s);
  run();
  EXPECT_EQ(release::load_state(releases()), on_trial);
  clock->advance(1s);
  run();
  // After confirmation, 0.1.0 becomes current, 0.0.9 moves to the second field, and the pending
  // entry and the text are cleared.
  EXPECT_EQ(release::load_state(releases()), (ReleaseState{"0.1.0", "0.0.9", std::nullopt, {}, std::nullopt}));
  // Once the confirmation is done, no timer is left.
  EXPECT_EQ(clock->next_deadline(), std::nullopt);
}

// Stopped at 30 s, the task writes nothing, even after 90 s in all.
TEST_F(ReleaseTasksTest, AConfirmationStoppedBeforeItsTimeLeavesTheFile) {
  const ReleaseState on_trial{"0.0.9", std::nullopt, Pending{"0.1.0", 1}, {}, std::nullopt};
  ASSERT_TRUE(release::save_state(releases(), on_trial));
  build();
  StopTask stop = start_release_confirmation(context(), releases(), "0.1.0");
  run();
  clock->advance(30s);
  stop();
  run();
  clock->advance(60s);
  run();
  EXPECT_EQ(release::load_state(releases()), on_trial);
}

// ---- checking ----

TEST_F(ReleaseTasksTest, KioskCheckStagesAndPublishesThenTheNextQuietSnapshotInstalls) {
  // The hex escape is split from "ELF" because 'E' is a hex digit and would otherwise be read as
  // part of the escape. The length 4 keeps the string's four bytes.
  const std::string executable = std::string("\x7f" "ELF", 4) + std::string(50000, 'x');
  publish("0.2.0", executable);
  build();
  // This snapshot comes before anything is staged, so it installs nothing. Only the quiet snapshot
  // after the check does.
  apply(shown());  // the session's first snapshot, before anything is staged
  check();
  EXPECT_EQ(state().staged_release, "0.2.0");
  EXPECT_EQ(context()->release.get().staged, "0.2.0");
  // On a kiosk the release is staged, not offered, so available_release stays empty.
  EXPECT_EQ(state().available_release, std::nullopt);
  EXPECT_TRUE(fs::is_regular_file(release::binary_path(releases(), "0.2.0")));
  EXPECT_TRUE(exits.empty());

  apply(shown());
  EXPECT_EQ(exits, std::vector<int>{0});
  EXPECT_EQ(pending(), (Pending{"0.2.0", 0}));
}

TEST_F(ReleaseTasksTest, ACheckRunsAtMostOnceADayFailedOrNot) {
  // The first check finds nothing to take.
  server.on("QUERY", "/api/v1/pos/releases/latest", Reply::json(200, R"({"release":null})"));
  build();
  check();
  EXPECT_EQ(requests(), 1u);
  EXPECT_EQ(state().staged_release, std::nullopt);

  publish("0.2.0", "yeni");
  // 86'399 s is one second short of a day, so the check makes no request. At 86'400 s it runs
  // again.
  clock->advance(std::chrono::seconds(86'399));
  check();
  EXPECT_EQ(requests(), 1u);
  clock->advance(1s);
  check();
  // At least two requests: the published release also makes the check fetch its binary.
  EXPECT_GE(requests(), 2u);
}

TEST_F(ReleaseTasksTest, DesktopCheckPublishesAndClearsTheOffer) {
  config.releases_dir.reset();
  config.release_target = "linux-x86_64";
  config.desktop = true;
  // Only the entry that matches release_target counts. The relative download_page is joined to the
  // server's base URL.
  server.on("GET", "/duvo/latest.json",
            Reply::json(200, R"({"download_page":"/duvo/indir","platforms":[)"
                             R"({"platform":"windows-x86_64","version":"0.3.0"},)"
                             R"({"platform":"linux-x86_64","version":"0.2.0"}]})"));
  build();
  log::Capture capture;
  check();
  EXPECT_EQ(state().available_release, "0.2.0");
  EXPECT_EQ(state().available_link, server.base_url() + "/duvo/indir");
  EXPECT_EQ(state().staged_release, std::nullopt);
  EXPECT_EQ(controller_lines(capture),
            std::vector<std::string>{"INFO pos_core::controller: newer release published version=0.2.0"});

  // A catalogue with no matching platform clears both the offer and its link.
  server.on("GET", "/duvo/latest.json", Reply::json(200, R"({"download_page":"","platforms":[]})"));
  clock->advance(std::chrono::seconds(86'400));
  check();
  EXPECT_EQ(state().available_release, std::nullopt);
  EXPECT_EQ(state().available_link, std::nullopt);
}

TEST_F(ReleaseTasksTest, NoCheckWithoutAReleasesDirectoryOrATarget) {
  struct Row {
    std::string name;
    std::function<void(ControllerConfig&)> change;
  };
  const Row rows[] = {
      {"kiosk without --releases", [](ControllerConfig& c) { c.releases_dir.reset(); }},
      {"desktop without a target", [](ControllerConfig& c) {
         c.releases_dir.reset();
         c.desktop = true;
         c.release_target.reset();
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The config is copied and restored after each row, so changes do not pile up across rows.
    ControllerConfig kept = config;
    r.change(config);
    build();
    check();
    config = kept;
    // No request at all reaches the fake cloud in either row.
    EXPECT_EQ(requests(), 0u);
    const PosState s = state();
    EXPECT_EQ(s.staged_release, std::nullopt);
    EXPECT_EQ(s.available_release, std::nullopt);
  }
}

}  // namespace
}  // namespace pos_core::controller
