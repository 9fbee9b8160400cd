#include "controller/session.hpp"

#include "api/client.hpp"
#include "async/mailbox.hpp"
#include "controller/controller.hpp"
#include "controller/handle.hpp"
#include "controller/heartbeat.hpp"
#include "controller/kitchen.hpp"
#include "controller/offline.hpp"
#include "controller/remote.hpp"
#include "events.hpp"
#include "log.hpp"
#include "process.hpp"

#include "store/store.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace pos_core::controller {

namespace asio = boost::asio;
using namespace std::chrono_literals;

namespace {

constexpr auto debounce = 250ms;
constexpr auto heartbeat_period = 60s;
// A stream can stay open and say nothing (a proxy that holds it): a heartbeat tick that finds
// nothing heard for this long, from the stream or a fetched snapshot, fetches the snapshot too.
// A change made meanwhile is shown within heartbeat_period + quiet_limit and a fetch.
constexpr auto quiet_limit = 30s;
// A stream can also go on sending keep-alive comments and nothing else (the event source behind
// the server broke, its HTTP layer keeps the stream alive). Comments show the line is up, not
// that the till is current: a tick that finds no event, resync or fetched snapshot for this long
// fetches the snapshot as for silence. Longer than quiet_limit, since a business can be quiet
// for hours and a fetch costs; a stream that brings events costs nothing more.
constexpr auto comments_only_limit = 180s;
// A stream counts as opened for the back-off only once it has brought an event or stayed open
// this long: one that breaks at once would otherwise reconnect every half second for ever.
constexpr auto stream_proven_after = 5s;
// A loop end never waits on the network longer than this for the reader.
constexpr auto reader_grace = 10ms;
// Reading an answer takes many times its size for a moment, and the allocator keeps what it
// freed. A business's snapshot keeps much the same size from one fetch to the next; one half as
// large again as the one before, or the one before it half as large again as this one (a large
// snapshot replaced), leaves much freed memory behind, and from this size of the larger one on
// it is handed back to the system.
constexpr std::size_t trim_from_bytes = 1u << 20;

bool snapshot_size_jumped(std::size_t before, std::size_t now) {
  const auto [smaller, larger] = std::minmax(before, now);
  return larger >= trim_from_bytes && larger - smaller >= smaller / 2;
}

using ReaderResult = api::Result<void>;

// The event-stream reader. It gets a copy of the queue's sender and this task keeps the other
// until the reader's result is in `done`: the session sees the queue closed only once the result
// is there to read (a refused stream request may be a revocation).
asio::awaitable<void> reader_task(api::ApiClient api, std::string token, std::optional<std::string> last_event_id,
                                  async::Sender<events::StreamMessage> sender, api::AbortHandle abort,
                                  async::Sender<ReaderResult> done) {
  ReaderResult result = api::ApiError::network("stream reader failed");
  try {
    events::StreamOptions options;
    options.abort = std::move(abort);
    async::Sender<events::StreamMessage> given = sender;
    result = co_await events::run_stream(std::move(api), std::move(token), std::move(last_event_id),
                                         std::move(given), std::move(options));
  } catch (const std::exception&) {
    // Reported as a network failure: the session reconnects.
  }
  done.try_push(std::move(result));
}

// Writes the snapshot cache on the blocking pool, one write at a time, so that a database held
// by another process (a statement may wait out the store's busy time-out) never holds up the
// session. A text that comes while a write runs replaces one still waiting: only the newest is
// worth keeping. A failed write is ignored. Freed memory is handed back there too, after the
// write that was waiting for it, so that the text just written is gone by then.
class CacheWriter {
 public:
  CacheWriter(std::shared_ptr<store::Store> store, asio::any_io_executor pool)
      : store_(std::move(store)), pool_(std::move(pool)), shared_(std::make_shared<Shared>()) {}

  // Never waits. With `then_trim`, the memory freed by then is handed back after the write.
  void write(std::string text, UtcTime at, bool then_trim = false) {
    std::lock_guard lock(shared_->mutex);
    shared_->next.emplace(std::move(text), at);
    shared_->trim = shared_->trim || then_trim;
    start();
  }

