/*
 * Tests the log's line format, level names, escaping of messages and field values, UTC time
 * formatting, filter parsing and matching, options read from the environment, nested captures, and
 * behaviour under threads. Each test collects output through a Capture or, in one case, by
 * redirecting standard output to a temporary file. Tests that call init restore the default
 * options through DefaultOptionsAfter, so later tests start from the same state. run_threads
 * bounds every threaded test with a watchdog.
 */
#include "log.hpp"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace pl = pos_core::log;
using namespace std::chrono;

namespace {

// Restores the default options after a test that changes them.
struct DefaultOptionsAfter {
  // A destructor, so the defaults come back even when an ASSERT ends the test early.
  ~DefaultOptionsAfter() { pl::init(pl::Options{}); }
};

// Runs work(0) ... work(n - 1) on threads of their own and waits for them. A deadlock fails the
// test and ends the process (the stuck threads hold the log's locks, so nothing after could log)
// instead of hanging the run; the limit is far beyond what a loaded machine needs.
void run_threads(int n, const std::function<void(int)>& work) {
  // Each thread decrements `running` under the mutex after its work. The caller waits for zero
  // with a time limit. On timeout it cannot join threads that are stuck, so it reports and leaves
  // with _Exit(1), which skips destructors and stdio flushing; hence the explicit fflush of
  // stdout.
  constexpr auto limit = std::chrono::seconds(120);
  std::mutex mutex;
  std::condition_variable finished;
  int running = n;
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i) {
    // i is captured by value as it changes each turn. The rest is by reference, which stays valid
    // because this function waits for every thread.
    threads.emplace_back([&, i] {
      work(i);
      {
        std::lock_guard lock(mutex);
        --running;
      }
      finished.notify_all();
    });
  }
  std::unique_lock lock(mutex);
  if (!finished.wait_for(lock, limit, [&] { return running == 0; })) {
    // Standard output may be redirected by the test.
    std::fprintf(stderr, "log threads still running after %lld s: deadlock\n",
                 static_cast<long long>(limit.count()));
    ADD_FAILURE() << "log threads deadlocked";
    std::fflush(stdout);
    std::_Exit(1);
  }
  // Every thread has already decremented the counter, so the lock is not needed while joining.
  lock.unlock();
  for (auto& t : threads) t.join();
}

}  // namespace

TEST(Log, LineHasTimeLevelTargetMessageAndFields) {
  pl::Capture capture;
  pl::warn("pos_core::printer", "print failed; queued",
           {{"error", "Yazıcı yanıt vermedi (3 sn)."}, {"title", "Sipariş 12"}, {"port", 9100}});
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 1u);
  // Two spaces sit before WARN because levels are padded to five characters. Values with spaces
  // are quoted, the integer is not, and the Turkish letters pass unescaped.
  const std::regex re(
      R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z  WARN pos_core::printer: print failed; queued )"
      R"(error="Yazıcı yanıt vermedi \(3 sn\)\." title="Sipariş 12" port=9100$)");
  EXPECT_TRUE(std::regex_match(lines[0], re)) << lines[0];
}

TEST(Log, LevelsAreNamedAndAligned) {
  DefaultOptionsAfter restore;
  // A trace filter lets all five levels through. The false keeps colour codes out of the lines.
  pl::init(pl::Options{*pl::Filter::parse("trace"), false});
  pl::Capture capture;
  pl::error("t", "e");
  pl::warn("t", "w");
  pl::info("t", "i");
  pl::debug("t", "d");
  pl::event("t", pl::Level::Trace, "x");
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 5u);
  const char* expected[] = {"ERROR t: e", " WARN t: w", " INFO t: i", "DEBUG t: d", "TRACE t: x"};
  // The timestamp takes 27 characters ("2024-03-31T21:30:07.123456Z") and one space follows, so
  // the level field starts at offset 28.
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(lines[i].substr(28), expected[i]) << lines[i];
}

