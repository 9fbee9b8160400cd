#pragma once
// One tap is one action. When a press makes the next action appear where the pressed button
// was (a share paid and the next one offered, an order moved on to its next status), the
// second press of an ordinary double tap would do that next action too. Buttons that can be
// replaced that way name a subject (the bill, the order) and what they do for it now; for a
// short guard after what a subject's buttons do has changed, presses on them are ignored.
//
// The subject outlives its buttons: a button made anew just where the old one went (a list
// delegate, a "Gönderiliyor…" that gave way to the next status) counts as a change too, while
// one made long after the old one went (a screen opened again) does not.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace pos_app::interaction {

class TapGuard {
 public:
  using Clock = std::function<std::chrono::milliseconds()>;  // a monotonic time

  TapGuard(std::chrono::milliseconds guard, Clock clock);

  // A button for `subject` was made showing `action`.
  void made(std::string_view subject, std::string_view action);
  // A button for `subject` now shows `action`.
  void changed(std::string_view subject, std::string_view action);
  // A button for `subject` went away.
  void gone(std::string_view subject);
  // Whether a press on a button of `subject` counts now.
  bool allows(std::string_view subject) const;

  // Subjects held (tests: nothing is kept for long after its buttons went).
  std::size_t size() const { return subjects_.size(); }

 private:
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
  Clock clock_;
  std::map<std::string, Subject, std::less<>> subjects_;
};

}  // namespace pos_app::interaction
