#include "json/detail/text_reader.hpp"

#include "json/writer.hpp"
#include "utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <bit>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <system_error>
#include <vector>

namespace pos_core::json::detail {
namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighs = 0x8080808080808080u;

std::uint64_t load8(const void* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// The first byte from p on that ends a run of plain string bytes: a quote, a backslash or a
// control character (or end). Eight bytes at a time; non_ascii is set when a byte of the run
// is 0x80 or above.
const char* scan_plain(const char* p, const char* end, bool& non_ascii) {
  static_assert(std::endian::native == std::endian::little);
#if defined(__SSE2__)
  // Sixteen bytes at a time where the machine has the instructions (every x86-64 does).
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x1F);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(v, space), space);  // 0x00 to 0x1F
    const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)), control);
    const auto stop = static_cast<unsigned>(_mm_movemask_epi8(stops));
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
    if (stop) {
      const int n = __builtin_ctz(stop);
      if (high & ((1u << n) - 1)) non_ascii = true;
      return p + n;
    }
    if (high) non_ascii = true;
    p += 16;
  }
#endif
  while (end - p >= 8) {
    const std::uint64_t w = load8(p);
    const std::uint64_t quote = w ^ (kOnes * '"');
    const std::uint64_t backslash = w ^ (kOnes * '\\');
    // Each term marks its bytes exactly up to the first one it finds, which is all that counts.
    const std::uint64_t stop =
        (((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | ((w - kOnes * 0x20) & ~w)) & kHighs;
    if (stop) {
      const int n = __builtin_ctzll(stop) / 8;
      if (n && (w & kHighs & ((std::uint64_t{1} << (8 * n)) - 1))) non_ascii = true;
      return p + n;
    }
    if (w & kHighs) non_ascii = true;
    p += 8;
  }
  for (; p < end; ++p) {
    auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\' || c < 0x20) break;
    non_ascii |= c >= 0x80;
  }
  return p;
}

// Whether a code point prints as itself in a found-text: controls and invisible formatting
// characters are written as \u{...}.
bool escaped_in_found_text(std::uint32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  switch (c) {
    case 0xAD: case 0x061C: case 0x06DD: case 0x070F: case 0x180E: case 0xFEFF:
      return true;
    default:
      break;
  }
  return (c >= 0x0600 && c <= 0x0605) || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0xE000 && c <= 0xF8FF) ||
         (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

}  // namespace

Value Number::to_value() const {
  switch (kind) {
    case Value::Kind::unsigned_int: return Value(u);
    case Value::Kind::signed_int: return Value(i);
    default: return Value(d);
  }
}

std::string float_text(double d) {
  // The shortest digits that read back as d, written out without an exponent.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  std::string out;
  if (!sci.empty() && sci[0] == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  auto e_at = sci.find('e');
  if (e_at == std::string_view::npos) return std::string(sci);  // inf or nan
  std::string digits;
  for (char c : sci.substr(0, e_at)) {
    if (c != '.') digits += c;
  }
  int exp = std::atoi(std::string(sci.substr(e_at + 1)).c_str());
  int point = exp + 1;  // digits before the decimal point
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out += digits;
    out.append(static_cast<std::size_t>(point) - digits.size(), '0');
    out += ".0";
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

std::string found_number(const Number& n) {
  switch (n.kind) {
    case Value::Kind::unsigned_int: return fmt::format("integer `{}`", n.u);
    case Value::Kind::signed_int: return fmt::format("integer `{}`", n.i);
    default: return fmt::format("floating point `{}`", float_text(n.d));
  }
}

std::string found_string(std::string_view s) {
  std::string out = "string \"";
  out.reserve(s.size() + 10);
  std::size_t i = 0;
  while (i < s.size()) {
    auto step = utf8::next(s.substr(i));
    std::uint32_t cp = step.code_point;
    std::size_t len = step.length;
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default:
        if (escaped_in_found_text(cp)) {
          out += fmt::format("\\u{{{:x}}}", cp);
        } else {
          out.append(s.substr(i, len));
        }
    }
    i += len;
  }
  out += '"';
  return out;
}

std::string one_of(const std::string_view* names, std::size_t n) {
  if (n == 0) return "nothing";
  if (n == 1) return fmt::format("`{}`", names[0]);
  if (n == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < n; ++i) {
    if (i) out += ", ";
    out += '`';
    out.append(names[i]);
    out += '`';
  }
  return out;
}

void throw_error(std::string message) { throw Error{std::move(message), std::nullopt}; }

void throw_invalid_type(std::string found, std::string_view expected) {
  throw Error{fmt::format("invalid type: {}, expected {}", found, expected), std::nullopt};
}

void throw_invalid_value(std::string found, std::string_view expected) {
  throw Error{fmt::format("invalid value: {}, expected {}", found, expected), std::nullopt};
}

Position TextReader::position_at(std::size_t index) const {
  std::uint32_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < index; ++i) {
    if (begin_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return Position{line, static_cast<std::uint32_t>(index - line_start)};
}

Position TextReader::peek_position() const {
  auto size = static_cast<std::size_t>(end_ - begin_);
  return position_at(std::min(size, offset() + 1));
}

void TextReader::fail(std::string_view message) const { throw Error{std::string(message), position()}; }

void TextReader::peek_fail(std::string_view message) const {
  throw Error{std::string(message), peek_position()};
}

// ---- strings -------------------------------------------------------------------------------

std::string_view TextReader::parse_str_scan() {
  const char* start = p_;
  bool copied = false;
  bool non_ascii = false;
  for (;;) {
    p_ = scan_plain(p_, end_, non_ascii);
    if (p_ == end_) fail("EOF while parsing a string");
    char c = *p_;
    if (c == '"') {
      std::string_view out;
      if (copied) {
        scratch_.append(start, p_);
        out = scratch_;
      } else {
        out = std::string_view(start, static_cast<std::size_t>(p_ - start));
      }
      ++p_;
      if (non_ascii && !utf8::valid(out)) fail("invalid unicode code point");
      return out;
    }
    if (c == '\\') {
      if (!copied) {
        scratch_.clear();
        copied = true;
      }
      scratch_.append(start, p_);
      ++p_;
      parse_escape(scratch_);
      start = p_;
      continue;
    }
    ++p_;
    fail("control character (\\u0000-\\u001F) found while parsing a string");
  }
}

void TextReader::parse_escape(std::string& out) {
  int c = next();
  switch (c) {
    case -1: fail("EOF while parsing a string");
    case '"': out += '"'; break;
    case '\\': out += '\\'; break;
    case '/': out += '/'; break;
    case 'b': out += '\b'; break;
    case 'f': out += '\f'; break;
    case 'n': out += '\n'; break;
    case 'r': out += '\r'; break;
    case 't': out += '\t'; break;
    case 'u': parse_unicode_escape(out); break;
    default: fail("invalid escape");
  }
}

std::uint16_t TextReader::decode_hex_escape() {
  if (end_ - p_ < 4) {
    p_ = end_;
    fail("EOF while parsing a string");
  }
  std::uint16_t n = 0;
  for (int i = 0; i < 4; ++i) {
    int v = hex_value(static_cast<unsigned char>(*p_));
    ++p_;
    if (v < 0) fail("invalid escape");
    n = static_cast<std::uint16_t>((n << 4) + v);
  }
  return n;
}

void TextReader::parse_unicode_escape(std::string& out) {
  std::uint16_t n = decode_hex_escape();
  if (n >= 0xDC00 && n <= 0xDFFF) fail("lone leading surrogate in hex escape");
  if (n < 0xD800 || n > 0xDBFF) {
    utf8::append(out, n);
    return;
  }
  // A leading surrogate must be followed by an escaped trailing one.
  if (p_ == end_) fail("EOF while parsing a string");
  if (*p_ != '\\') {
    ++p_;
    fail("unexpected end of hex escape");
  }
  ++p_;
  if (p_ == end_) fail("EOF while parsing a string");
  if (*p_ != 'u') {
    ++p_;
    fail("unexpected end of hex escape");
  }
  ++p_;
  std::uint16_t n2 = decode_hex_escape();
  if (n2 < 0xDC00 || n2 > 0xDFFF) fail("lone leading surrogate in hex escape");
  utf8::append(out, 0x10000u + ((static_cast<std::uint32_t>(n) - 0xD800u) << 10) + (n2 - 0xDC00u));
}

// ---- numbers -------------------------------------------------------------------------------

Number TextReader::parse_integer(bool positive) {
  const char* start = positive ? p_ : p_ - 1;
  int c = next();
  if (c < 0) fail("EOF while parsing a value");
  if (c == '0') {
    if (is_digit(peek_or_null())) peek_fail("invalid number");
    return parse_number(positive, 0, start);
  }
  if (c < '1' || c > '9') fail("invalid number");
  std::uint64_t sig = static_cast<std::uint64_t>(c - '0');
  for (;;) {
    int n = peek_or_null();
    if (!is_digit(n)) return parse_number(positive, sig, start);
    auto digit = static_cast<std::uint64_t>(n - '0');
    if (sig > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return parse_float(positive, start);
    eat();
    sig = sig * 10 + digit;
  }
}

Number TextReader::parse_number(bool positive, std::uint64_t sig, const char* start) {
  int c = peek_or_null();
  if (c == '.' || c == 'e' || c == 'E') return parse_float(positive, start);
  Number n;
  if (positive) {
    n.kind = Value::Kind::unsigned_int;
    n.u = sig;
  } else {
    auto neg = static_cast<std::int64_t>(std::uint64_t{0} - sig);
    if (sig == 0) {  // -0 has neither fraction nor exponent: the integer 0
      n.kind = Value::Kind::unsigned_int;
      n.u = 0;
    } else if (neg >= 0) {  // below the signed range: a floating-point number
      n.kind = Value::Kind::floating;
      n.d = -static_cast<double>(sig);
    } else {
      n.kind = Value::Kind::signed_int;
      n.i = neg;
    }
  }
  return n;
}

Number TextReader::parse_float(bool positive, const char* start) {
  // The digits of the integer part not consumed yet (a long integer), then the fraction and
  // the exponent. The value itself is converted from the whole lexeme, correctly rounded.
  bool nonzero = false;
  for (const char* q = start; q < p_; ++q) nonzero |= *q >= '1' && *q <= '9';
  while (is_digit(peek_or_null())) {
    nonzero |= *p_ != '0';
    eat();
  }
  if (peek_or_null() == '.') {
    eat();
    int digits = 0;
    while (is_digit(peek_or_null())) {
      nonzero |= *p_ != '0';
      eat();
      ++digits;
    }
    if (digits == 0) {
      if (peek() >= 0) peek_fail("invalid number");
      peek_fail("EOF while parsing a value");
    }
  }
  std::int64_t exp_value = 0;
  if (int c = peek_or_null(); c == 'e' || c == 'E') {
    eat();
    bool positive_exp = true;
    if (int s = peek_or_null(); s == '+' || s == '-') {
      positive_exp = s == '+';
      eat();
    }
    int d = next();
    if (d < 0) fail("EOF while parsing a value");
    if (!is_digit(d)) fail("invalid number");
    std::int32_t e = d - '0';
    while (is_digit(peek_or_null())) {
      int digit = *p_ - '0';
      eat();
      if (e > (std::numeric_limits<std::int32_t>::max() - digit) / 10) {
        if (nonzero && positive_exp) fail("number out of range");
        while (is_digit(peek_or_null())) eat();
        Number z;
        z.kind = Value::Kind::floating;
        z.d = positive ? 0.0 : -0.0;
        return z;
      }
      e = e * 10 + digit;
    }
    exp_value = positive_exp ? e : -static_cast<std::int64_t>(e);
  }

  Number n;
  n.kind = Value::Kind::floating;
  double v = 0;
  auto r = std::from_chars(start, p_, v);
  if (r.ec == std::errc::result_out_of_range) {
    // Overflow or underflow: tell them apart by the decimal exponent of the first nonzero digit.
    std::int64_t e10 = 0;
    bool seen_point = false, seen_nonzero = false;
    std::int64_t int_digits_after_first = 0, leading_frac_zeros = 0;
    for (const char* q = start; q < p_ && *q != 'e' && *q != 'E'; ++q) {
      if (*q == '.') {
        seen_point = true;
      } else if (is_digit(*q)) {
        if (!seen_nonzero && *q != '0') seen_nonzero = true;
        if (!seen_point && seen_nonzero) ++int_digits_after_first;
        if (seen_point && !seen_nonzero) ++leading_frac_zeros;
      }
    }
    e10 = (int_digits_after_first > 0 ? int_digits_after_first - 1 : -(leading_frac_zeros + 1)) + exp_value;
    if (e10 > 0) fail("number out of range");
    v = positive ? 0.0 : -0.0;
  }
  n.d = v;
  return n;
}

// ---- structure -----------------------------------------------------------------------------

void TextReader::parse_ident(const char* rest) {
  for (; *rest; ++rest) {
    int c = next();
    if (c < 0) fail("EOF while parsing a value");
    if (c != *rest) fail("expected ident");
  }
}

void TextReader::parse_object_colon_spaced() {
  int c = skip_ws();
  if (c == ':') {
    eat();
  } else if (c >= 0) {
    peek_fail("expected `:`");
  } else {
    peek_fail("EOF while parsing an object");
  }
}

void TextReader::ignore_scalar(int c) {
  if (c < 0) peek_fail("EOF while parsing a value");
  switch (c) {
    case 'n': eat(); parse_ident("ull"); break;
    case 't': eat(); parse_ident("rue"); break;
    case 'f': eat(); parse_ident("alse"); break;
    case '-': eat(); parse_integer(false); break;
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': parse_integer(true); break;
    case '"': eat(); parse_str(); break;
    default: peek_fail("expected value");
  }
}

void TextReader::ignore_value() {
  // The steps of parse_value, with the open containers on a byte stack instead of the call
  // stack.
  std::string open;
  bool first = false;
  for (;;) {
    int c = skip_ws();
    if (c == '[' || c == '{') {
      eat();
      open.push_back(static_cast<char>(c));
      first = true;
    } else {
      ignore_scalar(c);
    }
    // On to the next value, closing every container that ends first.
    for (;;) {
      if (open.empty()) return;
      if (open.back() == '[') {
        if (next_element(first)) break;
      } else {
        std::string_view key;
        if (next_key(first, key)) {
          parse_object_colon();
          break;
        }
      }
      eat();
      open.pop_back();
      first = false;
    }
  }
}

Error TextReader::peek_invalid_type(std::string_view expected) {
  std::string found;
  switch (peek_or_null()) {
    case 'n': eat(); parse_ident("ull"); found = "null"; break;
    case 't': eat(); parse_ident("rue"); found = "boolean `true`"; break;
    case 'f': eat(); parse_ident("alse"); found = "boolean `false`"; break;
    case '-': eat(); found = found_number(parse_integer(false)); break;
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': found = found_number(parse_integer(true)); break;
    case '"': eat(); found = found_string(parse_str()); break;
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    default: return Error{"expected value", peek_position()};
  }
  return Error{fmt::format("invalid type: {}, expected {}", found, expected), position()};
}

void TextReader::end_seq() {
  int c = skip_ws();
  if (c == ']') {
    eat();
  } else if (c == ',') {
    eat();
    if (skip_ws() == ']') peek_fail("trailing comma");
    peek_fail("trailing characters");
  } else if (c >= 0) {
    peek_fail("trailing characters");
  } else {
    peek_fail("EOF while parsing a list");
  }
}

void TextReader::end_map() {
  int c = skip_ws();
  if (c == '}') {
    eat();
  } else if (c == ',') {
    peek_fail("trailing comma");
  } else if (c >= 0) {
    peek_fail("trailing characters");
  } else {
    peek_fail("EOF while parsing an object");
  }
}

void TextReader::end_seq_quiet() {
  int c = skip_ws();
  if (c == ']') {
    eat();
  } else if (c == ',') {
    eat();
    skip_ws();
  }
}

void TextReader::end_map_quiet() {
  if (skip_ws() == '}') eat();
}

Value TextReader::parse_value(bool document) {
  int c = skip_ws();
  if (c < 0) peek_fail("EOF while parsing a value");
  switch (c) {
    case 'n': eat(); parse_ident("ull"); return Value();
    case 't': eat(); parse_ident("rue"); return Value(true);
    case 'f': eat(); parse_ident("alse"); return Value(false);
    case '-': eat(); return parse_integer(false).to_value();
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': return parse_integer(true).to_value();
    case '"': eat(); return Value(std::string(parse_str()));
    case '[': {
      enter();
      eat();
      Array items;
      for (bool first = true; next_element(first);) items.push_back(parse_value(document));
      leave();
      end_seq();
      return Value(std::move(items));
    }
    case '{': {
      enter();
      eat();
      Object members;
      std::string_view key;
      for (bool first = true; next_key(first, key);) {
        std::string k(key);
        parse_object_colon();
        Value v = parse_value(document);
        members.emplace_back(std::move(k), std::move(v));
      }
      leave();
      end_map();
      if (document) return Value::object(std::move(members));
      return Value(std::move(members));
    }
    default: peek_fail("expected value");
  }
}

// ---- compact text of a document -------------------------------------------------------------
// Two steps. The value is first written compactly in document order, and every object notes
// where it stands and, when its keys are out of order or repeated, the order in which its
// members are to be written. Then the text is written again from those notes: runs without
// such an object are copied whole, so each byte is copied twice, however deep the objects that
// move.

struct TextReader::CompactState {
  // Offsets are 32 bits: a document of 4 GiB is no answer of this system's.
  struct Member {
    std::uint32_t begin, end;     // "key":value in the first text
    std::uint32_t first_object;   // the first object noted inside the value
  };
  struct Object {
    std::uint32_t begin = 0, end = 0;            // from "{" to "}" in the first text
    std::uint32_t after = 0;                     // the first object noted that is not inside it
    std::uint32_t order_at = 0, order_size = 0;  // in order, when its own keys are out of order
    bool sorted = true;                          // its own keys are in order, each once
  };
  struct Open {
    std::string_view key;  // in the text read, or in escaped_keys
    Member member;
  };

  // The first text, written at a cursor into a buffer that grows only when a piece may not fit.
  std::string first;
  std::size_t size = 0;
  char* room(std::size_t n) {
    if (first.size() - size < n) [[unlikely]] grow(n);
    return first.data() + size;
  }
  [[gnu::noinline]] void grow(std::size_t n) { first.resize(std::max(first.size() * 2, size + n + 4096)); }
  void put(char c) { *room(1) = c; ++size; }
  void put(std::string_view s) {
    std::memcpy(room(s.size()), s.data(), s.size());
    size += s.size();
  }
  // A string: its bytes as they are when it had no escape, for they then hold no quote,
  // backslash or control character; else escaped again.
  // source_end is the end of the text s lies in: a short string is copied as sixteen bytes
  // where the text has them, the bytes past it overwritten next.
  void put_string(std::string_view s, bool unescaped, char after, const char* source_end) {
    if (!unescaped) {
      spare.clear();
      append_quoted(spare, s);
      if (after) spare += after;
      put(spare);
      return;
    }
    char* w = room(s.size() + 3 + 16);
    w[0] = '"';
    if (s.size() <= 16 && source_end - s.data() >= 16) {
      std::memcpy(w + 1, s.data(), 16);
    } else {
      std::memcpy(w + 1, s.data(), s.size());
    }
    w[s.size() + 1] = '"';
    w[s.size() + 2] = after;
    size += s.size() + (after ? 3 : 2);
  }

  std::vector<Object> objects;  // in the order they open; an object in order through and
                                // through is dropped when it closes, as its text stays as it is
  std::vector<Open> open;       // the members of the objects still open, innermost last
  std::deque<std::string> escaped_keys;  // keys that had escapes, while their object is open
  std::vector<Member> order;    // the members of objects out of order, as they are to be written
  std::vector<std::uint32_t> sorting;
  std::string spare;

  void clear() {
    size = 0;
    objects.clear();
    open.clear();
    escaped_keys.clear();
    order.clear();
  }

  // Writes at w, which moves on. The text written is never longer than the first text: an
  // object only loses the repeats of its keys.
  void write(char*& w, std::size_t from, std::size_t to, std::size_t index) const {
    for (; index < objects.size() && objects[index].begin < to; index = objects[index].after) {
      const Object& o = objects[index];
      copy(w, from, o.begin);
      write_object(w, index);
      from = o.end;
    }
    copy(w, from, to);
  }

  void copy(char*& w, std::size_t from, std::size_t to) const {
    std::memcpy(w, first.data() + from, to - from);
    w += to - from;
  }

  void write_object(char*& w, std::size_t index) const {
    const Object& o = objects[index];
    if (o.sorted) {
      write(w, o.begin, o.end, index + 1);
      return;
    }
    *w++ = '{';
    for (std::size_t i = 0; i < o.order_size; ++i) {
      if (i) *w++ = ',';
      const Member& m = order[o.order_at + i];
      write(w, m.begin, m.end, m.first_object);
    }
    *w++ = '}';
  }
};

namespace {

// a < b, byte by byte; most keys differ in their first byte.
bool key_less(std::string_view a, std::string_view b) {
  if (!a.empty() && !b.empty() && a[0] != b[0]) {
    return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
  }
  return a < b;
}

}  // namespace

void TextReader::compact_value(CompactState& state) {
  int c = skip_ws();
  if (c < 0) peek_fail("EOF while parsing a value");
  switch (c) {
    case 'n': eat(); parse_ident("ull"); state.put("null"); return;
    case 't': eat(); parse_ident("rue"); state.put("true"); return;
    case 'f': eat(); parse_ident("alse"); state.put("false"); return;
    case '-': case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': {
      const char* start = p_;
      if (c == '-') eat();
      Number n = parse_integer(c != '-');
      if (n.kind == Value::Kind::floating) {
        state.spare.clear();
        append_double(state.spare, n.d);
        state.put(state.spare);
      } else if (n.kind == Value::Kind::unsigned_int && c == '-') {
        state.put('0');  // -0
      } else {
        // An integer's text is already the shortest: no leading zero.
        state.put(std::string_view(start, static_cast<std::size_t>(p_ - start)));
      }
      return;
    }
    case '"': {
      eat();
      std::string_view str = parse_str();
      state.put_string(str, unescaped(str), 0, end_);
      return;
    }
    case '[': {
      enter();
      eat();
      state.put('[');
      bool any = false;
      for (bool first = true; next_element(first);) {
        if (any) state.put(',');
        any = true;
        compact_value(state);
      }
      leave();
      end_seq();
      state.put(']');
      return;
    }
    case '{': compact_object(state); return;
    default: peek_fail("expected value");
  }
}

void TextReader::compact_object(CompactState& state) {
  enter();
  eat();
  const std::size_t index = state.objects.size();
  state.objects.emplace_back();
  state.objects[index].begin = static_cast<std::uint32_t>(state.size);
  state.put('{');
  const std::size_t base = state.open.size();
  const std::size_t escaped_base = state.escaped_keys.size();
  bool sorted = true;
  std::string_view key;
  for (bool first = true; next_key(first, key);) {
    if (state.open.size() > base) {
      if (sorted && !key_less(state.open.back().key, key)) sorted = false;
      state.put(',');
    }
    const auto member_begin = static_cast<std::uint32_t>(state.size);
    const bool plain = unescaped(key);
    const char* key_data = plain ? key.data() : state.escaped_keys.emplace_back(key).data();
    const std::size_t key_size = key.size();
    state.put_string(key, plain, ':', end_);
    parse_object_colon();
    const auto first_object = static_cast<std::uint32_t>(state.objects.size());
    compact_value(state);
    // Field by field into its place: a whole temporary copied in stalls on the stores just made.
    CompactState::Open& m = state.open.emplace_back();
    m.key = std::string_view(key_data, key_size);
    m.member.begin = member_begin;
    m.member.end = static_cast<std::uint32_t>(state.size);
    m.member.first_object = first_object;
  }
  leave();
  end_map();
  state.put('}');

  auto& o = state.objects[index];
  o.end = static_cast<std::uint32_t>(state.size);
  o.after = static_cast<std::uint32_t>(state.objects.size());
  o.sorted = sorted;
  if (sorted && state.objects.size() == index + 1) {
    // In order through and through (what it held was dropped the same way): its text stands.
    state.objects.pop_back();
  } else if (!sorted) {
    // Key order, the last of a repeated key kept.
    const std::size_t n = state.open.size() - base;
    const CompactState::Open* members = state.open.data() + base;
    auto& sorting = state.sorting;
    sorting.resize(n);
    for (std::size_t i = 0; i < n; ++i) sorting[i] = static_cast<std::uint32_t>(i);
    auto less = [&](std::uint32_t a, std::uint32_t b) { return key_less(members[a].key, members[b].key); };
    if (n <= 32) {
      // A record's handful of keys: insertion sort, stable, and with no buffer to take.
      for (std::size_t i = 1; i < n; ++i) {
        const std::uint32_t v = sorting[i];
        std::size_t j = i;
        for (; j > 0 && less(v, sorting[j - 1]); --j) sorting[j] = sorting[j - 1];
        sorting[j] = v;
      }
    } else {
      std::stable_sort(sorting.begin(), sorting.end(), less);
    }
    o.order_at = static_cast<std::uint32_t>(state.order.size());
    for (std::size_t i = 0; i < n; ++i) {
      if (i + 1 < n && members[sorting[i]].key == members[sorting[i + 1]].key) continue;
      state.order.push_back(members[sorting[i]].member);
    }
    o.order_size = static_cast<std::uint32_t>(state.order.size() - o.order_at);
  }
  state.open.resize(base);
  if (state.escaped_keys.size() != escaped_base) state.escaped_keys.resize(escaped_base);
}

std::string compact_document_text(std::string_view text) {
  // The notes are kept from one answer to the next on the same thread: the snapshot arrives
  // again and again at much the same size, and memory taken afresh costs more than the
  // writing.
  thread_local TextReader::CompactState state;
  state.clear();
  TextReader r(text);
  r.compact_value(state);
  r.end();
  std::string out(state.size, '\0');
  char* w = out.data();
  state.write(w, 0, state.size, 0);
  out.resize(static_cast<std::size_t>(w - out.data()));
  return out;
}

void TextReader::end() {
  if (skip_ws() >= 0) peek_fail("trailing characters");
}

}  // namespace pos_core::json::detail
