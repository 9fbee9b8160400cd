#pragma once
// One-shot delivery of a finished ESC/POS stream to the configured printer: a new TCP connection
// per ticket, or a write to a printer device file. Nothing is read back, retried or logged here.

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <variant>

#include <boost/asio/awaitable.hpp>
#include <boost/system/result.hpp>

#include "async/clock.hpp"
#include "printer/printer_target.hpp"

namespace pos_core::printer {

// One Turkish text per kind, for the log and for staff alike.
struct PrinterError {
  struct NotConfigured {
    bool operator==(const NotConfigured&) const = default;
  };
  struct Timeout {
    bool operator==(const Timeout&) const = default;
  };
  // `text` is the failed operation's own error text.
  struct Io {
    std::string text;
    bool operator==(const Io&) const = default;
  };

  std::variant<NotConfigured, Timeout, Io> kind;

  static PrinterError not_configured() { return {NotConfigured{}}; }
  static PrinterError timeout() { return {Timeout{}}; }
  static PrinterError io(std::string text) { return {Io{std::move(text)}}; }

  // "Yazıcı tanımlı değil.", "Yazıcı yanıt vermedi (3 sn).", "Yazıcıya ulaşılamadı: {text}".
  std::string text() const;

  bool operator==(const PrinterError&) const = default;
};

// Lets result<..., PrinterError>::value() report a failure.
[[noreturn]] void throw_exception_from_error(const PrinterError& e, const boost::source_location&);

std::ostream& operator<<(std::ostream& os, const PrinterError& e);

using SendResult = boost::system::result<void, PrinterError>;

// Each phase of a TCP send has its own deadline: connecting (name resolution included), then
// writing the whole stream and shutting down the sending side. The deadlines run on `clock`
// (which must outlive the send), or on the runtime's steady clock when it is null.
struct SendTimeouts {
  std::chrono::milliseconds connect{3000};
  std::chrono::milliseconds write{3000};
  async::Clock* clock = nullptr;
};

// Sends `bytes` unchanged to the target. The bytes are copied when the coroutine first runs, so
// they must live until then.
//
// TCP: an empty host is refused as a name that is not found. After the shutdown the printer's
// answers (status bytes) are read and dropped until it closes, until it has acknowledged every
// byte, or until the write deadline: closing with bytes of the printer unread would reset the
// connection and throw away the part of the ticket still on its way.
//
// USB: no deadline. Each device path has one writer thread of its own, which writes its tickets
// one at a time in the order they came and ends when it has none left; a device that never
// returns holds up only the tickets for that same path.
boost::asio::awaitable<SendResult> send(PrinterTarget target, std::span<const std::uint8_t> bytes,
                                        SendTimeouts timeouts = {});

// Blocking: opens the existing device file for writing only (never creating, truncating or
// appending), writes every byte, closes it. The first error met, or success.
boost::system::result<void> write_usb(const std::string& path,
                                      std::span<const std::uint8_t> bytes) noexcept;

}  // namespace pos_core::printer

namespace pos_core {
using printer::PrinterError;
}
