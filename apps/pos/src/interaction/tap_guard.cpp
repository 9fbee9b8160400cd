#include "interaction/tap_guard.hpp"

#include <utility>

namespace pos_app::interaction {

TapGuard::TapGuard(std::chrono::milliseconds guard, double radius, Clock clock)
    : guard_(guard), radius_(radius), clock_(std::move(clock)) {}

bool TapGuard::press(const TapPress& press) {
  const auto now = clock_();
  while (!presses_.empty() && now - presses_.front().at >= guard_) presses_.pop_front();
  if (!press.subject.empty() && !allows(press.subject)) return false;
  for (const Acted& before : presses_) {
    const double dx = press.x - before.x;
    const double dy = press.y - before.y;
    if (dx * dx + dy * dy > radius_ * radius_) continue;
    if (!press.group.empty() && before.group == press.group) continue;
    // The second press of a tap: on whatever came under the finger, or on the same button
    // again (a second ticket, a switch flipped back).
    return false;
  }
  presses_.push_back(Acted{press.x, press.y, std::string(press.group), now});
  return true;
}

void TapGuard::note(Subject& subject, std::string_view action, std::chrono::milliseconds now) {
  if (subject.action == action) return;
  // A change counts while a button shows the old action, or just after the last one went.
  if (subject.live > 0 || now - subject.gone_at < guard_) {
    subject.changed_at = now;
    subject.ever_changed = true;
  }
  subject.action.assign(action);
}

void TapGuard::made(std::string_view subject, std::string_view action) {
  const auto now = clock_();
  prune(now);
  auto it = subjects_.find(subject);
  if (it == subjects_.end()) {
    it = subjects_.emplace(std::string(subject), Subject{std::string(action)}).first;
  } else {
    note(it->second, action, now);
  }
  ++it->second.live;
}

void TapGuard::changed(std::string_view subject, std::string_view action) {
  const auto it = subjects_.find(subject);
  if (it == subjects_.end()) return;  // never made: nothing to compare with
  note(it->second, action, clock_());
}

void TapGuard::gone(std::string_view subject) {
  const auto it = subjects_.find(subject);
  if (it == subjects_.end() || it->second.live == 0) return;
  if (--it->second.live == 0) it->second.gone_at = clock_();
}

bool TapGuard::allows(std::string_view subject) const {
  const auto it = subjects_.find(subject);
  if (it == subjects_.end() || !it->second.ever_changed) return true;
  return clock_() - it->second.changed_at >= guard_;
}

void TapGuard::prune(std::chrono::milliseconds now) {
  // Only a subject whose buttons went and whose guard is over can be dropped: nothing it held
  // still counts. Pruning on every made keeps the map to the subjects in view.
  for (auto it = subjects_.begin(); it != subjects_.end();) {
    const Subject& s = it->second;
    const bool stale = s.live == 0 && now - s.gone_at >= guard_ && (!s.ever_changed || now - s.changed_at >= guard_);
    it = stale ? subjects_.erase(it) : std::next(it);
  }
}

}  // namespace pos_app::interaction
