#pragma once
// Reading and writing records: the light half, for headers.
//
// A record header declares its hooks with POS_JSON_RECORD(T) (or POS_JSON_ENUM(E)) in the
// record's own namespace; the record's .cpp defines them from one declaration of its fields with
// POS_JSON_DEFINE_RECORD / POS_JSON_DEFINE_ENUM / POS_JSON_DEFINE_TAGGED (json/record.hpp).
// Then anyone can read it:
//
//   json::Result<Order> r = json::from_text<Order>(body);   // an answer or the cache text
//   json::Result<Order> r = json::from_value<Order>(node);  // a node of a parsed document
//   std::string s = json::to_text(config);                   // compact, declaration order

#include "json/error.hpp"
#include "json/value.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pos_core::json {

class Writer;
namespace detail {
class TextReader;
}

// Where a value being read came from: a parsed document (sorted objects, one member per key)
// or a value held by a record before reading it (document order, repeats kept).
enum class Source : unsigned char { document, held };

namespace detail {
using TextReadFn = void (*)(TextReader&, void* out);
std::optional<Error> read_text_document(std::string_view text, TextReadFn fn, void* out);
using ValueReadFn = void (*)(const Value&, void* out);
std::optional<Error> read_value_document(const Value& v, ValueReadFn fn, void* out);
using WriteFn = void (*)(Writer&, const void* in);
std::string write_text(WriteFn fn, const void* in, bool pretty);
}  // namespace detail

// One whole JSON document read as T: white space only around it, failures with the position.
template <class T>
Result<T> from_text(std::string_view text) {
  std::optional<T> out;
  auto err = detail::read_text_document(
      text,
      [](detail::TextReader& r, void* o) {
        static_cast<std::optional<T>*>(o)->emplace(pos_json_read_text(r, static_cast<const T*>(nullptr)));
      },
      &out);
  if (err) return std::move(*err);
  return std::move(*out);
}

// T read from a node of a parsed document (no positions; the last of a repeated key counts).
template <class T>
Result<T> from_value(const Value& v) {
  std::optional<T> out;
  auto err = detail::read_value_document(
      v,
      [](const Value& node, void* o) {
        static_cast<std::optional<T>*>(o)->emplace(
            pos_json_read_value(node, Source::document, static_cast<const T*>(nullptr)));
      },
      &out);
  if (err) return std::move(*err);
  return std::move(*out);
}

// T written from its declaration: members in declaration order, none as null.
template <class T>
std::string to_text(const T& value) {
  return detail::write_text([](Writer& w, const void* in) { pos_json_write(w, *static_cast<const T*>(in)); },
                            &value, false);
}
template <class T>
std::string to_pretty_text(const T& value) {
  return detail::write_text([](Writer& w, const void* in) { pos_json_write(w, *static_cast<const T*>(in)); },
                            &value, true);
}

}  // namespace pos_core::json

// The hooks of a record, enumeration or tagged record; used in the type's own namespace.
#define POS_JSON_RECORD(T)                                                                        \
  T pos_json_read_text(::pos_core::json::detail::TextReader&, const T*);                          \
  T pos_json_read_value(const ::pos_core::json::Value&, ::pos_core::json::Source, const T*);      \
  void pos_json_write(::pos_core::json::Writer&, const T&);                                       \
  ::std::string_view pos_json_expected(const T*);                                                 \
  ::std::span<const ::std::string_view> pos_json_keys(const T*)

#define POS_JSON_ENUM(E) POS_JSON_RECORD(E)
