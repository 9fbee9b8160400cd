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
  // Whole seconds, then whole minutes, both toward zero.
  const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                   local_time_of_day - std::chrono::seconds(*cutoff))
                                   .count();
  // Brought into 0-1439; a time of day from 0 to 24 h needs at most one turn.
  std::int64_t minutes = seconds / 60 % 1440;
  if (minutes < 0) minutes += 1440;
  return minutes <= 120 || minutes >= 1320;
}

}  // namespace pos_core::controller
