// The release state file: the lenient reader and the exact two-space writer.

#include "release/release_state.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pos_core {
namespace {

// Tests ReleaseState::deserialize and serialize. The reader takes an object or an array of up to
// five elements, treats null and a missing key alike except for failed, skips unknown keys and
// keeps duplicate failed entries. Any wrong type, out-of-range number or trailing text fails the
// whole file, with a message giving line and column. The writer emits all five keys in a fixed
// order, indents nested values by two spaces, escapes only what JSON requires and adds no final
// newline, and its output reads back equal. read_error and read_ok wrap the reader, and state
// builds values in field order.
std::string read_error(std::string_view text) {
  auto r = ReleaseState::deserialize(text);
  // A successful parse becomes the marker <ok>, so an expected error text never matches a file
  // that reads.
  return r ? std::string("<ok>") : r.error().text();
}

ReleaseState read_ok(std::string_view text) {
  auto r = ReleaseState::deserialize(text);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text()) << "\n  in: " << text;
  // On failure the expectation above reports the error and the input, and a default state lets the
  // caller's comparison go on.
  return r ? *r : ReleaseState{};
}

ReleaseState state(std::optional<std::string> current, std::optional<std::string> previous,
                   std::optional<Pending> pending, std::vector<std::string> failed,
                   std::optional<std::string> last_result) {
  // Aggregate field order: current, previous, pending, failed, last_result.
  return ReleaseState{std::move(current), std::move(previous), std::move(pending), std::move(failed),
                      std::move(last_result)};
}

TEST(ReleaseState, EveryKeyMayBeAbsent) {
  const ReleaseState none{};
  const struct {
    std::string_view input;
    ReleaseState want;
  } rows[] = {
      {"{}", none},
      {"[]", none},
      {" \n{ }\n", none},
      {R"({"current":"0.1.0"})", state("0.1.0", {}, {}, {}, {})},
      {R"({"current":null,"pending":null,"previous":null,"last_result":null})", none},
      {R"({"note":"elle yazıldı","current":"0.1.0","x":[1,{"y":null}]})", state("0.1.0", {}, {}, {}, {})},
      {R"({"failed":["0.1.5","0.1.5"]})", state({}, {}, {}, {"0.1.5", "0.1.5"}, {})},
      {R"({"pending":{"version":"0.2.0","attempts":4294967295}})",
       state({}, {}, Pending{"0.2.0", 4294967295u}, {}, {})},
      {R"({"pending":{"attempts":0,"version":"0.2.0","extra":true}})", state({}, {}, Pending{"0.2.0", 0}, {}, {})},
      {R"({"pending":["0.2.0",2]})", state({}, {}, Pending{"0.2.0", 2}, {}, {})},
      // The array form: missing trailing fields take the default's values.
      {R"(["0.1.0"])", state("0.1.0", {}, {}, {}, {})},
      {R"(["0.1.0","0.0.9"])", state("0.1.0", "0.0.9", {}, {}, {})},
      {R"([null,null,{"version":"0.2.0","attempts":1},["0.1.5"]])",
       state({}, {}, Pending{"0.2.0", 1}, {"0.1.5"}, {})},
      {R"(["0.1.0",null,null,[],"0.2.0 açılmadı; 0.1.0'e dönüldü"])",
       state("0.1.0", {}, {}, {}, "0.2.0 açılmadı; 0.1.0'e dönüldü")},
  };
  // An empty array, an empty object and all-null keys give the default, and unknown keys, even
  // nested ones, are skipped. Duplicates in failed stay, and attempts reaches 4294967295, the u32
  // maximum. Pending may be an object in any key order or a two-element array.
  for (const auto& r : rows) EXPECT_EQ(read_ok(r.input), r.want) << r.input;
}

TEST(ReleaseState, FailuresFailTheWholeFile) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {R"({"current":"0.1.0","current":"0.2.0"})", "duplicate field `current` at line 1 column 28"},
      {R"(["0.1.0",null,null,[],null,"extra"])", "trailing characters at line 1 column 28"},
      {R"({"failed":null})", "invalid type: null, expected a sequence at line 1 column 14"},
      {R"({"failed":"0.1.5"})", "invalid type: string \"0.1.5\", expected a sequence at line 1 column 17"},
      {R"({"failed":["0.1.5",5]})", "invalid type: integer `5`, expected a string at line 1 column 20"},
      {R"({"pending":{"version":"0.2.0"}})", "missing field `attempts` at line 1 column 30"},
      {R"({"pending":{"attempts":1}})", "missing field `version` at line 1 column 25"},
      {R"({"pending":{"version":"0.2.0","attempts":-1}})",
       "invalid value: integer `-1`, expected u32 at line 1 column 43"},
      {R"({"pending":{"version":"0.2.0","attempts":4294967296}})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 51"},
      {R"({"pending":{"version":"0.2.0","attempts":1.5}})",
       "invalid type: floating point `1.5`, expected u32 at line 1 column 44"},
      {R"({"pending":["0.2.0"]})", "invalid length 1, expected struct Pending with 2 elements at line 1 column 20"},
      {R"({"pending":"0.2.0"})", "invalid type: string \"0.2.0\", expected struct Pending at line 1 column 18"},
      {R"({"current":1})", "invalid type: integer `1`, expected a string at line 1 column 12"},
      {R"("0.1.0")", "invalid type: string \"0.1.0\", expected struct ReleaseState at line 1 column 7"},
      {R"(null)", "invalid type: null, expected struct ReleaseState at line 1 column 4"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"current":"0.1.0"} x)", "trailing characters at line 1 column 21"},
  };
  // A repeated key, a sixth array element, null or a non-list for failed, a missing pending field,
  // an attempts value that is negative, above 4294967295 or fractional, a top level that is not an
  // object or array, empty input and text after the value all fail.
  for (auto [input, want] : rows) EXPECT_EQ(read_error(input), want) << input;
}

