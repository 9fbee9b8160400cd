// Release versions, the state file, the choice of the executable to boot with its trial and
// roll-back, and the confirmation of a running release.

#include "release/boot.hpp"
#include "release/release_version.hpp"
#include "release_test_support.hpp"

#include "async/clock.hpp"
#include "log.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pos_core::release {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScratchDir;
using testing::write_file;
using ::testing::HasSubstr;

// ---- versions ----

TEST(ReleaseVersion, Parses) {
  const struct {
    std::string_view text;
    std::optional<Version> want;
  } rows[] = {
      {"1.2.3", Version{1, 2, 3}},
      {" 1.2.3 ", Version{1, 2, 3}},
      {"\t1.2.3\n", Version{1, 2, 3}},
      {"\u00a01.2.3\u3000", Version{1, 2, 3}},  // Unicode white space too
      {"+1.02.3", Version{1, 2, 3}},
      {"0.02.0", Version{0, 2, 0}},
      {"007.0.+0", Version{7, 0, 0}},
      {"4294967295.0.0", Version{4294967295u, 0, 0}},
      {"1.2", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"1.2.x", std::nullopt},
      {"1..3", std::nullopt},
      {"1.2.-3", std::nullopt},
      {"1.2.4294967296", std::nullopt},
      {"1.2.99999999999999999999", std::nullopt},
      {"1.2.+", std::nullopt},
      {"1.2.++3", std::nullopt},
      {"1.2.3.", std::nullopt},
      {".1.2", std::nullopt},
      {"1. 2.3", std::nullopt},
      {"1.2.3a", std::nullopt},
      {"v1.2.3", std::nullopt},
      {"１.2.3", std::nullopt},  // a full-width digit is not ASCII
      {"", std::nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(parse_version(r.text), r.want) << '"' << r.text << '"';
}

TEST(ReleaseVersion, OrdersByTripleAndHasOneText) {
  EXPECT_GT(*parse_version("1.10.0"), *parse_version("1.9.9"));
  EXPECT_GT(*parse_version("2.0.0"), *parse_version("1.99.99"));
  EXPECT_FALSE(*parse_version("0.2.0") > *parse_version("0.02.0"));
  EXPECT_EQ(canonical_version(" +0.02.010\n"), "0.2.10");
  EXPECT_EQ(canonical_version("0.2"), std::nullopt);
  EXPECT_TRUE(same_version("0.2.0", "0.02.0 "));
  EXPECT_FALSE(same_version("0.2.0", "0.2.1"));
  EXPECT_TRUE(same_version("dev", "dev"));  // texts that do not parse compare as they are
  EXPECT_FALSE(same_version("dev", "dev "));
}

// ---- boot selection ----

ReleaseState with(std::optional<std::string> current, std::optional<Pending> pending, std::vector<std::string> failed = {},
                  std::optional<std::string> last_result = {}, std::optional<std::string> previous = {}) {
  return ReleaseState{std::move(current), std::move(previous), std::move(pending), std::move(failed),
                      std::move(last_result)};
}

TEST(ReleaseBoot, TrialOfThreeBootsThenRollBack) {
  const struct {
    std::string name;
    ReleaseState in;
    BootChoice want;
  } rows[] = {
      {"nothing recorded", {}, {std::nullopt, {}}},
      {"confirmed only", with("0.2.0", {}), {"0.2.0", with("0.2.0", {})}},
      {"first boot of a new release", with("0.2.0", Pending{"0.3.0", 0}),
       {"0.3.0", with("0.2.0", Pending{"0.3.0", 1})}},
      {"third boot", with("0.2.0", Pending{"0.3.0", 2}), {"0.3.0", with("0.2.0", Pending{"0.3.0", 3})}},
      {"fourth: rolled back to current", with("0.2.0", Pending{"0.3.0", 3}),
       {"0.2.0", with("0.2.0", {}, {"0.3.0"}, "0.3.0 açılmadı; 0.2.0'e dönüldü")}},
      {"fourth without current: the built-in release", with({}, Pending{"0.3.0", 3}),
       {std::nullopt, with({}, {}, {"0.3.0"}, "0.3.0 açılmadı; fabrika sürümüne dönüldü")}},
      {"listed once", with("0.2.0", Pending{"0.3.0", 3}, {"0.1.5", "0.3.0"}),
       {"0.2.0", with("0.2.0", {}, {"0.1.5", "0.3.0"}, "0.3.0 açılmadı; 0.2.0'e dönüldü")}},
      {"attempts past three", with("0.2.0", Pending{"0.3.0", 4000000000u}, {}, "eski"),
       {"0.2.0", with("0.2.0", {}, {"0.3.0"}, "0.3.0 açılmadı; 0.2.0'e dönüldü")}},
  };
  for (const auto& r : rows) EXPECT_EQ(select_boot(r.in), r.want) << r.name;
}

TEST(ReleaseBoot, ConfirmsOnlyThePendingRelease) {
  const struct {
    std::string name;
    ReleaseState in;
    std::string running;
    ReleaseState want;
  } rows[] = {
      {"pending runs", with("0.2.0", Pending{"0.3.0", 1}, {"0.1.5"}, "x", "0.1.0"), "0.3.0",
       with("0.3.0", {}, {"0.1.5"}, {}, "0.2.0")},
      {"first release over the built-in one", with({}, Pending{"0.3.0", 2}), "0.3.0", with("0.3.0", {}, {}, {}, std::nullopt)},
      {"already current: previous kept", with("0.3.0", Pending{"0.3.0", 1}, {}, "x", "0.1.0"), "0.3.0",
       with("0.3.0", {}, {}, {}, "0.1.0")},
      {"another version pending", with("0.2.0", Pending{"0.4.0", 1}), "0.3.0", with("0.2.0", Pending{"0.4.0", 1})},
      {"nothing pending", with("0.2.0", {}, {}, "x"), "0.3.0", with("0.2.0", {}, {}, "x")},
      // The cloud's spelling and the build's own compare as versions; current takes the canonical text.
      {"spelled differently", with("0.2.0", Pending{"0.3.0", 1}), " 0.03.0", with("0.3.0", {}, {}, {}, "0.2.0")},
  };
  for (const auto& r : rows) EXPECT_EQ(confirm(r.in, r.running), r.want) << r.name;
}

class ReleaseDirTest : public ::testing::Test {
 protected:
  fs::path releases() const { return scratch.path() / "releases"; }
  fs::path fallback() const { return scratch.path() / "image" / "tarnwick-qr-pos"; }
  void put_executable(std::string_view version) { write_file(binary_path(releases(), version), "ELF"); }
  void put_state(const ReleaseState& s) { ASSERT_TRUE(save_state(releases(), s)); }
  // A directory in the place of state.json.tmp: every save fails, also for root.
  void break_saving() { fs::create_directories(releases() / "state.json.tmp"); }

  ScratchDir scratch;
};

TEST_F(ReleaseDirTest, SavesTheExactLayoutAndReadsItBack) {
  const ReleaseState s = with("0.1.0", Pending{"0.2.0", 1}, {"0.1.5"});
  ASSERT_TRUE(save_state(releases() / "deeper", s));  // parents are created
  EXPECT_EQ(read_file(releases() / "deeper" / "state.json"),
            "{\n  \"current\": \"0.1.0\",\n  \"previous\": null,\n  \"pending\": {\n    \"version\": \"0.2.0\",\n"
            "    \"attempts\": 1\n  },\n  \"failed\": [\n    \"0.1.5\"\n  ],\n  \"last_result\": null\n}");
  EXPECT_FALSE(fs::exists(releases() / "deeper" / "state.json.tmp"));
  EXPECT_EQ(load_state(releases() / "deeper"), s);
}

TEST_F(ReleaseDirTest, UnreadableStatesReadAsDefault) {
  const std::string_view bodies[] = {"", "{", "null", R"({"failed":null})", "{\"current\":\"\xff\"}",
                                     R"({"pending":{"version":"0.2.0"}})", "{} x"};
  for (auto body : bodies) {
    write_file(releases() / "state.json", body);
    EXPECT_EQ(load_state(releases()), ReleaseState{}) << body;
  }
  EXPECT_EQ(load_state(scratch.path() / "missing"), ReleaseState{});
  fs::remove(releases() / "state.json");
  fs::create_directories(releases() / "state.json");  // not a file
  EXPECT_EQ(load_state(releases()), ReleaseState{});
}

TEST_F(ReleaseDirTest, MarkPendingReplacesThePendingRelease) {
  put_state(with("0.1.0", Pending{"0.2.0", 2}, {"0.1.5"}, "x"));
  ASSERT_TRUE(mark_pending(releases(), "0.3.0"));
  EXPECT_EQ(load_state(releases()), with("0.1.0", Pending{"0.3.0", 0}, {"0.1.5"}, "x"));
  break_saving();
  auto failed = mark_pending(releases(), "0.4.0");
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().text.empty());
  EXPECT_EQ(load_state(releases()).pending, (Pending{"0.3.0", 0}));
}

TEST_F(ReleaseDirTest, StartUpSelection) {
  const auto pending_path = [&] { return binary_path(releases(), "0.3.0"); };
  const auto current_path = [&] { return binary_path(releases(), "0.2.0"); };
  EXPECT_EQ(binary_path(fs::path("/r"), "0.3.0"), fs::path("/r/0.3.0/tarnwick-qr-pos"));

  // A directory that does not exist yet: created, with a default state file.
  EXPECT_EQ(select_at_startup(releases(), fallback()), fallback());
  EXPECT_EQ(read_file(releases() / "state.json"),
            "{\n  \"current\": null,\n  \"previous\": null,\n  \"pending\": null,\n  \"failed\": [],\n"
            "  \"last_result\": null\n}");

  // The trial: three boots of the pending release, then back to current.
  put_executable("0.2.0");
  put_executable("0.3.0");
  put_state(with("0.2.0", Pending{"0.3.0", 0}));
  for (std::uint32_t boot = 1; boot <= 3; ++boot) {
    EXPECT_EQ(select_at_startup(releases(), fallback()), pending_path()) << boot;
    EXPECT_EQ(load_state(releases()).pending, (Pending{"0.3.0", boot}));
  }
  EXPECT_EQ(select_at_startup(releases(), fallback()), current_path());
  EXPECT_EQ(load_state(releases()), with("0.2.0", {}, {"0.3.0"}, "0.3.0 açılmadı; 0.2.0'e dönüldü"));

  // A pending release whose executable is missing uses up a boot; the fallback runs.
  fs::remove(pending_path());
  put_state(with("0.2.0", Pending{"0.3.0", 0}));
  EXPECT_EQ(select_at_startup(releases(), fallback()), fallback());
  EXPECT_EQ(load_state(releases()).pending, (Pending{"0.3.0", 1}));

  // Roll-back without current: the fallback.
  put_state(with({}, Pending{"0.3.0", 3}));
  EXPECT_EQ(select_at_startup(releases(), fallback()), fallback());
  EXPECT_EQ(load_state(releases()).last_result, "0.3.0 açılmadı; fabrika sürümüne dönüldü");

  // Current's executable missing: the fallback.
  put_state(with("0.9.0", {}));
  EXPECT_EQ(select_at_startup(releases(), fallback()), fallback());
}

// The versions of state.json name directories below the releases directory only as the
// canonical texts that releases are staged under: a path read from the file never starts
// anything outside it.
TEST_F(ReleaseDirTest, StartUpSelectionTakesOnlyCanonicalVersionTexts) {
  const fs::path outside = scratch.path() / "outside";
  write_file(outside / "tarnwick-qr-pos", "ELF");
  put_executable("0.02.0");
  const std::string texts[] = {outside.string(), "../outside", "0.2.0/../../outside", "0.02.0"};
  for (const std::string& text : texts) {
    put_state(with(text, {}));
    EXPECT_EQ(select_at_startup(releases(), fallback()), fallback()) << "current " << text;
    put_state(with({}, Pending{text, 0}));
    EXPECT_EQ(select_at_startup(releases(), fallback()), fallback()) << "pending " << text;
  }
  // The canonical text of the same release is started.
  put_executable("0.2.0");
  put_state(with("0.2.0", {}));
  EXPECT_EQ(select_at_startup(releases(), fallback()), binary_path(releases(), "0.2.0"));
}

TEST_F(ReleaseDirTest, AnUnsavedTrialIsNotStarted) {
  put_executable("0.2.0");
  put_executable("0.3.0");
  put_state(with("0.2.0", Pending{"0.3.0", 2}));
  break_saving();
  // The attempt cannot be counted, so the trial would never end: current runs instead.
  for (int boot = 0; boot < 5; ++boot) {
    EXPECT_EQ(select_at_startup(releases(), fallback()), binary_path(releases(), "0.2.0"));
  }
  EXPECT_EQ(load_state(releases()).pending, (Pending{"0.3.0", 2}));

  write_file(releases() / "state.json", with({}, Pending{"0.3.0", 0}).serialize());
  EXPECT_EQ(select_at_startup(releases(), fallback()), fallback());
}

// ---- the confirmation task ----

void poll(boost::asio::io_context& ctx) {
  ctx.restart();
  ctx.poll();
}

TEST_F(ReleaseDirTest, ConfirmsSixtySecondsAfterTheStart) {
  boost::asio::io_context ctx;
  auto clock = std::make_shared<async::ManualClock>();
  const auto started = clock->now();
  clock->advance(std::chrono::seconds(5));  // the task is spawned a little after the main task starts
  put_state(with("0.2.0", Pending{"0.3.0", 1}, {}, "x"));
  bool done = false;
  boost::asio::co_spawn(ctx, confirm_release(clock, started, releases(), "0.3.0"), [&](std::exception_ptr e) {
    if (e) std::rethrow_exception(e);
    done = true;
  });
  poll(ctx);
  clock->advance(std::chrono::seconds(54));
  poll(ctx);
  EXPECT_FALSE(done);
  EXPECT_EQ(load_state(releases()).pending, (Pending{"0.3.0", 1}));
  clock->advance(std::chrono::seconds(1));
  poll(ctx);
  EXPECT_TRUE(done);
  EXPECT_EQ(load_state(releases()), with("0.3.0", {}, {}, {}, "0.2.0"));
}

TEST_F(ReleaseDirTest, ConfirmationRewritesTheFileAndLogsAFailedSave) {
  boost::asio::io_context ctx;
  auto clock = std::make_shared<async::ManualClock>();
  // Another version pending: nothing changes, but the file is written (here: created).
  bool done = false;
  boost::asio::co_spawn(ctx, confirm_release(clock, clock->now(), releases(), "0.3.0"),
                        [&](std::exception_ptr) { done = true; });
  clock->advance(std::chrono::seconds(60));
  poll(ctx);
  ASSERT_TRUE(done);
  EXPECT_EQ(read_file(releases() / "state.json"), ReleaseState{}.serialize());

  break_saving();
  log::Capture capture;
  done = false;
  boost::asio::co_spawn(ctx, confirm_release(clock, clock->now(), releases(), "0.3.0"),
                        [&](std::exception_ptr) { done = true; });
  clock->advance(std::chrono::seconds(60));
  poll(ctx);
  ASSERT_TRUE(done);
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], HasSubstr("WARN pos_core::controller: release state not saved error="));
}

}  // namespace
}  // namespace pos_core::release
