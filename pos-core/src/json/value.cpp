/*
 * Builds JSON values, turns text into them and writes them back out as text. Value::object gives
 * an object the document shape: members sorted by key, with the last value of a repeated key kept.
 * find depends on that order for its binary search. parse_document and parse_held run a TextReader
 * and turn any Error it throws into a failed Result; compact_document does the same for the
 * reader's direct compaction. write_value walks a value depth-first into a Writer that
 * write_compact or write_pretty sets up, and found_text describes a value for failure messages.
 */
#include "json/value.hpp"

#include "json/detail/text_reader.hpp"
#include "json/writer.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace pos_core::json {

std::string Error::text() const {
  if (!position) return message;
  return fmt::format("{} at line {} column {}", message, position->line, position->column);
}

// boost::system::result calls this when a value is taken from a failed result; the source location
// is dropped and only text() travels in the std::runtime_error.
void throw_exception_from_error(const Error& e, const boost::source_location&) {
  throw std::runtime_error(e.text());
}

// Non-negative numbers take the uint64 alternative, so Value(std::int64_t{5}) is
// Kind::unsigned_int and compares equal to Value(std::uint64_t{5}) under the defaulted operator==;
// -5 stays Kind::signed_int.
Value::Value(std::int64_t v) {
  if (v >= 0) {
    data_ = static_cast<std::uint64_t>(v);
  } else {
    data_ = v;
  }
}

Value Value::object(Object members) {
  // Answers usually arrive with their keys in order already.
  if (std::adjacent_find(members.begin(), members.end(),
                         [](const Member& a, const Member& b) { return !(a.first < b.first); }) == members.end()) {
    // Reached only when every key is strictly greater than the one before, so the keys are already
    // sorted and unique; a, b, a stops at the pair b, a and goes on to sort.
    return Value(std::move(members));
  }
  // A stable sort keeps repeated keys in input order, so the overwrite below leaves the last one:
  // {b:1, a:2, b:3} sorts to a:2, b:1, b:3 and yields a:2, b:3.
  std::stable_sort(members.begin(), members.end(),
                   [](const Member& a, const Member& b) { return a.first < b.first; });
  // Of a repeated key the last occurrence stands.
  Object out;
  out.reserve(members.size());
  for (auto& m : members) {
    // out stays sorted, so a repeated key can only match its last member.
    if (!out.empty() && out.back().first == m.first) {
      out.back().second = std::move(m.second);
    } else {
      out.push_back(std::move(m));
    }
  }
  return Value(std::move(out));
}

// Precondition: the object has the document shape, sorted by key. A value that is not an object
// gives nullptr.
const Value* Value::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  const Object& o = as_object();
  auto it = std::lower_bound(o.begin(), o.end(), key,
                             [](const Member& m, std::string_view k) { return std::string_view(m.first) < k; });
  // lower_bound gives the first key not less than key, so an equality check is still needed:
  // searching "b" in {a, c} lands on c and returns nullptr.
  if (it == o.end() || it->first != key) return nullptr;
  return &it->second;
}

namespace {

// document selects the sorted, deduplicated object shape over document order. r.end() runs after
// the value, so a failure it throws also becomes the Result's error. Only Error is caught; other
// exceptions propagate.
Result<Value> parse(std::string_view text, bool document) {
  detail::TextReader r(text);
  try {
    Value v = r.parse_value(document);
    r.end();
    return v;
  } catch (Error& e) {
    return std::move(e);
  }
}

}  // namespace

Result<Value> parse_document(std::string_view text) { return parse(text, true); }
Result<Value> parse_held(std::string_view text) { return parse(text, false); }

Result<std::string> compact_document(std::string_view text) {
  try {
    return Result<std::string>(boost::system::in_place_value, detail::compact_document_text(text));
  } catch (Error& e) {
    return std::move(e);
  }
}

// Recurses once per nesting level. Members go out in held order, so a document value is written
// sorted by key and a held value in its document order.
void write_value(Writer& w, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::null: w.null(); break;
    case Value::Kind::boolean: w.boolean(v.as_bool()); break;
    case Value::Kind::unsigned_int: w.uinteger(v.as_uint()); break;
    case Value::Kind::signed_int: w.integer(v.as_int()); break;
    case Value::Kind::floating: w.number(v.as_double()); break;
    case Value::Kind::string: w.string(v.as_string()); break;
    case Value::Kind::array:
      w.begin_array();
      for (const Value& e : v.as_array()) write_value(w, e);
      w.end_array();
      break;
    case Value::Kind::object:
      w.begin_object();
      for (const auto& [k, e] : v.as_object()) {
        w.key(k);
        write_value(w, e);
      }
      w.end_object();
      break;
  }
}

std::string write_compact(const Value& v) {
  Writer w(false);
  write_value(w, v);
  // take moves the buffer out, so the writer is spent after this.
  return w.take();
}

std::string write_pretty(const Value& v) {
  Writer w(true);
  write_value(w, v);
  return w.take();
}

std::string found_text(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::null: return "null";
    case Value::Kind::boolean: return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Value::Kind::unsigned_int: return fmt::format("integer `{}`", v.as_uint());
    case Value::Kind::signed_int: return fmt::format("integer `{}`", v.as_int());
    case Value::Kind::floating: return fmt::format("floating point `{}`", detail::float_text(v.as_double()));
    case Value::Kind::string: return detail::found_string(v.as_string());
    case Value::Kind::array: return "sequence";
    case Value::Kind::object: return "map";
  }
  // Reached only if kind() yields a value outside the eight enumerators.
  return "map";
}

}  // namespace pos_core::json
