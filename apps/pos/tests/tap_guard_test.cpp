// One tap is one action: the guard that keeps the second press of a double tap off the button
// that just took the pressed one's place, and lets a deliberate press through.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "interaction/tap_guard.hpp"
#include "ui/theme.hpp"

namespace {

using namespace std::chrono_literals;
using pos_app::interaction::TapGuard;

struct Guard {
  std::chrono::milliseconds now{10'000};
  TapGuard guard{pos_app::ui::tap_guard, [this] { return now; }};
};

TEST(TapGuard, IsAboutHalfASecond) {
  EXPECT_GE(pos_app::ui::tap_guard, 300ms);
  EXPECT_LE(pos_app::ui::tap_guard, 700ms);
}

// The payment's submit stays on screen; the share it pays changes under it.
TEST(TapGuard, AButtonWhoseActionChangesIgnoresPressesForTheGuard) {
  struct Case {
    std::chrono::milliseconds after_change;
    bool allowed;
  };
  const std::vector<Case> cases = {{0ms, false}, {150ms, false}, {499ms, false}, {500ms, true}, {1000ms, true}};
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
  const std::vector<Case> cases = {{5ms, true}, {400ms, true}, {500ms, false}, {60'000ms, false}};
  for (const Case& c : cases) {
    Guard g;
    g.guard.made("order o-2", "PREPARING");
    g.guard.gone("order o-2");
    g.now += c.away;
    g.guard.made("order o-2", "READY");
    EXPECT_EQ(g.guard.allows("order o-2"), !c.guarded) << c.away.count();
    g.now += 150ms;
    EXPECT_EQ(g.guard.allows("order o-2"), !c.guarded) << c.away.count();
    g.now += 1000ms;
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
  // A second change starts the guard again.
  g.now += 400ms;
  g.guard.changed("bill t-1", "0");
  g.now += 400ms;
  EXPECT_FALSE(g.guard.allows("bill t-1"));
  g.now += 100ms;
  EXPECT_TRUE(g.guard.allows("bill t-1"));
}

TEST(TapGuard, SubjectsLongGoneAreNotKept) {
  Guard g;
  for (int i = 0; i < 1000; ++i) {
    const std::string subject = "order o-" + std::to_string(i);
    g.guard.made(subject, "NEW");
    g.guard.gone(subject);
    g.now += 10ms;
  }
  EXPECT_LE(g.guard.size(), 60u);
  g.now += 1000ms;
  g.guard.made("order o-x", "NEW");
  EXPECT_EQ(g.guard.size(), 1u);
}

}  // namespace
