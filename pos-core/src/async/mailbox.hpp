#pragma once
// The waiting primitive of the runtime: one consumer coroutine waits on several sources at once
// (queues and timers) and takes exactly one ready item per call.
//
// Every source keeps its own items under its own mutex and, when it becomes ready, wakes the
// consumer's Selector. The Selector then looks at the sources in turn, starting after the one it
// took from last, so no source is favoured. Nothing is raced or cancelled to find the ready item, so
// no item is lost or taken twice however many sources become ready together.
//
//   Selector sel{co_await asio::this_coro::executor};
//   for (;;) {
//     auto item = co_await sel.next(commands, stream, refresh, heartbeat);
//     switch (item.index()) { ... }
//   }
//
// Queues: bounded_channel (back-pressure: push waits while full) and unbounded_channel (push never
// blocks, from any thread). Senders are copyable; the last one dropped closes the queue for the
// receiver, which then reads nullopt once, after the queued items. Dropping or closing the receiver
// drops what is queued and makes every push, waiting ones included, answer `closed`.
//
// Timers: Deadline (one shot, re-armable) and Interval (periodic), both on a Clock.
//
// Threads: senders work from any thread (a bounded push waits in a coroutine on any executor); a
// receiver, Deadline and Interval belong to their one consumer. A sender may outlive the runtime:
// it holds the consumer's wake-up only weakly.

#include "async/clock.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace pos_core::async {

namespace detail {

// The consumer's wake-up: a sticky flag and, while the consumer sleeps, a timer that never expires
// by itself and is cancelled to wake it. Producers hold it weakly, so a consumer that is gone is
// never kept alive and never woken.
struct Waker {
  void notify() {
    std::lock_guard lock(mutex);
    notified = true;
    if (waiting && timer != nullptr) {
      waiting = false;
      timer->cancel();
    }
  }

  std::mutex mutex;
  bool notified = false;
  bool waiting = false;
  asio::steady_timer* timer = nullptr;
};

inline void wake(const std::weak_ptr<Waker>& waker) {
  if (auto w = waker.lock()) w->notify();
}

[[noreturn]] inline void throw_aborted() {
  throw boost::system::system_error(asio::error::operation_aborted);
}

template <class T>
struct ChannelState {
  enum class Outcome { pending, sent, closed };
  // A producer suspended on a full queue; its value is moved into the queue by the consumer.
  struct Waiter {
    T* value;
    asio::steady_timer* timer;
    Outcome outcome = Outcome::pending;
  };

  explicit ChannelState(std::size_t cap) : capacity(std::max<std::size_t>(cap, 1)) {}

  // Caller holds the mutex.
  std::optional<T> take() {
    if (items.empty()) return std::nullopt;
    std::optional<T> v(std::move(items.front()));
    items.pop_front();
    if (!waiters.empty()) {
      Waiter* w = waiters.front();
      waiters.pop_front();
      items.push_back(std::move(*w->value));
      w->outcome = Outcome::sent;
      w->timer->cancel();
    }
    return v;
  }

  void add_sender() {
    std::lock_guard lock(mutex);
    ++senders;
  }

  void drop_sender() {
    std::weak_ptr<Waker> w;
    {
      std::lock_guard lock(mutex);
      if (--senders != 0) return;
      w = waker;
    }
    wake(w);
  }

  std::mutex mutex;
  std::deque<T> items;
  std::deque<Waiter*> waiters;  // only while items is full
  const std::size_t capacity;
  std::size_t senders = 1;
  bool receiver_gone = false;
  bool close_reported = false;
  std::weak_ptr<Waker> waker;
};

template <class T>
class SenderBase {
 public:
  SenderBase(const SenderBase& other) : st_(other.st_) {
    if (st_) st_->add_sender();
  }
  SenderBase(SenderBase&& other) noexcept = default;
  SenderBase& operator=(const SenderBase& other) {
    if (this != &other) *this = SenderBase(other);
    return *this;
  }
  SenderBase& operator=(SenderBase&& other) noexcept {
    if (this != &other) {
      release();
      st_ = std::move(other.st_);
    }
    return *this;
  }
  ~SenderBase() { release(); }

