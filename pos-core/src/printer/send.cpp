#include "printer/send.hpp"

#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>

#include "async/mailbox.hpp"
#include "process.hpp"

namespace pos_core::printer {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

std::string PrinterError::text() const {
  if (std::holds_alternative<NotConfigured>(kind)) return "Yazıcı tanımlı değil.";
  if (std::holds_alternative<Timeout>(kind)) return "Yazıcı yanıt vermedi (3 sn).";
  return fmt::format("Yazıcıya ulaşılamadı: {}", std::get<Io>(kind).text);
}

std::ostream& operator<<(std::ostream& os, const PrinterError& e) { return os << e.text(); }

void throw_exception_from_error(const PrinterError& e, const boost::source_location&) {
  throw std::runtime_error(e.text());
}

boost::system::result<void> write_usb(const std::string& path,
                                      std::span<const std::uint8_t> bytes) noexcept {
  process::start_up();  // a pipe whose reader has gone then fails with EPIPE
  auto os_error = [](int e) { return error_code(e, boost::system::system_category()); };
  // A NUL would silently shorten the path to another file.
  if (path.find('\0') != std::string::npos) return os_error(EINVAL);

  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return os_error(errno);

  error_code first;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      first = os_error(errno);
      break;
    }
    if (n == 0) {
      first = os_error(EIO);
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Linux closes the descriptor even when close reports EINTR.
  if (::close(fd) != 0 && !first && errno != EINTR) first = os_error(errno);
  if (first) return first;
  return {};
}

namespace {

// The runtime's own text for a job that ended without an answer.
std::string aborted_text() {
  return asio::error::make_error_code(asio::error::operation_aborted).message();
}

// One writer per device path. A path is in `lanes_` while its writer thread runs; the thread
// takes the path's tickets oldest first, one write at a time, and ends when none is left. Never
// destroyed: a write stuck in the kernel must not hold up the process's exit, and a writer may
// still finish after the runtime has gone (its answer then goes nowhere).
class UsbWriters {
 public:
  void submit(std::string path, std::vector<std::uint8_t> bytes,
              async::UnboundedSender<SendResult> answer) {
    std::unique_lock lock(mutex_);
    auto [lane, fresh] = lanes_.try_emplace(path);
    lane->second.push_back(Job{std::move(bytes), std::move(answer)});
    if (!fresh) return;
    try {
      std::thread([this, path = std::move(path)] { run(path); }).detach();
    } catch (const std::exception& e) {
      std::deque<Job> jobs = std::move(lane->second);
      lanes_.erase(lane);
      lock.unlock();
      for (auto& job : jobs) job.answer.push(PrinterError::io(e.what()));
    }
  }

 private:
  struct Job {
    std::vector<std::uint8_t> bytes;
    async::UnboundedSender<SendResult> answer;
  };

  void run(const std::string& path) noexcept {
    for (;;) {
      std::optional<Job> job;
      {
        std::lock_guard lock(mutex_);
        auto lane = lanes_.find(path);
        if (lane->second.empty()) {
          lanes_.erase(lane);
          return;
        }
        job.emplace(std::move(lane->second.front()));
        lane->second.pop_front();
      }
      try {
        const auto r = write_usb(path, job->bytes);
        job->answer.push(r ? SendResult{} : SendResult(PrinterError::io(r.error().message())));
      } catch (const std::exception& e) {
        job->answer.push(PrinterError::io(e.what()));
      }
    }
  }

