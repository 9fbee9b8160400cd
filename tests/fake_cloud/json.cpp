/*
 * Implements the fake cloud's JSON model: a strict recursive-descent parser, a compact writer,
 * typed accessors that throw TypeError naming what was expected and what was found, and helpers
 * for building objects and money strings. The variant index of a Value drives kind_name and
 * write_to alike, so the alternatives must stay in the order null, boolean, integer, number,
 * string, array, object. Objects are sequences of key/value pairs kept in insertion order. The
 * parser rejects repeated keys, the writer emits keys in stored order, and keys_sorted checks that
 * order. Parse errors carry the byte offset; access errors carry the caller's description of the
 * value.
 */
#include "json.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

namespace fake_cloud::json {

namespace {

// Index 6 and anything beyond it fall to the default and are reported as an object.
const char* kind_name(const Value& v) {
  switch (v.v.index()) {
    case 0: return "null";
    case 1: return "a boolean";
    case 2: return "an integer";
    case 3: return "a number";
    case 4: return "a string";
    case 5: return "an array";
    default: return "an object";
  }
}

[[noreturn]] void type_error(std::string_view what, const char* expected, const Value& got) {
  throw TypeError(fmt::format("{}: expected {}, found {}", what, expected, kind_name(got)));
}

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  // After one value only whitespace may remain, so "1 2" fails with "trailing characters at byte
  // 2".
  Value document() {
    Value v = value(0);
    space();
    if (i_ != s_.size()) fail("trailing characters");
    return v;
  }

 private:
  // The offset is i_ when the failure is found, so the message points at the byte that did not
  // fit.
  [[noreturn]] void fail(std::string_view what) const {
    throw ParseError(fmt::format("{} at byte {}", what, i_));
  }

  void space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }

  // Consumes the word only on an exact prefix match; "tru" at the end of the text fails because
  // substr yields a shorter view.
  bool take(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }

  // The depth limit bounds the recursion, so input nested more than 128 levels deep fails with an
  // error. A character that starts no value reaches fail, which never returns.
  Value value(int depth) {
    if (depth > 128) fail("nesting too deep");
    space();
    if (i_ >= s_.size()) fail("end of text where a value was expected");
    const char c = s_[i_];
    if (c == '{') return object_value(depth);
    if (c == '[') return array_value(depth);
    if (c == '"') return Value(string_value());
    if (take("true")) return Value(true);
    if (take("false")) return Value(false);
    if (take("null")) return Value(nullptr);
    if (c == '-' || (c >= '0' && c <= '9')) return number();
    fail("unexpected character");
  }

  // Entered on '{'. A trailing comma, as in {"a":1,}, loops back and fails with "expected a key".
  Value object_value(int depth) {
    ++i_;
    Object members;
    space();
    if (i_ < s_.size() && s_[i_] == '}') {
      ++i_;
      return Value(std::move(members));
    }
    for (;;) {
      space();
      if (i_ >= s_.size() || s_[i_] != '"') fail("expected a key");
      std::string key = string_value();
      // Each new key is compared with every earlier one, so a repeated key is an error rather than
      // a silent overwrite. The cost is quadratic in the member count.
      for (const auto& m : members) {
        if (m.first == key) fail(fmt::format("repeated key \"{}\"", key));
      }
      space();
      if (i_ >= s_.size() || s_[i_] != ':') fail("expected ':'");
      ++i_;
      Value v = value(depth + 1);
      members.emplace_back(std::move(key), std::move(v));
      space();
      if (i_ < s_.size() && s_[i_] == ',') {
        ++i_;
        continue;
      }
      if (i_ < s_.size() && s_[i_] == '}') {
        ++i_;
        return Value(std::move(members));
      }
      fail("expected ',' or '}'");
    }
  }