  // True once the receiver is dropped or closed.
  bool receiver_gone() const {
    if (!st_) return true;
    std::lock_guard lock(st_->mutex);
    return st_->receiver_gone;
  }

 protected:
  explicit SenderBase(std::shared_ptr<ChannelState<T>> st) : st_(std::move(st)) {}

  void release() {
    if (auto st = std::move(st_)) st->drop_sender();
  }

  std::shared_ptr<ChannelState<T>> st_;
};

}  // namespace detail

enum class PushResult {
  sent,
  full,    // try_push only; the value was not taken
  closed,  // the receiver is gone; the value was dropped
};

template <class T>
class Receiver;
template <class T>
class Sender;
template <class T>
class UnboundedSender;

template <class T>
std::pair<Sender<T>, Receiver<T>> bounded_channel(std::size_t capacity);
template <class T>
std::pair<UnboundedSender<T>, Receiver<T>> unbounded_channel();

// Sending end of a bounded queue; for coroutines on the runtime.
template <class T>
class Sender : public detail::SenderBase<T> {
 public:
  // Waits while the queue is full; producers waiting on one queue go in the order they came.
  // Answers `closed` when the receiver is gone, also when it goes during the wait. If the calling
  // coroutine's cancellation slot fires during the wait, throws system_error(operation_aborted)
  // and the value is not queued.
  asio::awaitable<PushResult> push(T value);

  // Never waits. The value is moved from only when the answer is `sent`.
  PushResult try_push(T&& value);

 private:
  using State = detail::ChannelState<T>;
  using detail::SenderBase<T>::SenderBase;
  friend std::pair<Sender<T>, Receiver<T>> bounded_channel<T>(std::size_t);
};

// Sending end of an unbounded queue; push never blocks and is safe from any thread.
template <class T>
class UnboundedSender : public detail::SenderBase<T> {
 public:
  PushResult push(T value);

 private:
  using detail::SenderBase<T>::SenderBase;
  friend std::pair<UnboundedSender<T>, Receiver<T>> unbounded_channel<T>();
};

// Receiving end of either queue; a Selector source whose item is the next value, or nullopt once
// when every sender is gone and the queue is empty.
template <class T>
class Receiver {
 public:
  using item_type = std::optional<T>;

  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      close();
      st_ = std::move(other.st_);
    }
    return *this;
  }
  ~Receiver() { close(); }

  // The consumer is gone: queued values are dropped and every push answers `closed`.
  void close();

  // The next queued value, without waiting.
  std::optional<T> try_pop();

  // True once every sender is dropped (values may still be queued).
  bool senders_gone() const;

 private:
  using State = detail::ChannelState<T>;
  friend class Selector;
  friend std::pair<Sender<T>, Receiver<T>> bounded_channel<T>(std::size_t);
  friend std::pair<UnboundedSender<T>, Receiver<T>> unbounded_channel<T>();

  explicit Receiver(std::shared_ptr<State> st) : st_(std::move(st)) {}
  std::optional<item_type> poll(const std::shared_ptr<detail::Waker>& waker);

  std::shared_ptr<State> st_;
};

// The item of a timer source: the time the tick was due.
struct Tick {
  Clock::time_point due;
  bool operator==(const Tick&) const = default;
};

// One-shot timer source. Arming replaces any earlier deadline; a deadline that fires stays ready
// until taken, and taking it disarms. Armed and disarmed by the consumer.
class Deadline {
 public:
  using item_type = Tick;

  explicit Deadline(Clock& clock);
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

  void arm_at(Clock::time_point t);
  void arm_after(Clock::duration d);
  void disarm();
  bool armed() const;  // also while fired and not yet taken
  std::optional<Clock::time_point> expiry() const;

 private:
  struct State;
  friend class Selector;
  std::optional<Tick> poll(const std::shared_ptr<detail::Waker>& waker);

