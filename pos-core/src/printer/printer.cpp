/*
 * Keeps one printer handle. print sends a ticket through the sender and, on failure, queues its
 * bytes under a fresh id and records the error text. retry_queue resends a copy of that queue and
 * uses a generation number, kept under the queue lock, so that at most one resend per printer is
 * in charge and a newer one can take over. Config, queue, last error and id counter each have
 * their own mutex. status is the only place that nests two locks: the queue lock first, then the
 * error lock.
 */
#include "printer/printer.hpp"

#include <algorithm>

#include "log.hpp"
#include "process.hpp"

namespace pos_core::printer {

namespace asio = boost::asio;

std::string_view wire_name(HeartbeatState state) noexcept {
  switch (state) {
    case HeartbeatState::None: return "NONE";
    case HeartbeatState::Ok: return "OK";
    case HeartbeatState::Error: return "ERROR";
  }
  // Reached only for a value outside the three enumerators, such as an integer cast to the enum;
  // it reports "ERROR".
  return "ERROR";
}

HeartbeatState PrinterStatus::heartbeat_state() const noexcept {
  if (config.target.is_none()) return HeartbeatState::None;
  // A job still in the queue keeps the state at Error even after a later successful print has
  // cleared the last error.
  if (!last_error && queued.empty()) return HeartbeatState::Ok;
  return HeartbeatState::Error;
}

Printer::Printer(PrinterConfig config, Sender sender)
    : sender_(std::move(sender)), config_(std::move(config)) {
  process::start_up();
  // An empty Sender falls back to the real send with its default timeouts.
  if (!sender_) {
    sender_ = [](PrinterTarget target, std::span<const std::uint8_t> bytes) {
      return send(std::move(target), bytes);
    };
  }
}

PrinterConfig Printer::config() const {
  std::lock_guard lock(config_mutex_);
  return config_;
}

void Printer::set_config(PrinterConfig config) {
  {
    std::lock_guard lock(config_mutex_);
    config_ = std::move(config);
  }
  set_last_error(std::nullopt);
}

void Printer::clear_queue() {
  {
    std::lock_guard lock(queue_mutex_);
    queue_.clear();
  }
  set_last_error(std::nullopt);
}

PrinterStatus Printer::status() const {
  PrinterStatus s;
  s.config = config();
  // The queue lock is still held when the error lock is taken below, so any code that needs both
  // locks must take them in this same order.
  std::lock_guard queue_lock(queue_mutex_);
  s.queued.reserve(queue_.size());
  for (const auto& job : queue_) s.queued.push_back(job.title);
  std::lock_guard error_lock(last_error_mutex_);
  s.last_error = last_error_;
  return s;
}

void Printer::set_last_error(std::optional<std::string> text) {
  std::lock_guard lock(last_error_mutex_);
  last_error_ = std::move(text);
}

asio::awaitable<SendResult> Printer::print(std::string title, std::vector<std::uint8_t> bytes) {
  // The target is copied once, so a set_config during the send does not change where this ticket
  // goes or where it is queued for.
  const PrinterTarget target = config().target;
  if (target.is_none()) co_return PrinterError::not_configured();

  SendResult result = co_await sender_(target, bytes);
  if (result) {
    set_last_error(std::nullopt);
    co_return result;
  }

  const std::string text = result.error().text();
  // Ids rise by one per failure and are never reused, so retry_queue can find a job again after
  // the queue has changed under it.
  std::uint64_t id;
  {
    std::lock_guard lock(counter_mutex_);
    id = ++counter_;
  }
  {
    std::lock_guard lock(queue_mutex_);
    // The title is copied, not moved, because the warning below still logs it.
    queue_.push_back(QueuedJob{title, std::move(bytes), id});
  }
  set_last_error(text);
  log::warn(log_target, "print failed; queued", {{"error", text}, {"title", title}});
  co_return result;
}

asio::awaitable<RetryResult> Printer::retry_queue() {
  const PrinterTarget target = config().target;
  std::uint64_t generation;
  std::vector<QueuedJob> jobs;
  {
    std::lock_guard lock(queue_mutex_);
    // The running resend is sending these same jobs to this same printer.
    if (resending_ && resend_target_ == target) co_return std::size_t{0};
    // Raising the generation makes an older resend see itself superseded at its next check.
    generation = ++resend_generation_;
    resending_ = true;
    resend_target_ = target;
    // The jobs are copied so the sends below run without the lock; a job queued after this point
    // waits for the next resend.
    jobs = queue_;
  }
  // The destructor runs on every co_return and clears the flag only if no newer resend has taken
  // over, so an old resend cannot clear a newer one's flag.
  struct Done {
    Printer& p;
    std::uint64_t generation;
    ~Done() {
      std::lock_guard lock(p.queue_mutex_);
      if (p.resend_generation_ == generation) p.resending_ = false;
    }
  } done{*this, generation};

  // Under the queue lock.
  auto superseded = [&] { return resend_generation_ != generation; };

  std::size_t count = 0;
  for (const QueuedJob& job : jobs) {
    {
      std::lock_guard lock(queue_mutex_);
      if (superseded()) co_return count;
      // Cleared by staff meanwhile.
      if (std::none_of(queue_.begin(), queue_.end(), [&](const QueuedJob& j) { return j.id == job.id; }))
        continue;
    }
    const SendResult r = co_await sender_(target, job.bytes);
    bool current;
    {
      std::lock_guard lock(queue_mutex_);
      current = !superseded();
      // Only a success removes the job; a failed job keeps its place for the next resend.
      if (r) std::erase_if(queue_, [&](const QueuedJob& j) { return j.id == job.id; });
    }
    if (!r) {
      // A superseded resend leaves the last error to the resend now in charge.
      if (current) set_last_error(r.error().text());
      // Jobs already sent in this run are out of the queue, but their count is lost in the error
      // result.
      co_return r.error();
    }
    ++count;
  }
  {
    std::lock_guard lock(queue_mutex_);
    if (superseded()) co_return count;
  }
  // Reached only when this resend is still in charge and each job it copied was either sent or had
  // been cleared.
  set_last_error(std::nullopt);
  co_return count;
}

}  // namespace pos_core::printer
