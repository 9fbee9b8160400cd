#pragma once
// Instants as QML holds them: milliseconds since the epoch in a double, NaN for none. Light on
// purpose, so that the widgets and the bridge can both use it.

#include <chrono>
#include <limits>
#include <optional>

namespace pos_app::app {

using UtcTime = std::chrono::system_clock::time_point;

inline constexpr double no_time = std::numeric_limits<double>::quiet_NaN();
double to_ms(UtcTime at);
double to_ms(const std::optional<UtcTime>& at);
// None for NaN, infinities and instants beyond ±275 000 years.
std::optional<UtcTime> from_ms(double ms);

}  // namespace pos_app::app
