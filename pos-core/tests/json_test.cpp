// The record reader against small records of the tests' own: every field type, both forms,
// the three sources, tagged and embedding records, positions and limits.

#include "json/datetime.hpp"
#include "json/read.hpp"
#include "json/record.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"
#include "record_test_support.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pos_core::jt {

// Three states read and written by the wire names given to POS_JSON_DEFINE_ENUM in the same order;
// void_ goes out as "VOID", and reading takes the name alone or a map from the name to null.
enum class Status { open, closed, void_ };
POS_JSON_ENUM(Status);
POS_JSON_DEFINE_ENUM(Status, "OPEN", "CLOSED", "VOID")

struct Line {
  std::string id;
  std::string name;
  // Held as an integer count of minor units, but declared below with json::Money, so the wire
  // carries it as a string of digits.
  std::int64_t price_minor = 0;
  bool operator==(const Line&) const = default;
};
POS_JSON_RECORD(Line);
// json::Money reads "1500" as 1500 and "-50" as -50, refuses a bare number such as 12345, and
// writes the value back as a string, as "-500" in the writing test.
POS_JSON_DEFINE_RECORD(Line, json::record<Line>("struct Line", json::field("id", &Line::id),
                                                 json::field("name", &Line::name),
                                                 json::field<json::Money>("price_minor", &Line::price_minor)))

// Fifteen keys, like an order.
struct Ticket {
  std::string id;
  // number is u32: the tests push it past 4294967295, below 0 and into floats.
  std::uint32_t number = 0;
  Status status = Status::open;
  // note is optional: both null and an absent key read as none.
  std::optional<std::string> note;
  // Instants are kept in UTC: 21:05:09+03:00 in the text is 18:05:09Z in the value.
  json::Instant created_at;
  json::Date business_day;
  std::int64_t total_minor = 0;
  // Optional money: null reads as none, and a present value is a digit string like total_minor.
  std::optional<std::int64_t> tip_minor;
  // Lines may come in object and array form within the same list.
  std::vector<Line> lines;
  bool paid = false;
  // shift, seats, delta and big cover i16, u16, i32 and i64, whose edges are tested one past each
  // end.
  std::int16_t shift = 0;
  std::uint16_t seats = 0;
  std::int32_t delta = 0;
  std::int64_t big = 0;
  std::optional<json::Instant> closed_at;
  bool operator==(const Ticket&) const = default;
};
POS_JSON_RECORD(Ticket);
// The order of the fields here gives the places of the array form, 15 of them, as kTicketArray
// shows.
POS_JSON_DEFINE_RECORD(Ticket,
                       json::record<Ticket>("struct Ticket", json::field("id", &Ticket::id),
                                            json::field("number", &Ticket::number),
                                            json::field("status", &Ticket::status), json::field("note", &Ticket::note),
                                            json::field("created_at", &Ticket::created_at),
                                            json::field("business_day", &Ticket::business_day),
                                            json::field<json::Money>("total_minor", &Ticket::total_minor),
                                            json::field<json::Optional<json::Money>>("tip_minor", &Ticket::tip_minor),
                                            json::field("lines", &Ticket::lines), json::field("paid", &Ticket::paid),
                                            json::field("shift", &Ticket::shift), json::field("seats", &Ticket::seats),
                                            json::field("delta", &Ticket::delta), json::field("big", &Ticket::big),
                                            json::field("closed_at", &Ticket::closed_at)))

// Tagged by "type": two kinds that refuse undeclared keys.
struct Percent {
  // basis_points is a plain number, not a money string.
  std::uint32_t basis_points = 0;
  bool operator==(const Percent&) const = default;
};
struct Amount {
  std::int64_t amount_minor = 0;
  bool operator==(const Amount&) const = default;
};
using Disc = std::variant<Percent, Amount>;
POS_JSON_RECORD(Disc);
// The key "type" names the kind and may stand anywhere among the kind's keys; in the array form
// the kind's name comes first, then the kind's fields in order. refuse_unknown_keys makes a key
// such as "note" a failure instead of skipped.
POS_JSON_DEFINE_TAGGED(
    Disc, json::tagged<Disc>(
              "internally tagged enum Disc", "type",
              json::kind("PERCENT", json::record<Percent>("struct variant Disc::Percent",
                                                          json::field("basis_points", &Percent::basis_points))
                                        .refuse_unknown_keys()),
              json::kind("AMOUNT",
                         json::record<Amount>("struct variant Disc::Amount",
                                              json::field<json::Money>("amount_minor", &Amount::amount_minor))
                             .refuse_unknown_keys())))

// Tagged, skipping undeclared keys, with a kind without keys.
struct Guest {
  std::string table_id;
  bool operator==(const Guest&) const = default;
};
// System has no fields: its kind is a name only, with zero places in the array form.
struct System {
  bool operator==(const System&) const = default;
};
using Who = std::variant<Guest, System>;
POS_JSON_RECORD(Who);
// unit_kind gives SYSTEM no keys; undeclared keys such as "x" are skipped under both kinds, since
// neither refuses them.
POS_JSON_DEFINE_TAGGED(Who, json::tagged<Who>("internally tagged enum Who", "type",
                                              json::kind("GUEST", json::record<Guest>("struct variant Who::Guest",
                                                                                      json::field("table_id", &Guest::table_id))),
                                              json::unit_kind<System>("SYSTEM")))

struct Payment {
  std::string id;
  // A tagged value nested in a plain record; failures inside it are placed where the Payment's
  // reading had got to.
  Who by;
  bool operator==(const Payment&) const = default;
};
POS_JSON_RECORD(Payment);
POS_JSON_DEFINE_RECORD(Payment, json::record<Payment>("struct Payment", json::field("id", &Payment::id),
                                                      json::field("by", &Payment::by)))

// An embedding record: the keys of Head stand beside its own.
struct Head {
  std::string id;
  Status status = Status::open;
  std::int64_t total_minor = 0;
  std::optional<std::string> label;
  bool operator==(const Head&) const = default;
};
POS_JSON_RECORD(Head);
POS_JSON_DEFINE_RECORD(Head, json::record<Head>("struct Head", json::field("id", &Head::id),
                                                json::field("status", &Head::status),
                                                json::field<json::Money>("total_minor", &Head::total_minor),
                                                json::field("label", &Head::label)))

struct Detail {
  Head head;
  std::vector<Line> lines;
  std::vector<Payment> payments;
  std::optional<Disc> discount;
  bool operator==(const Detail&) const = default;
};
POS_JSON_RECORD(Detail);
// Head's keys are read from the same object as lines, payments and discount, mixed in any order
// with them; undeclared keys such as "extra" are skipped.
POS_JSON_DEFINE_EMBEDDING(Detail, json::embedding<Detail>("struct Detail", &Detail::head,
                                                          json::field("lines", &Detail::lines),
                                                          json::field("payments", &Detail::payments),
                                                          json::field("discount", &Detail::discount)))

// A default in the array form only.
struct Waiter {
  std::optional<std::string> name;
  std::uint32_t count = 0;
  bool operator==(const Waiter&) const = default;
};
POS_JSON_RECORD(Waiter);
POS_JSON_DEFINE_RECORD(Waiter, json::record<Waiter>("struct Waiter", json::field("name", &Waiter::name).default_in_array(),
                                                    json::field("count", &Waiter::count)))

// A record that holds itself: records, lists and enumerations nested as deep as one likes.
struct Tree {
  // kids holds Trees again, so how deep it nests is bounded only by the reader's 127 levels.
  std::vector<Tree> kids;
  std::vector<Status> marks;
  bool operator==(const Tree&) const = default;
};
POS_JSON_RECORD(Tree);
POS_JSON_DEFINE_RECORD(Tree, json::record<Tree>("struct Tree", json::field("kids", &Tree::kids),
                                                json::field("marks", &Tree::marks)))

}  // namespace pos_core::jt

