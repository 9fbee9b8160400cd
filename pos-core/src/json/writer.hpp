#pragma once
// JSON text out: compact (no white space) or indented by two spaces with one member per line.
// Strings escape only what must be: quote, backslash and control characters ("/" and every
// non-ASCII character are written as they are).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pos_core::json {

class Writer {
 public:
  explicit Writer(bool pretty = false) : pretty_(pretty) {}

  void null();
  void boolean(bool b);
  void integer(std::int64_t v);
  void uinteger(std::uint64_t v);
  void number(double v);
  void string(std::string_view s);

  void begin_object();
  void key(std::string_view k);  // then exactly one value
  void end_object();
  void begin_array();
  void end_array();

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  void newline_indent();

  struct Frame {
    bool object;
    bool empty = true;
  };
  bool pretty_;
  bool after_key_ = false;
  std::vector<Frame> stack_;
  std::string out_;
};

// Appends s as a JSON string literal.
void append_quoted(std::string& out, std::string_view s);

// Appends a floating-point number: the shortest text that reads back as v, with ".0" when
// that text is integral ("5.0", "1.5", "1e+300"); null when v is not finite.
void append_double(std::string& out, double v);

}  // namespace pos_core::json