  // Hands freed memory back after the write under way, if any. Never waits.
  void trim() {
    std::lock_guard lock(shared_->mutex);
    shared_->trim = true;
    start();
  }

  // Drops a write not started and waits for the one that runs, so that nothing is written after
  // the device has been forgotten.
  asio::awaitable<void> settle() {
    std::optional<async::Receiver<Unit>> idle;
    {
      std::lock_guard lock(shared_->mutex);
      shared_->next.reset();
      shared_->trim = false;
      if (!shared_->running) co_return;
      auto [tx, rx] = async::unbounded_channel<Unit>();
      shared_->idle.emplace(std::move(tx));
      idle.emplace(std::move(rx));
    }
    async::Selector selector(co_await asio::this_coro::executor);
    (void)co_await selector.next(*idle);  // the sender goes when the writer stops
  }

 private:
  struct Unit {};
  struct Shared {
    std::mutex mutex;
    std::optional<std::pair<std::string, UtcTime>> next;
    bool trim = false;  // after `next`, or at once when there is none
    bool running = false;
    std::optional<async::UnboundedSender<Unit>> idle;  // dropped when the writer stops
  };

  // Under the lock.
  void start() {
    if (shared_->running) return;
    shared_->running = true;
    asio::post(pool_, [shared = shared_, store = store_] { pump(*shared, *store); });
  }

  static void pump(Shared& shared, const store::Store& store) {
    for (;;) {
      std::optional<std::pair<std::string, UtcTime>> job;
      bool trim = false;
      std::optional<async::UnboundedSender<Unit>> stopped;
      {
        std::lock_guard lock(shared.mutex);
        if (!shared.next && !shared.trim) {
          shared.running = false;
          stopped = std::exchange(shared.idle, std::nullopt);
        } else {
          job = std::exchange(shared.next, std::nullopt);
          trim = std::exchange(shared.trim, false);
        }
      }
      if (!job && !trim) return;  // `stopped` goes here, outside the lock
      if (job) {
        (void)store.save_snapshot(job->first, job->second);
        job.reset();
      }
      if (trim) process::give_back_free_memory();
    }
  }

  std::shared_ptr<store::Store> store_;
  asio::any_io_executor pool_;
  std::shared_ptr<Shared> shared_;
};

class Session {
 public:
  Session(Controller& controller, std::string token)
      : controller_(controller),
        context_(*controller.context),
        token_(std::move(token)),
        cache_(controller.store, context_.blocking) {}

  // Nothing is written to the cache once the session has ended for a forgotten device.
  asio::awaitable<void> settle_cache() { co_await cache_.settle(); }

  // A command still parked when the session ends is never sent.
  void drop_parked() {
    if (!pending_) return;
    answer_unsent(state(), pending_->command);
    pending_.reset();
  }

  asio::awaitable<SessionEnd> run() {
    for (;;) {
      if (std::exchange(controller_.unpair_requested, false)) co_return SessionEnd::Unpaired;
      const Connect connected = co_await connect();
      if (connected == Connect::Revoked) co_return SessionEnd::Revoked;
      if (connected == Connect::Connected) {
        const LoopExit exit = co_await connected_loop();
        if (exit == LoopExit::Revoked) co_return SessionEnd::Revoked;
        if (exit == LoopExit::Shutdown) co_return SessionEnd::Shutdown;
        if (controller_.unpair_requested) continue;
        retry_.last_online = context_.utc_now();
      }
      const async::Clock::duration delay = co_await offline_tick(controller_, retry_);
      if (!co_await wait_offline(controller_, delay)) co_return SessionEnd::Shutdown;
    }
  }

 private:
  enum class Connect { Connected, Offline, Revoked };

  StateSender& state() { return context_.state; }

  // Every snapshot of the session brings the PIN hash, so a PIN changed in the panel counts
  // from the next refresh on.
  void take_pin_hash(const Snapshot& snapshot) { context_.pin_hash.set(snapshot.device.pin_hash); }