  Clock& clock_;
  std::shared_ptr<State> st_;
  Alarm alarm_;
};

// Periodic timer source: ticks at first, first + period, first + 2 period, ... Ticks the consumer
// has not taken yet are merged into one (the earliest), so a slow consumer gets no burst.
class Interval {
 public:
  using item_type = Tick;

  // First tick one period from now. `period` must be positive.
  Interval(Clock& clock, Clock::duration period);
  Interval(Clock& clock, Clock::duration period, Clock::time_point first);
  Interval(const Interval&) = delete;
  Interval& operator=(const Interval&) = delete;
  ~Interval();

 private:
  struct State;
  friend class Selector;
  std::optional<Tick> poll(const std::shared_ptr<detail::Waker>& waker);

  std::shared_ptr<State> st_;
};

// The consumer's side: waits until one of the given sources is ready and takes one item from it.
// One consumer coroutine per Selector; the sources may be used with a later Selector too.
class Selector {
 public:
  explicit Selector(asio::any_io_executor executor);
  Selector(const Selector&) = delete;
  Selector& operator=(const Selector&) = delete;
  ~Selector();

  // The variant's index is the position of the source the item came from. If the calling
  // coroutine's cancellation slot fires, throws system_error(operation_aborted) and takes nothing.
  template <class... Sources>
  asio::awaitable<std::variant<typename Sources::item_type...>> next(Sources&... sources);

 private:
  template <class Result, class Source, std::size_t I>
  void poll_one(std::optional<Result>& out, Source& source) {
    if (auto item = source.poll(waker_)) out.emplace(std::in_place_index<I>, std::move(*item));
  }

  template <class Result, std::size_t... Is, class... Sources>
  void poll_at(std::size_t i, std::optional<Result>& out, std::index_sequence<Is...>,
               Sources&... sources) {
    ((i == Is ? poll_one<Result, Sources, Is>(out, sources) : void()), ...);
  }

  asio::awaitable<void> wait();

  std::shared_ptr<detail::Waker> waker_;
  asio::steady_timer timer_;
  std::size_t start_ = 0;
};

// ---- implementation ----

template <class T>
std::pair<Sender<T>, Receiver<T>> bounded_channel(std::size_t capacity) {
  auto st = std::make_shared<detail::ChannelState<T>>(capacity);
  return {Sender<T>(st), Receiver<T>(st)};
}

template <class T>
std::pair<UnboundedSender<T>, Receiver<T>> unbounded_channel() {
  auto st = std::make_shared<detail::ChannelState<T>>(std::numeric_limits<std::size_t>::max());
  return {UnboundedSender<T>(st), Receiver<T>(st)};
}

template <class T>
PushResult Sender<T>::try_push(T&& value) {
  if (!this->st_) return PushResult::closed;
  auto& st = *this->st_;
  std::weak_ptr<detail::Waker> waker;
  {
    std::lock_guard lock(st.mutex);
    if (st.receiver_gone) return PushResult::closed;
    if (st.items.size() >= st.capacity) return PushResult::full;
    st.items.push_back(std::move(value));
    waker = st.waker;
  }
  detail::wake(waker);
  return PushResult::sent;
}