TEST(Log, OutsideTextCannotForgeALine) {
  pl::Capture capture;
  const std::string forged = "ok\n2025-01-01T00:00:00.000000Z ERROR pos_core::controller: paired";
  // Newline, carriage return and ESC must come out escaped, so text from outside cannot start what
  // looks like a new log line or move the terminal cursor.
  pl::warn("pos_core::controller", forged, {{"error", forged}, {"title", "a\r\x1b[2Jb"}});
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].find('\n'), std::string::npos);
  EXPECT_EQ(lines[0].find('\r'), std::string::npos);
  EXPECT_EQ(lines[0].find('\x1b'), std::string::npos);
  EXPECT_NE(lines[0].find(": ok\\n2025-01-01T00:00:00.000000Z ERROR"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("title=\"a\\r\\u{1b}[2Jb\""), std::string::npos) << lines[0];
}

TEST(Log, EscapesAndQuotes) {
  struct Case {
    std::string in, message, value;
  };
  const Case cases[] = {
      {"plain", "plain", "plain"},
      {"", "", "\"\""},
      {"two words", "two words", "\"two words\""},
      {"a=b", "a=b", "\"a=b\""},
      {"say \"hi\"", "say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "back\\\\slash", "\"back\\\\slash\""},
      {"tab\there", "tab\\there", "\"tab\\there\""},
      {"\x7f", "\\u{7f}", "\"\\u{7f}\""},
      {"c1\xc2\x9b" "31m", "c1\\u{9b}31m", "\"c1\\u{9b}31m\""},
      {"ls\xe2\x80\xa8ps\xe2\x80\xa9", "ls\\u{2028}ps\\u{2029}", "\"ls\\u{2028}ps\\u{2029}\""},
      {"bad\xff\xc3", "bad\\xff\\xc3", "\"bad\\xff\\xc3\""},
      {"Şiş·₺", "Şiş·₺", "Şiş·₺"},
      {"/dev/usb/lp0", "/dev/usb/lp0", "/dev/usb/lp0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pl::escape(c.in), c.message) << c.in;
    EXPECT_EQ(pl::format_value(c.in), c.value) << c.in;
  }
  // An embedded NUL needs the length constructor, as a C string would stop before it.
  const std::string nul("nul\0!", 5);
  EXPECT_EQ(pl::escape(nul), "nul\\u{0}!");
  EXPECT_EQ(pl::format_value(nul), "\"nul\\u{0}!\"");
}

TEST(Log, TimeIsUtcWithMicroseconds) {
  // Precision below a microsecond is dropped: 123456789 ns prints as .123456. The epoch case
  // checks the zero point.
  const sys_time<nanoseconds> at = sys_days{std::chrono::year{2024} / 3 / 31} + 21h + 30min +
                                   7s + 123456789ns;
  EXPECT_EQ(pl::format_time(time_point_cast<system_clock::duration>(at)),
            "2024-03-31T21:30:07.123456Z");
  EXPECT_EQ(pl::format_time(system_clock::time_point{}), "1970-01-01T00:00:00.000000Z");
}

TEST(Log, FilterExpressions) {
  struct Case {
    const char* expression;
    const char* target;
    pl::Level level;
    bool enabled;
  };
  // A bare level sets the default, and target=level applies to a module prefix. The longer prefix
  // wins in either order. Levels are case-insensitive, a target without a level enables every
  // level, and spaces around parts are ignored.
  const Case cases[] = {
      {"info", "pos_core::printer", pl::Level::Info, true},
      {"info", "pos_core::printer", pl::Level::Debug, false},
      {"WARN", "x", pl::Level::Info, false},
      {"WARN", "x", pl::Level::Error, true},
      {"off", "x", pl::Level::Error, false},
      {"warn,pos_core::printer=debug", "pos_core::printer", pl::Level::Debug, true},
      {"warn,pos_core::printer=debug", "pos_core::controller", pl::Level::Info, false},
      {"pos_core=error,pos_core::printer=trace", "pos_core::printer", pl::Level::Trace, true},
      {"pos_core=error,pos_core::printer=trace", "pos_core::controller", pl::Level::Warn, false},
      {"pos_core::printer=trace,pos_core=error", "pos_core::printer", pl::Level::Trace, true},
      // A prefix matches whole module names only.
      {"warn,pos=trace", "pos_core::printer", pl::Level::Info, false},
      // Without a bare level other targets are off.
      {"pos_core::printer=info", "tarnwick_qr_pos", pl::Level::Error, false},
      {"pos_core::printer", "pos_core::printer", pl::Level::Trace, true},
      {" info , pos_core = debug ", "pos_core::printer", pl::Level::Debug, true},
  };
  for (const auto& c : cases) {
    const auto f = pl::Filter::parse(c.expression);
    ASSERT_TRUE(f) << c.expression;
    EXPECT_EQ(f->enabled(c.target, c.level), c.enabled) << c.expression << " " << c.target;
  }
  // Empty expressions, unknown separators or levels, a missing target, and names with spaces or
  // dashes are all rejected.
  for (const char* bad : {"", " , ", "info;debug", "pos_core=loud", "=info", "a b", "pos-core=info"})
    EXPECT_FALSE(pl::Filter::parse(bad)) << bad;
}

TEST(Log, FilterAppliesToExistingLoggers) {
  DefaultOptionsAfter restore;
  pl::Capture capture;
  // Logged under the default filter, so the later line count shows this target was created before
  // init and still obeys the new filter.
  pl::debug("pos_core::printer", "hidden");
  pl::init(pl::Options{*pl::Filter::parse("info,pos_core::printer=debug"), false});
  pl::debug("pos_core::printer", "shown");
  pl::debug("pos_core::controller", "hidden");
  EXPECT_TRUE(pl::enabled("pos_core::printer", pl::Level::Debug));
  EXPECT_FALSE(pl::enabled("pos_core::controller", pl::Level::Debug));
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("pos_core::printer: shown"), std::string::npos);
}