namespace pos_core {
namespace {

using testing::doc_error;
using testing::doc_ok;
using testing::text_error;
using testing::text_ok;

// Holds created_at with an offset, a null optional tip, one line in object form and one in array
// form, and delta and big at the minimum of i32 and i64.
const std::string kTicket =
    R"({"id":"t1","number":7,"status":"OPEN","note":"az tuzlu","created_at":"2025-03-14T21:05:09+03:00",)"
    R"("business_day":"2025-03-14","total_minor":"12345","tip_minor":null,)"
    R"("lines":[{"id":"l1","name":"Çay","price_minor":"1500"},["l2","Simit","-50"]],)"
    R"("paid":false,"shift":-3,"seats":4,"delta":-2147483648,"big":-9223372036854775808,"closed_at":null})";

// The same ticket in array form with 15 places; created_at is already in UTC here and the lines
// keep their mixed forms.
const std::string kTicketArray =
    R"(["t1",7,"OPEN","az tuzlu","2025-03-14T18:05:09Z","2025-03-14","12345",null,)"
    R"([{"id":"l1","name":"Çay","price_minor":"1500"},["l2","Simit","-50"]],false,-3,4,-2147483648,-9223372036854775808,null])";

// Fields not set keep their declared defaults: tip_minor and closed_at none, paid false.
jt::Ticket expected_ticket() {
  jt::Ticket t;
  t.id = "t1";
  t.number = 7;
  t.status = jt::Status::open;
  t.note = "az tuzlu";
  t.created_at = *json::parse_instant("2025-03-14T18:05:09Z");
  t.business_day = json::Date{2025, 3, 14};
  t.total_minor = 12345;
  t.lines = {{"l1", "Çay", 1500}, {"l2", "Simit", -50}};
  t.shift = -3;
  t.seats = 4;
  t.delta = -2147483648;
  // INT64_MIN is -9223372036854775808, the value of "big" in both texts.
  t.big = INT64_MIN;
  return t;
}

// Each form is read from text and from a parsed document, and all four must give the same ticket.
TEST(JsonRecord, ObjectAndArrayFormsFromEverySource) {
  const jt::Ticket want = expected_ticket();
  EXPECT_EQ(text_ok<jt::Ticket>(kTicket), want);
  EXPECT_EQ(doc_ok<jt::Ticket>(kTicket), want);
  EXPECT_EQ(text_ok<jt::Ticket>(kTicketArray), want);
  EXPECT_EQ(doc_ok<jt::Ticket>(kTicketArray), want);
  // White space around the document and between tokens.
  EXPECT_EQ(text_ok<jt::Ticket>(" \n\t" + kTicket + "\r\n "), want);
}

TEST(JsonRecord, KeysInAnyOrderAndUndeclaredKeysSkipped) {
  // Every key reversed, a lowercase "t" and "z" in created_at, status as a single-key map, the
  // object-form line's keys reversed, and an undeclared "future" key with nested content.
  std::string reversed =
      R"({"closed_at":null,"big":-9223372036854775808,"delta":-2147483648,"seats":4,"shift":-3,"paid":false,)"
      R"("lines":[{"price_minor":"1500","name":"Çay","id":"l1"},["l2","Simit","-50"]],"tip_minor":null,)"
      R"("future":{"deep":[1,2,{"x":[true,null,"\u00e7"]}]},"total_minor":"12345","business_day":"2025-03-14",)"
      R"("created_at":"2025-03-14t18:05:09z","note":"az tuzlu","status":{"OPEN":null},"number":7,"id":"t1"})";
  EXPECT_EQ(text_ok<jt::Ticket>(reversed), expected_ticket());
  EXPECT_EQ(doc_ok<jt::Ticket>(reversed), expected_ticket());
  // A skipped value must still be well-formed.
  EXPECT_EQ(text_error<jt::Line>(R"({"id":"a","x":"unclosed)"), "EOF while parsing a string at line 1 column 23");
  // Column 9 is the second comma of [1,,2], where a value was expected.
  EXPECT_EQ(text_error<jt::Line>(R"({"x":[1,,2],"id":"a"})"), "expected value at line 1 column 9");
}

// A declared key is recognised in the text itself when it has no escape; the same key written
// with escapes, keys that only begin or end like a declared one, and keys broken off or
// malformed at any byte read as before.
TEST(JsonRecord, KeysMatchedInTheTextReadAsAnyKey) {
  // Each text in the loop must read as id "a", name "b" and price 1.
  const jt::Line want{"a", "b", 1};
  // The first text spells every key with an escape; the second adds keys that are prefixes or
  // extensions of declared ones and the empty key; the third adds a key in other case, one with an
  // escaped quote and one ending in a backslash.
  for (std::string_view t : {
           R"({"i\u0064":"a","n\u0061me":"b","price\u005fminor":"1"})",
           R"({"i":0,"idx":"z","id":"a","nam":1,"namee":2,"name":"b","":3,"price_minor":"1","price_minorr":4})",
           R"({"ID":"q","id":"a","name":"b","price_minor":"1","i\"d":5,"id\\":6})",
       }) {
    EXPECT_EQ(text_ok<jt::Line>(t), want) << t;
    EXPECT_EQ(doc_ok<jt::Line>(t), want) << t;
  }
  EXPECT_EQ(text_error<jt::Line>(R"({"id":"a","i\u0064":"c","name":"b","price_minor":"1"})"),
            "duplicate field `id` at line 1 column 19");
  // Every prefix of a text, and the text with a control character or a broken UTF-8 byte put into
  // its keys: the failure is the document's.
  const std::string full = R"({"id":"a","name":"b","price_minor":"1"})";
  std::vector<std::string> broken;
  // Every proper prefix of full, from empty up to one byte short.
  for (std::size_t n = 0; n < full.size(); ++n) broken.push_back(full.substr(0, n));
  // For each key, every place after its opening quote and before its closing quote gets a control
  // byte, a lone 0xC3 byte, an invalid escape or a bad hex escape.
  for (std::string_view key : {"\"id\"", "\"name\"", "\"price_minor\""}) {
    const std::size_t at = full.find(key);
    for (std::size_t i = 1; i < key.size(); ++i) {
      for (std::string_view bad : {"\x01", "\xC3", "\\x", "\\u0g"}) {
        broken.push_back(full.substr(0, at + i) + std::string(bad) + full.substr(at + i));
      }
    }
  }
  // Each broken text must fail as a document, and the record reader must report the same message
  // at the same place.
  for (const std::string& t : broken) {
    auto doc = json::parse_document(t);
    ASSERT_FALSE(doc.has_value()) << t;
    EXPECT_EQ(text_error<jt::Line>(t), doc.error().text()) << t;
  }
}

// A skipped value fails with the text and at the place of a value that is read, also where it
// meets the end of the text.
TEST(JsonRecord, SkippedValuesFailLikeReadOnes) {
  // Malformed values of many kinds: stray commas and brackets, cut numbers, a leading zero, an
  // out-of-range exponent, control bytes and bad escapes in strings, invalid UTF-8 and cut
  // literals.
  const std::string_view values[] = {
      "[1,]", R"({"a":1,})", "[1}", R"({"a" 1})", R"({"a":1 "b":2})", "1.", "1e", "1e+", "-", "-a", "01", "1.5e999",
      "\"a\tb\"", R"("\u12)", R"("\u12")", R"("\ud800")", R"("\ud800\u0041")", R"("\udc00")", "\"\xC3\x28\"", "nul",
      "tru", "[,1]", "{,}", "[1 2]", "{\"a\":}", "[[[]]", "]",
  };
  for (std::string_view v : values) {
    // After the value: the end of text, the record's closing brace, or a further key; that later
    // "id" would repeat a key, yet the broken value's failure is the one reported.
    for (std::string_view after : {"", "}", ",\"id\":\"x\"}"}) {
      std::string text = R"({"id":"a","name":"b","price_minor":"1","x":)" + std::string(v) + std::string(after);
      auto read = json::parse_document(text);
      // The document parser is the reference: the text must fail there, and the record reader must
      // give the same text.
      ASSERT_FALSE(read.has_value()) << text;
      EXPECT_EQ(text_error<jt::Line>(text), read.error().text()) << text;
    }
  }
}