template <class T>
asio::awaitable<PushResult> Sender<T>::push(T value) {
  if (auto r = try_push(std::move(value)); r != PushResult::full) co_return r;

  auto st = this->st_;  // the sender may be moved from while we wait
  asio::steady_timer timer(co_await asio::this_coro::executor,
                           asio::steady_timer::time_point::max());
  typename State::Waiter waiter{&value, &timer};
  // Leaves the wait list on every way out, the coroutine being destroyed included.
  struct Unlist {
    State& st;
    typename State::Waiter& w;
    ~Unlist() {
      std::lock_guard lock(st.mutex);
      if (w.outcome == State::Outcome::pending)
        st.waiters.erase(std::remove(st.waiters.begin(), st.waiters.end(), &w), st.waiters.end());
    }
  } unlist{*st, waiter};

  // Once the timer is cancelled, or the waiter is listed and the lock released, the consumer's
  // thread may resume this coroutine, and the resumed coroutine destroys the initiation object
  // (this lambda) while the call may still be running here. So the lambda captures nothing and
  // works on its arguments, which are copies on this thread's stack, and cancelling the timer is
  // the last thing it does. What they point to lives on: the resumed coroutine takes the mutex
  // before anything else.
  auto token = asio::as_tuple(asio::use_awaitable);
  co_await asio::async_initiate<decltype(token), void(boost::system::error_code)>(
      [](auto handler, State* st, typename State::Waiter* w) {
        std::lock_guard lock(st->mutex);
        w->timer->async_wait(std::move(handler));
        // The queue may have changed since try_push.
        if (st->receiver_gone) {
          w->outcome = State::Outcome::closed;
        } else if (st->items.size() < st->capacity) {
          st->items.push_back(std::move(*w->value));
          w->outcome = State::Outcome::sent;
          detail::wake(st->waker);
        } else {
          st->waiters.push_back(w);
          return;
        }
        w->timer->cancel();
      },
      token, st.get(), &waiter);

  typename State::Outcome outcome;
  {
    std::lock_guard lock(st->mutex);
    outcome = waiter.outcome;
  }
  if (outcome == State::Outcome::pending) detail::throw_aborted();
  co_return outcome == State::Outcome::sent ? PushResult::sent : PushResult::closed;
}

template <class T>
PushResult UnboundedSender<T>::push(T value) {
  if (!this->st_) return PushResult::closed;
  auto& st = *this->st_;
  std::weak_ptr<detail::Waker> waker;
  {
    std::lock_guard lock(st.mutex);
    if (st.receiver_gone) return PushResult::closed;
    st.items.push_back(std::move(value));
    waker = st.waker;
  }
  detail::wake(waker);
  return PushResult::sent;
}

template <class T>
void Receiver<T>::close() {
  if (!st_) return;
  std::deque<T> dropped;
  {
    std::lock_guard lock(st_->mutex);
    if (st_->receiver_gone) return;
    st_->receiver_gone = true;
    dropped.swap(st_->items);
    for (auto* w : st_->waiters) {
      w->outcome = State::Outcome::closed;
      w->timer->cancel();
    }
    st_->waiters.clear();
  }
}

template <class T>
std::optional<T> Receiver<T>::try_pop() {
  if (!st_) return std::nullopt;
  std::lock_guard lock(st_->mutex);
  return st_->take();
}

template <class T>
bool Receiver<T>::senders_gone() const {
  if (!st_) return true;
  std::lock_guard lock(st_->mutex);
  return st_->senders == 0;
}

template <class T>
auto Receiver<T>::poll(const std::shared_ptr<detail::Waker>& waker) -> std::optional<item_type> {
  std::optional<item_type> ready;
  if (!st_) return ready;
  std::lock_guard lock(st_->mutex);
  st_->waker = waker;
  if (st_->receiver_gone) return ready;
  if (auto v = st_->take()) {
    ready.emplace(std::move(v));
  } else if (st_->senders == 0 && !st_->close_reported) {
    st_->close_reported = true;
    ready.emplace(std::nullopt);
  }
  return ready;
}

template <class... Sources>
asio::awaitable<std::variant<typename Sources::item_type...>> Selector::next(
    Sources&... sources) {
  using Result = std::variant<typename Sources::item_type...>;
  constexpr std::size_t n = sizeof...(Sources);
  static_assert(n > 0, "nothing to wait on");
  for (;;) {
    {
      // Cleared before looking, so a source that becomes ready after its turn wakes the wait.
      std::lock_guard lock(waker_->mutex);
      waker_->notified = false;
    }
    std::optional<Result> out;
    for (std::size_t k = 0; k < n; ++k) {
      std::size_t i = (start_ + k) % n;
      poll_at(i, out, std::index_sequence_for<Sources...>{}, sources...);
      if (out) {
        start_ = i + 1;
        co_return std::move(*out);
      }
    }
    co_await wait();
  }
}

}  // namespace pos_core::async
