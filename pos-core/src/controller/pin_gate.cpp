/*
 * Runs the till PIN check. check_pin reads the stored hash and settles at once when there is none
 * or no PIN was given; otherwise it hands the verification to the blocking pool through on_pool,
 * which posts the work there and posts its result back to the awaiting coroutine's executor.
 * verdict turns the result into staff text, and unlock_settings passes that text, or its absence,
 * to the state.
 */
#include "controller/pin_gate.hpp"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <fmt/format.h>

namespace pos_core::controller {

namespace asio = boost::asio;

namespace {

// Runs `work` on `pool` and resumes the awaiting coroutine on its own executor with the result;
// none when `work` threw. No cancellation: the work, once started, is waited for.
template <class R, class F>
asio::awaitable<std::optional<R>> on_pool(asio::any_io_executor pool, F work) {
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(std::optional<R>)>(
      [](auto handler, asio::any_io_executor pool, F work) {
        // The guard keeps the coroutine's executor from running out of work while the job sits on
        // the pool, so the post back below still has somewhere to run.
        auto home = asio::make_work_guard(asio::get_associated_executor(handler));
        asio::post(pool, [handler = std::move(handler), work = std::move(work), home = std::move(home)]() mutable {
          std::optional<R> out;
          // An exception from the work leaves `out` empty; check_pin reads that as a failed
          // verification.
          try {
            out.emplace(work());
          } catch (...) {
          }
          auto ex = home.get_executor();
          // The handler runs on its own executor, never on the pool thread; the moved guard is
          // released when this lambda is destroyed.
          asio::post(ex, [handler = std::move(handler), out = std::move(out), home = std::move(home)]() mutable {
            std::move(handler)(std::move(out));
          });
        });
      },
      asio::use_awaitable, std::move(pool), std::move(work));
}

}  // namespace

PinVerdict verdict(const pin::PinCheck& check) {
  // Only Wrong and Locked refuse; every other kind falls through to an allowed verdict.
  // Wrong{attempts_left 2} puts 2 in the text.
  if (const auto* wrong = std::get_if<pin::PinCheck::Wrong>(&check.kind))
    return {fmt::format("PIN yanlış. Kalan deneme: {}.", wrong->attempts_left)};
  if (const auto* locked = std::get_if<pin::PinCheck::Locked>(&check.kind))
    return {fmt::format("Çok fazla yanlış deneme. {} sn bekleyin.", locked->seconds_left)};
  return {};
}

asio::awaitable<PinVerdict> check_pin(std::shared_ptr<ControllerContext> context, std::optional<std::string> pin) {
  std::optional<std::string> hash = context->pin_hash.get();
  // The hash is tested first: without one, even a missing PIN passes.
  if (!hash) co_return PinVerdict{};
  if (!pin) co_return PinVerdict{std::string(pin_needed_text)};

  auto work = [context, hash = std::move(*hash), pin = std::move(*pin)]() {
    // The PIN lock is held across the whole verification, so checks run one at a time and each
    // sees the counter the previous one left.
    return context->pin.with([&](pin::PinState& state) {
      // Read under the lock: a check that waited for another one sees the time it runs at.
      const auto now = context->clock->now();
      return pin::verify(state, hash, pin, now);
    });
  };
  const std::optional<pin::PinCheck> check = co_await on_pool<pin::PinCheck>(context->blocking, std::move(work));
  // An empty result, a verification that threw, is answered as Wrong with 0 attempts left.
  co_return verdict(check ? *check : pin::PinCheck{pin::PinCheck::Wrong{0}});
}

asio::awaitable<void> unlock_settings(std::shared_ptr<ControllerContext> context, std::string pin) {
  std::optional<std::string> given(std::move(pin));
  PinVerdict result = co_await check_pin(context, std::move(given));
  context->state.set_unlock_result(std::move(result.refusal));
}

}  // namespace pos_core::controller
