#pragma once
// One tap is one action, judged where the finger lands. A finger's double tap puts its second
// press within a few pixels of the first, and by then the first has often put something else
// there: the next card slid up, a reason picker replaced "Reddet", the bill came back under a
// payment panel that closed; or nothing moved, and the same button would act twice (two
// tickets printed, a switch flipped back, a PIN attempt spent on an emptied field). So for a
// short guard after a press that an element acted on, a press near the same spot is dropped,
// on that element or any other. A deliberate second press, after the guard, acts again.
//
// Keys that are pressed over and over on purpose (a keyboard's, a keypad's, a stepper's, the
// product tiles) name a group: a press on a key of a group keeps counting after a press on
// any key of the same group, itself included (the PIN's 1-1-1-1), however close, but not
// after the press that opened them.
//
// A button is also dropped wherever it is pressed where what it does changed under the
// finger (a share paid and the next one offered under the same button, an order moved on to
// its next status). Buttons that can be replaced that way name a subject (the bill, the order)
// and what they do for it now; for the guard after what a subject's buttons do has changed,
// presses on them are ignored. The subject outlives its buttons: a button made anew just where
// the old one went (a list delegate, a "Gönderiliyor…" that gave way to the next status) counts
// as a change too, while one made long after the old one went (a screen opened again) does not.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace pos_app::interaction {

// One press as the window saw it. Which element it landed on does not matter: whatever lies at
// the spot is what the finger finds there.
struct TapPress {
  std::string_view subject;  // the bill, the order…; empty: none
  double x = 0;              // where, in the window's coordinates (a key press: the element's centre)
  double y = 0;
  std::string_view group;    // keys that repeat on purpose; empty: none
};

class TapGuard {
 public:
  using Clock = std::function<std::chrono::milliseconds()>;  // a monotonic time

  // `radius`: how far from a press another press still counts as the same spot.
  TapGuard(std::chrono::milliseconds guard, double radius, Clock clock);

  // Whether a press acts. One that does is kept for the guard; one that does not leaves
  // nothing behind.
  bool press(const TapPress& press);

  // A button for `subject` was made showing `action`.
  void made(std::string_view subject, std::string_view action);
  // A button for `subject` now shows `action`.
  void changed(std::string_view subject, std::string_view action);
  // A button for `subject` went away.
  void gone(std::string_view subject);
  // Whether a press on a button of `subject` counts now.
  bool allows(std::string_view subject) const;

  // Subjects and presses held (tests: nothing is kept for long after it stopped counting).
  std::size_t size() const { return subjects_.size(); }
  std::size_t presses_held() const { return presses_.size(); }

 private:
  struct Acted {
    double x = 0;
    double y = 0;
    std::string group;
    std::chrono::milliseconds at{};
  };
  struct Subject {
    std::string action;
    int live = 0;  // buttons shown now
    std::chrono::milliseconds gone_at{};
    std::chrono::milliseconds changed_at{};
    bool ever_changed = false;
  };
  void note(Subject& subject, std::string_view action, std::chrono::milliseconds now);
  void prune(std::chrono::milliseconds now);

  std::chrono::milliseconds guard_;
  double radius_;
  Clock clock_;
  std::map<std::string, Subject, std::less<>> subjects_;
  std::deque<Acted> presses_;  // the presses that acted within the guard, oldest first
};

}  // namespace pos_app::interaction
