#pragma once
// Structured log events written as text lines on standard output.
//
//   2025-01-02T03:04:05.123456Z  WARN pos_core::printer: print failed; queued error=... title="..."
//
// One line per event: UTC time (RFC 3339, microseconds), level, target, colon, message, then the
// fields as name=value pairs. Control characters (CR, LF, ESC, C1 controls, U+2028/U+2029) and
// ill-formed UTF-8 in messages and field values are escaped, so outside text cannot forge a line
// or drive the terminal. A value that is empty or holds a space, '"', '=' or an escape is quoted.
//
// NEVER log a secret: not the device token, the PIN, the PIN hash or a Wi-Fi password, neither
// as a message nor as a field value, nor inside an error text that may carry them.
//
// Targets are module paths ("pos_core::printer", "pos_core::controller", "tarnwick_qr_pos"); each
// target gets its own spdlog logger, all writing through one shared sink.

#include <chrono>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace pos_core::log {

enum class Level : std::uint8_t { Trace, Debug, Info, Warn, Error };

// "TRACE", "DEBUG", "INFO", "WARN", "ERROR".
std::string_view level_name(Level level) noexcept;

struct Field {
  std::string_view name;
  std::string value;

  Field(std::string_view n, std::string_view v) : name(n), value(v) {}
  Field(std::string_view n, const std::string& v) : name(n), value(v) {}
  Field(std::string_view n, std::string&& v) : name(n), value(std::move(v)) {}
  Field(std::string_view n, const char* v) : name(n), value(v ? v : "") {}
  template <class T>
    requires std::is_arithmetic_v<T>
  Field(std::string_view n, T v) : name(n), value(fmt::to_string(v)) {}
};

// Which events pass: a level name ("info"), or comma-separated directives, each a level, a target,
// or "target=level" ("warn,pos_core::printer=debug"). A target matches itself and the modules below
// it ("pos_core" covers "pos_core::printer"); the longest matching target wins; a bare level is the
// default for every other target. Without a bare level, unmatched targets are off. A bare target
// means "trace". Levels: off, error, warn, info, debug, trace (any case).
class Filter {
 public:
  // "info".
  Filter();
  // nullopt when the expression is not a valid filter.
  static std::optional<Filter> parse(std::string_view expression);

  // nullopt: the target is off.
  std::optional<Level> max_level(std::string_view target) const;
  bool enabled(std::string_view target, Level level) const;

 private:
  std::optional<Level> default_;
  std::vector<std::pair<std::string, std::optional<Level>>> directives_;
};

struct Options {
  Filter filter;        // "info"
  bool colour = false;  // ANSI colour on the level
};

// The environment variable holding the filter expression.
inline constexpr const char* filter_variable = "DUVO_LOG";

// The filter from `filter_variable` ("info" when absent or not a valid filter), colours unless
// NO_COLOR is set to a non-empty value.
Options options_from_env();

// Applies the options to every logger, existing and future. Safe to call again.
void init(const Options& options);

bool enabled(std::string_view target, Level level);

void event(std::string_view target, Level level, std::string_view message,
           std::span<const Field> fields);

inline void event(std::string_view target, Level level, std::string_view message,
                  std::initializer_list<Field> fields = {}) {
  event(target, level, message, std::span<const Field>(fields.begin(), fields.size()));
}
inline void error(std::string_view target, std::string_view message,
                  std::initializer_list<Field> fields = {}) {
  event(target, Level::Error, message, fields);
}
inline void warn(std::string_view target, std::string_view message,
                 std::initializer_list<Field> fields = {}) {
  event(target, Level::Warn, message, fields);
}
inline void info(std::string_view target, std::string_view message,
                 std::initializer_list<Field> fields = {}) {
  event(target, Level::Info, message, fields);
}
inline void debug(std::string_view target, std::string_view message,
                  std::initializer_list<Field> fields = {}) {
  event(target, Level::Debug, message, fields);
}

// Escapes control characters, backslashes and ill-formed UTF-8 (messages).
std::string escape(std::string_view text);
// A field value as written: bare, or quoted when it would be ambiguous.
std::string format_value(std::string_view value);
// The text after "target: ": the escaped message and the fields.
std::string format_payload(std::string_view message, std::span<const Field> fields);
// "2025-01-02T03:04:05.123456Z" (truncated to microseconds).
std::string format_time(std::chrono::system_clock::time_point at);

// Test hook: while a Capture lives, lines go to it (without colour or line feed) instead of
// standard output. Captures nest; the innermost one receives.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::vector<std::string> lines() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::shared_ptr<State> previous_;
};

}  // namespace pos_core::log