TEST(JsonRecord, OptionalNullAndAbsentAreNone) {
  std::string no_note = kTicket;
  // 18 is the length of "note":"az tuzlu", with its comma, so the key disappears entirely.
  no_note.replace(no_note.find(R"("note":"az tuzlu",)"), 18, "");
  std::string null_note = kTicket;
  // 10 is the quoted "az tuzlu", replaced by null while the key stays.
  null_note.replace(null_note.find(R"("az tuzlu")"), 10, "null");
  EXPECT_EQ(text_ok<jt::Ticket>(no_note).note, std::nullopt);
  EXPECT_EQ(text_ok<jt::Ticket>(null_note).note, std::nullopt);
  EXPECT_EQ(doc_ok<jt::Ticket>(no_note).note, std::nullopt);
  // A non-optional string does not take null; from text the place is column 10, the end of null.
  EXPECT_EQ(text_error<jt::Line>(R"({"id":null,"name":"a","price_minor":"1"})"),
            "invalid type: null, expected a string at line 1 column 10");
  EXPECT_EQ(doc_error<jt::Line>(R"({"id":null,"name":"a","price_minor":"1"})"),
            "invalid type: null, expected a string");
}

// In document expectations, "<parse> " marks a failure while the text becomes a document, and
// "<ok>" a read without failure.
struct Case {
  std::string_view input;
  std::string_view text;      // from JSON text
  std::string_view document;  // from a parsed document
};

TEST(JsonRecord, FailuresFromTextAndDocument) {
  // For a too-long array the text reader stops at the fourth element with "trailing characters"
  // while the document reports the length; a repeated key fails from text but reads from a
  // document. 9223372036854775808 is one past the i64 maximum.
  const Case cases[] = {
      // Array form too short and too long.
      {R"(["l1","x"])", "invalid length 2, expected struct Line with 3 elements at line 1 column 10",
       "invalid length 2, expected struct Line with 3 elements"},
      {R"(["l1","x","5","extra"])", "trailing characters at line 1 column 15",
       "invalid length 4, expected fewer elements in array"},
      {R"(["l1","x","5",])", "trailing comma at line 1 column 15", "<parse> trailing comma at line 1 column 15"},
      // Wrong kinds.
      {R"(null)", "invalid type: null, expected struct Line at line 1 column 4",
       "invalid type: null, expected struct Line"},
      {R"("x")", "invalid type: string \"x\", expected struct Line at line 1 column 3",
       "invalid type: string \"x\", expected struct Line"},
      {R"({"id":5,"name":"a","price_minor":"1"})", "invalid type: integer `5`, expected a string at line 1 column 7",
       "invalid type: integer `5`, expected a string"},
      // Money.
      {R"({"id":"a","name":"b","price_minor":12345})",
       "invalid type: integer `12345`, expected a string at line 1 column 40",
       "invalid type: integer `12345`, expected a string"},
      {R"({"id":"a","name":"b","price_minor":"12,50"})", "invalid digit found in string at line 1 column 42",
       "invalid digit found in string"},
      {R"({"id":"a","name":"b","price_minor":""})", "cannot parse integer from empty string at line 1 column 37",
       "cannot parse integer from empty string"},
      {R"({"id":"a","name":"b","price_minor":"9223372036854775808"})",
       "number too large to fit in target type at line 1 column 56", "number too large to fit in target type"},
      // Missing and repeated keys.
      {R"({"id":"a","price_minor":"1"})", "missing field `name` at line 1 column 28", "missing field `name`"},
      {R"({"id":"a","name":"b","id":"c","price_minor":"1"})", "duplicate field `id` at line 1 column 25", "<ok>"},
      {R"({"id":"a","name":"b","price_minor":"1","name" : "c"})", "duplicate field `name` at line 1 column 46",
       "<ok>"},
      // Syntax.
      {"", "EOF while parsing a value at line 1 column 0", "<parse> EOF while parsing a value at line 1 column 0"},
      {R"({"id":"a","name":"b","price_minor":"1"} {})", "trailing characters at line 1 column 41",
       "<parse> trailing characters at line 1 column 41"},
      {"{\n  \"id\": \"a\",\n  \"name\": tru }", "expected ident at line 3 column 14",
       "<parse> expected ident at line 3 column 14"},
      {R"({"id" "a"})", "expected `:` at line 1 column 7", "<parse> expected `:` at line 1 column 7"},
      {R"({"id":"a" "name":"b"})", "expected `,` or `}` at line 1 column 11",
       "<parse> expected `,` or `}` at line 1 column 11"},
      {R"({"id":"a",})", "trailing comma at line 1 column 11", "<parse> trailing comma at line 1 column 11"},
      {R"({5:1})", "key must be a string at line 1 column 2", "<parse> key must be a string at line 1 column 2"},
      {R"({"id":"a\x"})", "invalid escape at line 1 column 10", "<parse> invalid escape at line 1 column 10"},
      {"{\"id\":\"a\tb\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 9",
       "<parse> control character (\\u0000-\\u001F) found while parsing a string at line 1 column 9"},
      {R"({"id":"\ud800x"})", "unexpected end of hex escape at line 1 column 14",
       "<parse> unexpected end of hex escape at line 1 column 14"},
      {R"({"id":"\udc00"})", "lone leading surrogate in hex escape at line 1 column 13",
       "<parse> lone leading surrogate in hex escape at line 1 column 13"},
      {R"({"id":01})", "invalid number at line 1 column 8", "<parse> invalid number at line 1 column 8"},
      {R"({"id":1e999})", "number out of range at line 1 column 11", "<parse> number out of range at line 1 column 11"},
      {"{\"id\":\"\xC3\x28\"}", "invalid unicode code point at line 1 column 10",
       "<parse> invalid unicode code point at line 1 column 10"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_error<jt::Line>(c.input), c.text) << c.input;
    EXPECT_EQ(doc_error<jt::Line>(c.input), c.document) << c.input;
  }
}

