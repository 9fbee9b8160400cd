#include "interaction/tap_guard.hpp"

#include <utility>

namespace pos_app::interaction {

TapGuard::TapGuard(std::chrono::milliseconds guard, Clock clock) : guard_(guard), clock_(std::move(clock)) {}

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
