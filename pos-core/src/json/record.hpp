/*
 * Turns one field declaration per record into that record's readers and writer. Each field type
 * (codec) gives expected(), read_text, read_value and write; DefaultCodec picks one from a
 * member's type, and field() ties a key to a member pointer. RecordDecl, TaggedDecl and
 * EmbeddingDecl hold those fields, and the detail functions walk them with std::apply, reading
 * object or array forms from a TextReader or a Value and writing objects through a Writer. The
 * DEFINE macros keep each declaration in a function-local static and route read.hpp's hooks here.
 * Failures are thrown as Error, and placed() gives the ones without a position the place where
 * their container stopped.
 */
#pragma once
// Reading and writing records: the heavy half, for the .cpp files that define records.
//
// A record's fields are declared once; the object form, the array form, the missing and
// repeated keys, the unknown-key policy, every field type and the three sources (JSON text,
// a parsed document, a held value) all follow from that declaration:
//
//   POS_JSON_DEFINE_RECORD(ModifierCopy,
//       json::record<ModifierCopy>("struct ModifierCopy",
//           json::field("id", &ModifierCopy::id),
//           json::field("name", &ModifierCopy::name),
//           json::field<json::Money>("price_delta_minor", &ModifierCopy::price_delta_minor)));
//
// Field types come from the member's type (std::string, bool, the integer widths, Date,
// Instant, std::optional, std::vector, records and enumerations with hooks) or are named
// (json::Money, json::Optional<json::Money>, json::List<...>).

#include "json/datetime.hpp"
#include "json/detail/text_reader.hpp"
#include "json/read.hpp"
#include "json/writer.hpp"
#include "money.hpp"

#include <fmt/format.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace pos_core::json {

using detail::TextReader;

namespace detail {

// Runs a read on the failure path of a container: a failure that does not know its place
// yet is placed where the container stopped, after its closing steps.
template <class Body, class Close>
auto placed(TextReader& r, Body&& body, Close&& close) -> decltype(body()) {
  try {
    return body();
  } catch (Error& e) {
    // Failures that already carry a position, such as those the reader raised or fixed itself, are
    // rethrown untouched, and close never runs for them.
    if (!e.position) {
      close();
      e.position = r.position();
    }
    // A bare throw rethrows the same Error object, so the position set above travels with it.
    throw;
  }
}

// Example: ("struct Order", 3) gives "struct Order with 3 elements"; an n of 1 drops the plural s.
inline std::string length_expected(std::string_view expected, std::size_t n) {
  return fmt::format("{} with {} element{}", expected, n, n == 1 ? "" : "s");
}

// got is the number of elements present before the array ended, reported against the n the
// declaration has.
[[noreturn]] inline void throw_too_short(std::size_t got, std::string_view expected, std::size_t n) {
  throw_error(fmt::format("invalid length {}, expected {}", got, length_expected(expected, n)));
}

// A string value in JSON text, or the invalid-type failure for anything else.
inline std::string_view read_str(TextReader& r, std::string_view expected) {
  // A negative byte from skip_ws marks the end of the text; any byte other than a quote is the
  // wrong type.
  int c = r.skip_ws();
  if (c < 0) r.peek_fail("EOF while parsing a value");
  if (c != '"') throw r.peek_invalid_type(expected);
  // The opening quote is eaten here, because parse_str starts after it.
  r.eat();
  return r.parse_str();
}

// A name out of a fixed list (an enumeration value, a tagged record's kind).
inline std::size_t match_name(std::span<const std::string_view> names, std::string_view s) {
  // A linear search in declaration order; the returned index is the name's position, which the
  // enumeration macro casts straight to the enum value.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == s) return i;
  }
  // No name matched, so the failure lists every allowed name through one_of.
  throw_error(fmt::format("unknown variant `{}`, expected {}", s, one_of(names.data(), names.size())));
}

inline std::size_t read_identifier_text(TextReader& r, std::span<const std::string_view> names) {
  std::string_view s = read_str(r, "variant identifier");
  try {
    return match_name(names, s);
  } catch (Error& e) {
    // match_name knows nothing of the reader, so r.fix gives its failure the reader's place, just
    // past the string that was read.
    r.fix(e);
    throw;
  }
}

inline std::size_t read_identifier_value(const Value& v, std::span<const std::string_view> names) {
  // Failures here carry no position; when the node was held from JSON text, an enclosing placed()
  // gives them one.
  if (!v.is_string()) throw_invalid_type(found_text(v), "variant identifier");
  return match_name(names, v.as_string());
}

}  // namespace detail

// ---- field types ---------------------------------------------------------------------------

template <class T>
struct DefaultCodec;
// Maps a member type to its codec; a type with no specialization below falls to Hooked.
template <class T>
using default_codec_t = typename DefaultCodec<T>::type;

struct Text {
  using type = std::string;
  // Each expected() text is the "expected ..." part of an invalid-type message.
  static constexpr std::string_view expected() { return "a string"; }
  // The view from read_str is copied into an owned std::string.
  static type read_text(TextReader& r) { return std::string(detail::read_str(r, expected())); }
  static type read_value(const Value& v, Source) {
    if (!v.is_string()) detail::throw_invalid_type(found_text(v), expected());
    return v.as_string();
  }
  static void write(Writer& w, const type& s) { w.string(s); }
};

struct Bool {
  using type = bool;
  static constexpr std::string_view expected() { return "a boolean"; }
  static type read_text(TextReader& r) {
    int c = r.skip_ws();
    if (c < 0) r.peek_fail("EOF while parsing a value");
    // A leading t or f is eaten, and parse_ident then requires the rest of the literal exactly.
    if (c == 't') {
      r.eat();
      r.parse_ident("rue");
      return true;
    }
    if (c == 'f') {
      r.eat();
      r.parse_ident("alse");
      return false;
    }
    // Any other byte, a quote or a digit included, is an invalid-type failure naming a boolean.
    throw r.peek_invalid_type(expected());
  }
  static type read_value(const Value& v, Source) {
    if (!v.is_bool()) detail::throw_invalid_type(found_text(v), expected());
    return v.as_bool();
  }
  static void write(Writer& w, bool b) { w.boolean(b); }
};

