/*
 * Exercises the async mailbox: channels from bounded_channel and unbounded_channel, and a Selector
 * whose next awaits several receivers and timers at once. next returns a variant indexed by
 * argument position. Deadline and Interval timers run on ManualClock, and a wait also runs on
 * SteadyClock. Each test spawns coroutines on an io_context that await next or push, drives the
 * context with poll or run, and checks what those coroutines wrote into captured locals. Time on
 * ManualClock moves only when the test calls advance, so timer outcomes are exact. The last test
 * drives the same calls from several threads at once.
 */
#include "async/clock.hpp"
#include "async/mailbox.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace pos_core::async {
namespace {

using namespace std::chrono_literals;

// Spawns `fn` and rethrows whatever it threw when the test polls the context.
template <class F>
void spawn(asio::io_context& ctx, F fn) {
  // If a coroutine throws, this handler rethrows the exception out of ctx.poll or ctx.run, so the
  // test fails there instead of the error being dropped.
  asio::co_spawn(ctx, std::move(fn), [](std::exception_ptr e) {
    if (e) std::rethrow_exception(e);
  });
}

// Runs what is ready; the context may have run out of work before.
void poll(asio::io_context& ctx) {
  // After poll or run returns for lack of work, the io_context counts as stopped and a further
  // poll would run nothing. restart clears that, so each call resumes whatever became ready since,
  // such as a timer the test just advanced.
  ctx.restart();
  ctx.poll();
}

TEST(Mailbox, TakesOneItemAtATimeInRotatingOrder) {
  asio::io_context ctx;
  ManualClock clock;
  auto atx_arx = unbounded_channel<int>();
  auto& atx = atx_arx.first;
  auto& arx = atx_arx.second;
  auto btx_brx = unbounded_channel<int>();
  auto& btx = btx_brx.first;
  auto& brx = btx_brx.second;
  Deadline due(clock);
  for (int i = 0; i < 3; ++i) {
    atx.push(i);
    btx.push(10 + i);
  }
  // Arming at the current time makes the deadline ready before the first next, so it competes with
  // the queued items from the start.
  due.arm_at(clock.now());  // already due

  std::vector<std::string> got;
  spawn(ctx, [&]() -> asio::awaitable<void> {
    Selector sel(co_await asio::this_coro::executor);
    // Seven takes: three items from each queue plus the single firing of the deadline.
    for (int i = 0; i < 7; ++i) {
      auto item = co_await sel.next(arx, brx, due);
      switch (item.index()) {
        case 0: got.push_back("a" + std::to_string(*std::get<0>(item))); break;
        case 1: got.push_back("b" + std::to_string(*std::get<1>(item))); break;
        case 2: got.push_back("due"); break;
      }
    }
  });
  ctx.run();
  // Each next starts after the source that answered last, so a0, b10 and due rotate. Once fired,
  // the deadline is disarmed and drops out, leaving a and b to alternate.
  EXPECT_EQ(got, (std::vector<std::string>{"a0", "b10", "due", "a1", "b11", "a2", "b12"}));
  EXPECT_FALSE(due.armed());
}

TEST(Mailbox, ClosedQueueIsReportedOnceAfterItsItems) {
  asio::io_context ctx;
  ManualClock clock;
  auto tx_rx = bounded_channel<int>(4);
  auto& tx = tx_rx.first;
  auto& rx = tx_rx.second;
  Deadline later(clock);
  ASSERT_EQ(tx.try_push(1), PushResult::sent);
  ASSERT_EQ(tx.try_push(2), PushResult::sent);
  { auto drop = std::move(tx); }
  EXPECT_TRUE(rx.senders_gone());

  std::vector<int> got;  // -1 for closed, 99 for the deadline
  spawn(ctx, [&]() -> asio::awaitable<void> {
    Selector sel(co_await asio::this_coro::executor);
    // Four takes: the two items, the close as an empty optional, then the deadline.
    for (int i = 0; i < 4; ++i) {
      auto item = co_await sel.next(rx, later);
      if (item.index() == 1)
        got.push_back(99);
      else
        got.push_back(std::get<0>(item).value_or(-1));
      // Armed only after the close was seen, so the fourth next has a live source to wait on, and
      // poll returns with the coroutine parked there.
      if (i == 2) later.arm_after(1s);
    }
  });
  poll(ctx);
  EXPECT_EQ(got, (std::vector<int>{1, 2, -1}));
  // Reaching the deadline wakes the fourth next. Because it returns the deadline and not the
  // receiver again, a closed receiver is shown to be reported once.
  clock.advance(1s);
  poll(ctx);
  EXPECT_EQ(got, (std::vector<int>{1, 2, -1, 99}));  // no second "closed"
}

TEST(Mailbox, BoundedPushWaitsWhileFull) {
  asio::io_context ctx;
  auto tx_rx = bounded_channel<std::string>(64);
  auto& tx = tx_rx.first;
  auto& rx = tx_rx.second;
  int pushed = 0;
  // The producer holds its own copy of the sender, so the test's tx stays open and usable for
  // try_push.
  spawn(ctx, [&, tx = tx]() mutable -> asio::awaitable<void> {
    for (int i = 0; i < 100; ++i) {
      EXPECT_EQ(co_await tx.push(std::to_string(i)), PushResult::sent);
      ++pushed;
    }
  });
  poll(ctx);
  // Capacity 64: the 65th push suspends until room appears.
  EXPECT_EQ(pushed, 64);
  std::string extra = "extra";
  EXPECT_EQ(tx.try_push(std::move(extra)), PushResult::full);
  EXPECT_EQ(extra, "extra");  // not taken

  // Popping the first string frees one slot. The poll then lets the suspended push fill it with
  // "64", so the queue is full again.
  EXPECT_EQ(rx.try_pop(), "0");
  poll(ctx);
  EXPECT_EQ(pushed, 65);
  EXPECT_EQ(tx.try_push(std::move(extra)), PushResult::full);  // the waiting producer took the room

  std::vector<std::string> got;
  // Reads the 99 strings still to come, "1" to "99". Each take frees room for the producer's
  // remaining pushes, and run returns once both coroutines end.
  spawn(ctx, [&]() -> asio::awaitable<void> {
    Selector sel(co_await asio::this_coro::executor);
    while (got.size() < 99) got.push_back(*std::get<0>(co_await sel.next(rx)));
  });
  ctx.run();
  EXPECT_EQ(pushed, 100);
  for (int i = 0; i < 99; ++i) EXPECT_EQ(got[i], std::to_string(i + 1));
}

TEST(Mailbox, WaitingProducersGoInTheOrderTheyCame) {
  asio::io_context ctx;
  auto tx_rx = bounded_channel<int>(1);
  auto& tx = tx_rx.first;
  auto& rx = tx_rx.second;
  // Capacity 1 is already filled, so all three producers below suspend, in spawn order 1, 2, 3.
  ASSERT_EQ(tx.try_push(0), PushResult::sent);
  for (int p = 1; p <= 3; ++p)
    spawn(ctx, [p, tx = tx]() mutable -> asio::awaitable<void> {
      EXPECT_EQ(co_await tx.push(p), PushResult::sent);
    });
  poll(ctx);
  std::vector<int> got;
  // Each pop frees the one slot and the poll admits exactly one waiter. The loop ends when try_pop
  // finds the queue empty, after the last waiter's item.
  while (auto v = rx.try_pop()) {
    got.push_back(*v);
    poll(ctx);
  }
  // Arrival order is kept: the first waiter to suspend is the first admitted.
  EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3}));
}