  // The cache is read only at the next start, so it is written once the screens have the
  // snapshot, off the session. A failure changes nothing visible.
  void cache(std::string text) {
    const bool jumped = took_snapshot_of(text.size());
    cache_.write(std::move(text), context_.utc_now(), jumped);
  }

  // A snapshot of this size (its cache text) is shown now. True when it leaves much freed memory
  // behind; that memory is then handed back, and once more at the next heartbeat tick for what
  // the screens let go of after they have drawn it.
  bool took_snapshot_of(std::size_t bytes) {
    const bool jumped = snapshot_size_jumped(snapshot_bytes_, bytes);
    snapshot_bytes_ = bytes;
    trim_at_next_tick_ = trim_at_next_tick_ || jumped;
    return jumped;
  }

  // A snapshot answer that did not read: what its reading built is freed already.
  void refused_snapshot() {
    cache_.trim();
    trim_at_next_tick_ = true;
  }

  // Something was heard from the cloud: a stream message, or a snapshot fetched from `at`.
  void heard(async::Clock::time_point at) { heard_at_ = std::max(heard_at_, at); }
  // What carries the business was heard: an event, a resync, or a snapshot fetched from `at`.
  void heard_business(async::Clock::time_point at) {
    heard(at);
    business_at_ = std::max(business_at_, at);
  }

  // The stream has shown it works: the retry schedule starts again.
  void stream_proven() {
    if (stream_proven_) return;
    stream_proven_ = true;
    retry_.first_failure.reset();
    retry_.attempt = 0;
  }

  asio::awaitable<Connect> connect() {
    const async::Clock::time_point asked = context_.clock->now();
    api::Result<SnapshotAnswer> fetched = co_await controller_.api.snapshot(token_);
    if (!fetched) {
      if (is_revocation(fetched.error())) co_return Connect::Revoked;
      if (fetched.error().is_decode()) refused_snapshot();
      log::warn(log_target, "snapshot failed", {{"error", fetched.error().text()}});
      co_return Connect::Offline;
    }
    auto snapshot = std::make_shared<const Snapshot>(std::move(fetched->snapshot));
    take_pin_hash(*snapshot);
    last_event_id_ = snapshot->last_event_id;
    apply_snapshot(controller_.context, std::move(snapshot));
    cache(std::move(fetched->cache_text));
    heard_at_ = asked;
    business_at_ = asked;
    if (context_.hooks.check_release) context_.hooks.check_release(controller_.context, controller_.api, token_);

    if (pending_) {
      PendingCommand resend = std::move(*pending_);
      pending_.reset();
      const RemoteOutcome outcome = co_await execute_remote(controller_, token_, std::move(resend), pending_);
      if (outcome == RemoteOutcome::Revoked) co_return Connect::Revoked;
      if (outcome == RemoteOutcome::Parked) co_return Connect::Offline;
      // The command's effect, at once; a failure here waits for the next refresh.
      api::Result<SnapshotAnswer> after = co_await controller_.api.snapshot(token_);
      if (after) {
        auto changed = std::make_shared<const Snapshot>(std::move(after->snapshot));
        take_pin_hash(*changed);
        apply_snapshot(controller_.context, std::move(changed));
        if (took_snapshot_of(after->cache_text.size())) {
          after->cache_text = std::string();
          cache_.trim();
        }
      } else if (after.error().is_decode()) {
        refused_snapshot();
      }
    }

    if (co_await refresh_bill(controller_, token_)) co_return Connect::Revoked;
    if (co_await refresh_business_day(controller_, token_)) co_return Connect::Revoked;
    co_return Connect::Connected;
  }