TEST(JsonRecord, FifteenKeyRecordLengthsAndIntegers) {
  // One value short, one value too many.
  std::string short_form = kTicketArray;
  // Removes the final closed_at place, leaving 14 of the 15.
  short_form.replace(short_form.rfind(",null]"), 6, "]");
  // 52 characters cover the message up to "el", before its place.
  EXPECT_EQ(text_error<jt::Ticket>(short_form).substr(0, 52), "invalid length 14, expected struct Ticket with 15 el");
  std::string long_form = kTicketArray;
  // Appends a 16th place before the closing bracket.
  long_form.replace(long_form.rfind("]"), 1, ",1]");
  // From text the extra place is seen as trailing characters, while the document counts 16
  // elements.
  EXPECT_EQ(text_error<jt::Ticket>(long_form).substr(0, 19), "trailing characters");
  EXPECT_EQ(doc_error<jt::Ticket>(long_form), "invalid length 16, expected fewer elements in array");

  auto with_number = [](std::string_view v) {
    std::string s = kTicket;
    // 10 is the length of "number":7.
    s.replace(s.find("\"number\":7"), 10, "\"number\":" + std::string(v));
    return s;
  };
  // A whole float such as 5.0 or 5e0 is still refused as floating point; 18446744073709551616 is
  // 2^64, past 64 bits, so it is held as a double and shown as 18446744073709552000.0.
  const std::pair<std::string_view, std::string_view> numbers[] = {
      {"5.0", "invalid type: floating point `5.0`, expected u32"},
      {"5e0", "invalid type: floating point `5.0`, expected u32"},
      {"1.5", "invalid type: floating point `1.5`, expected u32"},
      {"-1", "invalid value: integer `-1`, expected u32"},
      {"4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"\"5\"", "invalid type: string \"5\", expected u32"},
      {"18446744073709551616", "invalid type: floating point `18446744073709552000.0`, expected u32"},
      {"true", "invalid type: boolean `true`, expected u32"},
      {"[]", "invalid type: sequence, expected u32"},
  };
  // The text failure is compared by its start, since a place follows; the document failure whole.
  for (auto [v, want] : numbers) {
    std::string t = text_error<jt::Ticket>(with_number(v));
    EXPECT_EQ(t.substr(0, want.size()), want) << v;
    EXPECT_NE(t.find(" at line 1 column "), std::string::npos) << t;
    EXPECT_EQ(doc_error<jt::Ticket>(with_number(v)), want) << v;
  }
  EXPECT_EQ(text_ok<jt::Ticket>(with_number("4294967295")).number, 4294967295u);
  // Without fraction and exponent -0 is an integer, 0, in every width and from every source.
  EXPECT_EQ(text_ok<jt::Ticket>(with_number("-0")).number, 0u);
  EXPECT_EQ(doc_ok<jt::Ticket>(with_number("-0")).number, 0u);
  // Written from a document, -0 is the integer 0, while -0.0 and -0e0, having a fraction or
  // exponent, stay the float -0.0.
  EXPECT_EQ(json::write_compact(*json::parse_document("[-0,-0.0,-0e0]")), "[0,-0.0,-0.0]");
  EXPECT_EQ(text_error<jt::Ticket>(with_number("-0.0")).substr(0, 49), "invalid type: floating point `-0.0`, expected u32");
  // -0 is read as the integer 0, so the refused value shows as `0`.
  EXPECT_EQ(doc_error<jt::Ticket>(R"({"id":-0})"), "invalid type: integer `0`, expected a string");
  // The edges of the other widths.
  auto with = [](std::string_view key, std::string_view v) {
    std::string s = kTicket;
    auto at = s.find("\"" + std::string(key) + "\":");
    auto end = s.find_first_of(",}", at);
    s.replace(at, end - at, "\"" + std::string(key) + "\":" + std::string(v));
    return s;
  };
  // 65535 is the u16 maximum and 65536 one past it.
  EXPECT_EQ(text_ok<jt::Ticket>(with("seats", "65535")).seats, 65535);
  EXPECT_EQ(doc_error<jt::Ticket>(with("seats", "65536")), "invalid value: integer `65536`, expected u16");
  EXPECT_EQ(doc_error<jt::Ticket>(with("shift", "-32769")), "invalid value: integer `-32769`, expected i16");
  EXPECT_EQ(doc_error<jt::Ticket>(with("delta", "2147483648")), "invalid value: integer `2147483648`, expected i32");
  EXPECT_EQ(doc_error<jt::Ticket>(with("big", "9223372036854775808")),
            "invalid value: integer `9223372036854775808`, expected i64");
  // One below the i64 minimum no longer fits any integer and becomes a double, so it fails as
  // floating point; one above the maximum is still read as an integer and fails as an invalid
  // value.
  EXPECT_EQ(doc_error<jt::Ticket>(with("big", "-9223372036854775809")),
            "invalid type: floating point `-9223372036854776000.0`, expected i64");
  // -0 reads as 0 in every width, signed and unsigned.
  EXPECT_EQ(text_ok<jt::Ticket>(with("shift", "-0")).shift, 0);
  EXPECT_EQ(doc_ok<jt::Ticket>(with("seats", "-0")).seats, 0);
  EXPECT_EQ(text_ok<jt::Ticket>(with("delta", "-0")).delta, 0);
  EXPECT_EQ(doc_ok<jt::Ticket>(with("big", "-0")).big, 0);
  // A boolean is not taken from 0.
  EXPECT_EQ(doc_error<jt::Ticket>(with("paid", "0")), "invalid type: integer `0`, expected a boolean");
  std::string null_lines = kTicket;
  // Replaces the whole lines array, from its "[{" up to and including its "]]", with null, keeping
  // the comma after it.
  null_lines.replace(null_lines.find("[{"), null_lines.find("]],") + 2 - null_lines.find("[{"), "null");
  EXPECT_EQ(doc_error<jt::Ticket>(null_lines), "invalid type: null, expected a sequence");
}

TEST(JsonRecord, Enumerations) {
  auto with_status = [](std::string_view v) {
    std::string s = kTicket;
    // 15 is the length of "status":"OPEN".
    s.replace(s.find("\"status\":\"OPEN\""), 15, "\"status\":" + std::string(v));
    return s;
  };
  // The text reader and the document give different messages for null, 5 and maps with zero or two
  // keys; names match case exactly and the map's value must be null.
  const Case cases[] = {
      {R"("CLOSED")", "<ok>", "<ok>"},
      {R"({"VOID":null})", "<ok>", "<ok>"},
      {R"("closed")", "unknown variant `closed`, expected one of `OPEN`, `CLOSED`, `VOID` at line 1 column 39",
       "unknown variant `closed`, expected one of `OPEN`, `CLOSED`, `VOID`"},
      {R"(null)", "expected value at line 1 column 32", "invalid type: null, expected string or map"},
      {R"(5)", "expected value at line 1 column 32", "invalid type: integer `5`, expected string or map"},
      {R"({"OPEN":true})", "invalid type: boolean `true`, expected unit at line 1 column 43",
       "invalid type: boolean `true`, expected unit"},
      {R"({})", "expected value at line 1 column 33", "invalid value: map, expected map with a single key"},
      {R"({"OPEN":null,"VOID":null})", "expected value at line 1 column 43",
       "invalid value: map, expected map with a single key"},
      {R"({"NOPE":null})", "unknown variant `NOPE`, expected one of `OPEN`, `CLOSED`, `VOID` at line 1 column 38",
       "unknown variant `NOPE`, expected one of `OPEN`, `CLOSED`, `VOID`"},
      {R"({"OPEN":{}})", "invalid type: map, expected unit at line 1 column 39", "invalid type: map, expected unit"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_error<jt::Ticket>(with_status(c.input)), c.text) << c.input;
    EXPECT_EQ(doc_error<jt::Ticket>(with_status(c.input)), c.document) << c.input;
  }
  // Writing gives the quoted wire name.
  EXPECT_EQ(json::to_text(jt::Status::void_), "\"VOID\"");
}

