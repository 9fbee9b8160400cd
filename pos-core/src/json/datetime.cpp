/*
 * Reads calendar dates and UTC instants from lenient RFC 3339 text and writes dates back in a form
 * the reader accepts. A Scan carries the unread rest of the text and the first failure, and small
 * readers for numbers, literals and years consume from it in grammar order. Parsing checks syntax
 * first, then trailing text, then calendar validity, so that order decides which failure text is
 * reported. Hinnant's day-count conversions turn a validated local date and time into seconds
 * since the epoch, and the offset is subtracted from that.
 */
#include "json/datetime.hpp"

#include "utf8.hpp"

#include <fmt/format.h>

#include <limits>

namespace pos_core::json {
namespace {

// These have static storage, so the parse results can hold them as string_views after the call
// returns.
constexpr std::string_view kTooShort = "premature end of input";
constexpr std::string_view kInvalid = "input contains invalid characters";
constexpr std::string_view kTooLong = "trailing input";
constexpr std::string_view kOutOfRange = "input is out of range";
constexpr std::string_view kImpossible = "no possible date and time matching input";

// The calendar covers years -262144 to 262143, like the date library the cloud's texts were
// validated against; nothing beyond that is a date.
constexpr std::int64_t kMinYear = -262144;
constexpr std::int64_t kMaxYear = 262143;

using Fail = std::string_view;

// Stops at invalid UTF-8 as well as at the first non-space, and leaves such bytes for the next
// reader to reject.
std::string_view trim_start(std::string_view s) {
  while (!s.empty()) {
    auto step = utf8::next(s);
    if (!step.valid || !is_unicode_white_space(step.code_point)) break;
    s.remove_prefix(step.length);
  }
  return s;
}

// The text not yet consumed and the first failure; a reader that fails sets fail and returns
// false.
struct Scan {
  std::string_view s;
  Fail fail{};
  bool ok() const { return fail.empty(); }
};

// Between min and max ASCII digits.
bool number(Scan& sc, std::size_t min, std::size_t max, std::int64_t& out) {
  auto& s = sc.s;
  // At least min bytes must remain, whatever they are: "7" read with min 2 fails as too short.
  // Past min, a non-digit simply ends the number.
  if (s.size() < min) { sc.fail = kTooShort; return false; }
  std::int64_t n = 0;
  std::size_t i = 0;
  for (; i < max && i < s.size(); ++i) {
    char c = s[i];
    if (c < '0' || c > '9') {
      if (i < min) { sc.fail = kInvalid; return false; }
      break;
    }
    // Guards n * 10 + digit against int64 overflow, which matters for unbounded signed years.
    if (n > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10) { sc.fail = kOutOfRange; return false; }
    n = n * 10 + (c - '0');
  }
  s.remove_prefix(i);
  out = n;
  return true;
}

bool literal(Scan& sc, char c) {
  if (sc.s.empty()) { sc.fail = kTooShort; return false; }
  if (sc.s[0] != c) { sc.fail = kInvalid; return false; }
  sc.s.remove_prefix(1);
  return true;
}

// At least one digit is required and width is only the maximum, so "2024-7-4" is accepted as July
// 4.
bool numeric(Scan& sc, std::size_t width, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
  sc.s = trim_start(sc.s);
  if (!number(sc, 1, width, out)) return false;
  if (out < lo || out > hi) { sc.fail = kOutOfRange; return false; }
  return true;
}

// A signed year takes any number of digits. An unsigned one takes at most four, so "12345-01-01"
// reads 1234 and then fails on "5" where it expects "-".
bool year(Scan& sc, std::int64_t& out) {
  sc.s = trim_start(sc.s);
  if (!sc.s.empty() && (sc.s[0] == '-' || sc.s[0] == '+')) {
    bool neg = sc.s[0] == '-';
    sc.s.remove_prefix(1);
    if (!number(sc, 1, std::numeric_limits<std::size_t>::max(), out)) return false;
    if (neg) out = -out;
  } else if (!number(sc, 1, 4, out)) {
    return false;
  }
  // Keeps the value narrowable to Date::year; valid_date applies the tighter calendar bounds
  // later.
  if (out < std::numeric_limits<std::int32_t>::min() || out > std::numeric_limits<std::int32_t>::max()) {
    sc.fail = kOutOfRange;
    return false;
  }
  return true;
}

// C++ remainders truncate toward zero, but a zero remainder is the same for negative years, so -4
// counts as a leap year.
bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12; numeric has already checked that before this is reached.
unsigned days_in_month(std::int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

bool date_items(Scan& sc, std::int64_t& y, std::int64_t& m, std::int64_t& d) {
  if (!year(sc, y)) return false;
  sc.s = trim_start(sc.s);
  if (!literal(sc, '-')) return false;
  if (!numeric(sc, 2, 1, 12, m)) return false;
  sc.s = trim_start(sc.s);
  if (!literal(sc, '-')) return false;
  if (!numeric(sc, 2, 1, 31, d)) return false;
  return true;
}

// Day and month are at least 1 from numeric, so only the upper day bound is checked: 2023-02-29
// fails, 2024-02-29 passes.
bool valid_date(std::int64_t y, std::int64_t m, std::int64_t d) {
  return y >= kMinYear && y <= kMaxYear && static_cast<unsigned>(d) <= days_in_month(y, static_cast<unsigned>(m));
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::int64_t days_from_civil(const Date& dt) {
  // Howard Hinnant's days_from_civil, in 64 bits.
  std::int64_t y = dt.year;
  const unsigned m = dt.month, d = dt.day;
  // Treats January and February as the end of the previous year, so a leap day falls last in its
  // year.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of days_from_civil. For 0: era 4, doe 135080, yoe 369, doy 306, mp 10, which gives
// 1970-01-01.
Date civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return Date{static_cast<std::int32_t>(y + (m <= 2)), static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(d)};
}

boost::system::result<Date, std::string_view> parse_date(std::string_view text) {
  Scan sc{text};
  std::int64_t y = 0, m = 0, d = 0;
  if (!date_items(sc, y, m, d)) return sc.fail;
  if (!trim_start(sc.s).empty()) return kTooLong;
  if (!valid_date(y, m, d)) return kOutOfRange;
  return Date{static_cast<std::int32_t>(y), static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(d)};
}

boost::system::result<Instant, std::string_view> parse_instant(std::string_view text) {
  Scan sc{text};
  std::int64_t y = 0, mo = 0, d = 0;
  if (!date_items(sc, y, mo, d)) return sc.fail;

  // The separator must follow the day directly; no white space is trimmed before it.
  if (sc.s.empty()) return kTooShort;
  if (sc.s[0] != 'T' && sc.s[0] != 't' && sc.s[0] != ' ') return kInvalid;
  sc.s.remove_prefix(1);

  std::int64_t h = 0, mi = 0, sec = 0, nano = 0;
  if (!numeric(sc, 2, 0, 23, h)) return sc.fail;
  sc.s = trim_start(sc.s);
  if (!literal(sc, ':')) return sc.fail;
  if (!numeric(sc, 2, 0, 59, mi)) return sc.fail;
  sc.s = trim_start(sc.s);
  if (!literal(sc, ':')) return sc.fail;
  if (!numeric(sc, 2, 0, 60, sec)) return sc.fail;
  if (!sc.s.empty() && sc.s[0] == '.') {
    sc.s.remove_prefix(1);
    std::size_t before = sc.s.size();
    // Reads at most nine digits. kScale, indexed by how many were read, scales them to
    // nanoseconds: ".5" reads one digit and gives 5 * 100000000 = 500000000.
    if (!number(sc, 1, 9, nano)) return sc.fail;
    static constexpr std::int64_t kScale[] = {0, 100000000, 10000000, 1000000, 100000, 10000, 1000, 100, 10, 1};
    nano *= kScale[before - sc.s.size()];
    while (!sc.s.empty() && sc.s[0] >= '0' && sc.s[0] <= '9') sc.s.remove_prefix(1);  // digits past the ninth
  }
  sc.s = trim_start(sc.s);

  // Offset.
  std::int64_t offset = 0;
  auto& s = sc.s;
  // Or-ing 0x20 folds ASCII letters to lower case, so "UTC", "utc" and "Utc" all match.
  auto ieq = [](char a, char b) { return (a | 0x20) == (b | 0x20); };
  if (s.size() >= 3 && ieq(s[0], 'u') && ieq(s[1], 't') && ieq(s[2], 'c')) {
    s.remove_prefix(3);
  } else if (!s.empty() && (s[0] == 'Z' || s[0] == 'z')) {
    s.remove_prefix(1);
  } else {
    bool negative = false;
    if (s.empty()) return kTooShort;
    if (s[0] == '+') {
      s.remove_prefix(1);
    } else if (s[0] == '-') {
      negative = true;
      s.remove_prefix(1);
    } else if (s.substr(0, 3) == "\u2212") {
      negative = true;
      s.remove_prefix(3);
    } else {
      return kInvalid;
    }
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (s.size() < 2) return kTooShort;
    if (!digit(s[0]) || !digit(s[1])) return kInvalid;
    // Exactly two hour digits, not range-checked here; the whole offset is bounded once it is
    // built.
    std::int64_t hours = (s[0] - '0') * 10 + (s[1] - '0');
    s.remove_prefix(2);
    // Any run of ":" and white space may separate hours and minutes.
    while (!s.empty()) {
      if (s[0] == ':') { s.remove_prefix(1); continue; }
      auto step = utf8::next(s);
      if (!step.valid || !is_unicode_white_space(step.code_point)) break;
      s.remove_prefix(step.length);
    }
    if (s.size() < 2) return kTooShort;
    // A minute from 60 to 99 is out of range; a non-digit in that position is invalid.
    if (s[0] >= '6' && s[0] <= '9' && digit(s[1])) return kOutOfRange;
    if (!(s[0] >= '0' && s[0] <= '5') || !digit(s[1])) return kInvalid;
    std::int64_t minutes = (s[0] - '0') * 10 + (s[1] - '0');
    s.remove_prefix(2);
    // "+03:00" gives 10800 and "-0130" gives -5400.
    offset = hours * 3600 + minutes * 60;
    if (negative) offset = -offset;
  }
  if (!trim_start(s).empty()) return kTooLong;

  // The offset must be under one day: "+23:59" passes and "+24:00" fails.
  if (offset <= -86400 || offset >= 86400) return kOutOfRange;
  if (!valid_date(y, mo, d)) return kOutOfRange;

  // A leap second (:60) is held as the first instant of the following second.
  std::int64_t local = days_from_civil(Date{static_cast<std::int32_t>(y), static_cast<std::uint8_t>(mo),
                                            static_cast<std::uint8_t>(d)}) * 86400 +
                       h * 3600 + mi * 60 + sec;
  // Example: 2024-01-01T03:00:00+03:00 gives local 19723 * 86400 + 10800; subtracting 10800 gives
  // midnight UTC.
  std::int64_t utc = local - offset;
  // The result must still be a date of the calendar.
  Date utc_day = civil_from_days(utc >= 0 ? utc / 86400 : -((-utc + 86399) / 86400));
  // Floor division for negative seconds, then a year check. A late time on 262143-12-31 with a
  // negative offset crosses into 262144 and is rejected.
  if (utc_day.year < kMinYear || utc_day.year > kMaxYear) return kImpossible;
  return Instant{utc, static_cast<std::uint32_t>(nano)};
}

std::string format_date(const Date& d) {
  // The year is widened before negation, so even INT32_MIN negates without overflow; -44 is
  // written as "-0044".
  if (d.year < 0) return fmt::format("-{:04}-{:02}-{:02}", -static_cast<std::int64_t>(d.year), d.month, d.day);
  // Unsigned, the reader takes at most four digits of year: a longer year carries its sign.
  if (d.year > 9999) return fmt::format("+{}-{:02}-{:02}", d.year, d.month, d.day);
  return fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day);
}

}  // namespace pos_core::json
