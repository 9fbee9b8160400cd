/*
 * Implements the coroutine waits shared by every Clock, a real-time clock whose alarms run on
 * timers, and a manual clock for tests. A wait builds a one-source Selector around a Deadline on
 * the same clock, so it finishes through that clock's own schedule(). SteadyClock gives each alarm
 * a shared SteadyAlarm, held both by the timer's completion handler and by the cancel closure.
 * ManualClock keeps its time and pending calls in one shared Impl under a single mutex; advance_to
 * takes one due call at a time and runs it outside the lock.
 */
#include "async/clock.hpp"

#include "async/mailbox.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>

#include <atomic>
#include <map>
#include <mutex>

namespace pos_core::async {

asio::awaitable<void> Clock::wait_until(time_point deadline) {
  // A deadline that has already passed returns without creating a timer.
  if (now() >= deadline) co_return;
  // The Deadline fires through this clock's schedule(), so with a ManualClock the wait ends only
  // when a test advances past it.
  Selector selector(co_await asio::this_coro::executor);
  Deadline d(*this);
  d.arm_at(deadline);
  co_await selector.next(d);
}

// The deadline is fixed once here, from the clock's current now().
asio::awaitable<void> Clock::wait_for(duration d) { return wait_until(now() + d); }

// ---- SteadyClock ----

namespace {

struct SteadyAlarm {
  explicit SteadyAlarm(const asio::any_io_executor& ex) : timer(asio::make_strand(ex)) {}
  asio::steady_timer timer;  // touched on its strand only, once armed
  std::atomic<bool> cancelled{false};
};

}  // namespace

Alarm SteadyClock::schedule(time_point deadline, std::function<void()> fn) {
  auto st = std::make_shared<SteadyAlarm>(executor_);
  st->timer.expires_at(deadline);
  // The handler holds `st`, so the timer and the flag outlive the returned Alarm. The flag covers
  // the case where the timer has already expired but the handler has not run yet; cancel() would
  // no longer stop it then.
  st->timer.async_wait([st, fn = std::move(fn)](boost::system::error_code ec) {
    if (!ec && !st->cancelled.load()) fn();
  });
  return Alarm([st] {
    st->cancelled.store(true);
    // The timer's cancel is posted to its strand because the timer is touched only there; `st`
    // keeps it alive until then.
    asio::post(st->timer.get_executor(), [st] { st->timer.cancel(); });
  });
}

// ---- ManualClock ----

struct ManualClock::Impl {
  using Key = std::pair<time_point, std::uint64_t>;

  mutable std::mutex mutex;
  time_point now;
  std::uint64_t seq = 0;
  std::map<Key, std::function<void()>> pending;
};

ManualClock::ManualClock(time_point start) : impl_(std::make_shared<Impl>()) {
  impl_->now = start;
}

Clock::time_point ManualClock::now() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->now;
}

Alarm ManualClock::schedule(time_point deadline, std::function<void()> fn) {
  std::lock_guard lock(impl_->mutex);
  // The sequence number keeps keys unique and orders equal deadlines by scheduling. For example,
  // two alarms at t=5 get keys (5,0) and (5,1).
  Impl::Key key{deadline, impl_->seq++};
  impl_->pending.emplace(key, std::move(fn));
  // Held weakly, so dropping an Alarm after the clock is gone does nothing.
  return Alarm([weak = std::weak_ptr<Impl>(impl_), key] {
    auto impl = weak.lock();
    if (!impl) return;
    std::function<void()> dropped;  // destroyed outside the lock
    std::lock_guard lock(impl->mutex);
    if (auto it = impl->pending.find(key); it != impl->pending.end()) {
      dropped = std::move(it->second);
      impl->pending.erase(it);
    }
  });
}

void ManualClock::advance(duration d) { advance_to(now() + d); }

void ManualClock::advance_to(time_point t) {
  // The map is read again on each pass, so calls that a running fn schedules at or before `t` run
  // in this same advance.
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(impl_->mutex);
      auto it = impl_->pending.begin();
      if (it == impl_->pending.end() || it->first.first > t) {
        // Time never moves backwards: a target earlier than now leaves now unchanged.
        if (t > impl_->now) impl_->now = t;
        return;
      }
      // An overdue call runs with now unchanged. For example, with now=10, a call at 4 still sees
      // 10, while a call at 12 during advance_to(20) sees 12.
      if (it->first.first > impl_->now) impl_->now = it->first.first;
      fn = std::move(it->second);
      impl_->pending.erase(it);
    }
    // It runs without the mutex, so fn may schedule, cancel or call now() on this clock without
    // deadlocking.
    fn();
  }
}

std::optional<Clock::time_point> ManualClock::next_deadline() const {
  std::lock_guard lock(impl_->mutex);
  if (impl_->pending.empty()) return std::nullopt;
  // The map is ordered by (deadline, seq), so begin() holds the earliest deadline.
  return impl_->pending.begin()->first.first;
}

}  // namespace pos_core::async