TEST(Mailbox, PushReportsTheConsumerGone) {
  asio::io_context ctx;
  auto tx_rx = bounded_channel<int>(2);
  auto& tx = tx_rx.first;
  auto& rx = tx_rx.second;
  auto utx_urx = unbounded_channel<int>();
  auto& utx = utx_urx.first;
  auto& urx = utx_urx.second;
  ASSERT_EQ(tx.try_push(1), PushResult::sent);
  ASSERT_EQ(tx.try_push(2), PushResult::sent);
  std::optional<PushResult> blocked;
  // The queue holds 1 and 2 at capacity 2, so this push suspends and blocked stays empty.
  spawn(ctx, [&, tx = tx]() mutable -> asio::awaitable<void> { blocked = co_await tx.push(3); });
  poll(ctx);
  EXPECT_FALSE(blocked);
  EXPECT_FALSE(tx.receiver_gone());

  { auto gone = std::move(rx); }
  { auto gone = std::move(urx); }
  // With both receivers gone, the poll wakes the suspended push with closed rather than leaving it
  // waiting.
  poll(ctx);
  EXPECT_EQ(blocked, PushResult::closed);
  EXPECT_TRUE(tx.receiver_gone());
  // The result is closed, not full, though nothing was ever popped.
  EXPECT_EQ(tx.try_push(4), PushResult::closed);
  // The unbounded push is not awaited; it reports closed directly once its receiver urx is gone.
  EXPECT_EQ(utx.push(5), PushResult::closed);
  std::optional<PushResult> later;
  // A push started after the close completes within the next poll instead of staying suspended.
  spawn(ctx, [&, tx = tx]() mutable -> asio::awaitable<void> { later = co_await tx.push(6); });
  poll(ctx);
  EXPECT_EQ(later, PushResult::closed);
}

