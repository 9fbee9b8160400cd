#pragma once
// A parsed JSON value. Two shapes share this type:
//  * a document (parse_document): every object holds one member per key, sorted by the
//    keys' bytes, a repeated key keeping its last value;
//  * a held value (what a record buffers before reading it): members in document order,
//    repeats kept.

#include "json/error.hpp"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace pos_core::json {

class Value;
using Array = std::vector<Value>;
using Member = std::pair<std::string, Value>;
using Object = std::vector<Member>;

class Value {
 public:
  enum class Kind : std::uint8_t { null, boolean, unsigned_int, signed_int, floating, string, array, object };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  Value(int v) : Value(static_cast<std::int64_t>(v)) {}
  Value(std::int64_t v);  // non-negative values are held as unsigned, like the parser does
  Value(std::uint64_t v) : data_(v) {}
  Value(double v) : data_(v) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(Array a) : data_(std::move(a)) {}
  Value(Object o) : data_(std::move(o)) {}

  // A document object from members in any order: sorted by key, the last of a repeated key kept.
  static Value object(Object members);
  static Value object(std::initializer_list<Member> members) { return object(Object(members)); }

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::null; }
  bool is_bool() const { return kind() == Kind::boolean; }
  bool is_number() const { return kind() >= Kind::unsigned_int && kind() <= Kind::floating; }
  bool is_string() const { return kind() == Kind::string; }
  bool is_array() const { return kind() == Kind::array; }
  bool is_object() const { return kind() == Kind::object; }

  bool as_bool() const { return std::get<bool>(data_); }
  std::uint64_t as_uint() const { return std::get<std::uint64_t>(data_); }
  std::int64_t as_int() const { return std::get<std::int64_t>(data_); }
  double as_double() const { return std::get<double>(data_); }
  const std::string& as_string() const { return std::get<std::string>(data_); }
  const Array& as_array() const { return std::get<Array>(data_); }
  Array& as_array() { return std::get<Array>(data_); }
  const Object& as_object() const { return std::get<Object>(data_); }
  Object& as_object() { return std::get<Object>(data_); }

  // The member named key of a document object (binary search), or nullptr.
  const Value* find(std::string_view key) const;

  bool operator==(const Value&) const = default;

 private:
  std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object> data_;
};

// Parses one JSON document: syntax rules, depth limit and failure texts of the record reader.
Result<Value> parse_document(std::string_view text);

// The same syntax, but objects keep their members in document order, repeats included: the
// shape in which a record holds members it reads later.
Result<Value> parse_held(std::string_view text);

class Writer;
void write_value(Writer& w, const Value& v);

// Compact text (no white space), members in the order they are held.
std::string write_compact(const Value& v);

// The compact text of the document that parse_document makes of text, written without making
// it: members sorted by key, the last of a repeated key kept, numbers as the document holds
// them. Fails exactly where and as parse_document fails.
Result<std::string> compact_document(std::string_view text);
// Two-space indentation, one member or element per line, no trailing line feed.
std::string write_pretty(const Value& v);

// The found-text of a value in failure texts: "null", "integer `5`", "string \"x\"", "map", ...
std::string found_text(const Value& v);

}  // namespace pos_core::json
