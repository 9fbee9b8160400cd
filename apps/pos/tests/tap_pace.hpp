#pragma once
// The screens' tests press at a person's pace: every look at the tap guard's clock comes a
// deliberate while after the one before, so that no press of theirs is taken for the second
// press of a tap (two test functions pressing one button, Enter then Space on a focused one).
// The tests of double taps hold the clock and move it by hand.

#include <chrono>
#include <memory>

#include "interaction/interaction.hpp"
#include "ui/theme.hpp"

namespace pos_app::testing {

// The clock's time from now on; the guard forgets every press it held.
inline std::shared_ptr<std::chrono::milliseconds> pace_taps(interaction::Interaction& interaction) {
  interaction.set_tap_clock({});
  auto now = std::make_shared<std::chrono::milliseconds>(interaction.tap_now());
  interaction.set_tap_clock([now] { return *now += 2 * ui::tap_guard; });
  interaction.forget_taps();
  return now;
}

}  // namespace pos_app::testing
