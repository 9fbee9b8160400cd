#pragma once
// The fake cloud's own JSON: a small value type, a strict reader and a compact writer.
//
// Deliberately independent of the till's JSON code: the fake business writes its answers
// and reads the till's bodies with this, so that a key or a form that the till gets wrong
// shows up in a test instead of being written and read back the same wrong way.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace fake_cloud::json {

struct Value;
using Array = std::vector<Value>;
// Members in the order they were added or read.
using Object = std::vector<std::pair<std::string, Value>>;

struct Value {
  using Storage = std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, Array, Object>;
  Storage v;

  Value() : v(nullptr) {}
  Value(std::nullptr_t) : v(nullptr) {}
  Value(bool b) : v(b) {}
  Value(int i) : v(static_cast<std::int64_t>(i)) {}
  Value(unsigned i) : v(static_cast<std::int64_t>(i)) {}
  Value(std::int64_t i) : v(i) {}
  Value(std::uint64_t i) : v(static_cast<std::int64_t>(i)) {}
  Value(double d) : v(d) {}
  Value(const char* s) : v(std::string(s)) {}
  Value(std::string_view s) : v(std::string(s)) {}
  Value(std::string s) : v(std::move(s)) {}
  Value(Array a) : v(std::move(a)) {}
  Value(Object o) : v(std::move(o)) {}
  template <class T>
  Value(const std::optional<T>& o) : v(nullptr) {
    if (o) *this = Value(*o);
  }

  bool is_null() const { return std::holds_alternative<std::nullptr_t>(v); }
  bool is_bool() const { return std::holds_alternative<bool>(v); }
  bool is_int() const { return std::holds_alternative<std::int64_t>(v); }
  bool is_string() const { return std::holds_alternative<std::string>(v); }
  bool is_array() const { return std::holds_alternative<Array>(v); }
  bool is_object() const { return std::holds_alternative<Object>(v); }

  // The value of a kind; throws TypeError naming `what` otherwise.
  bool as_bool(std::string_view what = "value") const;
  std::int64_t as_int(std::string_view what = "value") const;
  const std::string& as_string(std::string_view what = "value") const;
  const Array& as_array(std::string_view what = "value") const;
  const Object& as_object(std::string_view what = "value") const;
  Array& array();
  Object& object();

  // A member of an object; none when absent or when this is no object.
  const Value* find(std::string_view key) const;
  // Sets a member, replacing one of the same key.
  Value& set(std::string key, Value value);

  bool operator==(const Value&) const = default;
};

// An object from its members, in the order given.
Value object(std::initializer_list<std::pair<std::string, Value>> members);
// A money amount as the cloud writes it: the decimal digits in a JSON string.
Value money(std::int64_t minor);

struct ParseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct TypeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Strict: one value with only white space around it, no repeated key in an object, no
// trailing commas, no control characters in strings, well-formed UTF-8 left as it is.
Value parse(std::string_view text);

// Compact, members in their order, strings escaped (quotation mark, reverse solidus and
// control characters; everything else as it is).
std::string write(const Value& value);
// A JSON string literal of the text.
std::string quote(std::string_view text);

// True when every object, nested ones included, lists its members in ascending byte order
// of their keys.
bool keys_sorted(const Value& value);

}  // namespace fake_cloud::json
