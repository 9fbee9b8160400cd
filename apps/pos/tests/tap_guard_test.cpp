// One tap is one action: the guard that keeps the second press of a double tap off whatever
// lies under the finger (another element near the same spot, the same button again, or a
// button doing something else now), and lets through the presses a person means: keys pressed
// over and over, two things far apart, a deliberate second press.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "interaction/tap_guard.hpp"
#include "ui/theme.hpp"

namespace {

using namespace std::chrono_literals;
using pos_app::interaction::TapGuard;
using pos_app::interaction::TapPress;

// The guard and the radius the till uses; the cases are written from them.
constexpr std::chrono::milliseconds guard_time = pos_app::ui::tap_guard;
constexpr double radius = pos_app::ui::tap_radius;
// The two presses of an ordinary double tap, and a deliberate second press.
constexpr std::chrono::milliseconds double_tap = 150ms;
constexpr std::chrono::milliseconds deliberate = guard_time + 400ms;

struct Guard {
  std::chrono::milliseconds now{10'000};
  TapGuard guard{guard_time, radius, [this] { return now; }};
};

TEST(TapGuard, IsAboutHalfASecondAndAFingertip) {
  EXPECT_GE(guard_time, 300ms);
  EXPECT_LE(guard_time, 700ms);
  // A double tap falls well inside the guard, a deliberate second press well after it.
  EXPECT_LE(double_tap * 2, guard_time);
  EXPECT_GE(deliberate, guard_time + 300ms);
  // About a fingertip, and less than a touch target: the middles of two targets side by side
  // (what a key press or an accessibility tool presses) are never the same spot.
  EXPECT_GE(radius, 20.0);
  EXPECT_LT(radius, 52.0);
}

// One press of a sequence: how long after the one before, where, in which group. Which element
// it lands on is not part of it: the guard judges the spot, whatever lies there now.
struct Tap {
  std::chrono::milliseconds after;
  double x;
  double y;
  std::string group = {};
};

std::vector<bool> acted(Guard& g, const std::vector<Tap>& taps) {
  std::vector<bool> out;
  for (const Tap& t : taps) {
    g.now += t.after;
    out.push_back(g.guard.press(TapPress{{}, t.x, t.y, t.group}));
  }
  return out;
}

struct Sequence {
  const char* what;
  std::vector<Tap> taps;
  std::vector<bool> acts;
};

// The presses a person means, with the places of the real layouts (keys side by side pressed
// at the edges they share, as a quick finger does).
TEST(TapGuard, FastPressesThatAreMeantAllCount) {
  const std::vector<Sequence> cases = {
      {"PIN 1-1-1-1 at 90 ms",
       {{0ms, 56, 28, "pin"}, {90ms, 58, 30, "pin"}, {90ms, 55, 27, "pin"}, {90ms, 57, 29, "pin"}},
       {true, true, true, true}},
      // "1" spans 0–112, "2" 122–234.
      {"PIN 1 then 2 at the edge they share", {{0ms, 108, 28, "pin"}, {80ms, 126, 28, "pin"}}, {true, true}},
      // "a" spans 0–92, "s" 100–192.
      {"\"as\" typed fast", {{0ms, 88, 28, "keyboard"}, {80ms, 104, 28, "keyboard"}}, {true, true}},
      // Keys 96 wide, 10 apart; the second row 66 below.
      {"the amount pad: 1, 2, 5, ⌫",
       {{0ms, 92, 28, "amount"}, {100ms, 110, 28, "amount"}, {100ms, 110, 90, "amount"}, {100ms, 216, 222, "amount"}},
       {true, true, true, true}},
      // "−" spans 0–52, "+" 84–136: the inner edges 32 px apart.
      {"the stepper: −, +, +",
       {{0ms, 50, 26, "stepper 7"}, {120ms, 86, 26, "stepper 7"}, {120ms, 88, 26, "stepper 7"}},
       {true, true, true}},
      // Tiles 180 wide, 12 apart.
      {"product tiles side by side", {{0ms, 176, 50, "products"}, {120ms, 196, 50, "products"}}, {true, true}},
      {"two different cards 180 ms apart", {{0ms, 120, 300}, {180ms, 120, 520}}, {true, true}},
      // A method chip in the left column, the submit in the right one.
      {"a chip, then the submit 250 ms later", {{0ms, 300, 170}, {250ms, 1070, 640}}, {true, true}},
      {"a key of a group pressed twice at once, and again",
       {{0ms, 500, 500, "keyboard"}, {0ms, 500, 500, "keyboard"}, {50ms, 502, 500, "keyboard"}},
       {true, true, true}},
      {"a deliberate second press on what came under the finger", {{0ms, 120, 300}, {deliberate, 121, 302}},
       {true, true}},
  };
  for (const Sequence& c : cases) {
    Guard g;
    EXPECT_EQ(acted(g, c.taps), c.acts) << c.what;
  }
}

// What a double tap's second press lands on once the first has acted: something else that came
// there, or the same button, which would act twice.
TEST(TapGuard, TheSecondPressOfATapIsDroppedWhateverItLandsOn) {
  const std::vector<Sequence> cases = {
      {"the next card's button slid under the finger", {{0ms, 120, 300}, {double_tap, 121, 302}}, {true, false}},
      {"a reason took the place of \"Reddet\"", {{0ms, 170, 444}, {double_tap, 168, 447}}, {true, false}},
      {"a pad that just opened under the finger", {{0ms, 1070, 300}, {double_tap, 1072, 301, "amount"}},
       {true, false}},
      {"a key of another group", {{0ms, 300, 600, "keyboard"}, {double_tap, 302, 600, "pin"}}, {true, false}},
      // A button that stays where it is: "Bilgi fişi yazdır", a switch, "Ayarları aç".
      {"the same button, however fast", {{0ms, 500, 500}, {50ms, 502, 500}, {50ms, 500, 503}},
       {true, false, false}},
      {"the same button pressed by a key twice (its middle)", {{0ms, 640, 400}, {80ms, 640, 400}}, {true, false}},
      {"the same button pressed again after the guard", {{0ms, 640, 400}, {deliberate, 640, 400}}, {true, true}},
      {"at the radius", {{0ms, 100, 100}, {double_tap, 100 + radius, 100}}, {true, false}},
      {"just beyond the radius", {{0ms, 100, 100}, {double_tap, 100 + radius + 1, 100}}, {true, true}},
      {"just inside the guard", {{0ms, 100, 100}, {guard_time - 1ms, 100, 100}}, {true, false}},
      {"at the guard's end", {{0ms, 100, 100}, {guard_time, 100, 100}}, {true, true}},
      // The guard runs from the press that acted: a dropped one leaves nothing behind.
      {"a third press once the first one's guard is over",
       {{0ms, 100, 100}, {double_tap, 100, 100}, {guard_time - double_tap, 100, 100}},
       {true, false, true}},
      // Not only the last press counts: the finger comes back to the first spot.
      {"back near an earlier press", {{0ms, 100, 100}, {100ms, 700, 100}, {100ms, 104, 98}}, {true, true, false}},
      // The keys of a pad keep counting once the press that opened them is over.
      {"the pad's keys after the opening tap",
       {{0ms, 1070, 300}, {double_tap, 1070, 300, "amount"}, {guard_time, 1070, 300, "amount"},
        {80ms, 1090, 300, "amount"}},
       {true, false, true, true}},
  };
  for (const Sequence& c : cases) {
    Guard g;
    EXPECT_EQ(acted(g, c.taps), c.acts) << c.what;
  }
}

// Enter twice on the payment panel: the same button, and what it does changed in between.
TEST(TapGuard, APressOnTheSameElementWhoseActionChangedIsDropped) {
  struct Case {
    std::chrono::milliseconds after;
    bool acts;
  };
  for (const Case& c : {Case{double_tap, false}, Case{guard_time - 1ms, false}, Case{deliberate, true}}) {
    Guard g;
    g.guard.made("payment t-5", "710,00 ₺");
    const TapPress submit{"payment t-5", 1070, 640, {}};
    EXPECT_TRUE(g.guard.press(submit));
    g.now += 20ms;
    g.guard.changed("payment t-5", "355,00 ₺");  // the answer: the next share under the button
    g.now += c.after - 20ms;
    EXPECT_EQ(g.guard.press(submit), c.acts) << c.after.count();
  }
}

// The payment's submit stays on screen; the share it pays changes under it.
TEST(TapGuard, AButtonWhoseActionChangesIgnoresPressesForTheGuard) {
  struct Case {
    std::chrono::milliseconds after_change;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {0ms, false}, {double_tap, false}, {guard_time - 1ms, false}, {guard_time, true}, {2 * guard_time, true}};
  for (const Case& c : cases) {
    Guard g;
    g.guard.made("payment t-5", "710,00 ₺");
    EXPECT_TRUE(g.guard.allows("payment t-5"));  // a new button takes presses at once
    g.now += 20ms;
    g.guard.changed("payment t-5", "355,00 ₺");
    g.now += c.after_change;
    EXPECT_EQ(g.guard.allows("payment t-5"), c.allowed) << c.after_change.count();
  }
}

// An order card's buttons give way to "Gönderiliyor…" and come back for the next status.
TEST(TapGuard, AButtonMadeWhereTheOldOneJustWentIsGuardedToo) {
  struct Case {
    std::chrono::milliseconds away;  // from the old button going to the new one being made
    bool guarded;
  };
  const std::vector<Case> cases = {{5ms, true}, {guard_time - 100ms, true}, {guard_time, false}, {60'000ms, false}};
  for (const Case& c : cases) {
    Guard g;
    g.guard.made("order o-2", "PREPARING");
    g.guard.gone("order o-2");
    g.now += c.away;
    g.guard.made("order o-2", "READY");
    EXPECT_EQ(g.guard.allows("order o-2"), !c.guarded) << c.away.count();
    g.now += double_tap;
    EXPECT_EQ(g.guard.allows("order o-2"), !c.guarded) << c.away.count();
    g.now += 2 * guard_time;
    EXPECT_TRUE(g.guard.allows("order o-2"));
  }
}

TEST(TapGuard, OnlyAChangeGuardsAndOnlyItsSubject) {
  Guard g;
  g.guard.made("bill t-1", "0");
  g.guard.made("bill t-1", "0");  // close and reopen share the bill
  g.guard.made("order o-1", "NEW");
  g.guard.changed("bill t-1", "0");  // the same action again
  EXPECT_TRUE(g.guard.allows("bill t-1"));
  g.guard.changed("bill t-1", "1");
  EXPECT_FALSE(g.guard.allows("bill t-1"));
  EXPECT_TRUE(g.guard.allows("order o-1"));
  EXPECT_TRUE(g.guard.allows("never seen"));
  // A second change starts the guard again (the first one's guard is over by the end).
  g.now += guard_time - 100ms;
  g.guard.changed("bill t-1", "0");
  g.now += guard_time - 100ms;
  EXPECT_FALSE(g.guard.allows("bill t-1"));
  g.now += 100ms;
  EXPECT_TRUE(g.guard.allows("bill t-1"));
}

TEST(TapGuard, SubjectsAndPressesLongGoneAreNotKept) {
  constexpr auto step = 10ms;
  const auto in_a_guard = static_cast<std::size_t>(guard_time / step);
  Guard g;
  for (int i = 0; i < 1000; ++i) {
    const std::string subject = "order o-" + std::to_string(i);
    g.guard.made(subject, "NEW");
    g.guard.gone(subject);
    g.guard.press(TapPress{{}, 100.0 * (i % 10), 500.0 * (i % 2), {}});
    g.now += step;
  }
  EXPECT_LE(g.guard.size(), in_a_guard + 10);
  EXPECT_LE(g.guard.presses_held(), in_a_guard + 10);
  g.now += 2 * guard_time;
  g.guard.made("order o-x", "NEW");
  g.guard.press(TapPress{{}, 0, 0, {}});
  EXPECT_EQ(g.guard.size(), 1u);
  EXPECT_EQ(g.guard.presses_held(), 1u);
}

}  // namespace