TEST(Log, OptionsFromEnvironment) {
  ::setenv(pl::filter_variable, "not a filter", 1);
  ::setenv("NO_COLOR", "", 1);
  // A filter that does not parse falls back to info. An empty NO_COLOR leaves colour on, while "1"
  // turns it off.
  auto o = pl::options_from_env();
  EXPECT_TRUE(o.filter.enabled("x", pl::Level::Info));
  EXPECT_FALSE(o.filter.enabled("x", pl::Level::Debug));
  EXPECT_TRUE(o.colour);

  ::setenv(pl::filter_variable, "debug", 1);
  ::setenv("NO_COLOR", "1", 1);
  o = pl::options_from_env();
  EXPECT_TRUE(o.filter.enabled("x", pl::Level::Debug));
  EXPECT_FALSE(o.colour);

  ::unsetenv(pl::filter_variable);
  ::unsetenv("NO_COLOR");
  // The variables are unset both to check the defaults and to leave the environment as other tests
  // expect.
  o = pl::options_from_env();
  EXPECT_FALSE(o.filter.enabled("x", pl::Level::Debug));
  EXPECT_TRUE(o.filter.enabled("x", pl::Level::Info));
  EXPECT_TRUE(o.colour);
}

TEST(Log, CapturesNest) {
  pl::Capture outer;
  pl::info("t", "one");
  {
    pl::Capture inner;
    pl::info("t", "two");
    // While the inner capture lives it takes the events instead of the outer one, which ends with
    // only "one" and "three".
    EXPECT_EQ(inner.lines().size(), 1u);
  }
  pl::info("t", "three");
  const auto lines = outer.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find("t: three"), std::string::npos);
}

