/*
 * Implements the consumer's wait and the two timer sources. A Selector owns a Waker that points at
 * its own timer. Every poll hands that Waker to the source, which keeps only a weak copy and calls
 * wake() when it becomes ready. wait() parks on the timer unless a notification already came. The
 * State objects of Deadline and Interval are shared with the clock's alarm closures; a generation
 * count or a stopped flag makes a late or replaced alarm call do nothing.
 */
#include "async/mailbox.hpp"

#include <boost/asio/cancellation_type.hpp>

#include <cassert>

namespace pos_core::async {

// ---- Selector ----

Selector::Selector(asio::any_io_executor executor)
    : waker_(std::make_shared<detail::Waker>()),
      timer_(std::move(executor), asio::steady_timer::time_point::max()) {
  // It is set under the mutex because notify() reads the pointer under that same mutex.
  std::lock_guard lock(waker_->mutex);
  waker_->timer = &timer_;
}

Selector::~Selector() {
  // Producers may still hold the waker for a moment; they must not reach the timer after this.
  std::lock_guard lock(waker_->mutex);
  // A producer that notifies later finds no timer and only sets the flag.
  waker_->timer = nullptr;
  waker_->waiting = false;
}

asio::awaitable<void> Selector::wait() {
  // As in Sender::push: a producer may complete the wait on another thread as soon as the timer is
  // cancelled or the lock released, destroying this lambda, so it captures nothing.
  auto token = asio::as_tuple(asio::use_awaitable);
  co_await asio::async_initiate<decltype(token), void(boost::system::error_code)>(
      [](auto handler, detail::Waker* waker, asio::steady_timer* timer) {
        std::lock_guard lock(waker->mutex);
        // The expiry is reset on every wait because the previous wait ended by cancel; at max the
        // timer never ends the wait by itself.
        timer->expires_at(asio::steady_timer::time_point::max());
        timer->async_wait(std::move(handler));
        // A notification that arrived after next() cleared the flag ends this wait at once.
        // Otherwise `waiting` lets notify() cancel the timer.
        if (waker->notified)
          timer->cancel();
        else
          waker->waiting = true;
      },
      token, waker_.get(), &timer_);
  auto cs = co_await asio::this_coro::cancellation_state;
  // The coroutine's cancellation can also end the timer wait; notify() did not clear `waiting`
  // then, so it is cleared here before throwing.
  if (cs.cancelled() != asio::cancellation_type::none) {
    std::lock_guard lock(waker_->mutex);
    waker_->waiting = false;
    detail::throw_aborted();
  }
}

// ---- Deadline ----

struct Deadline::State {
  // Marks the deadline of generation `gen` due, unless it was re-armed or disarmed since.
  static void fire(const std::shared_ptr<State>& st, std::uint64_t gen) {
    // The weak copy is taken under the State lock and woken after it is released, so the State and
    // Waker mutexes are never held together.
    std::weak_ptr<detail::Waker> waker;
    {
      std::lock_guard lock(st->mutex);
      // For example, if a deadline is armed as gen 1 and re-armed as gen 2, a gen-1 call that was
      // already running sees 2 here and returns.
      if (st->generation != gen || !st->expiry) return;
      st->due = true;
      waker = st->waker;
    }
    detail::wake(waker);
  }

