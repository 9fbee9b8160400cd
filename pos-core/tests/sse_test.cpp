/*
 * Tests an incremental server-sent-events parser that is fed chunks and returns the events each
 * chunk completes, plus an overflow flag. Every body in a shared table must give the same events
 * whether it is fed whole, split into two chunks at each byte position, or fed one byte at a time.
 * Further tests check the feed call in which an event appears, how retry values are read, and the
 * byte bound on the event under way. Once that bound is passed, the parser keeps reporting
 * overflow and returns no more events.
 */
#include "sse.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace pos_core::sse {

// gtest finds PrintTo by argument-dependent lookup, so it must sit in SseEvent's namespace. It
// prints retry, data, id and event in that order, and writes "none" for each unset optional, so
// failed comparisons are readable.
void PrintTo(const SseEvent& e, std::ostream* os) {
  auto opt = [&](const std::optional<std::string>& s) {
    if (s)
      *os << ::testing::PrintToString(*s);
    else
      *os << "none";
  };
  *os << "{retry=";
  if (e.retry)
    *os << *e.retry;
  else
    *os << "none";
  *os << " data=" << ::testing::PrintToString(e.data) << " id=";
  opt(e.id);
  *os << " event=";
  opt(e.event);
  *os << "}";
}

namespace {

using namespace std::string_literals;
using Events = std::vector<SseEvent>;

// These builders fill SseEvent in field order retry, data, id, event. named() leaves data empty,
// matching what an event line alone dispatches.
SseEvent data(std::string d) { return SseEvent{std::nullopt, std::move(d), std::nullopt, std::nullopt}; }
SseEvent with_id(std::string d, std::string id) {
  return SseEvent{std::nullopt, std::move(d), std::move(id), std::nullopt};
}
SseEvent named(std::string name) {
  return SseEvent{std::nullopt, "", std::nullopt, std::move(name)};
}

// One parser takes every chunk in order and the events are concatenated, so chunk boundaries
// cannot show in the result. Any overflow fails the test, so this helper only suits inputs below
// the bound.
Events feed_chunks(SseParser& p, const std::vector<std::string_view>& chunks) {
  Events all;
  for (auto c : chunks) {
    auto r = p.feed(c);
    EXPECT_FALSE(r.overflow);
    all.insert(all.end(), r.events.begin(), r.events.end());
  }
  return all;
}

// U+FFFD encoded in UTF-8, expected wherever the parser replaces invalid bytes in a value.
const std::string fffd = "\xEF\xBF\xBD";

struct Case {
  const char* what;
  std::string body;
  Events expected;
};

// Every case must give the same events however the body is cut into chunks.
const std::vector<Case>& cases() {
  // Only LF ends a line, and only a CR directly before that LF is dropped. For example, "data:
  // a\r\r\n" keeps one CR and gives "a\r".
  static const std::vector<Case> c = {
      {"CR LF line ends", "data: a\r\ndata: b\r\n\r\n", {data("a\nb")}},
      {"CR inside a line is kept", "data: x\ry\n\n", {data("x\ry")}},
      {"CR alone ends no line", "data: a\rdata: b\n\n", {data("a\rdata: b")}},
      {"CR CR LF keeps one CR", "data: a\r\r\n\n", {data("a\r")}},
      {"a line of one CR is no empty line", "data: a\n\r\r\n", {}},
      {"name alone", "data\n\n", {data("")}},
      {"name and colon", "data:\n\n", {data("")}},
      {"event alone", "event: resync\n\n", {named("resync")}},
      {"last event line wins", "event: x\nevent: y\n\n", {named("y")}},
      {"comment", ": hello\n\n", {}},
      {"comment inside an event", "data: a\n: note\ndata: b\n\n", {data("a\nb")}},
      {"two empty lines", "\n\n", {}},
      {"case counts in names", "DATA: x\n\n", {}},
      {"unknown name", "foo: x\n\n", {}},
      {"unknown line inside an event", "data: a\nfoo\n\n", {data("a")}},
      {"id alone is empty", "id\n\n", {with_id("", "")}},
      {"id with NUL kept", "id: a\0b\ndata: x\n\n"s, {with_id("x", "a\0b"s)}},
      {"no space after colon", "data:x\n\n", {data("x")}},
      {"only one space removed", "data:  x\n\n", {data(" x")}},
      {"tab not removed", "data:\tx\n\n", {data("\tx")}},
      {"split at first colon", "data: a: b\n\n", {data("a: b")}},
      {"nothing carried to the next event",
       "id: 1\nevent: e\nretry: 5\ndata: a\n\ndata: b\n\n",
       {SseEvent{5, "a", "1", "e"}, data("b")}},
      {"unfinished event never returned", "data: a\n\ndata: b\n", {data("a")}},
      {"text after the last LF never returned", "data: a\n\ndata: b", {data("a")}},
      {"leading BOM is part of the first line", "\xEF\xBB\xBF" "data: a\n\n", {}},
      {"BOM in a value kept", "data: \xEF\xBB\xBF" "a\n\n", {data("\xEF\xBB\xBF" "a")}},
      {"multi-byte characters", "data: a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z\n\n",
       {data("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z")}},
      // The Unicode Standard's example of maximal subparts.
      {"maximal subparts", "data: \x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64\n\n",
       {data("a" + fffd + fffd + fffd + "b" + fffd + "c" + fffd + fffd + "d")}},
      {"lone continuation", "data: \x80x\n\n", {data(fffd + "x")}},
      {"truncated before LF", "data: \xE2\x82\n\n", {data(fffd)}},
      {"surrogate", "data: \xED\xA0\x80\n\n", {data(fffd + fffd + fffd)}},
      {"overlong", "data: \xE0\x80\xAF\xC0\xAF\n\n", {data(fffd + fffd + fffd + fffd + fffd)}},
      {"above U+10FFFF", "data: \xF4\x90\x80\x80\xF5\xFF\n\n",
       {data(fffd + fffd + fffd + fffd + fffd + fffd)}},
      {"highest code point", "data: \xF4\x8F\xBF\xBF\n\n", {data("\xF4\x8F\xBF\xBF")}},
      {"two events in one body", "data: a\n\nevent: b\ndata: c\n\n",
       {data("a"), SseEvent{std::nullopt, "c", std::nullopt, "b"}}},
  };
  return c;
}

TEST(SseParser, WholeBody) {
  for (const auto& c : cases()) {
    SseParser p;
    EXPECT_EQ(feed_chunks(p, {c.body}), c.expected) << c.what;
  }
}

// A body of n bytes is tried at n+1 cuts, including an empty first chunk and an empty second
// chunk. Each cut uses a fresh parser.
TEST(SseParser, SameEventsAtEverySplit) {
  for (const auto& c : cases()) {
    std::string_view body = c.body;
    for (std::size_t cut = 0; cut <= body.size(); ++cut) {
      SseParser p;
      EXPECT_EQ(feed_chunks(p, {body.substr(0, cut), body.substr(cut)}), c.expected)
          << c.what << ", cut at " << cut;
    }
    SseParser bytewise;
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < body.size(); ++i) bytes.push_back(body.substr(i, 1));
    EXPECT_EQ(feed_chunks(bytewise, bytes), c.expected) << c.what << ", byte by byte";
  }
}

