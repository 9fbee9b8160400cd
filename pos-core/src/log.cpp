/*
 * Sends every named logger through one shared RouterSink. The sink formats each record as time,
 * padded level, target and payload, then writes it to a coloured standard-output sink or, while a
 * Capture exists, into the innermost capture's lines. A Global created on first use and never
 * destroyed holds the sink, the Filter and a cache of loggers keyed by target. logger_for makes
 * each logger once and sets its level from the filter; init applies a new filter to every cached
 * logger. event builds an escaped payload, so control characters and invalid UTF-8 never reach a
 * line raw.
 */
#include "log.hpp"

#include <cstdlib>
#include <map>
#include <mutex>

#include <date/date.h>
#include <spdlog/formatter.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "utf8.hpp"

namespace pos_core::log {

// Shared by shared_ptr between a Capture and the sink. The sink appends under mutex, and
// Capture::lines copies under the same mutex.
struct Capture::State {
  mutable std::mutex mutex;
  std::vector<std::string> lines;
};

namespace {

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::Trace: return spdlog::level::trace;
    case Level::Debug: return spdlog::level::debug;
    case Level::Info: return spdlog::level::info;
    case Level::Warn: return spdlog::level::warn;
    case Level::Error: return spdlog::level::err;
  }
  return spdlog::level::err;
}

// Padded to five characters so the columns line up; any other spdlog level, such as critical,
// prints as ERROR.
std::string_view padded_level(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace: return "TRACE";
    case spdlog::level::debug: return "DEBUG";
    case spdlog::level::info: return " INFO";
    case spdlog::level::warn: return " WARN";
    default: return "ERROR";
  }
}

// time, level (the coloured range), target, colon, payload.
class LineFormatter final : public spdlog::formatter {
 public:
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
    const std::string time = format_time(msg.time);
    dest.append(time.data(), time.data() + time.size());
    dest.push_back(' ');
    // The coloured console sink colours only this byte range, which is the level text.
    msg.color_range_start = dest.size();
    const auto level = padded_level(msg.level);
    dest.append(level.data(), level.data() + level.size());
    msg.color_range_end = dest.size();
    dest.push_back(' ');
    dest.append(msg.logger_name.data(), msg.logger_name.data() + msg.logger_name.size());
    dest.push_back(':');
    dest.push_back(' ');
    dest.append(msg.payload.data(), msg.payload.data() + msg.payload.size());
    dest.push_back('\n');
  }
  std::unique_ptr<spdlog::formatter> clone() const override {
    return std::make_unique<LineFormatter>();
  }
};

// Every logger writes here: to standard output, or to the innermost capture.
//
// Lock order: the global mutex, then this sink's, then a capture's or the console's. The sink never
// takes the global mutex, so the capture it writes to lives here, under its own mutex.
class RouterSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  RouterSink() : out_(std::make_shared<spdlog::sinks::ansicolor_stdout_sink_mt>()) {
    out_->set_formatter(std::make_unique<LineFormatter>());
  }

  void set_colour(bool on) {
    std::lock_guard lock(mutex_);  // the console sink reads the mode unlocked while it writes
    out_->set_color_mode(on ? spdlog::color_mode::always : spdlog::color_mode::never);
  }

  // Makes `capture` the innermost one; returns the one it hides.
  std::shared_ptr<Capture::State> push_capture(std::shared_ptr<Capture::State> capture) {
    std::lock_guard lock(mutex_);
    // The hidden capture is returned so the new Capture can hand it back to pop_capture.
    return std::exchange(capture_, std::move(capture));
  }
  // Restores `previous` if `capture` is still the innermost one.
  void pop_capture(const std::shared_ptr<Capture::State>& capture,
                   std::shared_ptr<Capture::State> previous) {
    std::lock_guard lock(mutex_);
    // If another capture is innermost by now, nothing changes.
    if (capture_ == capture) capture_ = std::move(previous);
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    // base_sink calls this with mutex_ held, so capture_ is read under its guard. The capture's
    // lock is taken second, following the lock order.
    if (capture_) {
      spdlog::memory_buf_t buf;
      formatter_->format(msg, buf);
      std::string line(buf.data(), buf.size());
      // Captured lines are stored without the trailing line feed that LineFormatter appends.
      if (!line.empty() && line.back() == '\n') line.pop_back();
      std::lock_guard lock(capture_->mutex);
      capture_->lines.push_back(std::move(line));
      return;
    }
    out_->log(msg);
  }
  void flush_() override { out_->flush(); }
  void set_formatter_(std::unique_ptr<spdlog::formatter> f) override {
    // The sink keeps one formatter for captured lines and gives the console its own clone.
    out_->set_formatter(f->clone());
    formatter_ = std::move(f);
  }
  void set_pattern_(const std::string&) override {}  // the line format is fixed

 private:
  std::shared_ptr<spdlog::sinks::ansicolor_stdout_sink_mt> out_;
  std::shared_ptr<Capture::State> capture_;  // guarded by mutex_
};

