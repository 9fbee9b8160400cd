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
// writing the whole stream and shutting down the sending side.
struct SendTimeouts {
  std::chrono::milliseconds connect{3000};
  std::chrono::milliseconds write{3000};
};

// Sends `bytes` unchanged to the target. The bytes are copied, so they need only live until the
// call starts. USB writes have no deadline and run on a pool of their own, so a stuck printer
// never holds up the runtime's other blocking work.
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
