#pragma once
// The one-pass scanner under every record read from JSON text. Its control flow decides which
// failure is reported and where, so it is kept close to the grammar: peeking never consumes,
// and a failure is placed either at the last byte consumed or at the byte peeked.
//
// Internal to the json module and the record readers it instantiates: failures are thrown as
// json::Error and turned into results at the public edge.

#include "json/error.hpp"
#include "json/value.hpp"
#include "utf8.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace pos_core::json::detail {

struct Number {
  Value::Kind kind = Value::Kind::unsigned_int;  // unsigned_int, signed_int or floating
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double d = 0;
  Value to_value() const;
};

std::string float_text(double d);               // shortest round-trip form, never an exponent, "5.0"
std::string found_number(const Number& n);      // "integer `5`", "floating point `1.5`"
std::string found_string(std::string_view s);   // "string \"a\\tb\""
std::string one_of(const std::string_view* names, std::size_t n);  // "`A`", "`A` or `B`", "one of `A`, `B`, `C`"

[[noreturn]] void throw_error(std::string message);  // a failure whose place the caller fixes
[[noreturn]] void throw_invalid_type(std::string found, std::string_view expected);
[[noreturn]] void throw_invalid_value(std::string found, std::string_view expected);

// compact_document without its result wrapper: throws the failure.
std::string compact_document_text(std::string_view text);

class TextReader {
 public:
  explicit TextReader(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  int peek() const { return p_ < end_ ? static_cast<unsigned char>(*p_) : -1; }
  int peek_or_null() const { return p_ < end_ ? static_cast<unsigned char>(*p_) : 0; }
  void eat() { ++p_; }
  int next() { return p_ < end_ ? static_cast<unsigned char>(*p_++) : -1; }
  std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }

  // Skips space, tab, line feed and carriage return; returns the next byte or -1.
  int skip_ws() {
    // Compact text, the usual case, has none.
    if (p_ < end_ && static_cast<unsigned char>(*p_) > ' ') return static_cast<unsigned char>(*p_);
    while (p_ < end_) {
      char c = *p_;
      if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
        ++p_;
      } else {
        return static_cast<unsigned char>(c);
      }
    }
    return -1;
  }

  Position position_at(std::size_t index) const;
  Position position() const { return position_at(offset()); }
  Position peek_position() const;

  // Failure at the last byte consumed / at the byte peeked.
  [[noreturn]] void fail(std::string_view message) const;
  [[noreturn]] void peek_fail(std::string_view message) const;
  // Places a failure that does not know where it happened at the last byte consumed.
  void fix(Error& e) const {
    if (!e.position) e.position = position();
  }

  // Depth limit shared by records, lists, enumerations and parsed values.
  void enter() {
    if (--remaining_depth_ == 0) peek_fail("recursion limit exceeded");
  }
  void leave() { ++remaining_depth_; }

  // Strings: called after the opening quote was eaten. The view stays valid until the next
  // string is read. Validates escapes, surrogates and UTF-8.
  std::string_view parse_str() {
#if defined(__SSE2__)
    // Most strings are short and plain ASCII: one look at sixteen bytes, here, finds their end.
    // Anything else is left to the whole scan, which starts again at the same byte.
    if (end_ - p_ >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_));
      const auto quote = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('"'))));
      const __m128i low = _mm_set1_epi8(0x1F);
      const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(v, low), low);
      const __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
      const auto stop = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(control, backslash)));
      const unsigned before = (quote & (0u - quote)) - 1;  // the bytes before the first quote
      if (quote && !(stop & before)) {
        const auto n = static_cast<std::size_t>(__builtin_ctz(quote));
        std::string_view out(p_, n);
        const bool non_ascii = static_cast<unsigned>(_mm_movemask_epi8(v)) & before;
        if (!non_ascii || utf8::valid(out)) {
          p_ += n + 1;
          return out;
        }
      }
    }