template <class I>
struct Int {
  using type = I;
  static constexpr std::string_view expected() {
    return std::is_same_v<I, std::uint16_t>   ? "u16"
           : std::is_same_v<I, std::int16_t>  ? "i16"
           : std::is_same_v<I, std::uint32_t> ? "u32"
           : std::is_same_v<I, std::int32_t>  ? "i32"
           : std::is_same_v<I, std::uint64_t> ? "u64"
                                              : "i64";
  }
  // Checks the number against I's range. For u16, unsigned 70000 is above 65535 and fails as an
  // invalid value; for i16, signed -40000 is below -32768 and fails the same way.
  static I from_number(const detail::Number& n) {
    using L = std::numeric_limits<I>;
    switch (n.kind) {
      case Value::Kind::unsigned_int:
        if (n.u > static_cast<std::uint64_t>(L::max())) {
          detail::throw_invalid_value(fmt::format("integer `{}`", n.u), expected());
        }
        return static_cast<I>(n.u);
      case Value::Kind::signed_int:
        // For an unsigned I, every signed_int fails, whatever its value.
        if constexpr (std::is_unsigned_v<I>) {
          detail::throw_invalid_value(fmt::format("integer `{}`", n.i), expected());
        } else {
          if (n.i < static_cast<std::int64_t>(L::min())) {
            detail::throw_invalid_value(fmt::format("integer `{}`", n.i), expected());
          }
          return static_cast<I>(n.i);
        }
      // Floating numbers and any other kind fail as the wrong type, not as a wrong value.
      default:
        detail::throw_invalid_type(detail::found_number(n), expected());
    }
  }
  static type read_text(TextReader& r) {
    int c = r.skip_ws();
    if (c < 0) r.peek_fail("EOF while parsing a value");
    detail::Number n;
    if (c == '-') {
      r.eat();
      n = r.parse_integer(false);
    } else if (c >= '0' && c <= '9') {
      n = r.parse_integer(true);
    } else {
      // Only a minus sign or a digit may start an integer; anything else is the wrong type.
      throw r.peek_invalid_type(expected());
    }
    try {
      return from_number(n);
    } catch (Error& e) {
      // Range failures from from_number get the reader's place, right after the number.
      r.fix(e);
      throw;
    }
  }
  static type read_value(const Value& v, Source) {
    detail::Number n;
    // The node is copied into a Number so that text and value reads share from_number's checks; a
    // floating node therefore fails there as the wrong type.
    switch (v.kind()) {
      case Value::Kind::unsigned_int: n.kind = v.kind(); n.u = v.as_uint(); break;
      case Value::Kind::signed_int: n.kind = v.kind(); n.i = v.as_int(); break;
      case Value::Kind::floating: n.kind = v.kind(); n.d = v.as_double(); break;
      default: detail::throw_invalid_type(found_text(v), expected());
    }
    return from_number(n);
  }
  static void write(Writer& w, I v) {
    // Chosen at compile time, so an unsigned width never passes through the signed writer.
    if constexpr (std::is_unsigned_v<I>) {
      w.uinteger(v);
    } else {
      w.integer(v);
    }
  }
};

// Field types held in a JSON string and parsed from its text: the failure of the parse is
// placed at the string's closing quote.
template <class D>
struct StringCodec {
  // R is a result-like value from a parser: when it is empty, its error becomes an Error message
  // through std::string.
  template <class R>
  static auto checked(R r) {
    if (!r) detail::throw_error(std::string(r.error()));
    return *r;
  }
  static auto read_text(TextReader& r) {
    std::string_view s = detail::read_str(r, D::expected());
    try {
      return D::parse(s);
    } catch (Error& e) {
      r.fix(e);
      throw;
    }
  }
  static auto read_value(const Value& v, Source) {
    // No position is available on this path; the parse failure rises without one.
    if (!v.is_string()) detail::throw_invalid_type(found_text(v), D::expected());
    return D::parse(v.as_string());
  }
};

// A money amount: a JSON string of decimal digits holding kuruş, read by money::deserialize_minor
// and written by money::serialize_minor. json::Optional<Money> is its optional form.
struct Money : StringCodec<Money> {
  using type = std::int64_t;
  static constexpr std::string_view expected() { return "a string"; }
  static type parse(std::string_view s) { return checked(money::deserialize_minor(s)); }
  // Overrides StringCodec's value path: the whole node goes to money::deserialize_minor, which
  // makes its own type check, and its error is thrown as it comes.
  static type read_value(const Value& v, Source) {
    auto amount = money::deserialize_minor(v);
    if (!amount) throw amount.error();
    return *amount;
  }
  // The amount is written back as a JSON string through money::serialize_minor.
  static void write(Writer& w, type v) { w.string(money::serialize_minor(v)); }
};

struct DateCodec : StringCodec<DateCodec> {
  using type = Date;
  static constexpr std::string_view expected() { return "a formatted date string"; }
  static type parse(std::string_view s) { return checked(parse_date(s)); }
  static void write(Writer& w, const Date& d) { w.string(format_date(d)); }
};

// Defined in read.cpp.
std::string format_instant(const Instant& t);  // RFC 3339 in UTC, "Z"

struct InstantCodec : StringCodec<InstantCodec> {
  using type = Instant;
  static constexpr std::string_view expected() { return "an RFC 3339 formatted date and time string"; }
  static type parse(std::string_view s) { return checked(parse_instant(s)); }
  static void write(Writer& w, const Instant& t) { w.string(format_instant(t)); }
};

