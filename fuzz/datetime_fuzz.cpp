// Any text as a date and as an instant, and any date and instant of the calendar through the
// writers: what reads, written back, reads the same value; refusals carry the parser's texts.

#include "fuzz_check.hpp"
#include "json/datetime.hpp"
#include "json/record.hpp"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

namespace json = pos_core::json;

constexpr std::int64_t kMinYear = -262144;
constexpr std::int64_t kMaxYear = 262143;

bool known_failure(std::string_view text) {
  for (std::string_view known : {"premature end of input", "input contains invalid characters", "trailing input",
                                 "input is out of range", "no possible date and time matching input"})
    if (text == known) return true;
  return false;
}

bool leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool valid(const json::Date& d) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (d.year < kMinYear || d.year > kMaxYear || d.month < 1 || d.month > 12 || d.day < 1) return false;
  return d.day <= kDays[d.month - 1] + (d.month == 2 && leap(d.year) ? 1 : 0);
}

void check_date(const json::Date& d) {
  FUZZ_CHECK(valid(d));
  FUZZ_CHECK(json::civil_from_days(json::days_from_civil(d)) == d);
  const std::string text = json::format_date(d);
  auto back = json::parse_date(text);
  if (!back) std::fprintf(stderr, "written \"%s\" refused: %.*s\n", text.c_str(), int(back.error().size()), back.error().data());
  FUZZ_CHECK(back && *back == d);
}

void check_instant(const json::Instant& t) {
  FUZZ_CHECK(t.nanos < 1'000'000'000);
  const std::string text = json::format_instant(t);
  auto back = json::parse_instant(text);
  if (!back) std::fprintf(stderr, "written \"%s\" refused: %.*s\n", text.c_str(), int(back.error().size()), back.error().data());
  FUZZ_CHECK(back && *back == t);
}

std::uint64_t load(const std::uint8_t* p, std::size_t n) {
  std::uint64_t u = 0;
  std::memcpy(&u, p, n);
  return u;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto d = json::parse_date(text)) {
    check_date(*d);
  } else {
    FUZZ_CHECK(known_failure(d.error()));
  }
  if (auto t = json::parse_instant(text)) {
    check_instant(*t);
    // Its day, read as a date, is a date of the calendar.
    std::int64_t days = t->seconds >= 0 ? t->seconds / 86400 : -((-t->seconds + 86399) / 86400);
    check_date(json::civil_from_days(days));
  } else {
    FUZZ_CHECK(known_failure(t.error()));
  }

  // Any day of the calendar, and any moment of it, from the first bytes.
  if (size >= 12) {
    const std::int64_t first = json::days_from_civil({static_cast<std::int32_t>(kMinYear), 1, 1});
    const std::int64_t last = json::days_from_civil({static_cast<std::int32_t>(kMaxYear), 12, 31});
    const std::int64_t day = first + static_cast<std::int64_t>(load(data, 8) % std::uint64_t(last - first + 1));
    const json::Date d = json::civil_from_days(day);
    FUZZ_CHECK(json::days_from_civil(d) == day);
    check_date(d);
    const std::uint32_t extra = static_cast<std::uint32_t>(load(data + 8, 4));
    check_instant({day * 86400 + extra % 86400, extra % 1'000'000'000});
  }
  return 0;
}
