#include "printer/send.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>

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

// USB writes block for as long as the device does; they get threads of their own. Never
// destroyed: a write stuck in the kernel must not hold up the process's exit.
asio::thread_pool& usb_pool() {
  static auto* pool = new asio::thread_pool(2);
  return *pool;
}

asio::awaitable<error_code> usb_job(std::string path, std::vector<std::uint8_t> bytes) {
  auto r = write_usb(path, bytes);
  co_return r ? error_code{} : r.error();
}

asio::awaitable<SendResult> send_usb(std::string path, std::span<const std::uint8_t> bytes) {
  std::string failure;
  try {
    const error_code ec = co_await asio::co_spawn(
        usb_pool(), usb_job(std::move(path), std::vector<std::uint8_t>(bytes.begin(), bytes.end())),
        asio::use_awaitable);
    if (!ec) co_return SendResult{};
    failure = ec.message();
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
        watchdog(s),
        done(s, asio::steady_timer::time_point::max()),
        host(std::move(h)),
        port(p),
        bytes(b.begin(), b.end()),
        timeouts(t) {}

  Strand strand;
  tcp::resolver resolver;
  tcp::socket socket;
  asio::steady_timer watchdog;
  asio::steady_timer done;  // never expires; cancelled to wake the caller
  std::string host;
  std::uint16_t port;
  std::vector<std::uint8_t> bytes;
  SendTimeouts timeouts;
  std::optional<SendResult> outcome;
  unsigned phase = 0;

  // The first outcome wins; the stream is closed on every path.
  void finish(SendResult r) {
    if (outcome) return;
    outcome = std::move(r);
    watchdog.cancel();
    done.cancel();
    resolver.cancel();
    error_code ignored;
    socket.close(ignored);
  }

  void arm(std::chrono::milliseconds deadline) {
    const unsigned p = ++phase;
    watchdog.expires_after(deadline);
    watchdog.async_wait([self = shared_from_this(), p](error_code ec) {
      if (!ec && p == self->phase) self->finish(PrinterError::timeout());
    });
  }
};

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
    st->finish(SendResult{});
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
  if (!st->outcome) st->finish(PrinterError::io(asio::error::make_error_code(
                                                    asio::error::operation_aborted)
                                                    .message()));
  co_return *st->outcome;
}

asio::awaitable<SendResult> send_tcp(std::string host, std::uint16_t port,
                                     std::span<const std::uint8_t> bytes, SendTimeouts timeouts) {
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
  if (auto* usb = std::get_if<PrinterTarget::Usb>(&target.kind))
    co_return co_await send_usb(std::move(usb->path), bytes);
  if (auto* net = std::get_if<PrinterTarget::Network>(&target.kind))
    co_return co_await send_tcp(std::move(net->host), net->port, bytes, timeouts);
  co_return PrinterError::not_configured();
}

}  // namespace pos_core::printer