// The key absent, null, or the inner type's form.
template <class C>
struct Optional {
  using type = std::optional<typename C::type>;
  // The inner codec's text, so a wrong type inside an optional names the inner type.
  static std::string_view expected() { return C::expected(); }
  static type read_text(TextReader& r) {
    // Only a leading n is taken as null; anything else, end of text included, is left for the
    // inner codec to judge.
    if (r.skip_ws() == 'n') {
      r.eat();
      r.parse_ident("ull");
      return std::nullopt;
    }
    return C::read_text(r);
  }
  static type read_value(const Value& v, Source src) {
    if (v.is_null()) return std::nullopt;
    return C::read_value(v, src);
  }
  // An empty optional is written as null, so the key is always present in the output.
  static void write(Writer& w, const type& v) {
    if (v) {
      C::write(w, *v);
    } else {
      w.null();
    }
  }
};

template <class C>
struct List {
  using type = std::vector<typename C::type>;
  static constexpr std::string_view expected() { return "a sequence"; }
  static type read_text(TextReader& r) {
    int c = r.skip_ws();
    if (c < 0) r.peek_fail("EOF while parsing a value");
    if (c != '[') throw r.peek_invalid_type(expected());
    // The reader's enter and leave bracket the elements; leave comes before end_seq, just as enter
    // comes before eating the bracket.
    r.enter();
    r.eat();
    type out;
    // On failure end_seq_quiet runs as the close step, so the error is placed where the array
    // ended; on success end_seq closes the array.
    detail::placed(
        r,
        [&] {
          // Room for a few at the first: most lists of an answer are short, and growing one
          // element at a time moves each record again.
          for (bool first = true; r.next_element(first);) {
            if (out.empty()) out.reserve(4);
            out.push_back(C::read_text(r));
          }
        },
        [&] { r.end_seq_quiet(); });
    r.leave();
    r.end_seq();
    return out;
  }
  static type read_value(const Value& v, Source src) {
    if (!v.is_array()) detail::throw_invalid_type(found_text(v), expected());
    type out;
    // The node's size is known here, so the exact room is reserved, unlike in the text path.
    out.reserve(v.as_array().size());
    // src is passed on to each element, so rules that differ for held values also apply inside
    // lists.
    for (const Value& e : v.as_array()) out.push_back(C::read_value(e, src));
    return out;
  }
  static void write(Writer& w, const type& v) {
    w.begin_array();
    for (const auto& e : v) C::write(w, e);
    w.end_array();
  }
};

// Records, enumerations and tagged records: through the hooks their .cpp defines.
template <class T>
struct Hooked {
  using type = T;
  // The null const T* only selects, through argument-dependent lookup in T's namespace, the
  // overload the record's macro defined; it is never dereferenced.
  static std::string_view expected() { return pos_json_expected(static_cast<const T*>(nullptr)); }
  static T read_text(TextReader& r) { return pos_json_read_text(r, static_cast<const T*>(nullptr)); }
  static T read_value(const Value& v, Source src) {
    return pos_json_read_value(v, src, static_cast<const T*>(nullptr));
  }
  static void write(Writer& w, const T& v) { pos_json_write(w, v); }
};

// Any type without a specialization below is taken as hooked; without declared hooks, the call
// does not compile.
template <class T>
struct DefaultCodec {
  using type = Hooked<T>;
};
template <>
struct DefaultCodec<std::string> {
  using type = Text;
};
template <>
struct DefaultCodec<bool> {
  using type = Bool;
};
template <>
struct DefaultCodec<std::uint16_t> {
  using type = Int<std::uint16_t>;
};
template <>
struct DefaultCodec<std::int16_t> {
  using type = Int<std::int16_t>;
};
template <>
struct DefaultCodec<std::uint32_t> {
  using type = Int<std::uint32_t>;
};
template <>
struct DefaultCodec<std::int32_t> {
  using type = Int<std::int32_t>;
};
template <>
struct DefaultCodec<std::uint64_t> {
  using type = Int<std::uint64_t>;
};
template <>
struct DefaultCodec<std::int64_t> {
  using type = Int<std::int64_t>;
};
template <>
struct DefaultCodec<Date> {
  using type = DateCodec;
};
template <>
struct DefaultCodec<Instant> {
  using type = InstantCodec;
};
// Codecs nest: std::optional<std::vector<std::string>> becomes Optional<List<Text>>. An int64
// member defaults to Int, so a money member must name json::Money.
template <class T>
struct DefaultCodec<std::optional<T>> {
  using type = Optional<default_codec_t<T>>;
};
template <class T>
struct DefaultCodec<std::vector<T>> {
  using type = List<default_codec_t<T>>;
};

// check_missing treats a key as optional only when its codec is Optional<...>; every other field
// must appear in the object form.
template <class C>
inline constexpr bool is_optional_codec = false;
template <class C>
inline constexpr bool is_optional_codec<Optional<C>> = true;

// ---- record declarations -------------------------------------------------------------------

template <class C, class R, class M>
struct Field {
  using codec = C;
  std::string_view key;
  // A pointer to the member that the codec reads into and writes from.
  M R::*member;
  bool array_default = false;  // a short array form leaves this field at its default

  // Returns a changed copy, so declarations chain, as field(...).default_in_array().
  constexpr Field default_in_array() const {
    Field f = *this;
    f.array_default = true;
    return f;
  }
};

// C defaults to void, which means the codec comes from M; the static_assert rejects, say,
// field<json::Money> on an int32 member, since Money holds std::int64_t.
template <class C = void, class R, class M>
constexpr auto field(std::string_view key, M R::*member) {
  using Codec = std::conditional_t<std::is_void_v<C>, default_codec_t<M>, C>;
  static_assert(std::is_same_v<typename Codec::type, M>, "the field type does not hold the member's type");
  return Field<Codec, R, M>{key, member};
}

template <class T, class... Fs>
struct RecordDecl {
  std::string_view expected;  // "struct Order"
  std::tuple<Fs...> fields;
  bool deny_unknown = false;  // undeclared keys fail instead of being skipped