  // Entered on '['. In [1,] the value after the comma starts at ']' and fails with "unexpected
  // character".
  Value array_value(int depth) {
    ++i_;
    Array items;
    space();
    if (i_ < s_.size() && s_[i_] == ']') {
      ++i_;
      return Value(std::move(items));
    }
    for (;;) {
      items.push_back(value(depth + 1));
      space();
      if (i_ < s_.size() && s_[i_] == ',') {
        ++i_;
        continue;
      }
      if (i_ < s_.size() && s_[i_] == ']') {
        ++i_;
        return Value(std::move(items));
      }
      fail("expected ',' or ']'");
    }
  }

  // Reads exactly four hex digits, high nibble first: "00e9" gives 0xE9. The size check stops a
  // short escape from reading past the end.
  unsigned hex4() {
    if (s_.size() - i_ < 4) fail("short \\u escape");
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s_[i_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
      else fail("bad \\u escape");
    }
    return v;
  }

  // Encodes one code point as one to four UTF-8 bytes. For example, 0xE9 becomes 0xC3 0xA9, that
  // is 0xC0|3 followed by 0x80|0x29.
  static void put_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // The caller has already checked the opening quote. Unescaped bytes from 0x20 upward are copied
  // as they are, so UTF-8 in the input passes straight through.
  std::string string_value() {
    ++i_;  // the opening quotation mark
    std::string out;
    for (;;) {
      if (i_ >= s_.size()) fail("unterminated string");
      const unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return out;
      }
      // JSON requires raw bytes below 0x20 to be escaped inside strings.
      if (c < 0x20) fail("control character in a string");
      if (c != '\\') {
        out += static_cast<char>(c);
        ++i_;
        continue;
      }
      ++i_;
      if (i_ >= s_.size()) fail("unterminated escape");
      const char e = s_[i_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned cp = hex4();
          if (cp >= 0xD800 && cp < 0xDC00) {
            if (!take("\\u")) fail("lone surrogate");
            const unsigned low = hex4();
            if (low < 0xDC00 || low >= 0xE000) fail("lone surrogate");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp < 0xE000) {
            fail("lone surrogate");
          }
          put_utf8(out, cp);
          break;
        }
        default: fail("bad escape");
      }
    }
  }

  // Follows JSON's number grammar. A lone "-" fails. In "01", scanning stops after the 0, and the
  // 1 then fails in the caller. A digit is required after '.' and after the exponent mark and its
  // sign.
  Value number() {
    const std::size_t start = i_;
    if (s_[i_] == '-') ++i_;
    if (i_ >= s_.size()) fail("bad number");
    if (s_[i_] == '0') {
      ++i_;
    } else if (s_[i_] >= '1' && s_[i_] <= '9') {
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    } else {
      fail("bad number");
    }
    bool integral = true;
    if (i_ < s_.size() && s_[i_] == '.') {
      integral = false;
      ++i_;
      if (i_ >= s_.size() || s_[i_] < '0' || s_[i_] > '9') fail("bad number");
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      integral = false;
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (i_ >= s_.size() || s_[i_] < '0' || s_[i_] > '9') fail("bad number");
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    }
    const std::string_view text = s_.substr(start, i_ - start);
    // Text with no fraction or exponent becomes an int64. If it is out of range, such as
    // 9223372036854775808, from_chars fails and the value falls back to a double.
    if (integral) {
      std::int64_t n = 0;
      auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
      if (ec == std::errc() && p == text.data() + text.size()) return Value(n);
    }
    // Any fraction or exponent makes a double, so "1.0" is a number rather than an integer, and
    // as_int rejects it.
    return Value(std::strtod(std::string(text).c_str(), nullptr));
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

// Writes compact text with no whitespace. A non-finite double, which JSON cannot express, is
// written as null.
void write_to(std::string& out, const Value& v) {
  switch (v.v.index()) {
    case 0: out += "null"; break;
    case 1: out += std::get<bool>(v.v) ? "true" : "false"; break;
    case 2: out += fmt::format("{}", std::get<std::int64_t>(v.v)); break;
    case 3: {
      const double d = std::get<double>(v.v);
      out += std::isfinite(d) ? fmt::format("{}", d) : "null";
      break;
    }
    case 4: out += quote(std::get<std::string>(v.v)); break;
    case 5: {
      out += '[';
      bool first = true;
      for (const auto& e : std::get<Array>(v.v)) {
        if (!first) out += ',';
        first = false;
        write_to(out, e);
      }
      out += ']';
      break;
    }
    default: {
      out += '{';
      bool first = true;
      for (const auto& [k, e] : std::get<Object>(v.v)) {
        if (!first) out += ',';
        first = false;
        out += quote(k);
        out += ':';
        write_to(out, e);
      }
      out += '}';
    }
  }
}

}  // namespace

