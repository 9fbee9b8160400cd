/*
 * Runs the type-erased reads and writes that read.hpp's templates hand over, and formats an
 * Instant as RFC 3339 text.
 */
#include "json/read.hpp"

#include "json/detail/text_reader.hpp"
#include "json/record.hpp"
#include "json/writer.hpp"

#include <fmt/format.h>

namespace pos_core::json {
namespace detail {

// Only Error is caught; the reader's end check runs after fn, so text after the value fails too.
std::optional<Error> read_text_document(std::string_view text, TextReadFn fn, void* out) {
  TextReader r(text);
  try {
    fn(r, out);
    r.end();
  } catch (Error& e) {
    // A failure only a record knew (a kind read from held members) is placed where the
    // reading stopped.
    if (!e.position) e.position = r.position();
    return std::move(e);
  }
  return std::nullopt;
}

std::optional<Error> read_value_document(const Value& v, ValueReadFn fn, void* out) {
  try {
    fn(v, out);
  } catch (Error& e) {
    // A node has no place in any text, so any position is dropped.
    e.position.reset();
    return std::move(e);
  }
  return std::nullopt;
}

std::string write_text(WriteFn fn, const void* in, bool pretty) {
  Writer w(pretty);
  fn(w, in);
  return w.take();
}

}  // namespace detail

std::string format_instant(const Instant& t) {
  // Floor division by the day: seconds -1 gives days -1 and sod 86399, which is 23:59:59 of the
  // day before.
  std::int64_t days = t.seconds >= 0 ? t.seconds / 86400 : -((-t.seconds + 86399) / 86400);
  std::int64_t sod = t.seconds - days * 86400;
  Date d = civil_from_days(days);
  std::string out = fmt::format("{}T{:02}:{:02}:{:02}", format_date(d), sod / 3600, sod / 60 % 60, sod % 60);
  if (t.nanos) {
    // Nine padded digits with trailing zeros cut, so nanos 500000000 gives ".5".
    std::string frac = fmt::format("{:09}", t.nanos);
    while (frac.back() == '0') frac.pop_back();
    out += '.';
    out += frac;
  }
  out += 'Z';
  return out;
}

}  // namespace pos_core::json