TEST(Mailbox, CancelledWaitTakesNothing) {
  asio::io_context ctx;
  auto tx_rx = unbounded_channel<int>();
  auto& tx = tx_rx.first;
  auto& rx = tx_rx.second;
  asio::cancellation_signal stop;
  std::exception_ptr error;
  bool got_item = false;
  // Spawned with a cancellation slot and a handler that stores the exception instead of
  // rethrowing, since the cancelled coroutine is expected to end with an error.
  asio::co_spawn(
      ctx,
      [&]() -> asio::awaitable<void> {
        Selector sel(co_await asio::this_coro::executor);
        co_await sel.next(rx);
        got_item = true;
      },
      asio::bind_cancellation_slot(stop.slot(), [&](std::exception_ptr e) { error = e; }));
  poll(ctx);
  // Terminal cancellation of the next parked on the empty queue; the coroutine ends with an
  // exception and never reaches got_item.
  stop.emit(asio::cancellation_type::terminal);
  poll(ctx);
  ASSERT_TRUE(error);
  EXPECT_FALSE(got_item);

  // The queue works on with a new consumer; the value pushed now is not lost.
  tx.push(7);
  std::optional<int> got;
  spawn(ctx, [&]() -> asio::awaitable<void> {
    Selector sel(co_await asio::this_coro::executor);
    // A fresh Selector on the same receiver gets 7, so the cancelled wait left nothing behind that
    // would take or lose the item.
    got = *std::get<0>(co_await sel.next(rx));
  });
  poll(ctx);
  EXPECT_EQ(got, 7);
}

TEST(Mailbox, CancelledPushQueuesNothing) {
  asio::io_context ctx;
  auto chan = bounded_channel<int>(1);
  auto& tx = chan.first;
  auto& rx = chan.second;
  ASSERT_EQ(tx.try_push(1), PushResult::sent);
  asio::cancellation_signal stop;
  std::exception_ptr error;
  asio::co_spawn(
      ctx, [&]() -> asio::awaitable<void> { co_await tx.push(2); },
      asio::bind_cancellation_slot(stop.slot(), [&](std::exception_ptr e) { error = e; }));
  // Spawned after the cancellable push, so it waits behind it for the single slot.
  spawn(ctx, [&, tx = tx]() mutable -> asio::awaitable<void> { co_await tx.push(3); });
  poll(ctx);
  stop.emit(asio::cancellation_type::terminal);
  poll(ctx);
  ASSERT_TRUE(error);
  // Popping 1 frees the slot. Since the push of 2 was cancelled, the following poll admits 3
  // instead.
  EXPECT_EQ(rx.try_pop(), 1);
  poll(ctx);
  EXPECT_EQ(rx.try_pop(), 3);  // the cancelled 2 never arrives
  EXPECT_EQ(rx.try_pop(), std::nullopt);
}