// `what` names the value in the TypeError: as_int("quantity") on a string throws "quantity:
// expected an integer, found a string". There is no conversion between integers and doubles.
bool Value::as_bool(std::string_view what) const {
  if (!is_bool()) type_error(what, "a boolean", *this);
  return std::get<bool>(v);
}

std::int64_t Value::as_int(std::string_view what) const {
  if (!is_int()) type_error(what, "an integer", *this);
  return std::get<std::int64_t>(v);
}

const std::string& Value::as_string(std::string_view what) const {
  if (!is_string()) type_error(what, "a string", *this);
  return std::get<std::string>(v);
}

const Array& Value::as_array(std::string_view what) const {
  if (!is_array()) type_error(what, "an array", *this);
  return std::get<Array>(v);
}

const Object& Value::as_object(std::string_view what) const {
  if (!is_object()) type_error(what, "an object", *this);
  return std::get<Object>(v);
}

// The mutable accessors check the kind the same way and describe the value only as "value".
Array& Value::array() {
  if (!is_array()) type_error("value", "an array", *this);
  return std::get<Array>(v);
}

Object& Value::object() {
  if (!is_object()) type_error("value", "an object", *this);
  return std::get<Object>(v);
}

// Returns null both for a value that is not an object and for a missing key.
const Value* Value::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  for (const auto& [k, e] : std::get<Object>(v)) {
    if (k == key) return &e;
  }
  return nullptr;
}

// A null value first becomes an empty object, so set can build an object from a default Value. Any
// other non-object throws TypeError through object(). An existing key is replaced in place and
// keeps its position; a new key is appended.
Value& Value::set(std::string key, Value value) {
  if (is_null()) v = Object{};
  auto& members = object();
  for (auto& [k, e] : members) {
    if (k == key) {
      e = std::move(value);
      return e;
    }
  }
  members.emplace_back(std::move(key), std::move(value));
  return members.back().second;
}

Value object(std::initializer_list<std::pair<std::string, Value>> members) {
  return Value(Object(members.begin(), members.end()));
}

// Amounts are written as decimal strings of minor units: 1250 becomes "1250".
Value money(std::int64_t minor) { return Value(fmt::format("{}", minor)); }

Value parse(std::string_view text) { return Parser(text).document(); }

std::string write(const Value& value) {
  std::string out;
  write_to(out, value);
  return out;
}

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += fmt::format("\\u{:04x}", c);
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

// Checks recursively that every object's keys are strictly ascending by byte comparison,
// descending into arrays and object values. A repeated key fails, as does "b" before "a"; scalars
// always pass.
bool keys_sorted(const Value& value) {
  if (value.is_array()) {
    for (const auto& e : std::get<Array>(value.v)) {
      if (!keys_sorted(e)) return false;
    }
    return true;
  }
  if (!value.is_object()) return true;
  const auto& members = std::get<Object>(value.v);
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i > 0 && !(members[i - 1].first < members[i].first)) return false;
    if (!keys_sorted(members[i].second)) return false;
  }
  return true;
}

}  // namespace fake_cloud::json