  asio::awaitable<LoopExit> connected_loop() {
    auto [stream_tx, stream] = async::bounded_channel<events::StreamMessage>(events::queue_capacity);
    auto [done_tx, done] = async::bounded_channel<ReaderResult>(1);
    api::AbortHandle abort;
    asio::co_spawn(context_.executor,
                   reader_task(controller_.api, token_, last_event_id_, std::move(stream_tx), abort, std::move(done_tx)),
                   asio::detached);

    async::Deadline refresh(*context_.clock);
    async::Deadline heartbeat(*context_.clock);
    heartbeat.arm_at(context_.clock->now());
    opened_at_.reset();
    stream_proven_ = false;
    async::Selector selector(co_await asio::this_coro::executor);

    LoopExit exit = LoopExit::ConnectionLost;
    for (;;) {
      auto item = co_await selector.next(stream, refresh, heartbeat, controller_.commands);
      std::optional<LoopExit> stop;
      switch (item.index()) {
        case 0:
          stop = on_stream(std::get<0>(item), refresh);
          break;
        case 1:
          stop = co_await on_refresh();
          break;
        case 2:
          // Late ticks come one per wait, at once, until the 60 s grid is caught up.
          heartbeat.arm_at(std::get<2>(item).due + heartbeat_period);
          if (behind(context_.clock->now()) && !refresh.armed()) refresh.arm_at(context_.clock->now());
          if (std::exchange(trim_at_next_tick_, false)) cache_.trim();
          stop = co_await on_heartbeat();
          break;
        default:
          stop = co_await on_command(std::move(std::get<3>(item)), refresh);
          break;
      }
      if (stop) {
        exit = *stop;
        break;
      }
    }

    if (opened_at_ && context_.clock->now() - *opened_at_ >= stream_proven_after) stream_proven();

    // The reader goes with the connection; its refusal may still turn the end into a revocation.
    abort.abort();
    async::Deadline grace(*context_.clock);
    grace.arm_after(reader_grace);
    async::Selector ending(co_await asio::this_coro::executor);
    auto ended = co_await ending.next(done, grace);
    if (ended.index() == 0) {
      const std::optional<ReaderResult>& result = std::get<0>(ended);
      if (result && !*result && is_revocation(result->error())) exit = LoopExit::Revoked;
    }
    co_return exit;
  }

  // Whether a heartbeat tick at `now` also fetches the snapshot: nothing heard for quiet_limit,
  // or nothing but comments for comments_only_limit.
  bool behind(async::Clock::time_point now) const {
    return now - heard_at_ >= quiet_limit || now - business_at_ >= comments_only_limit;
  }

  std::optional<LoopExit> on_stream(const std::optional<events::StreamMessage>& message, async::Deadline& refresh) {
    if (!message) return LoopExit::ConnectionLost;
    heard(context_.clock->now());
    std::optional<LoopExit> stop;
    if (std::holds_alternative<events::Opened>(*message)) {
      opened_at_ = context_.clock->now();
      state().set_online();
    } else if (const auto* event = std::get_if<events::Event>(&*message)) {
      stream_proven();
      heard_business(context_.clock->now());
      last_event_id_ = event->envelope.id;
      if (!refresh.armed()) refresh.arm_after(debounce);
    } else if (std::holds_alternative<events::Resync>(*message)) {
      stream_proven();
      heard_business(context_.clock->now());
      last_event_id_.reset();
      refresh.arm_at(context_.clock->now());
    } else if (const auto* closed = std::get_if<events::Closed>(&*message)) {
      stop = closed->reason == "REVOKED" ? LoopExit::Revoked : LoopExit::ConnectionLost;
    }
    if (context_.hooks.stream_message) context_.hooks.stream_message(*message);
    return stop;
  }

  asio::awaitable<std::optional<LoopExit>> on_refresh() {
    const async::Clock::time_point asked = context_.clock->now();
    api::Result<SnapshotAnswer> fetched = co_await controller_.api.snapshot(token_);
    if (!fetched) {
      if (fetched.error().is_network()) co_return LoopExit::ConnectionLost;
      if (is_revocation(fetched.error())) co_return LoopExit::Revoked;
      if (fetched.error().is_decode()) refused_snapshot();
      co_return std::nullopt;
    }
    auto snapshot = std::make_shared<const Snapshot>(std::move(fetched->snapshot));
    take_pin_hash(*snapshot);
    apply_snapshot(controller_.context, std::move(snapshot));
    cache(std::move(fetched->cache_text));
    heard_business(asked);
    if (co_await refresh_bill(controller_, token_)) co_return LoopExit::Revoked;
    if (co_await refresh_business_day(controller_, token_)) co_return LoopExit::Revoked;
    co_return std::nullopt;
  }

