#pragma once
// The window around the business's day cut-off in which a staged release may install itself.

#include <chrono>
#include <string_view>

namespace pos_core::controller {

// True when the local time of day lies from 120 whole minutes before the cut-off ("%H:%M",
// the business setting) to 120 whole minutes after it, across midnight too. A cut-off that is
// not a time of day keeps the window shut. local_time_of_day counts from local midnight.
bool near_day_cutoff(std::string_view day_cutoff, std::chrono::nanoseconds local_time_of_day) noexcept;

}  // namespace pos_core::controller