  // Used to size the seen bitsets, one bit for each field.
  static constexpr std::size_t size = sizeof...(Fs);

  // Returns a changed copy, just as default_in_array does.
  constexpr RecordDecl refuse_unknown_keys() const {
    RecordDecl d = *this;
    d.deny_unknown = true;
    return d;
  }
  // The keys in declaration order, built on each call; the define macros keep one static copy for
  // pos_json_keys.
  std::array<std::string_view, sizeof...(Fs)> keys() const {
    return std::apply([](const auto&... f) { return std::array<std::string_view, sizeof...(Fs)>{f.key...}; },
                      fields);
  }
};

template <class T, class... Fs>
constexpr RecordDecl<T, Fs...> record(std::string_view expected, Fs... fields) {
  return RecordDecl<T, Fs...>{expected, std::tuple<Fs...>(fields...)};
}

namespace detail {

// The first field with that key, or -1. The fold walks every field, but found is set only once;
// with keys ("id", "name", "price"), "name" gives 1.
template <class Decl>
int field_index(const Decl& d, std::string_view key) {
  int found = -1;
  int i = 0;
  std::apply([&](const auto&... f) { ((found < 0 && f.key == key ? (found = i) : 0, ++i), ...); }, d.fields);
  return found;
}

// Calls fn on the single field at a runtime index; the fold visits every field, but fn runs only
// where the counter matches, so each field keeps its own static type.
template <class F>
void apply_at(std::size_t index, F&& fn, const auto& fields) {
  std::size_t i = 0;
  std::apply([&](const auto&... f) { ((i++ == index ? (fn(f), 0) : 0), ...); }, fields);
}

[[noreturn]] inline void throw_unknown_field(std::string_view key, std::span<const std::string_view> keys) {
  // An empty declaration says it has no fields rather than listing an empty set.
  if (keys.empty()) throw_error(fmt::format("unknown field `{}`, there are no fields", key));
  throw_error(fmt::format("unknown field `{}`, expected {}", key, one_of(keys.data(), keys.size())));
}

// Required keys not met, in declaration order.
template <class Decl, std::size_t N>
void check_missing(const Decl& d, const std::bitset<N>& seen) {
  // The first unseen required field in declaration order throws; absent optional fields keep the
  // default that T{} gave their members.
  std::size_t i = 0;
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              using C = typename std::decay_t<decltype(f)>::codec;
              if (!seen[i] && !is_optional_codec<C>) throw_error(fmt::format("missing field `{}`", f.key));
              ++i;
            }(),
            ...);
      },
      d.fields);
}

// The field whose key stands at the reader (after its opening quote), matched in the text
// itself; else the key read as any string, and its field or -1.
template <class Decl>
int field_index_text(TextReader& r, const Decl& d, std::string_view& key) {
  int found = -1;
  int i = 0;
  std::apply(
      [&](const auto&... f) {
        ((found < 0 && r.match_key(f.key) ? (found = i, key = f.key, 0) : 0, ++i), ...);
      },
      d.fields);
  if (found >= 0) return found;
  // When no declared key matched the raw text, the key is parsed as a string and looked up by
  // value, which can still find a field.
  key = r.parse_str();
  return field_index(d, key);
}

template <class T, class Decl>
T record_map_text(TextReader& r, const Decl& d) {
  // T{} value-initializes every member, and that is what absent optional fields and skipped keys
  // leave behind.
  T out{};
  std::bitset<Decl::size> seen;
  std::string_view key;
  for (bool first = true; r.next_key_quote(first);) {
    int idx = field_index_text(r, d, key);
    if (idx < 0) {
      // An unknown key and its value are skipped unless the declaration refuses unknown keys; the
      // failure then names the key as parsed.
      if (d.deny_unknown) {
        auto keys = d.keys();
        throw_unknown_field(key, keys);
      }
      r.parse_object_colon();
      r.ignore_value();
      continue;
    }
    // In JSON text a repeated declared key fails even when its first value was valid; the last one
    // does not win.
    if (seen[static_cast<std::size_t>(idx)]) throw_error(fmt::format("duplicate field `{}`", key));
    seen[static_cast<std::size_t>(idx)] = true;
    r.parse_object_colon();
    // Only the matched field's codec runs, and it reads straight into its member.
    apply_at(
        static_cast<std::size_t>(idx),
        [&](const auto& f) { out.*(f.member) = std::decay_t<decltype(f)>::codec::read_text(r); }, d.fields);
  }
  check_missing(d, seen);
  return out;
}

template <class T, class Decl>
T record_seq_text(TextReader& r, const Decl& d) {
  // Array form: elements fill the fields in declaration order. With three fields and the third
  // marked default_in_array, [1,"a"] leaves the third at its default, while [1] fails as "invalid
  // length 1, expected struct X with 3 elements".
  T out{};
  bool first = true;
  std::size_t i = 0;
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              if (!r.next_element(first)) {
                if (!f.array_default) throw_too_short(i, d.expected, Decl::size);
              } else {
                out.*(f.member) = std::decay_t<decltype(f)>::codec::read_text(r);
              }
              ++i;
            }(),
            ...);
      },
      d.fields);
  return out;
}

template <class T, class Decl>
T read_record_text(TextReader& r, const Decl& d) {
  int c = r.skip_ws();
  if (c < 0) r.peek_fail("EOF while parsing a value");
  // Text accepts both forms: a bracket starts the array form and a brace the object form; anything
  // else fails naming d.expected.
  if (c == '[') {
    r.enter();
    r.eat();
    T out = placed(r, [&] { return record_seq_text<T>(r, d); }, [&] { r.end_seq_quiet(); });
    r.leave();
    // On success, end_seq closes the array; on failure, placed() ran end_seq_quiet instead.
    r.end_seq();
    return out;
  }
  if (c == '{') {
    r.enter();
    r.eat();
    T out = placed(r, [&] { return record_map_text<T>(r, d); }, [&] { r.end_map_quiet(); });
    r.leave();
    // The same pairing for objects: end_map on success, end_map_quiet inside placed() on failure.
    r.end_map();
    return out;
  }
  throw r.peek_invalid_type(d.expected);
}