TEST(Mailbox, DeadlineOnManualClock) {
  asio::io_context ctx;
  ManualClock clock;
  const auto t0 = clock.now();
  auto chan = unbounded_channel<int>();  // its sender keeps the queue open
  auto& rx = chan.second;
  Deadline refresh(clock);
  std::vector<Clock::time_point> fired;
  spawn(ctx, [&]() -> asio::awaitable<void> {
    Selector sel(co_await asio::this_coro::executor);
    for (;;) {
      // Index 1 is the deadline, whose due is the time it was set for. An empty optional from the
      // queue would end the loop, but the live sender prevents that.
      auto item = co_await sel.next(rx, refresh);
      if (item.index() == 1)
        fired.push_back(std::get<1>(item).due);
      else if (!std::get<0>(item))
        co_return;
    }
  });
  refresh.arm_after(250ms);
  poll(ctx);
  // At 249 ms nothing fires. The extra 1 ms reaches t0+250ms exactly, and the deadline fires once
  // and disarms itself.
  clock.advance(249ms);
  poll(ctx);
  EXPECT_TRUE(fired.empty());
  clock.advance(1ms);
  poll(ctx);
  EXPECT_EQ(fired, (std::vector{t0 + 250ms}));
  EXPECT_FALSE(refresh.armed());

  refresh.arm_after(250ms);
  // Both arms are taken at t0+250ms, so the second sets expiry to t0+1250ms. The first of the two
  // would have fallen at t0+500ms.
  refresh.arm_after(1s);  // replaces
  EXPECT_EQ(refresh.expiry(), t0 + 1250ms);
  // Advancing to t0+750ms passes the replaced time but not the new one, so nothing fires.
  clock.advance(500ms);
  poll(ctx);
  EXPECT_EQ(fired.size(), 1u);
  // Disarmed before expiry, the deadline stays silent however far the clock moves.
  refresh.disarm();
  clock.advance(10s);
  poll(ctx);
  EXPECT_EQ(fired.size(), 1u);
}

