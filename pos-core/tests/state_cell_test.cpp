// The watch cell under several threads: every reader is woken, versions only grow, callbacks run
// without the cell's lock and never after they are unsubscribed. Runs under ThreadSanitizer too.

#include "controller/state.hpp"
#include "controller/watch.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

namespace pos_core::controller {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// The value carries the count of updates applied, so a reader can check it against the version
// it read under the same lock.
struct Counted {
  std::uint64_t updates = 0;
  std::uint64_t payload = 0;
};

template <class F>
void spawn(asio::io_context& io, F fn) {
  asio::co_spawn(io, std::move(fn), [](std::exception_ptr e) {
    if (e) std::rethrow_exception(e);
  });
}

TEST(StateCell, VersionStepsByTwoOnEveryUpdateAndMarksTheClosedSender) {
  auto [tx, rx] = watch_channel(Counted{});
  EXPECT_EQ(rx.version(), 0u);
  EXPECT_FALSE(rx.has_changed());

  tx.update([](Counted&) {});  // changes nothing, still a new version
  EXPECT_EQ(rx.version(), 2u);
  EXPECT_TRUE(rx.has_changed());
  rx.mark_seen();
  EXPECT_FALSE(rx.has_changed());

  // A throwing change still counts, and the lock is released.
  EXPECT_THROW(tx.update([](Counted&) -> void { throw std::runtime_error("x"); }), std::runtime_error);
  EXPECT_EQ(tx.version(), 4u);
  EXPECT_EQ(tx.update([](Counted& c) { return ++c.payload; }), 1u);

  auto late = tx.receiver();  // counts what exists as seen
  EXPECT_FALSE(late.has_changed());
  auto copy = rx;  // a copy has seen what its original has seen
  EXPECT_TRUE(copy.has_changed());

  {
    auto gone = std::move(tx);
  }
  EXPECT_TRUE(rx.sender_closed());
  EXPECT_EQ(rx.version(), 6u);  // the closed bit is not part of the version
  EXPECT_EQ(rx.get().payload, 1u);
}

TEST(StateCell, SelectorReaderSeesEveryUpdateThenTheCloseOnce) {
  asio::io_context io;
  auto channel = watch_channel(Counted{});
  auto& tx = channel.first;
  auto& rx = channel.second;

  std::vector<std::optional<std::uint64_t>> got;
  spawn(io, [&]() -> asio::awaitable<void> {
    async::Selector sel(co_await asio::this_coro::executor);
    for (int i = 0; i < 3; ++i) {
      auto item = co_await sel.next(rx);
      got.push_back(std::get<0>(item));
    }
  });
  io.poll();
  EXPECT_TRUE(got.empty());
  tx.update([](Counted&) {});
  io.poll();
  tx.update([](Counted&) {});
  tx.update([](Counted&) {});  // two updates before the reader runs give one wake-up
  io.poll();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], 2u);
  EXPECT_EQ(got[1], 6u);
  {
    auto gone = std::move(tx);
  }
  io.run();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2], std::nullopt);

  bool more = true;
  spawn(io, [&]() -> asio::awaitable<void> { more = co_await rx.changed(); });
  io.restart();
  io.run();
  EXPECT_FALSE(more);  // at once, without waiting forever
}

// Many writer threads, coroutine readers on a two-thread runtime, and subscribed callbacks all at
// once: each reader ends on the last version, never sees a version go back, and reads a value
// that matches the version it was read with.
TEST(StateCell, ReadersOnSeveralThreadsAreAllWokenAndSeeMonotoneVersions) {
  constexpr int writers = 4;
  constexpr int updates_each = 500;
  constexpr std::uint64_t last = 2u * writers * updates_each;

  auto [tx, rx] = watch_channel(Counted{});
  asio::io_context io;
  auto guard = asio::make_work_guard(io);

  constexpr int readers = 4;
  std::atomic<int> faults{0};
  std::atomic<int> finished{0};
  for (int r = 0; r < readers; ++r) {
    spawn(io, [&, reader = rx]() mutable -> asio::awaitable<void> {
      std::uint64_t previous = 0;
      for (;;) {
        if (!co_await reader.changed()) break;
        const auto [version, applied] = reader.read_and_mark([&](const Counted& c) {
          return std::pair{reader.version(), c.updates};
        });
        if (version < previous || version != 2 * applied) ++faults;
        previous = version;
        if (version == last) break;
      }
      if (previous == last) ++finished;
    });
  }

  std::atomic<std::uint64_t> calls{0};
  std::atomic<int> callback_faults{0};
  Subscription sub = rx.subscribe([&, reader = rx] {
    ++calls;
    // Would deadlock if the callback ran under the write lock.
    const auto [version, applied] = reader.read([&](const Counted& c) { return std::pair{reader.version(), c.updates}; });
    if (version != 2 * applied) ++callback_faults;
  });

  std::vector<std::thread> threads;
  threads.emplace_back([&] { io.run(); });
  threads.emplace_back([&] { io.run(); });
  std::vector<std::thread> writing;
  for (int w = 0; w < writers; ++w) {
    writing.emplace_back([&tx = tx] {
      for (int i = 0; i < updates_each; ++i) tx.update([](Counted& c) { ++c.updates; });
    });
  }
  for (auto& t : writing) t.join();
  EXPECT_EQ(tx.version(), last);
  EXPECT_EQ(rx.get().updates, last / 2);

  // Closing wakes every reader once more; each has seen the last version by then.
  {
    auto gone = std::move(tx);
  }
  guard.reset();
  for (auto& t : threads) t.join();

  EXPECT_EQ(faults.load(), 0);
  EXPECT_EQ(finished.load(), readers);
  EXPECT_EQ(calls.load(), static_cast<std::uint64_t>(writers * updates_each) + 1);  // and the close
  EXPECT_EQ(callback_faults.load(), 0);
}

