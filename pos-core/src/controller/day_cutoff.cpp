#include "controller/day_cutoff.hpp"

#include <cstdint>
#include <optional>

namespace pos_core::controller {

namespace {

// One or two decimal digits at `at`, advancing it.
std::optional<int> two_digits(std::string_view s, std::size_t& at) {
  int v = 0;
  std::size_t start = at;
  while (at < s.size() && at - start < 2 && s[at] >= '0' && s[at] <= '9') v = v * 10 + (s[at++] - '0');
  if (at == start) return std::nullopt;
  return v;
}

// "%H:%M": hour 0-23, minute 0-59, nothing around them; seconds since midnight.
std::optional<std::int64_t> parse_hm(std::string_view s) {
  std::size_t at = 0;
  auto h = two_digits(s, at);
  if (!h || *h > 23 || at >= s.size() || s[at] != ':') return std::nullopt;
  ++at;
  auto m = two_digits(s, at);
  if (!m || *m > 59 || at != s.size()) return std::nullopt;
  return *h * 3600 + *m * 60;
}

}  // namespace

bool near_day_cutoff(std::string_view day_cutoff, std::chrono::nanoseconds local_time_of_day) noexcept {
  auto cutoff = parse_hm(day_cutoff);
  if (!cutoff) return false;
  // The way round the clock that is shorter (-12 h to +12 h), taken before anything is
  // truncated: 01:30:59 against 23:30 is 2 h 0 min 59 s after, not 21 h 59 min before.
  constexpr std::int64_t day = std::chrono::nanoseconds(std::chrono::hours(24)).count();
  std::int64_t diff = (local_time_of_day - std::chrono::seconds(*cutoff)).count();
  diff = (diff % day + day) % day;
  if (diff > day / 2) diff -= day;
  // Whole minutes toward zero: 120 min 59 s on either side still counts as 120.
  const std::int64_t minutes = diff / std::chrono::nanoseconds(std::chrono::minutes(1)).count();
  return minutes >= -120 && minutes <= 120;
}

}  // namespace pos_core::controller