#endif
    return parse_str_scan();
  }

  // Numbers: called with '-' already eaten for a negative number.
  Number parse_integer(bool positive);

  void parse_ident(const char* rest);
  void parse_object_colon() {
    if (p_ < end_ && *p_ == ':') {
      ++p_;
      return;
    }
    parse_object_colon_spaced();
  }

  // One step through an array's elements: false at the closing bracket (not consumed);
  // otherwise the reader stands at the next element.
  bool next_element(bool& first) {
    int c = skip_ws();
    if (c == ']') return false;
    if (c == ',' && !first) {
      eat();
      c = skip_ws();
    } else if (c >= 0) {
      if (!first) peek_fail("expected `,` or `]`");
      first = false;
    } else {
      peek_fail("EOF while parsing a list");
    }
    if (c == ']') peek_fail("trailing comma");
    if (c < 0) peek_fail("EOF while parsing a value");
    return true;
  }

  // The same through an object's members: false at the closing brace (not consumed);
  // otherwise the key is read (the view lives until the next string) and the reader stands
  // before the ':'.
  bool next_key(bool& first, std::string_view& key) {
    if (!next_key_quote(first)) return false;
    key = parse_str();
    return true;
  }

  // next_key up to the key's opening quote, which is consumed: the key is read next, with
  // parse_str or, when it is one of known keys, with match_key.
  bool next_key_quote(bool& first) {
    int c = skip_ws();
    if (c == '}') return false;
    if (c == ',' && !first) {
      eat();
      c = skip_ws();
    } else if (c >= 0) {
      if (!first) peek_fail("expected `,` or `}`");
      first = false;
    } else {
      peek_fail("EOF while parsing an object");
    }
    if (c == '"') {
      eat();
      return true;
    }
    if (c == '}') peek_fail("trailing comma");
    if (c < 0) peek_fail("EOF while parsing a value");
    peek_fail("key must be a string");
  }

  // After a key's opening quote: whether the key is k written without an escape, which is
  // then consumed with its closing quote, as parse_str would have. k holds no quote, backslash
  // or control character, so its bytes followed by a quote are the whole key.
  [[gnu::always_inline]] bool match_key(std::string_view k) {
    const std::size_t n = k.size();
    if (static_cast<std::size_t>(end_ - p_) <= n || p_[n] != '"') return false;
    if (n >= 8) {
      // Eight bytes at a time, the last word overlapping the one before.
      for (std::size_t i = 0; i + 8 < n; i += 8) {
        if (load_word(p_ + i) != load_word(k.data() + i)) return false;
      }
      if (load_word(p_ + n - 8) != load_word(k.data() + n - 8)) return false;
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        if (p_[i] != k[i]) return false;
      }
    }
    p_ += n + 1;
    return true;
  }

  // Skips one value without keeping it. It is checked exactly as a value that is read (the
  // same failures at the same places), but its nesting is neither limited nor recursive.
  void ignore_value();

  // The error for a value that is not of the expected kind: reads the value to describe it
  // (a syntax failure in it wins). The returned error carries its position.
  Error peek_invalid_type(std::string_view expected);

  // Closing a list or object after its elements: "trailing characters", "trailing comma", ...
  void end_seq();
  void end_map();
  // The same steps on the failure path, where only their consumption matters.
  void end_seq_quiet();
  void end_map_quiet();

  // A whole value: sorted objects with the last of a repeated key (a document), or members in
  // document order with repeats kept (a held value).
  Value parse_value(bool document);

  // The same steps as parse_value(true), writing the document's compact text instead of
  // making it.
  struct CompactState;
  void compact_value(CompactState& state);

  // Only white space may follow the document.
  void end();

 private:
  std::string_view parse_str_scan();
  void parse_object_colon_spaced();
  static std::uint64_t load_word(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  }
  void ignore_scalar(int c);
  void compact_object(CompactState& state);
  // Whether a view parse_str gave points into the text itself, as it does for a string that
  // held no escape: its bytes then need no escaping to be written again.
  bool unescaped(std::string_view s) const { return s.data() >= begin_ && s.data() <= end_; }
  void parse_escape(std::string& out);
  void parse_unicode_escape(std::string& out);
  std::uint16_t decode_hex_escape();
  Number parse_number(bool positive, std::uint64_t significand, const char* start);
  Number parse_float(bool positive, const char* start);
  void scan_decimal(const char* start, bool positive, bool& zero_significand);
  void scan_exponent(bool positive, bool zero_significand);

  const char* begin_;
  const char* p_;
  const char* end_;
  int remaining_depth_ = 128;
  std::string scratch_;
  bool exponent_overflow_zero_ = false;
};

}  // namespace pos_core::json::detail
