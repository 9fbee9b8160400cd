#pragma once
// A watch cell: one value that a single sender changes and any number of readers observe.
//
// The value lives once, behind a reader-writer lock. Every update takes the write lock, changes
// the value, steps the version by 2 and releases the lock; then it wakes every reader, also when
// the update changed nothing, so readers must take spurious wake-ups in their stride. Bit 0 of
// the version is set when the sender is gone; nothing changes after that.
//
// Readers come in two kinds:
// - a coroutine waits through the async Selector: a WatchReceiver is a Selector source whose
//   item is the new version (or nullopt, once, when the sender is gone), so a task can wait on
//   the cell beside its queues and timers; `changed()` waits on the cell alone;
// - the GUI subscribes a callback: it is called after every update and once when the sender
//   goes, on the thread that made the update, with no lock of the cell held. Two updates on two
//   threads may call it at the same time. It must not block (the bridge posts one coalesced
//   call to its own thread and reads the value there).
//
// Reading: take the read lock through read() or get(), copy what is needed, and let go; never
// hold the lock across a wait or an update of the same cell (the lock is not re-entrant).
//
// Threads: the sender and subscriptions work from any thread; a receiver belongs to one
// consumer at a time (copy it for another).

#include "async/mailbox.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/this_coro.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace pos_core::controller {

namespace detail {

struct SubscriptionState;

// What every cell shares whatever its value: version, waiting readers, subscriptions.
class WatchCore {
 public:
  static constexpr std::uint64_t closed_bit = 1;
  static constexpr std::uint64_t step = 2;

  WatchCore() = default;
  WatchCore(const WatchCore&) = delete;
  WatchCore& operator=(const WatchCore&) = delete;

  std::uint64_t raw_version() const noexcept { return version_.load(std::memory_order_acquire); }
  // Called with the write lock held.
  void bump() noexcept { version_.fetch_add(step, std::memory_order_acq_rel); }
  // Marks the sender gone and wakes everyone once more.
  void close();
  // Wakes every waiting receiver and calls every subscription; no lock of the value held.
  void wake_all();

  // A receiver's slot for the wake-up of the Selector that last polled it. `register_waker`
  // answers the version read after the registration, so an update is never missed: either it
  // stepped the version before this read, or its wake-up finds the slot.
  std::uint64_t add_slot();
  void remove_slot(std::uint64_t id);
  std::uint64_t register_waker(std::uint64_t id, const std::shared_ptr<async::detail::Waker>& waker);

  void add_subscription(std::shared_ptr<SubscriptionState> sub);
  void remove_subscription(const SubscriptionState* sub);

  mutable std::shared_mutex value_mutex;

 private:
  std::atomic<std::uint64_t> version_{0};

  std::mutex slots_mutex_;
  std::uint64_t next_slot_ = 0;
  std::vector<std::pair<std::uint64_t, std::weak_ptr<async::detail::Waker>>> slots_;

  std::mutex subs_mutex_;
  std::vector<std::shared_ptr<SubscriptionState>> subs_;
};

template <class T>
struct WatchShared : WatchCore {
  explicit WatchShared(T initial) : value(std::move(initial)) {}
  T value;
};

}  // namespace detail

class Subscription;
namespace detail {
Subscription make_subscription(const std::shared_ptr<WatchCore>& core, std::function<void()> callback);
}

// Keeps a callback subscribed; dropping it (or reset()) unsubscribes. Once reset() returns, the
// callback is not running on any other thread and will not be called again; reset() from
// inside the callback itself does not wait for that call.
class Subscription {
 public:
  Subscription() = default;
  Subscription(Subscription&& other) noexcept = default;
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      core_ = std::move(other.core_);
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }

  void reset();
  bool active() const noexcept { return state_ != nullptr; }

 private:
  friend Subscription detail::make_subscription(const std::shared_ptr<detail::WatchCore>& core,
                                                std::function<void()> callback);
  Subscription(std::weak_ptr<detail::WatchCore> core, std::shared_ptr<detail::SubscriptionState> state)
      : core_(std::move(core)), state_(std::move(state)) {}

  std::weak_ptr<detail::WatchCore> core_;
  std::shared_ptr<detail::SubscriptionState> state_;
};

template <class T>
class WatchSender;
template <class T>
class WatchReceiver;
template <class T>
std::pair<WatchSender<T>, WatchReceiver<T>> watch_channel(T initial);

// The one writing end. Dropping it closes the cell for its readers.
template <class T>
class WatchSender {
 public:
  WatchSender(WatchSender&&) noexcept = default;
  WatchSender& operator=(WatchSender&& other) noexcept {
    if (this != &other) {
      close();
      st_ = std::move(other.st_);
    }
    return *this;
  }
  WatchSender(const WatchSender&) = delete;
  WatchSender& operator=(const WatchSender&) = delete;
  ~WatchSender() { close(); }

  // Calls `change` with the value under the write lock, steps the version and wakes every
  // reader, whatever `change` did (also when it throws). `change` must not wait or touch the
  // cell. Returns what `change` returns.
  template <class F>
  decltype(auto) update(F&& change) {
    struct After {
      detail::WatchCore& core;
      std::unique_lock<std::shared_mutex> lock;
      ~After() {
        core.bump();
        lock.unlock();
        core.wake_all();
      }
    } after{*st_, std::unique_lock(st_->value_mutex)};
    return std::forward<F>(change)(st_->value);
  }

