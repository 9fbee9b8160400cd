/*
 * Converts between system-clock instants and QML's double milliseconds, with NaN meaning no
 * instant.
 */
#include "app/qml_time.hpp"

#include <cmath>
#include <cstdint>

namespace pos_app::app {

double to_ms(UtcTime at) {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count());
}

double to_ms(const std::optional<UtcTime>& at) { return at ? to_ms(*at) : no_time; }

std::optional<UtcTime> from_ms(double ms) {
  // 8.64e15 ms is the range of a JavaScript Date; this check also keeps the int64 cast below in
  // range.
  if (!std::isfinite(ms) || std::abs(ms) > 8.64e15) return std::nullopt;
  return UtcTime(std::chrono::duration_cast<UtcTime::duration>(std::chrono::milliseconds(static_cast<std::int64_t>(ms))));
}

}  // namespace pos_app::app