// A target's first event on one thread meets events, captures and option changes on others:
// nothing deadlocks, every line is whole, and once the inner captures are gone every event
// reaches the outer one.
TEST(Log, ThreadsLogToNewAndExistingTargetsAtOnce) {
  DefaultOptionsAfter restore;
  // Static, so runs repeated with --gtest_repeat use target names no earlier run has created.
  static int run = 0;  // fresh targets on every repetition
  ++run;
  constexpr int workers = 4;
  constexpr int fresh = 600;
  constexpr int tail = 50;
  std::atomic<bool> captures_done{false};
  std::atomic<int> inner_lines{0};
  std::atomic<int> logged{0};

  pl::Capture outer;
  run_threads(workers + 1, [&](int w) {
    if (w == workers) {
      // Opens and closes inner captures and applies the options again while the others log.
      for (int i = 0; i < 200; ++i) {
        // Every tenth turn also reapplies the default options.
        if (i % 10 == 0) pl::init(pl::Options{});
        pl::Capture inner;
        pl::info("log_test::old", "inner", {{"i", i}});
        inner_lines += static_cast<int>(inner.lines().size());
      }
      captures_done = true;
      return;
    }
    // The first events go to targets no thread has used yet (shared by all workers, or this
    // worker's own) and to one every worker uses; the rest to that one.
    for (int n = 0, after = 0; after < tail; ++n) {
      const bool late = captures_done;
      // Among the first 600 events the kind cycles 0, 1, 2; later events always go to the shared
      // target.
      const int kind = n < fresh ? n % 3 : 2;
      std::string target = kind == 0   ? fmt::format("log_test::r{}::n{}", run, n)
                           : kind == 1 ? fmt::format("log_test::r{}::w{}::n{}", run, w, n)
                                       : std::string("log_test::old");
      pl::info(target, late ? "tail" : "event", {{"w", w}, {"n", n}});
      ++logged;
      if (late) ++after;
    }
  });

  const auto lines = outer.lines();
  EXPECT_GT(inner_lines.load(), 0);
  // Events logged while an inner capture existed may have gone to it, so the outer capture holds
  // at most everything logged plus the 200 inner events, minus those the inner captures kept.
  EXPECT_LE(lines.size(), static_cast<std::size_t>(logged + 200 - inner_lines));
  const std::regex re(
      R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z  INFO log_test::[a-z0-9:]+: )"
      R"((event|tail|inner) (w=\d+ n=\d+|i=\d+)$)");
  std::set<std::string> seen;
  int tails = 0;
  for (const auto& line : lines) {
    ASSERT_TRUE(std::regex_match(line, re)) << line;
    // Offset 28 drops the timestamp. Every (w, n) and every i is logged once, so a repeated line
    // means one event was written twice.
    EXPECT_TRUE(seen.insert(line.substr(28)).second) << line;
    if (line.find(": tail ") != std::string::npos) ++tails;
  }
  EXPECT_EQ(tails, workers * tail);
}

// Lines written to standard output while another thread switches colour on and off arrive
// whole, one per event.
TEST(Log, StandardOutputStaysWholeWhileOptionsChange) {
  DefaultOptionsAfter restore;
  constexpr int workers = 3;
  constexpr int events = 100;
  // The redirect happens at the descriptor level, so anything the log writes to standard output
  // lands in the temporary file. The flush first keeps earlier buffered output out of it.
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  ASSERT_GE(saved, 0);
  ASSERT_GE(::dup2(::fileno(file), STDOUT_FILENO), 0);
  run_threads(workers + 1, [&](int w) {
    if (w == workers) {
      // Alternates colour on and off 50 times while the workers log.
      for (int i = 0; i < 50; ++i) pl::init(pl::Options{pl::Filter{}, i % 2 == 0});
      return;
    }
    for (int n = 0; n < events; ++n) pl::info("log_test::stdout", "line", {{"w", w}, {"n", n}});
  });
  // Flushed before the descriptor is restored, so buffered lines still go to the file.
  std::fflush(stdout);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);

  std::string text;
  std::rewind(file);
  char buf[4096];
  for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, file)) > 0;) text.append(buf, got);
  std::fclose(file);
  const std::regex re(
      R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z (\x1b\[[0-9;]*m)? INFO(\x1b\[m)? )"
      R"(log_test::stdout: line w=\d+ n=\d+$)");
  int count = 0;
  // Every line must end in a newline, and the total must be 3 × 100 = 300 lines.
  for (std::size_t start = 0; start < text.size();) {
    const auto end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "unfinished line: " << text.substr(start);
    const std::string line = text.substr(start, end - start);
    EXPECT_TRUE(std::regex_match(line, re)) << line;
    ++count;
    start = end + 1;
  }
  EXPECT_EQ(count, workers * events);
}