  std::mutex mutex_;
  std::unordered_map<std::string, std::deque<Job>> lanes_;
};

UsbWriters& usb_writers() {
  static auto* writers = new UsbWriters;
  return *writers;
}

asio::awaitable<SendResult> send_usb(std::string path, std::span<const std::uint8_t> bytes) {
  std::string failure;
  try {
    auto channel = async::unbounded_channel<SendResult>();
    usb_writers().submit(std::move(path), std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
                         std::move(channel.first));
    async::Selector selector(co_await asio::this_coro::executor);
    auto item = co_await selector.next(channel.second);
    if (auto& answer = std::get<0>(item)) co_return std::move(*answer);
    failure = aborted_text();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  co_return PrinterError::io(std::move(failure));
}

// One TCP send. Everything below runs on one strand, so the watchdog, the work and the waiting
// caller never race. The caller returns as soon as an outcome is set, even when a name lookup
// cannot be interrupted; the work then finishes in the background on its own copy of the bytes.
struct TcpSend : std::enable_shared_from_this<TcpSend> {
  using Strand = asio::strand<asio::any_io_executor>;

  TcpSend(Strand s, std::string h, std::uint16_t p, std::span<const std::uint8_t> b,
          SendTimeouts t)
      : strand(s),
        resolver(s),
        socket(s),
        poll_timer(s),
        done(s, asio::steady_timer::time_point::max()),
        host(std::move(h)),
        port(p),
        bytes(b.begin(), b.end()),
        timeouts(t) {
    if (timeouts.clock == nullptr) {
      steady.emplace(s.get_inner_executor());
      timeouts.clock = &*steady;
    }
  }

  Strand strand;
  tcp::resolver resolver;
  tcp::socket socket;
  asio::steady_timer poll_timer;  // looks at what the printer has acknowledged
  asio::steady_timer done;        // never expires; cancelled to wake the caller
  std::string host;
  std::uint16_t port;
  std::vector<std::uint8_t> bytes;
  SendTimeouts timeouts;
  std::optional<async::SteadyClock> steady;
  async::Alarm watchdog;
  std::optional<SendResult> outcome;
  unsigned phase = 0;
  bool draining = false;  // written and shut down; reading what the printer sends back

  // The first outcome wins; the stream is closed on every path.
  void finish(SendResult r) {
    if (outcome) return;
    outcome = std::move(r);
    watchdog.cancel();
    done.cancel();
    resolver.cancel();
    poll_timer.cancel();
    error_code ignored;
    socket.close(ignored);
  }

  // The ticket is out. Whatever the printer has sent meanwhile is read away first, so that the
  // close is an orderly one.
  void finish_delivered() {
    if (outcome) return;
    std::uint8_t sink[256];
    while (::recv(socket.native_handle(), sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
    finish(SendResult{});
  }

  // Every byte of the stream and its end have been acknowledged by the printer.
  bool acknowledged() {
    int unacknowledged = 0;
    return ::ioctl(socket.native_handle(), SIOCOUTQ, &unacknowledged) == 0 &&
           unacknowledged == 0;
  }

  void arm(std::chrono::milliseconds deadline) {
    const unsigned p = ++phase;
    async::Clock& clock = *timeouts.clock;
    watchdog = clock.schedule(clock.now() + deadline, [weak = weak_from_this(), s = strand, p] {
      asio::post(s, [weak, p] {
        if (auto self = weak.lock()) self->deadline_passed(p);
      });
    });
  }

  void deadline_passed(unsigned p) {
    if (p != phase) return;
    // While draining, the write and the shutdown are done: the deadline only ends the wait.
    if (draining)
      finish_delivered();
    else
      finish(PrinterError::timeout());
  }
};

asio::awaitable<void> watch_acknowledged(std::shared_ptr<TcpSend> st) {
  error_code ec;
  while (!st->outcome) {
    if (st->acknowledged()) co_return st->finish_delivered();
    st->poll_timer.expires_after(std::chrono::milliseconds(10));
    co_await st->poll_timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
}

asio::awaitable<void> tcp_work(std::shared_ptr<TcpSend> st) {
  try {
    error_code ec;
    auto ok = asio::redirect_error(asio::use_awaitable, ec);
    const auto endpoints = co_await st->resolver.async_resolve(
        st->host, std::to_string(st->port), tcp::resolver::numeric_service, ok);
    if (st->outcome) co_return;
    if (ec) co_return st->finish(PrinterError::io(ec.message()));

    co_await asio::async_connect(st->socket, endpoints, ok);
    if (st->outcome) co_return;
    if (ec) co_return st->finish(PrinterError::io(ec.message()));

    // A fresh deadline for the data, not what is left of the first.
    st->arm(st->timeouts.write);
    co_await asio::async_write(st->socket, asio::buffer(st->bytes), ok);
    if (st->outcome) co_return;
    if (ec) co_return st->finish(PrinterError::io(ec.message()));

    st->socket.shutdown(tcp::socket::shutdown_send, ec);
    if (ec) co_return st->finish(PrinterError::io(ec.message()));

    // Until the printer closes or has acknowledged everything, within the same deadline.
    st->draining = true;
    asio::co_spawn(st->strand, watch_acknowledged(st), asio::detached);
    std::array<std::uint8_t, 256> sink;
    for (;;) {
      co_await st->socket.async_read_some(asio::buffer(sink), ok);
      if (st->outcome) co_return;
      if (ec == asio::error::eof) co_return st->finish_delivered();
      // A reset before the printer had everything lost the rest of the ticket.
      if (ec) co_return st->finish(st->acknowledged() ? SendResult{}
                                                      : SendResult(PrinterError::io(ec.message())));
    }
  } catch (const std::exception& e) {
    st->finish(PrinterError::io(e.what()));
  }
}

asio::awaitable<SendResult> tcp_run(std::shared_ptr<TcpSend> st) {
  st->arm(st->timeouts.connect);
  asio::co_spawn(st->strand, tcp_work(st), asio::detached);
  if (!st->outcome) {
    error_code ec;
    co_await st->done.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
  // Woken without an outcome: the caller itself was cancelled.
  if (!st->outcome) st->finish(PrinterError::io(aborted_text()));
  co_return *st->outcome;
}

asio::awaitable<SendResult> send_tcp(std::string host, std::uint16_t port,
                                     std::span<const std::uint8_t> bytes, SendTimeouts timeouts) {
  // The resolver would take an empty name for this machine.
  if (host.empty())
    co_return PrinterError::io(asio::error::make_error_code(asio::error::host_not_found).message());
  std::string failure;
  try {
    auto ex = co_await asio::this_coro::executor;
    auto st = std::make_shared<TcpSend>(asio::make_strand(ex), std::move(host), port, bytes,
                                        timeouts);
    co_return co_await asio::co_spawn(st->strand, tcp_run(st), asio::use_awaitable);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  co_return PrinterError::io(std::move(failure));
}

}  // namespace

asio::awaitable<SendResult> send(PrinterTarget target, std::span<const std::uint8_t> bytes,
                                 SendTimeouts timeouts) {
  process::start_up();
  if (auto* usb = std::get_if<PrinterTarget::Usb>(&target.kind))
    co_return co_await send_usb(std::move(usb->path), bytes);
  if (auto* net = std::get_if<PrinterTarget::Network>(&target.kind))
    co_return co_await send_tcp(std::move(net->host), net->port, bytes, timeouts);
  co_return PrinterError::not_configured();
}

}  // namespace pos_core::printer