template <class T, class Decl>
T record_from_members(const Object& members, Source src, const Decl& d) {
  T out{};
  std::bitset<Decl::size> seen;
  // Members come in the Object's order; a held object keeps repeats, so a repeated key fails here
  // as a duplicate.
  for (const Member& member : members) {
    const std::string& key = member.first;
    const Value& value = member.second;
    int idx = field_index(d, key);
    if (idx < 0) {
      if (d.deny_unknown) {
        auto keys = d.keys();
        throw_unknown_field(key, keys);
      }
      continue;
    }
    if (seen[static_cast<std::size_t>(idx)]) throw_error(fmt::format("duplicate field `{}`", key));
    seen[static_cast<std::size_t>(idx)] = true;
    // The value is read with the same src, so nested records keep the held or document rules.
    apply_at(
        static_cast<std::size_t>(idx),
        [&](const auto& f) { out.*(f.member) = std::decay_t<decltype(f)>::codec::read_value(value, src); },
        d.fields);
  }
  check_missing(d, seen);
  return out;
}

[[noreturn]] inline void throw_too_long(std::size_t len, std::size_t n, Source src) {
  // The two sources give different messages: a parsed document only says that fewer elements were
  // expected, while a held array names the count, as "invalid length 3, expected 1 element in
  // sequence".
  if (src == Source::document) {
    throw_error(fmt::format("invalid length {}, expected fewer elements in array", len));
  }
  throw_error(fmt::format("invalid length {}, expected {} element{} in sequence", len, n, n == 1 ? "" : "s"));
}

template <class T, class Decl>
T record_from_elements(const Array& items, Source src, const Decl& d) {
  // Unlike the text path, extra elements are judged after every field is filled: with two fields,
  // [1,2,3] reads both and then fails as too long.
  T out{};
  std::size_t i = 0;
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              // Past the end of the array, a default_in_array field keeps its default and any
              // other field fails as too short.
              if (i >= items.size()) {
                if (!f.array_default) throw_too_short(i, d.expected, Decl::size);
              } else {
                out.*(f.member) = std::decay_t<decltype(f)>::codec::read_value(items[i], src);
              }
              ++i;
            }(),
            ...);
      },
      d.fields);
  if (items.size() > Decl::size) throw_too_long(items.size(), Decl::size, src);
  return out;
}

template <class T, class Decl>
T read_record_value(const Value& v, Source src, const Decl& d) {
  if (v.is_object()) return record_from_members<T>(v.as_object(), src, d);
  if (v.is_array()) return record_from_elements<T>(v.as_array(), src, d);
  throw_invalid_type(found_text(v), d.expected);
}

template <class T, class Decl>
void write_record(Writer& w, const T& v, const Decl& d) {
  // Only the object form is ever written: every field in declaration order, optional ones as null.
  w.begin_object();
  std::apply(
      [&](const auto&... f) {
        ((w.key(f.key), std::decay_t<decltype(f)>::codec::write(w, v.*(f.member))), ...);
      },
      d.fields);
  w.end_object();
}

}  // namespace detail

// ---- enumerations --------------------------------------------------------------------------
// A string naming the value, or an object with exactly one member: the name, with null.

namespace detail {

// Two text forms: "NEW", or {"NEW": null}. In the second, the name is read as the key, then the
// colon and the literal null; a second member fails as "expected value".
inline std::size_t read_enum_text(TextReader& r, std::span<const std::string_view> names) {
  int c = r.skip_ws();
  // The returned index is the name's position in names.
  if (c == '"') return read_identifier_text(r, names);
  if (c == '{') {
    r.enter();
    r.eat();
    std::size_t idx = read_identifier_text(r, names);
    r.parse_object_colon();
    int u = r.skip_ws();
    if (u < 0) r.peek_fail("EOF while parsing a value");
    // The value must be the literal null; {} and every other value fail as the wrong type, "unit".
    if (u != 'n') throw r.peek_invalid_type("unit");
    r.eat();
    r.parse_ident("ull");
    // The closing brace is checked by hand here, after leave, rather than through end_map.
    r.leave();
    int e = r.skip_ws();
    if (e == '}') {
      r.eat();
    } else if (e >= 0) {
      r.fail("expected value");
    } else {
      r.fail("EOF while parsing an object");
    }
    return idx;
  }
  // A byte that starts neither form fails as "expected value", not as the wrong type; end of text
  // fails as EOF.
  if (c >= 0) r.peek_fail("expected value");
  r.peek_fail("EOF while parsing a value");
}

inline std::size_t read_enum_value(const Value& v, Source src, std::span<const std::string_view> names) {
  if (v.is_string()) return match_name(names, v.as_string());
  if (v.is_object()) {
    const Object& o = v.as_object();
    // An object must have exactly one member, so {} and maps with two members fail alike.
    if (o.size() != 1) throw_invalid_value("map", "map with a single key");
    std::size_t idx = match_name(names, o[0].first);
    const Value& unit = o[0].second;
    // null is the unit for every source; an empty object passes only for held values.
    bool ok = unit.is_null() || (src == Source::held && unit.is_object() && unit.as_object().empty());
    if (!ok) throw_invalid_type(found_text(unit), "unit");
    return idx;
  }
  throw_invalid_type(found_text(v), "string or map");
}

}  // namespace detail

// ---- tagged records ------------------------------------------------------------------------
// An object carrying its kind under a tag key ("type", "kind") anywhere among its members, or
// an array whose first element is the kind. The other members are held until the object
// closes and then read as the kind's record.

