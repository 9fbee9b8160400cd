// Any bytes through record readers of every field type: reading never crashes, a failure from
// text always has a position, and a record read from text reads the same from its document.
#include "fuzz_check.hpp"
#include "json_fuzz.hpp"
#include "json/read.hpp"
#include "json/record.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace fz {
using namespace pos_core;

// Registers the enum with the texts "RED", "GREEN" and "BLUE", in the order of its enumerators, so
// every text reader below also meets an enum field.
enum class Colour { red, green, blue };
POS_JSON_ENUM(Colour);
POS_JSON_DEFINE_ENUM(Colour, "RED", "GREEN", "BLUE")

struct Leaf {
  std::string id;
  std::int64_t amount_minor = 0;
  bool operator==(const Leaf&) const = default;
};
POS_JSON_RECORD(Leaf);
// amount_minor is read through the json::Money field type rather than the plain reading of its
// integer member type, so that converter is fuzzed inside a record and inside Node's vector of
// leaves.
POS_JSON_DEFINE_RECORD(Leaf, json::record<Leaf>("struct Leaf", json::field("id", &Leaf::id),
                                                json::field<json::Money>("amount_minor", &Leaf::amount_minor)))

struct Pct {
  std::uint32_t bp = 0;
  bool operator==(const Pct&) const = default;
};
struct None {
  bool operator==(const None&) const = default;
};
using Tag = std::variant<Pct, None>;
POS_JSON_RECORD(Tag);
// The variant is chosen by its "type" key: "PCT" reads a Pct record that refuses unknown keys, and
// "NONE" is a unit kind with no fields. This gives the fuzzer both a strict record and a keyless
// case.
POS_JSON_DEFINE_TAGGED(Tag, json::tagged<Tag>("internally tagged enum Tag", "type",
                                              json::kind("PCT", json::record<Pct>("struct variant Tag::Pct",
                                                                                  json::field("bp", &Pct::bp))
                                                                    .refuse_unknown_keys()),
                                              json::unit_kind<None>("NONE")))

struct Node {
  std::string name;
  bool flag = false;
  std::int16_t a = 0;
  std::uint16_t b = 0;
  std::int32_t c = 0;
  std::uint32_t d = 0;
  std::int64_t e = 0;
  std::optional<std::int64_t> money_minor;
  json::Date day;
  std::optional<json::Instant> at;
  Colour colour = Colour::red;
  std::vector<Leaf> leaves;
  std::optional<Tag> tag;
  bool operator==(const Node&) const = default;
};
POS_JSON_RECORD(Node);
// Node holds one field of each kind the readers convert: string, bool, signed and unsigned
// integers of 16, 32 and 64 bits, optional money, date, optional instant, enum, a vector of
// records and an optional tagged variant.
POS_JSON_DEFINE_RECORD(Node, json::record<Node>("struct Node", json::field("name", &Node::name),
                                                json::field("flag", &Node::flag), json::field("a", &Node::a),
                                                json::field("b", &Node::b), json::field("c", &Node::c),
                                                json::field("d", &Node::d), json::field("e", &Node::e),
                                                json::field<json::Optional<json::Money>>("money_minor", &Node::money_minor),
                                                json::field("day", &Node::day), json::field("at", &Node::at),
                                                json::field("colour", &Node::colour),
                                                json::field("leaves", &Node::leaves), json::field("tag", &Node::tag)))

struct Outer {
  Node node;
  std::vector<Tag> tags;
  bool operator==(const Outer&) const = default;
};
POS_JSON_RECORD(Outer);
// Outer reads Node through json::embedding, beside its own tags field. The entry point only checks
// that a failure is positioned, not that the value reads back.
POS_JSON_DEFINE_EMBEDDING(Outer, json::embedding<Outer>("struct Outer", &Outer::node, json::field("tags", &Outer::tags)))

template <class T>
void check(std::string_view text) {
  // Every refusal of text must carry a position; nothing more is asked of a failure.
  auto r = json::from_text<T>(text);
  if (!r) {
    FUZZ_CHECK(r.error().position.has_value());
    return;
  }
  // The document parse may refuse a text the record reader took, but only for the three reasons
  // json_fuzz allows in skipped values; any other refusal fails the check.
  auto doc = json::parse_document(text);
  if (!doc) {
    FUZZ_CHECK(json_fuzz::stricter_in_skipped_values(doc.error()));
    return;
  }
  // Both readings of the same text must give equal records.
  auto v = json::from_value<T>(*doc);
  FUZZ_CHECK(v && *v == *r);
  // The written text must read back equal, so the writer's output has to stay within what the
  // reader accepts for every field type.
  auto back = json::from_text<T>(json::to_text(*r));
  FUZZ_CHECK(back && *back == *r);
}

}  // namespace fz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  fz::check<fz::Node>(text);
  fz::check<fz::Tag>(text);
  fz::check<fz::Leaf>(text);
  // Outer only has to read or fail with a position.
  auto o = pos_core::json::from_text<fz::Outer>(text);
  FUZZ_CHECK(o || o.error().position.has_value());
  return 0;
}
