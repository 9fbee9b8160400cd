/*
 * Writes JSON text piece by piece. Every value call first runs before_value, which inserts the
 * separating comma and, in pretty mode, a line feed indented by the depth of the frame stack. key
 * writes its own separator and sets after_key_ so the value that follows gets none. Callers must
 * pair each begin call with its end call and follow each key with exactly one value. append_quoted
 * and append_double format strings and floating numbers for the writer and for outside callers.
 */
#include "json/writer.hpp"

#include "json/detail/text_reader.hpp"

#include <charconv>
#include <cmath>

namespace pos_core::json {

void append_quoted(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  // run marks where the pending unescaped bytes start, so plain stretches go out in one append:
  // a"b appends a, then \", then the final b after the loop.
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    const char* esc = nullptr;
    switch (c) {
      case '"': esc = "\\\""; break;
      case '\\': esc = "\\\\"; break;
      case '\b': esc = "\\b"; break;
      case '\f': esc = "\\f"; break;
      case '\n': esc = "\\n"; break;
      case '\r': esc = "\\r"; break;
      case '\t': esc = "\\t"; break;
      default:
        if (c >= 0x20) continue;
    }
    out.append(s.substr(run, i - run));
    run = i + 1;
    if (esc) {
      out += esc;
    } else {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  out.append(s.substr(run));
  out += '"';
}

void Writer::newline_indent() {
  out_ += '\n';
  // Two spaces per open container. end_* pops before calling this, so a closing bracket lines up
  // with the line of its opener.
  out_.append(stack_.size() * 2, ' ');
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  // A top-level value has no frame and needs no separator.
  if (stack_.empty()) return;
  Frame& f = stack_.back();
  if (!f.empty) out_ += ',';
  f.empty = false;
  if (pretty_) newline_indent();
}

void Writer::null() {
  before_value();
  out_ += "null";
}

void Writer::boolean(bool b) {
  before_value();
  out_ += b ? "true" : "false";
}

void Writer::integer(std::int64_t v) {
  before_value();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
}

void Writer::uinteger(std::uint64_t v) {
  before_value();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
}

void append_double(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  // to_chars gives the shortest text that reads back as v. "5" has neither '.' nor 'e' and becomes
  // "5.0", while "1e+300" stays as it is.
  bool integral = s.find_first_of(".e") == std::string_view::npos;
  out.append(s);
  if (integral) out += ".0";
}

void Writer::number(double v) {
  before_value();
  append_double(out_, v);
}

void Writer::string(std::string_view s) {
  before_value();
  append_quoted(out_, s);
}

void Writer::begin_object() {
  before_value();
  out_ += '{';
  stack_.push_back({true});
}

void Writer::key(std::string_view k) {
  Frame& f = stack_.back();
  if (!f.empty) out_ += ',';
  f.empty = false;
  if (pretty_) newline_indent();
  append_quoted(out_, k);
  out_ += pretty_ ? ": " : ":";
  after_key_ = true;
}

void Writer::end_object() {
  bool empty = stack_.back().empty;
  stack_.pop_back();
  // An empty container closes on the same line, as {} or [].
  if (pretty_ && !empty) newline_indent();
  out_ += '}';
}

void Writer::begin_array() {
  before_value();
  out_ += '[';
  stack_.push_back({false});
}

void Writer::end_array() {
  bool empty = stack_.back().empty;
  stack_.pop_back();
  if (pretty_ && !empty) newline_indent();
  out_ += ']';
}

}  // namespace pos_core::json