template <class K, class Decl>
struct Kind {
  using alternative = K;
  std::string_view name;  // the tag's value, "PERCENT"
  Decl decl;              // the kind's fields; an empty declaration for a kind without keys
  bool unit = false;      // no keys at all: any members are ignored, elements refused
};

// K must appear exactly once among the variant's alternatives, as std::get<K> in write_tagged
// requires.
template <class K, class... Fs>
constexpr auto kind(std::string_view name, RecordDecl<K, Fs...> decl) {
  return Kind<K, RecordDecl<K, Fs...>>{name, decl};
}
template <class K>
constexpr auto unit_kind(std::string_view name) {
  // The empty declaration uses the name as its expected text; with unit set, read_tagged_kind
  // builds K{} without reading any fields.
  return Kind<K, RecordDecl<K>>{name, RecordDecl<K>{name, {}}, true};
}

template <class T, class... Ks>
struct TaggedDecl {
  std::string_view expected;  // "internally tagged enum Discount"
  std::string_view tag;       // "type"
  std::tuple<Ks...> kinds;
  // names[i] is the tag value of the i-th kind, so an index from match_name selects the kind by
  // its position.
  std::array<std::string_view, sizeof...(Ks)> names;
  // A tagged record's keys are its kind names; pos_json_keys returns them.
  std::array<std::string_view, sizeof...(Ks)> keys() const { return names; }
};

template <class T, class... Ks>
constexpr auto tagged(std::string_view expected, std::string_view tag, Ks... kinds) {
  return TaggedDecl<T, Ks...>{expected, tag, std::tuple<Ks...>(kinds...),
                              std::array<std::string_view, sizeof...(Ks)>{kinds.name...}};
}

namespace detail {

template <class T, class TD>
T read_tagged_kind(const TD& d, std::size_t idx, const Value& held) {
  // Only the kind at idx runs; out carries its result out of the fold. idx always comes from
  // match_name, so one kind runs and out ends up set.
  std::optional<T> out;
  std::size_t i = 0;
  std::apply(
      [&](const auto&... k) {
        (
            [&] {
              if (i++ != idx) return;
              using K = typename std::decay_t<decltype(k)>::alternative;
              if (k.unit) {
                // A unit kind ignores the members held in object form but refuses leftover
                // elements in array form: ["CASH", 1] fails as "invalid length 1, expected 0
                // elements in sequence".
                if (held.is_array() && !held.as_array().empty()) {
                  throw_error(fmt::format("invalid length {}, expected 0 elements in sequence",
                                          held.as_array().size()));
                }
                out.emplace(K{});
              } else {
                // Other kinds read the held value with Source::held, so record_from_members checks
                // repeats and order as held rules say.
                out.emplace(read_record_value<K>(held, Source::held, k.decl));
              }
            }(),
            ...);
      },
      d.kinds);
  return std::move(*out);
}

template <class T, class TD>
T read_tagged_text(TextReader& r, const TD& d) {
  int c = r.skip_ws();
  if (c < 0) r.peek_fail("EOF while parsing a value");
  std::size_t idx = 0;
  Value held;
  if (c == '{') {
    r.enter();
    r.eat();
    placed(
        r,
        [&] {
          std::optional<std::size_t> tag;
          Object members;
          std::string_view key;
          // The tag may stand anywhere among the members; every other member is parsed into a
          // Value and kept in document order, repeats included.
          for (bool first = true; r.next_key(first, key);) {
            if (key == d.tag) {
              if (tag) throw_error(fmt::format("duplicate field `{}`", d.tag));
              r.parse_object_colon();
              // The tag's value must be a string naming a kind; an unknown name fails at the
              // reader.
              tag = read_identifier_text(r, d.names);
            } else {
              std::string k(key);
              r.parse_object_colon();
              members.emplace_back(std::move(k), r.parse_value(false));
            }
          }
          if (!tag) throw_error(fmt::format("missing field `{}`", d.tag));
          idx = *tag;
          held = Value(std::move(members));
        },
        [&] { r.end_map_quiet(); });
    r.leave();
    r.end_map();
  } else if (c == '[') {
    r.enter();
    r.eat();
    placed(
        r,
        [&] {
          bool first = true;
          // An empty array has no kind and fails as if the tag were missing.
          if (!r.next_element(first)) throw_error(fmt::format("missing field `{}`", d.tag));
          idx = read_identifier_text(r, d.names);
          Array rest;
          while (r.next_element(first)) rest.push_back(r.parse_value(false));
          held = Value(std::move(rest));
        },
        [&] { r.end_seq_quiet(); });
    r.leave();
    r.end_seq();
  } else {
    throw r.peek_invalid_type(d.expected);
  }
  // The kind is read from what was held; a failure here is placed by the enclosing record.
  return read_tagged_kind<T>(d, idx, held);
}

template <class T, class TD>
T read_tagged_value(const Value& v, Source src, const TD& d) {
  std::size_t idx = 0;
  Value held;
  if (v.is_object()) {
    std::optional<std::size_t> tag;
    Object members;
    for (const Member& member : v.as_object()) {
    const std::string& key = member.first;
    const Value& value = member.second;
      // Value path with the same rules: the tag may stand anywhere, once, and the other members
      // are copied in their order.
      if (key == d.tag) {
        if (tag) throw_error(fmt::format("duplicate field `{}`", d.tag));
        tag = read_identifier_value(value, d.names);
      } else {
        members.emplace_back(key, value);
      }
    }
    if (!tag) throw_error(fmt::format("missing field `{}`", d.tag));
    idx = *tag;
    held = Value(std::move(members));
  } else if (v.is_array()) {
    const Array& a = v.as_array();
    if (a.empty()) throw_error(fmt::format("missing field `{}`", d.tag));
    idx = read_identifier_value(a[0], d.names);
    // held gets copies of the elements after the kind.
    held = Value(Array(a.begin() + 1, a.end()));
  } else {
    throw_invalid_type(found_text(v), d.expected);
  }
  return read_tagged_kind<T>(d, idx, held);
}

template <class T, class TD>
void write_tagged(Writer& w, const T& v, const TD& d) {
  // v.index() is matched against the kinds' positions, so the kinds must be declared in the
  // variant's alternative order.
  std::size_t active = v.index();
  std::size_t i = 0;
  std::apply(
      [&](const auto&... k) {
        (
            [&] {
              if (i++ != active) return;
              using K = typename std::decay_t<decltype(k)>::alternative;
              const K& alt = std::get<K>(v);
              w.begin_object();
              // The tag is always written first, then the kind's fields in declaration order; a
              // unit kind writes only the tag. The array form is never written.
              w.key(d.tag);
              w.string(k.name);
              std::apply(
                  [&](const auto&... f) {
                    ((w.key(f.key), std::decay_t<decltype(f)>::codec::write(w, alt.*(f.member))), ...);
                  },
                  k.decl.fields);
              w.end_object();
            }(),
            ...);
      },
      d.kinds);
}

}  // namespace detail