TEST(JsonRecord, DatesAndInstants) {
  const json::Instant want = *json::parse_instant("2025-03-14T18:05:09Z");
  // Each spelling is the same instant: the offset -01 30 adds 1:30 to 16:35:09, giving 18:05:09
  // UTC; "t", "z" and "utc" may be lowercase and a space may stand for T.
  for (std::string_view s : {"2025-03-14T21:05:09+03:00", "2025-03-14t18:05:09z", "2025-03-14 18:05:09 UTC",
                             "2025-03-14T18:05:09.000000000Z", "2025-03-14T18:05:09 utc", "2025-03-14T16:35:09-01 30",
                             "2025-03-14T21:05:09+0300", "2025-03-14T21:05:09\u221203:00x"}) {
    auto r = json::parse_instant(s);
    // The spelling ending in x must fail with trailing input.
    if (s.back() == 'x') {
      EXPECT_EQ(r.error(), "trailing input");
      continue;
    }
    ASSERT_TRUE(r.has_value()) << s << ": " << r.error();
    if (s.find("\u2212") == std::string_view::npos) {
      EXPECT_EQ(*r, want) << s;
    }
  }
  // Fractions keep nine digits: .1234567891 drops its tenth digit, and .5 becomes 500000000
  // nanoseconds.
  EXPECT_EQ(json::parse_instant("2025-03-14T18:05:09.1234567891Z")->nanos, 123456789u);
  EXPECT_EQ(json::parse_instant("2025-03-14T18:05:09.5Z")->nanos, 500000000u);

  // Hours, minutes, seconds and offsets past their range, an impossible date, a missing offset or
  // time, and the last second of year 262143 at -12:00, which falls past the range once moved to
  // UTC.
  const std::pair<std::string_view, std::string_view> bad[] = {
      {"2025-03-14T18:05:09", "premature end of input"},
      {"2025-03-14T18:05:09+24:00", "input is out of range"},
      {"2025-03-14T24:00:00Z", "input is out of range"},
      {"2025-03-14T18:60:00Z", "input is out of range"},
      {"2025-03-14T18:05:61Z", "input is out of range"},
      {"2025-03-14T18:05:99Z", "input is out of range"},
      {"2025-03-14T18:05:09+03:60", "input is out of range"},
      {"2025-03-14X18:05:09Z", "input contains invalid characters"},
      {"2025-03-14", "premature end of input"},
      {"", "premature end of input"},
      {"2025-02-30T00:00:00Z", "input is out of range"},
      {"2025-03-14T18:05:09Z junk", "trailing input"},
      {"2025-03-14T18:05:09.Z", "input contains invalid characters"},
      {"+262143-12-31T23:59:59-12:00", "no possible date and time matching input"},
  };
  for (auto [s, want] : bad) {
    auto r = json::parse_instant(s);
    ASSERT_FALSE(r.has_value()) << s;
    EXPECT_EQ(r.error(), want) << s;
  }
  // A leap second is held as the start of the next second.
  EXPECT_EQ(*json::parse_instant("2016-12-31T23:59:60Z"), *json::parse_instant("2017-01-01T00:00:00Z"));

  // Dates take unpadded fields, spaces around the parts and negative years; 2024-02-29 is a valid
  // leap day.
  EXPECT_EQ(*json::parse_date("2025-3-4"), (json::Date{2025, 3, 4}));
  EXPECT_EQ(*json::parse_date(" 2025 - 03 - 04 "), (json::Date{2025, 3, 4}));
  EXPECT_EQ(*json::parse_date("-44-03-15"), (json::Date{-44, 3, 15}));
  EXPECT_EQ(*json::parse_date("2024-02-29"), (json::Date{2024, 2, 29}));
  EXPECT_EQ(json::parse_date("2025-02-30").error(), "input is out of range");
  EXPECT_EQ(json::parse_date("2025-13-01").error(), "input is out of range");
  EXPECT_EQ(json::parse_date("2025-03-04x").error(), "trailing input");
  // A five-digit year without a sign fails as invalid characters.
  EXPECT_EQ(json::parse_date("20250-03-04").error(), "input contains invalid characters");
  EXPECT_EQ(json::parse_date("2025-03").error(), "premature end of input");
  // Years are padded to four digits; one past 9999 gets a plus sign, and a negative year keeps its
  // minus with the padding.
  EXPECT_EQ(json::format_date(json::Date{5, 1, 2}), "0005-01-02");
  EXPECT_EQ(json::format_date(json::Date{10000, 1, 1}), "+10000-01-01");
  EXPECT_EQ(json::format_date(json::Date{-44, 3, 15}), "-0044-03-15");

  // Every date and instant the writer writes, the reader reads back as the same value: each
  // year of the calendar, with the edges of its days and seconds.
  for (std::int32_t y = -262144; y <= 262143; ++y) {
    // Month and day vary with the year: y = 13 gives month 2, day 14; y = -1 is masked to 65535,
    // giving month 4, day 16.
    const json::Date d{y, static_cast<std::uint8_t>(1 + (y & 0xFFFF) % 12), static_cast<std::uint8_t>(1 + (y & 0xFFFF) % 28)};
    auto back = json::parse_date(json::format_date(d));
    ASSERT_TRUE(back.has_value()) << json::format_date(d) << ": " << back.error();
    ASSERT_EQ(*back, d) << json::format_date(d);
  }
  // The first second of the range, its last nanosecond, both sides of year 10000 where the written
  // year gains a sign, an hour into year -1, the second before 0, and 120 ns after it.
  const json::Instant instants[] = {
      {json::days_from_civil({-262144, 1, 1}) * 86400, 0},
      {json::days_from_civil({262143, 12, 31}) * 86400 + 86399, 999999999},
      {json::days_from_civil({9999, 12, 31}) * 86400 + 86399, 1},
      {json::days_from_civil({10000, 1, 1}) * 86400, 500000000},
      {json::days_from_civil({-1, 12, 31}) * 86400 + 3600, 0},
      {-1, 0},
      {0, 120},
  };
  for (const auto& t : instants) {
    auto back = json::parse_instant(json::format_instant(t));
    ASSERT_TRUE(back.has_value()) << json::format_instant(t) << ": " << back.error();
    EXPECT_EQ(*back, t) << json::format_instant(t);
  }

  // In a record: the failure sits at the value's closing quote.
  std::string s = kTicket;
  // The first match is business_day's value, since created_at's value continues with T after the
  // date.
  s.replace(s.find("2025-03-14\""), 10, "2025-02-30");
  EXPECT_EQ(text_error<jt::Ticket>(s), "input is out of range at line 1 column 124");
  EXPECT_EQ(doc_error<jt::Ticket>(s), "input is out of range");
}

