#pragma once
// The till's one printer handle: the configuration in force, the queue of tickets that failed to
// print (kept in memory for a resend), the last failure, and the status the screens and the
// heartbeat report.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/system/result.hpp>

#include "printer/printer_target.hpp"
#include "printer/send.hpp"

namespace pos_core::printer {

inline constexpr std::string_view log_target = "pos_core::printer";

// A ticket that failed to print, resent byte for byte.
struct QueuedJob {
  std::string title;
  std::vector<std::uint8_t> bytes;
  std::uint64_t id = 0;  // 1 for the first failure of the run, then 2, 3, ...

  bool operator==(const QueuedJob&) const = default;
};

// The printer as the heartbeat reports it.
enum class HeartbeatState : std::uint8_t { None = 0, Ok = 1, Error = 2 };

// "NONE", "OK", "ERROR".
std::string_view wire_name(HeartbeatState state) noexcept;

struct PrinterStatus {
  std::vector<std::string> queued;        // titles of the queued jobs, oldest first
  std::optional<std::string> last_error;  // text of the most recent failure
  PrinterConfig config;
  bool printing = false;  // never set here; the controller sets it while a print runs

  // None without a target; Ok with no last error and an empty queue; Error otherwise.
  HeartbeatState heartbeat_state() const noexcept;

  bool operator==(const PrinterStatus&) const = default;
};

using RetryResult = boost::system::result<std::size_t, PrinterError>;

// How a ticket reaches the printer; `send` unless a test puts something else in.
using Sender =
    std::function<boost::asio::awaitable<SendResult>(PrinterTarget, std::span<const std::uint8_t>)>;

// Shared by the controller and its print tasks. Safe from several tasks at once: each member has
// its own lock, held only to copy or change it and never across a send. The coroutines use
// `this`, so keep the handle alive (through its shared pointer) until they finish.
class Printer {
 public:
  explicit Printer(PrinterConfig config, Sender sender = {});

  static std::shared_ptr<Printer> create(PrinterConfig config) {
    return std::make_shared<Printer>(std::move(config));
  }

  PrinterConfig config() const;
  // Takes effect for the next print and clears the last error; the queue stays.
  void set_config(PrinterConfig config);
  // Drops every queued job and clears the last error.
  void clear_queue();
  PrinterStatus status() const;

  // Without a target: NotConfigured, and nothing else happens. A failure queues the ticket, sets
  // the last error and logs a warning; a success clears the last error (the queue stays).
  boost::asio::awaitable<SendResult> print(std::string title, std::vector<std::uint8_t> bytes);

  // Resends the queued jobs oldest first with the configuration of the moment it starts, and
  // stops at the first failure, which becomes the last error. Jobs queued meanwhile wait for the
  // next resend; jobs cleared meanwhile are not sent. The count of jobs printed.
  //
  // While a resend to the same printer runs, another returns 0 at once and sends nothing, so no
  // ticket is printed twice. A resend to another printer (the configuration was changed, say
  // because the first printer hangs) goes ahead and takes over: the older one ends after the
  // ticket it is sending, without touching the last error.
  boost::asio::awaitable<RetryResult> retry_queue();

 private:
  void set_last_error(std::optional<std::string> text);

  Sender sender_;

  mutable std::mutex queue_mutex_;
  std::vector<QueuedJob> queue_;
  // The resend in charge, under the queue lock: its number and its printer.
  std::uint64_t resend_generation_ = 0;
  bool resending_ = false;
  PrinterTarget resend_target_;

  mutable std::mutex last_error_mutex_;
  std::optional<std::string> last_error_;

  mutable std::mutex config_mutex_;
  PrinterConfig config_;

  std::mutex counter_mutex_;
  std::uint64_t counter_ = 0;
};

}  // namespace pos_core::printer

namespace pos_core {
using printer::PrinterStatus;
}
