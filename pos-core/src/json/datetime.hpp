#pragma once
// Calendar dates and UTC instants as the cloud sends them, with the lenient
// RFC 3339 grammar the records accept.

#include <boost/system/result.hpp>

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace pos_core::json {

// A proleptic Gregorian date; years far outside what std::chrono's clocks hold are valid.
struct Date {
  std::int32_t year = 1970;
  std::uint8_t month = 1;  // 1-12
  std::uint8_t day = 1;    // 1-31
  auto operator<=>(const Date&) const = default;
};

// A moment in UTC: seconds since 1970-01-01T00:00:00Z plus nanoseconds (0-999999999).
// The offset a text carried is applied on reading and not kept.
struct Instant {
  std::int64_t seconds = 0;
  std::uint32_t nanos = 0;
  auto operator<=>(const Instant&) const = default;
};

// Days since 1970-01-01 of a valid date, and back.
std::int64_t days_from_civil(const Date& d);
Date civil_from_days(std::int64_t days);

// Reads "year-month-day" (white space allowed before each number and each "-" and at the end).
// Failure texts: "premature end of input", "input contains invalid characters", "trailing input",
// "input is out of range".
boost::system::result<Date, std::string_view> parse_date(std::string_view text);

// Reads an RFC 3339 date and time with its offset from UTC ("Z", "UTC", "+03:00", "+0300", ...).
boost::system::result<Instant, std::string_view> parse_instant(std::string_view text);

// "%Y-%m-%d": four-digit year, two-digit month and day; a negative year, or one of five
// digits or more, carries its sign ("-0044-03-15", "+10000-01-01"), so the text reads back.
std::string format_date(const Date& d);

// Unicode White_Space, as typed text and the date grammar trim it.
bool is_unicode_white_space(char32_t c);

}  // namespace pos_core::json
