/*
 * Implements the shared side of a watch cell: the version word, one waker slot per receiver, and
 * the callback subscriptions, each list behind its own mutex. An update or close copies the slots
 * and subscriptions out under their locks, then wakes each waker and calls each subscription with
 * no lock held. Each subscription keeps a count of calls under way and a cancelled flag, so
 * unsubscribing can wait until no other thread still runs the callback.
 */
#include "controller/watch.hpp"

#include <algorithm>

namespace pos_core::controller {

namespace detail {

struct SubscriptionState {
  explicit SubscriptionState(std::function<void()> cb) : callback(std::move(cb)) {}

  const std::function<void()> callback;
  std::mutex mutex;
  std::condition_variable idle;
  int running = 0;  // calls under way, on any thread
  bool cancelled = false;
};

namespace {

// The subscriptions whose callback runs on this thread now, innermost last, so that a callback
// may unsubscribe itself without waiting for its own return.
thread_local std::vector<const SubscriptionState*> running_here;

// The count is raised under the subscription's own mutex and the callback then runs unlocked; once
// reset() has set cancelled, no new call starts.
void call(const std::shared_ptr<SubscriptionState>& sub) {
  {
    std::lock_guard lock(sub->mutex);
    if (sub->cancelled) return;
    ++sub->running;
  }
  // Runs when call() returns, undoing the thread-local entry and the count; notifying idle lets a
  // waiting reset() check the count again.
  struct Done {
    SubscriptionState& sub;
    ~Done() {
      running_here.pop_back();
      std::lock_guard lock(sub.mutex);
      if (--sub.running == 0) sub.idle.notify_all();
    }
  };
  running_here.push_back(sub.get());
  Done done{*sub};
  try {
    sub->callback();
  } catch (...) {
    // A reader's fault must not stop the other readers or the writer.
  }
}

}  // namespace

void WatchCore::close() {
  {
    std::unique_lock lock(value_mutex);
    // Setting the bit under the write lock orders it after any update still holding the value.
    version_.fetch_or(closed_bit, std::memory_order_acq_rel);
  }
  wake_all();
}

void WatchCore::wake_all() {
  std::vector<std::weak_ptr<async::detail::Waker>> wakers;
  {
    std::lock_guard lock(slots_mutex_);
    wakers.reserve(slots_.size());
    for (const auto& slot : slots_) wakers.push_back(slot.second);
  }
  for (const auto& w : wakers) async::detail::wake(w);

  // Calling from a copy lets a callback subscribe or unsubscribe without deadlocking on
  // subs_mutex_.
  std::vector<std::shared_ptr<SubscriptionState>> subs;
  {
    std::lock_guard lock(subs_mutex_);
    subs = subs_;
  }
  for (const auto& sub : subs) call(sub);
}

std::uint64_t WatchCore::add_slot() {
  std::lock_guard lock(slots_mutex_);
  const std::uint64_t id = next_slot_++;
  // The slot holds an empty weak_ptr until a Selector polls the receiver.
  slots_.emplace_back(id, std::weak_ptr<async::detail::Waker>{});
  return id;
}

void WatchCore::remove_slot(std::uint64_t id) {
  std::lock_guard lock(slots_mutex_);
  std::erase_if(slots_, [id](const auto& slot) { return slot.first == id; });
}

std::uint64_t WatchCore::register_waker(std::uint64_t id,
                                        const std::shared_ptr<async::detail::Waker>& waker) {
  std::lock_guard lock(slots_mutex_);
  for (auto& slot : slots_) {
    if (slot.first == id) {
      // An unknown id is ignored, but the version is still returned.
      slot.second = waker;
      break;
    }
  }
  return raw_version();
}

void WatchCore::add_subscription(std::shared_ptr<SubscriptionState> sub) {
  std::lock_guard lock(subs_mutex_);
  subs_.push_back(std::move(sub));
}

void WatchCore::remove_subscription(const SubscriptionState* sub) {
  // Declared before the lock, so the last reference, with the callback and its captures, is
  // released after subs_mutex_ is unlocked.
  std::shared_ptr<SubscriptionState> dropped;  // released outside the lock
  std::lock_guard lock(subs_mutex_);
  auto it = std::find_if(subs_.begin(), subs_.end(), [sub](const auto& s) { return s.get() == sub; });
  if (it != subs_.end()) {
    dropped = std::move(*it);
    subs_.erase(it);
  }
}

Subscription make_subscription(const std::shared_ptr<WatchCore>& core, std::function<void()> callback) {
  auto state = std::make_shared<SubscriptionState>(std::move(callback));
  core->add_subscription(state);
  return Subscription(core, std::move(state));
}

}  // namespace detail

void Subscription::reset() {
  // Emptying state_ and core_ first makes a second reset, or the destructor after one, return at
  // once.
  auto state = std::move(state_);
  auto core = core_.lock();
  core_.reset();
  if (!state) return;
  if (core) core->remove_subscription(state.get());
  // Calls of this subscription running on this thread; a callback that resets itself gives mine =
  // 1, so the wait ends when only that call remains.
  const auto mine = static_cast<int>(std::count(detail::running_here.begin(), detail::running_here.end(), state.get()));
  std::unique_lock lock(state->mutex);
  state->cancelled = true;
  state->idle.wait(lock, [&] { return state->running <= mine; });
}

}  // namespace pos_core::controller