struct Global {
  const std::shared_ptr<RouterSink> sink = std::make_shared<RouterSink>();
  std::mutex mutex;  // guards the filter and the loggers
  Filter filter;
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;

  Global() {
    // The formatter is set once here, before any logger exists, because of the locking in
    // logger_for.
    sink->set_formatter(std::make_unique<LineFormatter>());
    sink->set_colour(false);
    spdlog::set_formatter(std::make_unique<LineFormatter>());
  }
};

// Never destroyed: threads may still log while statics are torn down.
Global& global() {
  static Global* g = new Global();
  return *g;
}

void apply_level(spdlog::logger& logger, const Filter& filter) {
  const auto max = filter.max_level(logger.name());
  // A filter that yields no level means off, and the logger drops every record.
  logger.set_level(max ? to_spdlog(*max) : spdlog::level::off);
}

std::shared_ptr<spdlog::logger> logger_for(std::string_view target) {
  Global& g = global();
  std::lock_guard lock(g.mutex);
  if (auto it = g.loggers.find(target); it != g.loggers.end()) return it->second;
  // The shared sink carries the line format, set once: a logger's set_formatter would take the
  // sink's lock while we hold ours.
  auto logger = std::make_shared<spdlog::logger>(std::string(target), g.sink);
  // Flushing on trace flushes after every record that passes the level.
  logger->flush_on(spdlog::level::trace);
  apply_level(*logger, g.filter);
  g.loggers.emplace(std::string(target), logger);
  return logger;
}

// The outer nullopt means the text is not a level; an inner nullopt means "off". Only ASCII
// letters are lowercased, so "WARN" gives Warn.
std::optional<std::optional<Level>> parse_level(std::string_view s) {
  std::string lower;
  for (char c : s) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  if (lower == "off") return std::optional<Level>{};
  if (lower == "error") return Level::Error;
  if (lower == "warn") return Level::Warn;
  if (lower == "info") return Level::Info;
  if (lower == "debug") return Level::Debug;
  if (lower == "trace") return Level::Trace;
  return std::nullopt;
}

// Accepts ASCII letters, digits, '_' and ':', as in "db::pool"; an empty string is invalid.
bool valid_target(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == ':';
    if (!ok) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool target_matches(std::string_view target, std::string_view prefix) {
  if (target.size() < prefix.size() || target.substr(0, prefix.size()) != prefix) return false;
  // The match must end at a "::" boundary: "db" matches "db" and "db::pool" but not "dbx".
  return target.size() == prefix.size() || target.substr(prefix.size(), 2) == "::";
}

bool needs_escape(char32_t cp) {
  // C0 and C1 controls and the line and paragraph separators U+2028 and U+2029.
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
}

// Escapes what must never reach the line raw; with `quoted`, also '"'.
void append_escaped(std::string& out, std::string_view text, bool quoted) {
  while (!text.empty()) {
    const utf8::Step s = utf8::next(text);
    // Invalid sequences go out byte by byte over the length utf8::next reports, so a lone 0xff
    // becomes \xff.
    if (!s.valid) {
      for (std::size_t i = 0; i < s.length; ++i)
        out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[i]));
    } else if (s.code_point == '\\') {
      out += "\\\\";
    } else if (quoted && s.code_point == '"') {
      out += "\\\"";
    } else if (s.code_point == '\n') {
      out += "\\n";
    } else if (s.code_point == '\r') {
      out += "\\r";
    } else if (s.code_point == '\t') {
      out += "\\t";
    } else if (needs_escape(s.code_point)) {
      out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(s.code_point));
    } else {
      out.append(text.substr(0, s.length));
    }
    text.remove_prefix(s.length);
  }
}

}  // namespace

std::string_view level_name(Level level) noexcept {
  switch (level) {
    case Level::Trace: return "TRACE";
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warn: return "WARN";
    case Level::Error: return "ERROR";
  }
  return "ERROR";
}

Filter::Filter() : default_(Level::Info) {}

