// The window of two hours either side of the business's day cut-off, across midnight.

#include "controller/day_cutoff.hpp"

#include <gtest/gtest.h>

namespace pos_core::controller {
namespace {

using namespace std::chrono_literals;

TEST(NearDayCutoff, TwoWholeMinutesEitherSideOnBothSidesOfMidnight) {
  const struct {
    std::string_view cutoff;
    std::chrono::nanoseconds local;
    bool near;
  } rows[] = {
      {"04:00", 1h + 58min, false},
      {"04:00", 2h, true},
      {"04:00", 6h, true},
      {"04:00", 6h + 2min, false},
      {"23:30", 45min, true},
      // After a cut-off late in the evening: 120 min 59 s counts as 120, 121 min does not.
      {"23:30", 1h + 30min + 59s, true},
      {"23:30", 1h + 30min + 59s + 999ms, true},
      {"23:30", 1h + 31min, false},
      // Before a cut-off just after midnight, the same on the other side.
      {"00:30", 22h + 30min, true},
      {"00:30", 22h + 29min + 1s, true},
      {"00:30", 22h + 29min, false},
      {"00:00", 0h, true},
      {"00:00", 24h, true},  // a day of 24 hours read at its very end
      {"12:00", 0h, false},  // twelve hours away either way
  };
  for (const auto& r : rows) {
    EXPECT_EQ(near_day_cutoff(r.cutoff, r.local), r.near)
        << r.cutoff << " at " << std::chrono::duration_cast<std::chrono::seconds>(r.local).count() << " s";
  }
}

}  // namespace
}  // namespace pos_core::controller
