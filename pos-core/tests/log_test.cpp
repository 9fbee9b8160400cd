#include "log.hpp"

#include <cstdlib>
#include <regex>

#include <gtest/gtest.h>

namespace pl = pos_core::log;
using namespace std::chrono;

namespace {

// Restores the default options after a test that changes them.
struct DefaultOptionsAfter {
  ~DefaultOptionsAfter() { pl::init(pl::Options{}); }
};

}  // namespace

TEST(Log, LineHasTimeLevelTargetMessageAndFields) {
  pl::Capture capture;
  pl::warn("pos_core::printer", "print failed; queued",
           {{"error", "Yazıcı yanıt vermedi (3 sn)."}, {"title", "Sipariş 12"}, {"port", 9100}});
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 1u);
  const std::regex re(
      R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z  WARN pos_core::printer: print failed; queued )"
      R"(error="Yazıcı yanıt vermedi \(3 sn\)\." title="Sipariş 12" port=9100$)");
  EXPECT_TRUE(std::regex_match(lines[0], re)) << lines[0];
}

TEST(Log, LevelsAreNamedAndAligned) {
  DefaultOptionsAfter restore;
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
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(lines[i].substr(28), expected[i]) << lines[i];
}

TEST(Log, OutsideTextCannotForgeALine) {
  pl::Capture capture;
  const std::string forged = "ok\n2025-01-01T00:00:00.000000Z ERROR pos_core::controller: paired";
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
  const std::string nul("nul\0!", 5);
  EXPECT_EQ(pl::escape(nul), "nul\\u{0}!");
  EXPECT_EQ(pl::format_value(nul), "\"nul\\u{0}!\"");
}

TEST(Log, TimeIsUtcWithMicroseconds) {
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
  for (const char* bad : {"", " , ", "info;debug", "pos_core=loud", "=info", "a b", "pos-core=info"})
    EXPECT_FALSE(pl::Filter::parse(bad)) << bad;
}

TEST(Log, FilterAppliesToExistingLoggers) {
  DefaultOptionsAfter restore;
  pl::Capture capture;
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
    EXPECT_EQ(inner.lines().size(), 1u);
  }
  pl::info("t", "three");
  const auto lines = outer.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find("t: three"), std::string::npos);
}
