#pragma once
// The one failure of a JSON read: a message and, for text sources, where it was found.

#include <boost/system/result.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace pos_core::json {

struct Position {
  std::uint32_t line = 0;    // 1-based
  std::uint32_t column = 0;  // bytes into the line up to and including the failing byte; 0 = line start
  bool operator==(const Position&) const = default;
};

struct Error {
  std::string message;               // "missing field `id`", "trailing characters", ...
  std::optional<Position> position;  // set for failures found in JSON text

  // The full text: the message, then " at line {} column {}" when a position is known.
  // The message may hold text sent by the server (an unknown key, a variant name):
  // whoever logs it must escape it.
  std::string text() const;

  bool operator==(const Error&) const = default;
};

// boost::system::result needs this to throw from .value() on an Error.
[[noreturn]] void throw_exception_from_error(const Error& e, const boost::source_location& loc);

template <class T>
using Result = boost::system::result<T, Error>;

}  // namespace pos_core::json