TEST(JsonRecord, TaggedRecords) {
  auto disc = [](std::string_view t) { return text_error<jt::Disc>(t); };
  // "type" may come after the kind's keys.
  EXPECT_EQ(text_ok<jt::Disc>(R"({"basis_points":1000,"type":"PERCENT"})"), jt::Disc(jt::Percent{1000}));
  EXPECT_EQ(text_ok<jt::Disc>(R"({"type":"AMOUNT","amount_minor":"500"})"), jt::Disc(jt::Amount{500}));
  // In array form the kind's name comes first, then its fields in order.
  EXPECT_EQ(text_ok<jt::Disc>(R"(["PERCENT",250])"), jt::Disc(jt::Percent{250}));
  EXPECT_EQ(doc_ok<jt::Disc>(R"({"type":"PERCENT","basis_points":1000})"), jt::Disc(jt::Percent{1000}));
  EXPECT_EQ(disc(R"({"basis_points":1})"), "missing field `type` at line 1 column 18");
  // A repeated "type" fails at column 24, the closing quote of the second key.
  EXPECT_EQ(disc(R"({"type":"PERCENT","type":"AMOUNT"})"), "duplicate field `type` at line 1 column 24");
  EXPECT_EQ(disc(R"({"type":"HALF"})"), "unknown variant `HALF`, expected `PERCENT` or `AMOUNT` at line 1 column 14");
  EXPECT_EQ(disc(R"({"type":5})"), "invalid type: integer `5`, expected variant identifier at line 1 column 9");
  EXPECT_EQ(disc(R"({"type":"PERCENT","basis_points":1,"note":"x"})"),
            "unknown field `note`, expected `basis_points` at line 1 column 46");
  EXPECT_EQ(disc(R"({"type":"PERCENT"})"), "missing field `basis_points` at line 1 column 18");
  // ["PERCENT"] gives the kind no fields: 0 against 1.
  EXPECT_EQ(disc(R"(["PERCENT"])"), "invalid length 0, expected struct variant Disc::Percent with 1 element at line 1 column 11");
  // Three fields against the kind's one.
  EXPECT_EQ(disc(R"(["PERCENT",1,2,3])"), "invalid length 3, expected 1 element in sequence at line 1 column 17");
  // An empty array has no kind, reported as the missing "type".
  EXPECT_EQ(disc(R"([])"), "missing field `type` at line 1 column 2");
  EXPECT_EQ(disc(R"("PERCENT")"), "invalid type: string \"PERCENT\", expected internally tagged enum Disc at line 1 column 9");
  EXPECT_EQ(doc_error<jt::Disc>(R"(null)"), "invalid type: null, expected internally tagged enum Disc");
  // A repeated key of the kind is held twice and fails when the kind is read.
  EXPECT_EQ(disc(R"({"basis_points":1,"type":"PERCENT","basis_points":2})"),
            "duplicate field `basis_points` at line 1 column 52");

  // Undeclared keys skipped, the kind without keys.
  EXPECT_EQ(text_ok<jt::Payment>(R"({"id":"p","by":{"type":"GUEST","x":[1],"table_id":"t"}})").by, jt::Who(jt::Guest{"t"}));
  EXPECT_EQ(text_ok<jt::Payment>(R"({"id":"p","by":{"type":"SYSTEM","x":1}})").by, jt::Who(jt::System{}));
  // In array form SYSTEM is its name alone.
  EXPECT_EQ(text_ok<jt::Payment>(R"({"id":"p","by":["SYSTEM"]})").by, jt::Who(jt::System{}));
  // Failures among held members are placed where the enclosing record stopped.
  EXPECT_EQ(text_error<jt::Payment>(R"({"id":"p","by":["SYSTEM",1]})"),
            "invalid length 1, expected 0 elements in sequence at line 1 column 28");
  // Column 31 is the closing brace of "by", not the end of the text: the missing key is found when
  // the kind's object closes.
  EXPECT_EQ(text_error<jt::Payment>(R"({"id":"p","by":{"type":"GUEST"}, "z":1})"),
            "missing field `table_id` at line 1 column 31");

  // Writing puts "type" first; written again from a document the keys come out sorted,
  // basis_points before type.
  EXPECT_EQ(json::to_text(jt::Disc(jt::Percent{1000})), R"({"type":"PERCENT","basis_points":1000})");
  EXPECT_EQ(json::write_compact(*json::parse_document(json::to_text(jt::Disc(jt::Percent{1000})))),
            R"({"basis_points":1000,"type":"PERCENT"})");
}

TEST(JsonRecord, EmbeddingRecord) {
  const std::string detail =
      R"({"lines":[],"id":"b1","payments":[{"id":"p","by":{"type":"SYSTEM"}}],"status":"CLOSED",)"
      R"("extra":{"a":[1,2]},"total_minor":"990","discount":{"type":"AMOUNT","amount_minor":"10"}})";
  // Keys of Head and of Detail are interleaved, and "extra" is skipped.
  jt::Detail d = text_ok<jt::Detail>(detail);
  // label was never given, so it is none.
  EXPECT_EQ(d.head, (jt::Head{"b1", jt::Status::closed, 990, std::nullopt}));
  EXPECT_EQ(d.payments.size(), 1u);
  EXPECT_EQ(d.discount, jt::Disc(jt::Amount{10}));

  // Detail takes no array form: [] is refused, at column 0.
  EXPECT_EQ(text_error<jt::Detail>("[]"), "invalid type: sequence, expected struct Detail at line 1 column 0");
  // Detail's own missing key is reported at the closing brace, column 56.
  EXPECT_EQ(text_error<jt::Detail>(R"({"id":"b1","status":"OPEN","total_minor":"1","lines":[]})"),
            "missing field `payments` at line 1 column 56");
  // The embedded record's failures: found when the object closes, after the own keys.
  EXPECT_EQ(text_error<jt::Detail>(R"({"id":"b1","status":"OPEN","lines":[],"payments":[]})"),
            "missing field `total_minor` at line 1 column 52");
  // The repeated id is reported at column 80, the closing brace, not at the second "id".
  EXPECT_EQ(text_error<jt::Detail>(R"({"id":"b1","id":"b2","status":"OPEN","total_minor":"1","lines":[],"payments":[]})"),
            "duplicate field `id` at line 1 column 80");
  // Head's failure for a null status is placed at column 68, the closing brace.
  EXPECT_EQ(text_error<jt::Detail>(R"({"id":"b1","status":null,"total_minor":"1","lines":[],"payments":[]})"),
            "invalid type: null, expected string or map at line 1 column 68");
  EXPECT_EQ(text_ok<jt::Detail>(R"({"id":"b1","status":{"OPEN":{}},"total_minor":"1","lines":[],"payments":[]})")
                .head.status,
            jt::Status::open);
}

TEST(JsonRecord, ArrayFormDefault) {
  // From an object the absent name reads as none.
  EXPECT_EQ(text_ok<jt::Waiter>(R"({"count":3})"), (jt::Waiter{std::nullopt, 3}));
  EXPECT_EQ(text_error<jt::Waiter>("[]"), "invalid length 1, expected struct Waiter with 2 elements at line 1 column 2");
  EXPECT_EQ(text_ok<jt::Waiter>(R"(["Ayşe",2])"), (jt::Waiter{"Ayşe", 2}));
}

TEST(JsonLimits, DepthAndSkippedNesting) {
  auto nested = [](int n, std::string_view inner) {
    return std::string(static_cast<std::size_t>(n), '[') + std::string(inner) + std::string(static_cast<std::size_t>(n), ']');
  };
  // 127 levels parse; 128 fail at column 128, the bracket that opens the 128th.
  EXPECT_TRUE(json::parse_document(nested(127, "1")).has_value());
  EXPECT_EQ(json::parse_document(nested(128, "1")).error().text(), "recursion limit exceeded at line 1 column 128");
  // Under a skipped key nothing is limited and nothing recurses.
  std::string deep = R"({"id":"a","name":"b","junk":)" + nested(100000, "") + R"(,"price_minor":"1"})";
  // The record reader skips them, while the same text parsed whole as a document exceeds the
  // limit.
  EXPECT_EQ(text_ok<jt::Line>(deep), (jt::Line{"a", "b", 1}));
  EXPECT_EQ(json::parse_document(deep).error().message, "recursion limit exceeded");
}