  mutable std::mutex mutex;
  std::weak_ptr<detail::Waker> waker;
  std::optional<Clock::time_point> expiry;
  bool due = false;
  std::uint64_t generation = 0;
};

Deadline::Deadline(Clock& clock) : clock_(clock), st_(std::make_shared<State>()) {}

void Deadline::arm_at(Clock::time_point t) {
  // The old alarm is cancelled first. A call of it that has already started is still stopped by
  // the generation bump below.
  alarm_.cancel();
  std::uint64_t gen;
  {
    std::lock_guard lock(st_->mutex);
    gen = ++st_->generation;
    st_->expiry = t;
    st_->due = false;
  }
  // A deadline already reached is marked due at once rather than going through the clock.
  if (t <= clock_.now()) {
    State::fire(st_, gen);
    return;
  }
  // The closure captures the shared State, not this Deadline, and alarm_ cancels it when the
  // Deadline is destroyed.
  alarm_ = clock_.schedule(t, [st = st_, gen] { State::fire(st, gen); });
}

void Deadline::arm_after(Clock::duration d) { arm_at(clock_.now() + d); }

void Deadline::disarm() {
  alarm_.cancel();
  std::lock_guard lock(st_->mutex);
  // Bumping the generation makes any alarm call already in flight ignore this disarm.
  ++st_->generation;
  st_->expiry.reset();
  st_->due = false;
}

bool Deadline::armed() const {
  std::lock_guard lock(st_->mutex);
  return st_->expiry.has_value();
}

std::optional<Clock::time_point> Deadline::expiry() const {
  std::lock_guard lock(st_->mutex);
  return st_->expiry;
}

std::optional<Tick> Deadline::poll(const std::shared_ptr<detail::Waker>& waker) {
  std::lock_guard lock(st_->mutex);
  // The waker is stored on every poll, so a later Selector takes over the wake-ups.
  st_->waker = waker;
  if (!st_->due) return std::nullopt;
  // The tick reports the armed expiry, not the time the alarm actually ran.
  Tick tick{*st_->expiry};
  st_->due = false;
  st_->expiry.reset();
  // Taking the tick disarms the deadline, and the bump stops a duplicate fire of the same
  // generation.
  ++st_->generation;
  return tick;
}

// ---- Interval ----

struct Interval::State {
  // Runs at each tick's time; schedules the next before waking the consumer.
  static void tick(const std::shared_ptr<State>& st, Clock::time_point at) {
    std::weak_ptr<detail::Waker> waker;
    {
      std::lock_guard lock(st->mutex);
      if (st->stopped) return;
      // Only the first untaken tick is kept. For example, with period 10 and first tick at 10, a
      // consumer idle through 10 and 20 gets a single Tick{10}.
      if (!st->due) {
        st->due = true;
        st->due_at = at;
      }
      waker = st->waker;
      // The next tick is based on the scheduled time, not now(), so the ticks do not drift.
      auto next = at + st->period;
      // Assigning this cancels the previous Alarm, which is the one running now.
      st->alarm = st->clock.schedule(next, [st, next] { tick(st, next); });
    }
    detail::wake(waker);
  }

  State(Clock& c, Clock::duration p) : clock(c), period(p) {}

  Clock& clock;
  const Clock::duration period;
  std::mutex mutex;
  std::weak_ptr<detail::Waker> waker;
  bool due = false;
  Clock::time_point due_at{};
  bool stopped = false;
  Alarm alarm;
};

Interval::Interval(Clock& clock, Clock::duration period)
    : Interval(clock, period, clock.now() + period) {}

Interval::Interval(Clock& clock, Clock::duration period, Clock::time_point first)
    : st_(std::make_shared<State>(clock, period)) {
  // With a zero period `next` would equal `at`, and ManualClock::advance_to would keep running the
  // same tick without end.
  assert(period > Clock::duration::zero());
  // A first tick that fires on another thread waits for this lock, so its replacement alarm is not
  // overwritten by this assignment.
  std::lock_guard lock(st_->mutex);
  st_->alarm = clock.schedule(first, [st = st_, first] { State::tick(st, first); });
}

Interval::~Interval() {
  Alarm alarm;
  {
    std::lock_guard lock(st_->mutex);
    st_->stopped = true;
    // The alarm is moved out so the clock's cancel runs without the State mutex held.
    alarm = std::move(st_->alarm);
  }
  // Breaks the clock's hold on the state.
  alarm.cancel();
}

std::optional<Tick> Interval::poll(const std::shared_ptr<detail::Waker>& waker) {
  std::lock_guard lock(st_->mutex);
  st_->waker = waker;
  if (!st_->due) return std::nullopt;
  st_->due = false;
  // Taking a tick does not stop the interval; the next tick is already scheduled.
  return Tick{st_->due_at};
}

}  // namespace pos_core::async