  asio::awaitable<std::optional<LoopExit>> on_heartbeat() {
    api::Result<api::HeartbeatAck> answer = co_await send_heartbeat(controller_, token_);
    if (!answer) {
      if (answer.error().is_network()) co_return LoopExit::ConnectionLost;
      if (is_revocation(answer.error())) co_return LoopExit::Revoked;
    }
    co_return std::nullopt;
  }

  asio::awaitable<std::optional<LoopExit>> on_command(std::optional<Command> received, async::Deadline& refresh) {
    if (!received) co_return LoopExit::Shutdown;
    std::optional<Command> back = handle_command(controller_, std::move(*received));
    if (!back) co_return std::nullopt;

    if (back->is<Command::TransitionOrder>() || back->is<Command::Remote>()) {
      std::optional<api::RemoteCommand> command = remote_command_of(std::move(*back));
      co_return co_await send_remote(std::move(*command), refresh);
    }
    if (back->is<Command::OpenTable>() || back->is<Command::OpenBill>()) {
      open_bill_view(controller_, *back);
      if (co_await refresh_bill(controller_, token_)) co_return LoopExit::Revoked;
      co_return std::nullopt;
    }
    if (back->is<Command::OpenDayClose>()) {
      state().open_day_close();
      if (co_await refresh_business_day(controller_, token_)) co_return LoopExit::Revoked;
      co_return std::nullopt;
    }
    if (back->is<Command::Unpair>()) {
      controller_.unpair_requested = true;
      co_return LoopExit::ConnectionLost;
    }
    apply_view_command(controller_, *back);
    co_return std::nullopt;
  }

  asio::awaitable<std::optional<LoopExit>> send_remote(api::RemoteCommand command, async::Deadline& refresh) {
    // Nothing is sent while the till shows itself offline.
    if (state().read([](const PosState& s) { return s.link.is_offline(); })) {
      answer_unsent(state(), command);
      co_return std::nullopt;
    }
    PendingCommand pending{std::move(command), api::new_idempotency_key()};
    const RemoteOutcome outcome = co_await execute_remote(controller_, token_, std::move(pending), pending_);
    if (outcome == RemoteOutcome::Revoked) co_return LoopExit::Revoked;
    if (outcome == RemoteOutcome::Parked) co_return LoopExit::ConnectionLost;
    refresh.arm_at(context_.clock->now());
    co_return std::nullopt;
  }

  Controller& controller_;
  ControllerContext& context_;
  const std::string token_;
  RetryState retry_;
  std::optional<std::string> last_event_id_;
  std::optional<PendingCommand> pending_;
  CacheWriter cache_;
  // The last time the session heard from the cloud (see quiet_limit), and the last time it heard
  // what carries the business (see comments_only_limit).
  async::Clock::time_point heard_at_{};
  async::Clock::time_point business_at_{};
  // The size of the cache text of the snapshot shown, and whether the next heartbeat tick hands
  // freed memory back (see took_snapshot_of).
  std::size_t snapshot_bytes_ = 0;
  bool trim_at_next_tick_ = false;
  // When the stream of this connection opened, and whether it has shown that it works.
  std::optional<async::Clock::time_point> opened_at_;
  bool stream_proven_ = false;
};

}  // namespace

asio::awaitable<SessionEnd> run_session(Controller& controller, std::string token) {
  Session session(controller, std::move(token));
  const SessionEnd end = co_await session.run();
  session.drop_parked();
  if (end != SessionEnd::Shutdown) co_await session.settle_cache();
  co_return end;
}

}  // namespace pos_core::controller