// Records, lists and what a tagged or embedding record holds back all count towards the
// 127 levels; a failure sits at the bracket that opens the 128th.
TEST(JsonLimits, RecordsListsAndHeldValuesCount) {
  auto brackets = [](int n) { return std::string(static_cast<std::size_t>(n), '['); };
  auto closing = [](int n) { return std::string(static_cast<std::size_t>(n), ']'); };
  struct Case {
    std::string head;  // before the nested arrays
    int levels;        // levels that head opens itself
    std::string tail;  // after them
    std::string ok = "<ok>";  // what the nesting of 127 levels gives
  };
  // Builds the nesting so that head's own levels plus the inner brackets make exactly 127, then
  // one more; the failure column is head.size() + inner_ok + 1, e.g. head {"x": of 5 bytes with
  // one level gives 126 inner brackets and column 132.
  auto check = [&](const auto& read, const Case& c) {
    const int inner_ok = 127 - c.levels;
    std::string ok = c.head + brackets(inner_ok) + closing(inner_ok) + c.tail;
    EXPECT_EQ(read(ok), c.ok) << c.head;
    std::string deep = c.head + brackets(inner_ok + 1) + closing(inner_ok + 1) + c.tail;
    EXPECT_EQ(read(deep), fmt::format("recursion limit exceeded at line 1 column {}", c.head.size() + inner_ok + 1))
        << c.head;
    // The record reader's failure must match parse_document's word for word.
    EXPECT_EQ(json::parse_document(deep).error().text(), read(deep)) << c.head;
  };
  // A member of a tagged record, held until its object closes, in both forms and nested in a
  // record; the kind does not even declare it.
  check(text_error<jt::Who>, {R"({"type":"SYSTEM","x":)", 1, "}"});
  check(text_error<jt::Who>, {R"({"x":)", 1, R"(,"type":"SYSTEM"})"});
  // SYSTEM's array form takes no fields, so even the allowed nesting ends in a length failure at
  // column 263: 10 bytes of head, 126 opening and 126 closing brackets, then the tail's bracket.
  check(text_error<jt::Who>,
        {R"(["SYSTEM",)", 1, "]", "invalid length 1, expected 0 elements in sequence at line 1 column 263"});
  // Two levels: the Payment object and the object of "by".
  check(text_error<jt::Payment>, {R"({"id":"p","by":{"type":"SYSTEM","x":)", 2, "}}"});
  // The keys of the embedded record and every other key of an embedding record are held too.
  check(text_error<jt::Detail>, {R"({"extra":)", 1, R"(,"id":"b1","status":"OPEN","total_minor":"1","lines":[],"payments":[]})"});
  // Four levels: the Detail object, the payments list, the payment object and the object of "by".
  check(text_error<jt::Detail>,
        {R"({"lines":[],"payments":[{"id":"p","by":{"type":"GUEST","table_id":"t","x":)", 4,
         R"(}}],"id":"b1","status":"OPEN","total_minor":"1"})"});

  // Records, lists and enumerations read straight from the text: 62 trees, each an object and
  // its list of kids, then a tree whose list of marks holds a mark in the object form reaches
  // 127 levels; one more tree in its place reaches 128.
  auto trees = [](std::string_view innermost) {
    std::string s;
    for (int i = 0; i < 62; ++i) s += R"({"marks":[],"kids":[)";
    s += innermost;
    for (int i = 0; i < 62; ++i) s += "]}";
    return s;
  };
  // The innermost tree is level 125, its marks list 126 and the map-form mark 127.
  const std::string ok = trees(R"({"kids":[],"marks":["OPEN",{"VOID":null}]})");
  // Here the innermost tree's kids list is 126, the tree inside it 127 and that tree's marks list
  // 128.
  const std::string deep = trees(R"({"marks":[],"kids":[{"marks":[],"kids":[]}]})");
  EXPECT_EQ(text_error<jt::Tree>(ok), "<ok>");
  EXPECT_EQ(doc_error<jt::Tree>(ok), "<ok>");
  // At the list of marks of the tree on level 127.
  const std::size_t at = deep.rfind(R"({"marks":[],"kids":[]})") + 10;
  EXPECT_EQ(text_error<jt::Tree>(deep), "recursion limit exceeded at line 1 column " + std::to_string(at));
  // From a document the same failure arises while parsing, hence the "<parse> " prefix.
  EXPECT_EQ(doc_error<jt::Tree>(deep), "<parse> " + text_error<jt::Tree>(deep));
  // The array form counts alike.
  auto array_trees = [](std::string_view innermost) {
    std::string s;
    // In the array form each tree is [kids, marks]: "[[" opens a tree and its kids list, and
    // "],[]]" closes the list and adds empty marks.
    for (int i = 0; i < 62; ++i) s += "[[";
    s += innermost;
    for (int i = 0; i < 62; ++i) s += "],[]]";
    return s;
  };
  EXPECT_EQ(text_error<jt::Tree>(array_trees(R"([[],["OPEN",{"VOID":null}]])")), "<ok>");
  // The inner [[],[]] tree is level 127 and its empty kids list the 128th; find() + 2 is that
  // bracket's 1-based column.
  const std::string array_deep = array_trees("[[[[],[]]],[]]");
  EXPECT_EQ(text_error<jt::Tree>(array_deep),
            "recursion limit exceeded at line 1 column " + std::to_string(array_deep.find("[[],[]]") + 2));
}

TEST(JsonDocument, SortedMembersLastRepeatWinsAndWriters) {
  auto doc = json::parse_document(R"({"b":1,"a":{"z":null,"y":[true,-2,1.5]},"b":"two","é":"/\u0007\n"})");
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(json::write_compact(*doc), "{\"a\":{\"y\":[true,-2,1.5],\"z\":null},\"b\":\"two\",\"é\":\"/\\u0007\\n\"}");
  // Pretty text indents by two spaces per level; an empty array stays [].
  EXPECT_EQ(json::write_pretty(*json::parse_document(R"({"a":[1,{}],"b":[]})")),
            "{\n  \"a\": [\n    1,\n    {}\n  ],\n  \"b\": []\n}");
  // find returns the member, or nullptr when the key is absent.
  ASSERT_NE(doc->find("b"), nullptr);
  EXPECT_EQ(doc->find("b")->as_string(), "two");
  EXPECT_EQ(doc->find("c"), nullptr);
  // A reformatted text gives the same compact text.
  auto again = json::parse_document("{\n \"é\" : \"/\\u0007\\n\", \"b\":\"two\", \"a\":{\"y\":[ true, -2, 1.5 ],\"z\":null}}");
  EXPECT_EQ(json::write_compact(*again), json::write_compact(*doc));

  json::Writer w;
  // 14 bytes: q, a quote, a backslash, the five short-escape characters, bytes 0x01 and 0x1F, a
  // slash, 0x7F and a two-byte UTF-8 letter.
  w.string(std::string("q\"\\\b\f\n\r\t\x01\x1f/\x7f\xc3\xa7", 14));
  EXPECT_EQ(w.text(), "\"q\\\"\\\\\\b\\f\\n\\r\\t\\u0001\\u001f/\x7f\xc3\xa7\"");
}