// ---- embedding records ---------------------------------------------------------------------
// A record whose own keys stand beside the keys of an embedded record (object form only): the
// own keys are read at once, every other member is held; when the object closes, the missing
// own keys are checked and the embedded record is read from the held members it declares.

template <class T, class E, class Decl>
struct EmbeddingDecl {
  std::string_view expected;
  // A pointer to the member holding the embedded record.
  E T::*embedded;
  Decl own;
};

template <class T, class E, class... Fs>
constexpr auto embedding(std::string_view expected, E T::*embedded, Fs... own_fields) {
  using Decl = RecordDecl<T, Fs...>;
  // own reuses expected as its own expected text, so failures of the own fields name the embedding
  // record.
  return EmbeddingDecl<T, E, Decl>{expected, embedded, Decl{expected, std::tuple<Fs...>(own_fields...)}};
}

}  // namespace pos_core::json

namespace pos_core::json::detail {

template <class T, class ED>
T read_embedding_text(TextReader& r, const ED& d) {
  using E = std::remove_reference_t<decltype(std::declval<T&>().*(d.embedded))>;
  using Own = decltype(d.own);
  int c = r.skip_ws();
  if (c < 0) r.peek_fail("EOF while parsing a value");
  // Only the object form is accepted; an array is the wrong type.
  if (c != '{') throw r.peek_invalid_type(d.expected);
  r.enter();
  r.eat();
  T out = placed(
      r,
      [&] {
        T o{};
        std::bitset<Own::size> seen;
        Object held;
        std::string_view key;
        for (bool first = true; r.next_key(first, key);) {
          // Keys are matched by value after next_key has parsed them; a key that is not an own
          // field is kept for the embedded record.
          int idx = field_index(d.own, key);
          if (idx < 0) {
            std::string k(key);
            r.parse_object_colon();
            held.emplace_back(std::move(k), r.parse_value(false));
            continue;
          }
          // Only repeated own keys fail here; repeats among the held members reach the embedded
          // read, which fails on them as duplicates.
          if (seen[static_cast<std::size_t>(idx)]) throw_error(fmt::format("duplicate field `{}`", key));
          seen[static_cast<std::size_t>(idx)] = true;
          r.parse_object_colon();
          apply_at(
              static_cast<std::size_t>(idx),
              [&](const auto& f) { o.*(f.member) = std::decay_t<decltype(f)>::codec::read_text(r); },
              d.own.fields);
        }
        // Missing own fields fail before the embedded record is read.
        check_missing(d.own, seen);
        // Only the members the embedded record declares reach it, in document order.
        auto keys = pos_json_keys(static_cast<const E*>(nullptr));
        Object mine;
        for (auto& m : held) {
          for (auto k : keys) {
            if (k == m.first) {
              // Members that neither record declares are dropped here, so the embedded record's
              // refusal of unknown keys never sees them.
              mine.push_back(std::move(m));
              break;
            }
          }
        }
        // Failures from the embedded read carry no position; placed() gives them the object's end.
        o.*(d.embedded) = pos_json_read_value(Value(std::move(mine)), Source::held, static_cast<const E*>(nullptr));
        return o;
      },
      [&] { r.end_map_quiet(); });
  r.leave();
  r.end_map();
  return out;
}

template <class T, class ED>
T read_embedding_value(const Value& v, const ED& d) {
  using E = std::remove_reference_t<decltype(std::declval<T&>().*(d.embedded))>;
  using Own = decltype(d.own);
  if (!v.is_object()) throw_invalid_type(found_text(v), d.expected);
  T o{};
  std::bitset<Own::size> seen;
  // The same filter as the text path: own keys go to own fields, members the embedded record
  // declares are copied for it, and all other members are dropped.
  auto keys = pos_json_keys(static_cast<const E*>(nullptr));
  Object mine;
  for (const Member& member : v.as_object()) {
    const std::string& key = member.first;
    const Value& value = member.second;
    int idx = field_index(d.own, key);
    if (idx < 0) {
      for (auto k : keys) {
        if (k == key) {
          mine.emplace_back(key, value);
          break;
        }
      }
      continue;
    }
    if (seen[static_cast<std::size_t>(idx)]) throw_error(fmt::format("duplicate field `{}`", key));
    seen[static_cast<std::size_t>(idx)] = true;
    apply_at(
        static_cast<std::size_t>(idx),
        [&](const auto& f) { o.*(f.member) = std::decay_t<decltype(f)>::codec::read_value(value, Source::held); },
        d.own.fields);
  }
  check_missing(d.own, seen);
  o.*(d.embedded) = pos_json_read_value(Value(std::move(mine)), Source::held, static_cast<const E*>(nullptr));
  return o;
}

// Written as one object: the embedded record's members, then the own ones.
template <class T, class ED>
void write_embedding(Writer& w, const T& v, const ED& d) {
  // The embedded part goes through text: to_text writes it and parse_held reads it back, so its
  // members can be copied into this object one by one.
  Value inner = *parse_held(to_text(v.*(d.embedded)));
  w.begin_object();
  for (const Member& member : inner.as_object()) {
    const std::string& key = member.first;
    const Value& value = member.second;
    w.key(key);
    write_value(w, value);
  }
  // The own fields follow the embedded members, in declaration order.
  std::apply([&](const auto&... f) { ((w.key(f.key), std::decay_t<decltype(f)>::codec::write(w, v.*(f.member))), ...); },
             d.own.fields);
  w.end_object();
}

}  // namespace pos_core::json::detail