TEST(Mailbox, IntervalKeepsItsCadenceAndMergesMissedTicks) {
  asio::io_context ctx;
  ManualClock clock;
  const auto t0 = clock.now();
  Interval heartbeat(clock, 60s);
  std::vector<Clock::time_point> ticks;
  spawn(ctx, [&]() -> asio::awaitable<void> {
    Selector sel(co_await asio::this_coro::executor);
    while (ticks.size() < 12) ticks.push_back(std::get<0>(co_await sel.next(heartbeat)).due);
  });
  // Ten minutes in 1 s steps with a poll each: ticks fall due at 60, 120, up to 600 s, ten of
  // them.
  for (int s = 0; s < 600; ++s) {
    clock.advance(1s);
    poll(ctx);
  }
  ASSERT_EQ(ticks.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(ticks[i], t0 + (i + 1) * 60s);

  // One jump from t0+600s to t0+900s crosses five due times, 660 to 900 s. A single poll yields
  // one tick carrying the first of them, 660 s.
  clock.advance(5min);  // the consumer sleeps through five ticks: it gets one
  poll(ctx);
  EXPECT_EQ(ticks.size(), 11u);
  EXPECT_EQ(ticks.back(), t0 + 660s);
  clock.advance(59s);
  poll(ctx);
  EXPECT_EQ(ticks.size(), 11u);
  // The next tick is due at 960 s, on the same 60 s grid one period after 900 s; none of 720 to
  // 900 s is delivered late.
  clock.advance(1s);
  poll(ctx);
  EXPECT_EQ(ticks.size(), 12u);
  EXPECT_EQ(ticks.back(), t0 + 960s);
}

TEST(Mailbox, ClockWaitOnManualClock) {
  asio::io_context ctx;
  ManualClock clock;
  bool done = false;
  spawn(ctx, [&]() -> asio::awaitable<void> {
    co_await clock.wait_for(30s);
    // A time not after now completes without suspending, so done depends only on the 30 s wait.
    co_await clock.wait_until(clock.now());  // already past: no wait
    done = true;
  });
  poll(ctx);
  clock.advance(29s);
  poll(ctx);
  EXPECT_FALSE(done);
  // The clock starts at time_point{}, so the pending 30 s wait is due at time_point{} + 30s, which
  // next_deadline reports.
  EXPECT_EQ(clock.next_deadline(), Clock::time_point{} + 30s);
  clock.advance(1s);
  poll(ctx);
  EXPECT_TRUE(done);
  // With its only wait done, the clock has no pending deadline.
  EXPECT_FALSE(clock.next_deadline());
}

TEST(Mailbox, SteadyClockWait) {
  asio::io_context ctx;
  // Runs on the context's executor in real time, so this test actually waits a few milliseconds.
  SteadyClock clock(ctx.get_executor());
  const auto start = clock.now();
  bool done = false;
  spawn(ctx, [&]() -> asio::awaitable<void> {
    co_await clock.wait_for(5ms);
    done = true;
  });
  ctx.run();
  EXPECT_TRUE(done);
  EXPECT_GE(clock.now() - start, 5ms);

  // A cancelled alarm never runs.
  bool ran = false;
  // schedule returns a handle, and cancelling it before the context runs keeps the callback from
  // running. restart is needed because the first run ended the context.
  auto alarm = clock.schedule(clock.now() + 1ms, [&] { ran = true; });
  alarm.cancel();
  ctx.restart();
  ctx.run();
  EXPECT_FALSE(ran);
}

// A session-like loop over ten minutes of schedule: events debounce a refresh 250 ms ahead,
// a heartbeat every 60 s.
TEST(Mailbox, TenMinutesOfSessionScheduleWithoutSleeping) {
  asio::io_context ctx;
  ManualClock clock;
  const auto t0 = clock.now();
  auto tx_rx = bounded_channel<int>(64);
  auto& tx = tx_rx.first;
  auto& rx = tx_rx.second;
  Deadline refresh(clock);
  Interval heartbeat(clock, 60s);
  std::vector<Clock::duration> refreshes, beats;
  spawn(ctx, [&]() -> asio::awaitable<void> {
    Selector sel(co_await asio::this_coro::executor);
    for (;;) {
      auto item = co_await sel.next(rx, refresh, heartbeat);
      switch (item.index()) {
        case 0:
          if (!std::get<0>(item)) co_return;
          // Debounce: the first event of a burst arms the refresh 250 ms ahead. The two events 100
          // and 200 ms later find it armed and leave it alone.
          if (!refresh.armed()) refresh.arm_after(250ms);
          break;
        // Records the clock time of the poll that saw the refresh, which lands on the 100 ms grid:
        // armed at +0 for +250 ms, seen at +300 ms.
        case 1: refreshes.push_back(clock.now() - t0); break;
        case 2: beats.push_back(std::get<2>(item).due - t0); break;
      }
    }
  });
  // Bursts of three events every 7 s, 100 ms apart.
  for (auto t = 0ms; t < 10min; t += 100ms) {
    clock.advance_to(t0 + t);
    // Pushes at 0, 100 and 200 ms past each multiple of 7 s. The result is ignored, since the
    // consumer drains every step far below the capacity of 64.
    if (t % 7s < 300ms) tx.try_push(0);
    poll(ctx);
  }
  // The loop stops at 599.9 s, so heartbeats at 60 through 540 s arrive and the one at 600 s does
  // not.
  ASSERT_EQ(beats.size(), 9u);
  EXPECT_EQ(beats.front(), 60s);
  EXPECT_EQ(beats.back(), 540s);
  ASSERT_EQ(refreshes.size(), 86u);  // bursts at 0, 7, ..., 595 s
  // Burst i starts at 7i s and its refresh is seen at 7i s + 300 ms; the last, 595.3 s, falls
  // inside the ten minutes.
  for (std::size_t i = 0; i < refreshes.size(); ++i) EXPECT_EQ(refreshes[i], i * 7s + 300ms);
}

// Several producers on both worker threads and a foreign thread, timers firing from yet another
// thread: every message arrives once, in order per producer.
TEST(Mailbox, StressNothingLostOrDuplicated) {
  constexpr int n = 20000;
  asio::io_context ctx;
  ManualClock clock;
  auto a = bounded_channel<std::pair<int, int>>(4);  // two producers
  auto b = bounded_channel<std::pair<int, int>>(64);  // one producer
  auto c = unbounded_channel<std::pair<int, int>>();  // a foreign thread
  auto& atx = a.first;
  auto& arx = a.second;
  auto& brx = b.second;
  auto& crx = c.second;
  Interval ticker(clock, 1ms);
  Deadline due(clock);
  due.arm_after(1ms);

  // Next expected sequence number for each producer id, 0 to 3; ids 0 and 1 share queue a.
  std::vector<int> next_seq(4, 0);
  int closed = 0, out_of_order = 0;
  std::size_t ticks = 0;
  std::atomic<int> dues{0};
  Clock::time_point last_tick{};

  // Takes the sender by value, so each producer owns a copy and its queue closes when all owners
  // finish. It stops early if a push does not go through.
  auto producer = [](Sender<std::pair<int, int>> tx, int id) -> asio::awaitable<void> {
    for (int i = 0; i < n; ++i)
      if (co_await tx.push({id, i}) != PushResult::sent) co_return;
  };
  asio::co_spawn(ctx, producer(atx, 0), asio::detached);
  // The first producer got a copy and this one the original, so no sender of a stays with the
  // test.
  asio::co_spawn(ctx, producer(std::move(atx), 1), asio::detached);
  asio::co_spawn(ctx, producer(std::move(b.first), 2), asio::detached);

  spawn(ctx, [&]() -> asio::awaitable<void> {
    Selector sel(co_await asio::this_coro::executor);
    auto take = [&](const std::optional<std::pair<int, int>>& m) {
      if (!m) {
        ++closed;
        return;
      }
      // A skipped, repeated or reordered number differs from the expected one and is counted.
      if (m->second != next_seq[m->first]) ++out_of_order;
      next_seq[m->first] = m->second + 1;
    };
    // Runs until all three queues have reported closed and the deadline has fired ten times.
    while (closed < 3 || dues < 10) {
      auto item = co_await sel.next(arx, brx, crx, ticker, due);
      switch (item.index()) {
        case 0: take(std::get<0>(item)); break;
        case 1: take(std::get<1>(item)); break;
        case 2: take(std::get<2>(item)); break;
        case 3:
          // Interval dues must strictly increase.
          if (std::get<3>(item).due <= last_tick) ++out_of_order;
          last_tick = std::get<3>(item).due;
          ++ticks;
          break;
        case 4:
          ++dues;
          // Re-armed each time, so the deadline keeps firing while the timers thread advances the
          // clock.
          due.arm_after(1ms);
          break;
      }
    }
  });

  // Keeps run from returning while every coroutine is parked on a queue or the clock and only
  // other threads can wake them.
  auto work = asio::make_work_guard(ctx);
  std::thread w1([&] { ctx.run(); });
  std::thread w2([&] { ctx.run(); });
  // Holds the only sender of c and pushes from a thread outside the context, using the push that
  // is not awaited.
  std::thread gui([&, tx = std::move(c.first)]() mutable {
    for (int i = 0; i < n; ++i) ASSERT_EQ(tx.push({3, i}), PushResult::sent);
  });
  // Timers fire only at the start, so that later the producers alone must wake the consumer.
  std::thread timers([&] {
    // dues is atomic because this thread reads it while the consumer, on a worker thread, writes
    // it.
    while (dues < 10) {
      clock.advance(1ms);
      std::this_thread::yield();
    }
  });
  gui.join();
  timers.join();
  // Releasing the guard lets both run calls return once the consumer and producers are done.
  work.reset();
  w1.join();
  w2.join();

  EXPECT_EQ(out_of_order, 0);
  // Every producer's count reached n with none out of order, so nothing was lost or duplicated.
  EXPECT_EQ(next_seq, (std::vector<int>{n, n, n, n}));
  EXPECT_EQ(closed, 3);
  EXPECT_GT(ticks, 0u);
}

}  // namespace
}  // namespace pos_core::async