// "data: a" followed by "\n" ends a line but not the event, and the empty chunk changes nothing.
// The next chunk's leading LF completes a, then b, and "da" is held until "ta: c\n\n" completes c.
TEST(SseParser, EventsComeFromTheChunkThatCompletesThem) {
  SseParser p;
  EXPECT_TRUE(p.feed("data: a").events.empty());
  EXPECT_TRUE(p.feed("\n").events.empty());
  EXPECT_TRUE(p.feed("").events.empty());
  EXPECT_EQ(p.feed("\ndata: b\n\nda").events, (Events{data("a"), data("b")}));
  EXPECT_EQ(p.feed("ta: c\n\n").events, (Events{data("c")}));
}

TEST(SseParser, Retry) {
  struct R {
    std::string value;
    std::optional<std::uint64_t> expected;
  };
  // One space after the colon is removed first. Accepted values are one optional '+' followed by
  // ASCII digits, with leading zeros allowed, up to UINT64_MAX. Any other value leaves retry
  // unset, but the event is still dispatched with empty data.
  const R table[] = {
      {"15", 15},
      {"+15", 15},
      {"007", 7},
      {"0", 0},
      {"18446744073709551615", UINT64_MAX},
      {"018446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"12a", std::nullopt},
      {"-1", std::nullopt},
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {" 5", std::nullopt},  // a second space after the colon
      {"5 ", std::nullopt},
      {"", std::nullopt},
      {"\xD9\xA1", std::nullopt},  // a non-ASCII digit
  };
  for (const auto& r : table) {
    SseParser p;
    auto events = feed_chunks(p, {"retry: " + r.value + "\n\n"});
    ASSERT_EQ(events.size(), 1u) << r.value;
    EXPECT_EQ(events[0], (SseEvent{r.expected, "", std::nullopt, std::nullopt})) << r.value;
  }

  SseParser p;
  // The last retry line of an event decides its value, so an invalid line clears an earlier valid
  // one. retry is also reset between events.
  EXPECT_EQ(feed_chunks(p, {"retry: 5\nretry: x\n\nretry: x\nretry: 6\n\nretry\n\n"}),
            (Events{SseEvent{}, SseEvent{6, "", std::nullopt, std::nullopt}, SseEvent{}}));
}

TEST(SseParser, BoundOnTheEventUnderWay) {
  // With a bound of 16: a 16-byte line fits, a 17-byte one does not, wherever the chunks split.
  const std::string fits = "data: 0123456789\n\n";
  const std::string too_long = "data: 0123456789X\n\n";
  // The cut runs to too_long.size(), which is one more than fits.size(), so the split of fits is
  // clamped with std::min.
  for (std::size_t cut = 0; cut <= too_long.size(); ++cut) {
    SseParser ok(16);
    EXPECT_EQ(feed_chunks(ok, {std::string_view(fits).substr(0, cut),
                               std::string_view(fits).substr(std::min(cut, fits.size()))}),
              (Events{data("0123456789")}));

    SseParser bad(16);
    auto first = bad.feed(std::string_view(too_long).substr(0, cut));
    auto second = bad.feed(std::string_view(too_long).substr(cut));
    EXPECT_TRUE(first.overflow || second.overflow) << cut;
    EXPECT_TRUE(first.events.empty() && second.events.empty()) << cut;
  }

  // Collected data lines count too; a dispatch starts the count again.
  SseParser p(16);
  // Two data lines per event stay within 16. The second event passes too, so the count restarts
  // after each dispatch.
  EXPECT_EQ(feed_chunks(p, {"data: 0123\ndata: 0123\n\n", "data: 0123\ndata: 0123\n\n"}),
            (Events{data("0123\n0123"), data("0123\n0123")}));
  // A third data line in one event passes the bound.
  auto r = p.feed("data: 0123\ndata: 0123\ndata: 0123\n");
  EXPECT_TRUE(r.overflow);

  // Events completed before the overflow in the same chunk are still returned; then it is spent.
  SseParser q(16);
  // Event a is completed before the 22-byte line overflows, so it is still returned in the same
  // result.
  r = q.feed("data: a\n\ndata: 0123456789ABCDEF\n\n");
  EXPECT_TRUE(r.overflow);
  EXPECT_EQ(r.events, (Events{data("a")}));
  // After an overflow even a small, well-formed event is refused.
  r = q.feed("data: b\n\n");
  EXPECT_TRUE(r.overflow);
  EXPECT_TRUE(r.events.empty());
}

TEST(SseParser, DefaultBoundIsFourMebibytes) {
  const std::string block(64 * 1024, 'a');
  SseParser p;
  ASSERT_FALSE(p.feed("data: ").overflow);
  // held counts the 6 bytes of "data: ". The loop feeds 64 KiB blocks while the total stays within
  // max_event_bytes, so the next block is the first that passes it.
  std::size_t held = 6;
  while (held + block.size() <= max_event_bytes) {
    ASSERT_FALSE(p.feed(block).overflow) << held;
    held += block.size();
  }
  EXPECT_TRUE(p.feed(block).overflow);

  // A long stream of small events never reaches the bound.
  SseParser s;
  std::string many;
  // Each event is 1008 bytes and each feed carries 1000 of them. Bytes of dispatched events never
  // count toward the bound, so all ten feeds pass.
  for (int i = 0; i < 1000; ++i) many += "data: " + block.substr(0, 1000) + "\n\n";
  for (int i = 0; i < 10; ++i) {
    auto r = s.feed(many);
    ASSERT_FALSE(r.overflow);
    ASSERT_EQ(r.events.size(), 1000u);
  }
}

}  // namespace
}  // namespace pos_core::sse