// Unsubscribing while other threads keep updating: once reset() returns the callback is neither
// running nor called again.
TEST(StateCell, UnsubscribedCallbackIsNeverRunningAfterReset) {
  auto [tx, rx] = watch_channel(Counted{});
  std::atomic<bool> stop{false};
  std::vector<std::thread> writing;
  for (int w = 0; w < 3; ++w) {
    writing.emplace_back([&stop, &tx = tx] {
      while (!stop.load()) tx.update([](Counted& c) { ++c.updates; });
    });
  }

  for (int round = 0; round < 200; ++round) {
    std::atomic<int> inside{0};
    std::atomic<bool> unsubscribed{false};
    std::atomic<int> late{0};
    std::atomic<int> seen{0};
    Subscription sub = rx.subscribe([&] {
      ++inside;
      if (unsubscribed.load()) ++late;
      ++seen;
      --inside;
    });
    while (seen.load() == 0) std::this_thread::yield();
    sub.reset();
    EXPECT_EQ(inside.load(), 0);
    unsubscribed = true;
    // Give the writers a few more updates; none may reach the callback.
    const auto v = rx.version();
    while (rx.version() < v + 20) std::this_thread::yield();
    EXPECT_EQ(late.load(), 0);
    EXPECT_FALSE(sub.active());
  }
  stop = true;
  for (auto& t : writing) t.join();
}

TEST(StateCell, CallbackMayUnsubscribeItselfAndOutliveTheCell) {
  Subscription kept;
  int calls = 0;
  {
    auto [tx, rx] = watch_channel(Counted{});
    Subscription self;
    int self_calls = 0;
    self = rx.subscribe([&] {
      ++self_calls;
      self.reset();  // from inside its own call: must not wait for itself
    });
    tx.update([](Counted&) {});
    tx.update([](Counted&) {});
    EXPECT_EQ(self_calls, 1);

    kept = rx.subscribe([&] { ++calls; });
    tx.update([](Counted&) {});
    EXPECT_EQ(calls, 1);
  }
  // The sender's close woke it once more; the cell is gone now.
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(kept.active());
  kept.reset();
  EXPECT_FALSE(kept.active());
}

// Receivers come and go on other threads while updates wake them.
TEST(StateCell, ReceiversDroppedWhileTheSenderWakesThem) {
  auto [tx, rx] = watch_channel(Counted{});
  asio::io_context io;
  auto guard = asio::make_work_guard(io);
  std::thread runner([&] { io.run(); });
  std::atomic<bool> stop{false};
  std::thread writer([&stop, &tx = tx] {
    while (!stop.load()) tx.update([](Counted& c) { ++c.updates; });
  });

  std::atomic<int> done{0};
  constexpr int tasks = 200;
  for (int i = 0; i < tasks; ++i) {
    spawn(io, [&, reader = rx]() mutable -> asio::awaitable<void> {
      co_await reader.changed();
      auto copy = reader;
      co_await copy.changed();
      ++done;
    });  // each reader and its copy are dropped when the task ends
  }
  while (done.load() < tasks) std::this_thread::yield();
  stop = true;
  writer.join();
  guard.reset();
  runner.join();
  EXPECT_EQ(done.load(), tasks);
}

// The published state's own sender from two threads: the write lock serialises its updates.
TEST(StateCell, StateSenderUpdatesFromTwoThreadsAreNotLost) {
  auto [state, rx] = StateSender::create();
  constexpr int each = 300;
  std::thread a([&state = state] {
    for (int i = 0; i < each; ++i) state.add_in_flight("a");
  });
  std::thread b([&state = state] {
    for (int i = 0; i < each; ++i) state.add_in_flight("b");
  });
  a.join();
  b.join();
  EXPECT_EQ(rx.get().in_flight.size(), 2u * each);
  EXPECT_EQ(rx.version(), 2u * 2 * each);
  state.remove_in_flight("a");
  EXPECT_EQ(rx.get().in_flight, std::vector<std::string>(each, "b"));
}

}  // namespace
}  // namespace pos_core::controller