// Parts are separated by commas, trimmed, and empty parts are skipped. "target=level" adds a
// directive, a bare level sets the default, and a bare target means Trace. For example, "warn,
// db=debug, net" gives default Warn, db Debug and net Trace. Any bad part rejects the whole
// expression, and so does an expression with no parts, such as ",".
std::optional<Filter> Filter::parse(std::string_view expression) {
  Filter f;
  // A parsed filter starts with no default level, so "db=debug" alone leaves every other target
  // off.
  f.default_.reset();
  bool any = false;
  while (true) {
    const auto comma = expression.find(',');
    const std::string_view part = trim(expression.substr(0, comma));
    if (!part.empty()) {
      any = true;
      if (const auto eq = part.find('='); eq != std::string_view::npos) {
        const auto target = trim(part.substr(0, eq));
        const auto level = parse_level(trim(part.substr(eq + 1)));
        if (!valid_target(target) || !level) return std::nullopt;
        f.directives_.emplace_back(std::string(target), *level);
      } else if (const auto level = parse_level(part)) {
        f.default_ = *level;
      } else if (valid_target(part)) {
        f.directives_.emplace_back(std::string(part), Level::Trace);
      } else {
        return std::nullopt;
      }
    }
    if (comma == std::string_view::npos) break;
    expression.remove_prefix(comma + 1);
  }
  if (!any) return std::nullopt;
  return f;
}

// The longest matching prefix wins. With db=warn and db::pool=trace, db::pool::conn gets Trace,
// db::cache gets Warn, and any other target gets the default.
std::optional<Level> Filter::max_level(std::string_view target) const {
  std::size_t best = 0;
  bool found = false;
  std::optional<Level> level = default_;
  for (const auto& [prefix, l] : directives_) {
    // A later directive for the same target wins.
    if (target_matches(target, prefix) && (!found || prefix.size() >= best)) {
      best = prefix.size();
      found = true;
      level = l;
    }
  }
  return level;
}

bool Filter::enabled(std::string_view target, Level level) const {
  const auto max = max_level(target);
  // No level means off, which disables every level.
  return max && level >= *max;
}

Options options_from_env() {
  Options options;
  // If the variable is unset or fails to parse, the filter Options was built with stays in place.
  if (const char* v = std::getenv(filter_variable)) {
    if (auto f = Filter::parse(v)) options.filter = std::move(*f);
  }
  const char* no_colour = std::getenv("NO_COLOR");
  // Colour is turned off only when NO_COLOR is set and non-empty.
  options.colour = !(no_colour && *no_colour);
  return options;
}

void init(const Options& options) {
  Global& g = global();
  std::lock_guard lock(g.mutex);
  g.filter = options.filter;
  // Runs under the global mutex and then takes the sink's lock inside set_colour, following the
  // lock order.
  g.sink->set_colour(options.colour);
  for (auto& [name, logger] : g.loggers) apply_level(*logger, g.filter);
}

bool enabled(std::string_view target, Level level) {
  // Creates and caches a logger for target if there is none yet.
  return logger_for(target)->should_log(to_spdlog(level));
}

void event(std::string_view target, Level level, std::string_view message,
           std::span<const Field> fields) {
  try {
    const auto logger = logger_for(target);
    const auto lvl = to_spdlog(level);
    if (!logger->should_log(lvl)) return;
    const std::string payload = format_payload(message, fields);
    logger->log(lvl, spdlog::string_view_t(payload.data(), payload.size()));
  } catch (...) {
    // Logging never takes the caller down.
  }
}

std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text, false);
  return out;
}

std::string format_value(std::string_view value) {
  // A value stays bare only if it is non-empty valid UTF-8 with no space, quote, '=', backslash or
  // escaped code point. So ok stays ok, while a b becomes "a b" and an empty value becomes "".
  bool bare = !value.empty();
  for (std::string_view rest = value; bare && !rest.empty();) {
    const utf8::Step s = utf8::next(rest);
    const char32_t cp = s.code_point;
    if (!s.valid || cp == ' ' || cp == '"' || cp == '=' || cp == '\\' || needs_escape(cp))
      bare = false;
    rest.remove_prefix(s.length);
  }
  if (bare) return std::string(value);
  std::string out = "\"";
  append_escaped(out, value, true);
  out += '"';
  return out;
}

std::string format_payload(std::string_view message, std::span<const Field> fields) {
  // The message is escaped without quotes, then each field adds " name=value"; message started
  // with field id=7 gives started id=7.
  std::string out = escape(message);
  for (const Field& f : fields) {
    out += ' ';
    append_escaped(out, f.name, false);
    out += '=';
    out += format_value(f.value);
  }
  return out;
}

std::string format_time(std::chrono::system_clock::time_point at) {
  // The date, 'T', and the time of day truncated to microseconds, followed by 'Z'.
  return date::format("%FT%TZ", date::floor<std::chrono::microseconds>(at));
}

// Pushed on construction and popped on destruction, so captures nest like scopes.
Capture::Capture() : state_(std::make_shared<State>()) {
  previous_ = global().sink->push_capture(state_);
}

Capture::~Capture() { global().sink->pop_capture(state_, std::move(previous_)); }

std::vector<std::string> Capture::lines() const {
  std::lock_guard lock(state_->mutex);
  // Returns a copy taken under the lock, so it stays consistent while the sink keeps appending.
  return state_->lines;
}

}  // namespace pos_core::log