TEST(JsonDocument, CompactTextWithoutTheDocument) {
  const std::string_view texts[] = {
      // Sorted by the bytes of the keys once their escapes are resolved, at every level; of a
      // repeated key the last value stands, in the place the key sorts to.
      R"({"b":{"z":1,"y":[{"d":0,"c":0}]},"a":[],"\u0062":"escaped b","":null,"é":1,"e":2,"b":{"k":true}})",
      R"({"x":1,"x":2,"x":{"n":[1,{"q":1,"p":2}]}} )",
      R"({"a\"b":1,"a":2,"a\u0000":3,"A":4})",
      // Numbers as the document holds them; strings written again with only the escapes needed.
      "[-0, 0, -1, 1.50, 1E2, 1e+300, -0.0, 1e-400, 18446744073709551615, 18446744073709551616, -9223372036854775809]",
      R"(["\/\b\f\n\r\t\u0001\u001F\"\\", "\u00e7\ud83d\ude00", "plain é", ""])",
      " \n\t{ \"k\" : [ true , false , null ] }\r\n",
      // Keys sharing long beginnings, one the beginning of another, bytes above 0x7F, a key
      // thrice far apart; objects of a few keys and of many.
      R"({"price_minor_b":1,"price_minor":2,"price_minor_a":3,"\u00ff":4,"~":5,"price_minor":6,"a":7,"price_minor":8})",
      R"({"k00":0,"k07":1,"k14":2,"k21":3,"k28":4,"k35":5,"k02":6,"k09":7,"k16":8,"k23":9,"k30":10,"k37":11,"k04":12,"k11":13,"k18":14,"k25":15,"k32":16,"k39":17,"k06":18,"k13":19,"k20":20,"k27":21,"k34":22,"k01":23,"k08":24,"k15":25,"k22":26,"k29":27,"k36":28,"k03":29,"k10":30,"k17":31,"k24":32,"k31":33,"k38":34,"k05":35,"k12":36,"k19":37,"k26":38,"k33":39,"k07":"last"})",
  };
  for (std::string_view t : texts) {
    // compact_document writes the compact text straight from the input, and it must match parsing
    // and then writing.
    auto compact = json::compact_document(t);
    ASSERT_TRUE(compact.has_value()) << t << ": " << compact.error().text();
    EXPECT_EQ(*compact, json::write_compact(*json::parse_document(t))) << t;
  }
  EXPECT_EQ(*json::compact_document(texts[0]),
            R"({"":null,"a":[],"b":{"k":true},"e":2,"é":1})");
  // -0 becomes 0, 1.50 becomes 1.5, 1E2 the float 100.0, 1e-400 goes to 0.0; 18446744073709551615
  // still fits 64 bits, one more becomes a float, as does -9223372036854775809.
  EXPECT_EQ(*json::compact_document(texts[3]),
            "[0,0,-1,1.5,100.0,1e+300,-0.0,0.0,18446744073709551615,18446744073709551616.0,-9223372036854775808.0]");
  // Failures as parse_document's, at the same places.
  for (std::string_view t : {"", "{\"a\":1,}", "[1,2", "{\"a\":1 \"b\":2}", "[\"\\ud800\"]", "[01]", "[1] x",
                             "{\"a\":[[[[[[[[[[]]]]]]]]]]"}) {
    // Each failure must match parse_document's, message and place.
    EXPECT_EQ(json::compact_document(t).error(), json::parse_document(t).error()) << t;
  }
  const std::string deep = std::string(128, '[') + std::string(128, ']');
  // 128 levels fail at column 128, the same place parse_document gives.
  EXPECT_EQ(json::compact_document(deep).error().text(), "recursion limit exceeded at line 1 column 128");
}

// Strings are scanned many bytes at a time: whatever ends a run of plain bytes is found at
// every length and every place, and a byte above 0x7F anywhere in the run has its UTF-8
// checked, while one just after the string does not count.
TEST(JsonDocument, StringsOfEveryLengthAndPlace) {
  // Lengths 0 to 40 move the closing quote and the placed byte across every offset.
  for (std::size_t len = 0; len <= 40; ++len) {
    const std::string plain(len, 'a');
    auto read = [](const std::string& body) {
      // A second string holding ç follows, so a byte above 0x7F stands just after the tested
      // string's closing quote.
      auto d = json::parse_document("[\"" + body + "\",\"\xC3\xA7\"]");
      return d ? d->as_array()[0].as_string() : d.error().text();
    };
    EXPECT_EQ(read(plain), plain);
    for (std::size_t at = 0; at < len; ++at) {
      auto with = [&](std::string_view piece) { return plain.substr(0, at) + std::string(piece) + plain.substr(at + 1); };
      // The body starts after [" at column 3, so the byte at offset at sits at column at + 3.
      const std::string column = std::to_string(at + 3);
      EXPECT_EQ(read(with("\x01")), "control character (\\u0000-\\u001F) found while parsing a string at line 1 column " + column);
      EXPECT_EQ(read(with("\x1F")), "control character (\\u0000-\\u001F) found while parsing a string at line 1 column " + column);
      // Escapes are resolved in place: \n gives a newline, \" a quote.
      EXPECT_EQ(read(with("\\n")), plain.substr(0, at) + "\n" + plain.substr(at + 1));
      EXPECT_EQ(read(with("\\\"")), plain.substr(0, at) + "\"" + plain.substr(at + 1));
      // Valid UTF-8, 0x7F and a space pass through unchanged.
      EXPECT_EQ(read(with("\xC3\xA7")), with("\xC3\xA7"));
      EXPECT_EQ(read(with("\x7F")), with("\x7F"));
      EXPECT_EQ(read(with(" ")), with(" "));
      // 0xFF, and 0xC3 followed by a plain letter or the quote, fail; only the message's start is
      // compared since a place follows.
      EXPECT_EQ(read(with("\xFF")).substr(0, 26), "invalid unicode code point");
      EXPECT_EQ(read(with("\xC3")).substr(0, 26), "invalid unicode code point");
    }
  }
}

// UTF-8 at the edges of each sequence length, alone and between ASCII letters.
TEST(JsonDocument, Utf8SequencesCheckedAtTheirEdges) {
  const std::pair<std::string_view, bool> cases[] = {
      {"\xC2\x80", true},          {"\xDF\xBF", true},         {"\xC1\xBF", false},  // overlong
      {"\xC2", false},              {"\xC2\x7F", false},        {"\xC2\xC0", false},
      {"\xE0\xA0\x80", true},      {"\xE0\x9F\xBF", false},    {"\xED\x9F\xBF", true},
      {"\xED\xA0\x80", false},     {"\xEF\xBF\xBF", true},     {"\xE1\x80", false},
      {"\xF0\x90\x80\x80", true},  {"\xF0\x8F\xBF\xBF", false}, {"\xF4\x8F\xBF\xBF", true},
      {"\xF4\x90\x80\x80", false}, {"\xF5\x80\x80\x80", false}, {"\x80", false},
  };
  for (const auto& [bytes, valid] : cases) {
    // The sequence sits at offsets 0, 1 and 17 with the same ASCII on both sides, and a valid
    // two-byte letter closes the string.
    for (std::string_view around : {"", "a", "abcdefghijklmnopq"}) {
      const std::string s = std::string(around) + std::string(bytes) + std::string(around) + "\xC3\xA7";
      auto d = json::parse_document("[\"" + s + "\",\"padding to sixteen bytes\"]");
      EXPECT_EQ(d.has_value(), valid) << s;
      if (d) {
        EXPECT_EQ(d->as_array()[0].as_string(), s);
      } else {
        // Each invalid case fails with this message.
        EXPECT_EQ(d.error().message, "invalid unicode code point") << s;
      }
    }
  }
}

TEST(JsonDocument, FoundTextsEscapeControlCharacters) {
  auto err = text_error<jt::Ticket>("\"a\\\"b\\\\c\\td\\re\\nf\\u0001g\\u200bh\"");
  EXPECT_EQ(err, "invalid type: string \"a\\\"b\\\\c\\td\\re\\nf\\u{1}g\\u{200b}h\", expected struct Ticket at line 1 column 32");
  // float_text writes 1e21 with all its digits and ".0", 0.1 as 0.1, and keeps the sign of -0.0.
  EXPECT_EQ(json::detail::float_text(1e21), "1000000000000000000000.0");
  EXPECT_EQ(json::detail::float_text(0.1), "0.1");
  EXPECT_EQ(json::detail::float_text(-0.0), "-0.0");
}

TEST(JsonRecord, WritingFromDeclaration) {
  jt::Line l{"a\"b", "Çay", -500};
  // Fields are written in declaration order, the quote escaped and money as a string.
  EXPECT_EQ(json::to_text(l), R"({"id":"a\"b","name":"Çay","price_minor":"-500"})");
  EXPECT_EQ(json::to_pretty_text(l), "{\n  \"id\": \"a\\\"b\",\n  \"name\": \"Çay\",\n  \"price_minor\": \"-500\"\n}");
  jt::Ticket t = expected_ticket();
  // Writing the whole ticket and reading it back gives the same value.
  EXPECT_EQ(text_ok<jt::Ticket>(json::to_text(t)), t);
}

}  // namespace
}  // namespace pos_core