// Defines the hooks POS_JSON_RECORD(T) declared, from one declaration. Used in T's namespace.
#define POS_JSON_DEFINE_RECORD(T, ...)                                                            \
  namespace {                                                                                     \
  const auto& pos_json_decl_##T() {                                                               \
    static const auto decl = (__VA_ARGS__);                                                       \
    return decl;                                                                                  \
  }                                                                                               \
  }                                                                                               \
  T pos_json_read_text(::pos_core::json::detail::TextReader& r, const T*) {                       \
    return ::pos_core::json::detail::read_record_text<T>(r, pos_json_decl_##T());                 \
  }                                                                                               \
  T pos_json_read_value(const ::pos_core::json::Value& v, ::pos_core::json::Source s, const T*) { \
    return ::pos_core::json::detail::read_record_value<T>(v, s, pos_json_decl_##T());             \
  }                                                                                               \
  void pos_json_write(::pos_core::json::Writer& w, const T& v) {                                  \
    ::pos_core::json::detail::write_record(w, v, pos_json_decl_##T());                            \
  }                                                                                               \
  ::std::string_view pos_json_expected(const T*) { return pos_json_decl_##T().expected; }         \
  ::std::span<const ::std::string_view> pos_json_keys(const T*) {                                 \
    static const auto keys = pos_json_decl_##T().keys();                                          \
    return keys;                                                                                  \
  }

// An embedding record: POS_JSON_DEFINE_EMBEDDING(BillDetail, json::embedding<BillDetail>(...)).
// Read from JSON text only; written as the embedded record's members followed by its own.
#define POS_JSON_DEFINE_EMBEDDING(T, ...)                                                         \
  namespace {                                                                                     \
  const auto& pos_json_decl_##T() {                                                               \
    static const auto decl = (__VA_ARGS__);                                                       \
    return decl;                                                                                  \
  }                                                                                               \
  }                                                                                               \
  T pos_json_read_text(::pos_core::json::detail::TextReader& r, const T*) {                       \
    return ::pos_core::json::detail::read_embedding_text<T>(r, pos_json_decl_##T());              \
  }                                                                                               \
  T pos_json_read_value(const ::pos_core::json::Value& v, ::pos_core::json::Source, const T*) {   \
    return ::pos_core::json::detail::read_embedding_value<T>(v, pos_json_decl_##T());             \
  }                                                                                               \
  void pos_json_write(::pos_core::json::Writer& w, const T& v) {                                  \
    ::pos_core::json::detail::write_embedding(w, v, pos_json_decl_##T());                         \
  }                                                                                               \
  ::std::string_view pos_json_expected(const T*) { return pos_json_decl_##T().expected; }         \
  ::std::span<const ::std::string_view> pos_json_keys(const T*) {                                 \
    static const auto keys = pos_json_decl_##T().own.keys();                                      \
    return keys;                                                                                  \
  }

// A tagged record (a std::variant of its kinds).
#define POS_JSON_DEFINE_TAGGED(T, ...)                                                            \
  namespace {                                                                                     \
  const auto& pos_json_decl_##T() {                                                               \
    static const auto decl = (__VA_ARGS__);                                                       \
    return decl;                                                                                  \
  }                                                                                               \
  }                                                                                               \
  T pos_json_read_text(::pos_core::json::detail::TextReader& r, const T*) {                       \
    return ::pos_core::json::detail::read_tagged_text<T>(r, pos_json_decl_##T());                 \
  }                                                                                               \
  T pos_json_read_value(const ::pos_core::json::Value& v, ::pos_core::json::Source s, const T*) { \
    return ::pos_core::json::detail::read_tagged_value<T>(v, s, pos_json_decl_##T());             \
  }                                                                                               \
  void pos_json_write(::pos_core::json::Writer& w, const T& v) {                                  \
    ::pos_core::json::detail::write_tagged(w, v, pos_json_decl_##T());                            \
  }                                                                                               \
  ::std::string_view pos_json_expected(const T*) { return pos_json_decl_##T().expected; }         \
  ::std::span<const ::std::string_view> pos_json_keys(const T*) { return pos_json_decl_##T().names; }

// An enumeration of names in declaration order: POS_JSON_DEFINE_ENUM(OrderStatus, "NEW", ...).
#define POS_JSON_DEFINE_ENUM(E, ...)                                                              \
  namespace {                                                                                     \
  constexpr ::std::string_view pos_json_names_##E[] = {__VA_ARGS__};                              \
  }                                                                                               \
  E pos_json_read_text(::pos_core::json::detail::TextReader& r, const E*) {                       \
    return static_cast<E>(::pos_core::json::detail::read_enum_text(r, pos_json_names_##E));       \
  }                                                                                               \
  E pos_json_read_value(const ::pos_core::json::Value& v, ::pos_core::json::Source s, const E*) { \
    return static_cast<E>(::pos_core::json::detail::read_enum_value(v, s, pos_json_names_##E));   \
  }                                                                                               \
  void pos_json_write(::pos_core::json::Writer& w, const E& v) {                                  \
    w.string(pos_json_names_##E[static_cast<std::size_t>(v)]);                                    \
  }                                                                                               \
  ::std::string_view pos_json_expected(const E*) { return "string or map"; }                      \
  ::std::span<const ::std::string_view> pos_json_keys(const E*) { return pos_json_names_##E; }