TEST(ReleaseState, DefaultIsWrittenAsSevenLines) {
  // The default still writes every key, with null for each absent value and an empty list for
  // failed.
  EXPECT_EQ(ReleaseState{}.serialize(),
            "{\n"
            "  \"current\": null,\n"
            "  \"previous\": null,\n"
            "  \"pending\": null,\n"
            "  \"failed\": [],\n"
            "  \"last_result\": null\n"
            "}");
}

TEST(ReleaseState, PendingAndFailedNestByTwoSpaces) {
  // A nested object or list opens on its key's line, indents its items by four spaces and closes
  // at two.
  EXPECT_EQ(state("0.1.0", {}, Pending{"0.2.0", 1}, {"0.1.5"}, {}).serialize(),
            "{\n"
            "  \"current\": \"0.1.0\",\n"
            "  \"previous\": null,\n"
            "  \"pending\": {\n"
            "    \"version\": \"0.2.0\",\n"
            "    \"attempts\": 1\n"
            "  },\n"
            "  \"failed\": [\n"
            "    \"0.1.5\"\n"
            "  ],\n"
            "  \"last_result\": null\n"
            "}");
  EXPECT_EQ(state("0.1.0", "0.0.9", {}, {"0.1.5", "0.1.6"}, "0.1.6 açılmadı; fabrika sürümüne dönüldü").serialize(),
            "{\n"
            "  \"current\": \"0.1.0\",\n"
            "  \"previous\": \"0.0.9\",\n"
            "  \"pending\": null,\n"
            "  \"failed\": [\n"
            "    \"0.1.5\",\n"
            "    \"0.1.6\"\n"
            "  ],\n"
            "  \"last_result\": \"0.1.6 açılmadı; fabrika sürümüne dönüldü\"\n"
            "}");
}

TEST(ReleaseState, StringsEscapedOnlyWhereTheyMustBe) {
  // A 12-byte current holding a quote, a backslash, a slash, byte 0x01, a newline, a tab and a
  // two-byte UTF-8 ç; pending's version holds a carriage return.
  ReleaseState s = state(std::string("a\"b\\c/d\x01\n\tç", 12), {}, Pending{"x\ry", 4294967295u}, {"\x1f"}, {});
  // Quote and backslash get backslash escapes, newline, tab and carriage return get their short
  // forms, and other control bytes get a four-digit u escape, while the slash and non-ASCII bytes
  // are written as they are.
  EXPECT_EQ(s.serialize(),
            "{\n"
            "  \"current\": \"a\\\"b\\\\c/d\\u0001\\n\\tç\",\n"
            "  \"previous\": null,\n"
            "  \"pending\": {\n"
            "    \"version\": \"x\\ry\",\n"
            "    \"attempts\": 4294967295\n"
            "  },\n"
            "  \"failed\": [\n"
            "    \"\\u001f\"\n"
            "  ],\n"
            "  \"last_result\": null\n"
            "}");
  // The escaped text reads back to the same bytes.
  EXPECT_EQ(read_ok(s.serialize()), s);
}

TEST(ReleaseState, WrittenTextReadsBackEqual) {
  const ReleaseState states[] = {
      {},
      state("0.1.0", {}, {}, {}, {}),
      state("0.2.0", "0.1.0", {}, {"0.1.5"}, {}),
      state({}, {}, Pending{"0.3.0", 3}, {"0.2.1", "0.2.1"}, "0.2.1 açılmadı; fabrika sürümüne dönüldü"),
  };
  for (const auto& s : states) {
    std::string text = s.serialize();
    // The written text ends at the closing brace, with no newline.
    EXPECT_NE(text.back(), '\n');
    EXPECT_EQ(read_ok(text), s) << text;
  }
}

}  // namespace
}  // namespace pos_core
