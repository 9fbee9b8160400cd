#pragma once
// The one clock seam for timers: a real steady clock on the runtime, and a manual clock that tests
// move by hand so that minutes of schedule run without sleeping.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace pos_core::async {

namespace asio = boost::asio;

// A scheduled call; cancelled when the handle is dropped. Once cancel() returns the call will not
// start, unless it had already started on another thread: callers that re-arm keep their own
// generation count.
class Alarm {
 public:
  Alarm() = default;
  explicit Alarm(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Alarm(Alarm&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  Alarm& operator=(Alarm&& other) noexcept {
    if (this != &other) {
      cancel();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  Alarm(const Alarm&) = delete;
  Alarm& operator=(const Alarm&) = delete;
  ~Alarm() { cancel(); }

  void cancel() {
    if (auto c = std::exchange(cancel_, nullptr)) c();
  }

 private:
  std::function<void()> cancel_;
};

class Clock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  using duration = std::chrono::steady_clock::duration;

  virtual ~Clock() = default;

  virtual time_point now() const = 0;

  // Calls `fn` once, at or after `deadline`, on a thread of the clock's choosing; `fn` must not
  // block. A deadline already past still goes through the clock (the manual clock runs it on its
  // next advance).
  [[nodiscard]] virtual Alarm schedule(time_point deadline, std::function<void()> fn) = 0;

  // Suspends the calling coroutine until `deadline`; returns at once when it has passed. If the
  // coroutine's cancellation slot fires, throws system_error(operation_aborted). The clock must
  // outlive the wait.
  asio::awaitable<void> wait_until(time_point deadline);
  asio::awaitable<void> wait_for(duration d);
};

// Real time, with the alarms on the runtime's executor.
class SteadyClock final : public Clock {
 public:
  explicit SteadyClock(asio::any_io_executor executor) : executor_(std::move(executor)) {}

  time_point now() const override { return std::chrono::steady_clock::now(); }
  [[nodiscard]] Alarm schedule(time_point deadline, std::function<void()> fn) override;

 private:
  asio::any_io_executor executor_;
};

// Time moves only by advance(); due alarms run on the advancing thread, in deadline order (then in
// the order they were scheduled), with now() reading each one's deadline while it runs. Alarms
// scheduled by a running alarm are run in the same advance when they fall due within it. Driven by
// one thread at a time.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(time_point start = time_point{});

  time_point now() const override;
  [[nodiscard]] Alarm schedule(time_point deadline, std::function<void()> fn) override;

  void advance(duration d);
  void advance_to(time_point t);  // never moves backwards
  std::optional<time_point> next_deadline() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace pos_core::async