  // Calls `f` with the value under the read lock; returns what `f` returns.
  template <class F>
  decltype(auto) read(F&& f) const {
    std::shared_lock lock(st_->value_mutex);
    return std::forward<F>(f)(std::as_const(st_->value));
  }

  T get() const {
    std::shared_lock lock(st_->value_mutex);
    return st_->value;
  }

  // Without the closed bit.
  std::uint64_t version() const noexcept { return st_->raw_version() & ~detail::WatchCore::closed_bit; }

  // A new reader that counts the current version as seen.
  WatchReceiver<T> receiver() const { return WatchReceiver<T>(st_); }

 private:
  friend std::pair<WatchSender<T>, WatchReceiver<T>> watch_channel<T>(T);
  explicit WatchSender(std::shared_ptr<detail::WatchShared<T>> st) : st_(std::move(st)) {}

  void close() {
    if (auto st = std::move(st_)) st->close();
  }

  std::shared_ptr<detail::WatchShared<T>> st_;
};

// A reading end. A copy is a new reader that has seen what this one has seen.
template <class T>
class WatchReceiver {
 public:
  // The new version, or nullopt once when the sender is gone and every change has been seen.
  using item_type = std::optional<std::uint64_t>;

  WatchReceiver(const WatchReceiver& other)
      : st_(other.st_), slot_(st_ ? st_->add_slot() : 0), seen_(other.seen_) {}
  WatchReceiver(WatchReceiver&& other) noexcept
      : st_(std::move(other.st_)), slot_(other.slot_), seen_(other.seen_),
        close_reported_(other.close_reported_) {}
  WatchReceiver& operator=(WatchReceiver other) noexcept {
    std::swap(st_, other.st_);
    std::swap(slot_, other.slot_);
    std::swap(seen_, other.seen_);
    std::swap(close_reported_, other.close_reported_);
    return *this;
  }
  ~WatchReceiver() {
    if (st_) st_->remove_slot(slot_);
  }

  template <class F>
  decltype(auto) read(F&& f) const {
    std::shared_lock lock(st_->value_mutex);
    return std::forward<F>(f)(std::as_const(st_->value));
  }

  // As read(), and the version read with the value counts as seen.
  template <class F>
  decltype(auto) read_and_mark(F&& f) {
    std::shared_lock lock(st_->value_mutex);
    seen_ = st_->raw_version() & ~detail::WatchCore::closed_bit;
    return std::forward<F>(f)(std::as_const(st_->value));
  }

  T get() const {
    std::shared_lock lock(st_->value_mutex);
    return st_->value;
  }

  // The current version, without the closed bit; it only grows.
  std::uint64_t version() const noexcept { return st_->raw_version() & ~detail::WatchCore::closed_bit; }
  std::uint64_t seen() const noexcept { return seen_; }
  bool has_changed() const noexcept { return version() != seen_; }
  void mark_seen() noexcept { seen_ = version(); }
  bool sender_closed() const noexcept { return (st_->raw_version() & detail::WatchCore::closed_bit) != 0; }

  // Waits until the version moves past the one seen and marks it seen: true. False, at once and
  // every time, when the sender is gone and nothing newer is left to see.
  boost::asio::awaitable<bool> changed() {
    if (has_changed()) {
      mark_seen();
      co_return true;
    }
    if (sender_closed()) co_return false;
    async::Selector selector(co_await boost::asio::this_coro::executor);
    auto item = co_await selector.next(*this);
    co_return std::get<0>(item).has_value();
  }

  // Calls `callback` after every update from now on (see the top of this file).
  [[nodiscard]] Subscription subscribe(std::function<void()> callback) const {
    return detail::make_subscription(st_, std::move(callback));
  }

 private:
  friend class WatchSender<T>;
  friend class async::Selector;
  friend std::pair<WatchSender<T>, WatchReceiver<T>> watch_channel<T>(T);

  explicit WatchReceiver(std::shared_ptr<detail::WatchShared<T>> st)
      : st_(std::move(st)), slot_(st_->add_slot()), seen_(version()) {}

  std::optional<item_type> poll(const std::shared_ptr<async::detail::Waker>& waker) {
    const std::uint64_t raw = st_->register_waker(slot_, waker);
    const std::uint64_t current = raw & ~detail::WatchCore::closed_bit;
    if (current != seen_) {
      seen_ = current;
      return item_type{current};
    }
    if ((raw & detail::WatchCore::closed_bit) != 0 && !close_reported_) {
      close_reported_ = true;
      return item_type{std::nullopt};
    }
    return std::nullopt;
  }

  std::shared_ptr<detail::WatchShared<T>> st_;
  std::uint64_t slot_ = 0;
  std::uint64_t seen_ = 0;
  bool close_reported_ = false;
};

template <class T>
std::pair<WatchSender<T>, WatchReceiver<T>> watch_channel(T initial) {
  auto st = std::make_shared<detail::WatchShared<T>>(std::move(initial));
  WatchReceiver<T> rx(st);
  return {WatchSender<T>(std::move(st)), std::move(rx)};
}

}  // namespace pos_core::controller
