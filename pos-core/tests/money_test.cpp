/*
 * Tests the money helpers: the signed minor-unit amount as a JSON string on the wire, its display
 * and editable text, typed and keypad input, equal splits, quick-cash suggestions, and saturating
 * arithmetic, plus the UTF-8 trim and validity checks those parts share. Priced and the one-kind
 * tagged variant send the same wire text through the JSON record reader, directly and after the
 * tag is read, so every source must agree. Table tests name each row with SCOPED_TRACE. Round-trip
 * tests draw many amounts from seeded generators so a failure repeats exactly.
 */
#include "money.hpp"
#include "utf8.hpp"

#include "json/record.hpp"
#include "json/value.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace money = pos_core::money;

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
const std::string kLira = "\xE2\x82\xBA";        // ₺
const std::string kDelete = "\xE2\x8C\xAB";      // ⌫
const std::string kNoBreakSpace = "\xC2\xA0";    // U+00A0

using Amounts = std::vector<std::int64_t>;

}  // namespace

namespace pos_core::money_test {

// A required and an optional amount, and a tagged record whose members are held before they
// are read: the sources a record field meets.
struct Priced {
  // Read with json::Money, so the wire form is a string of digits, not a JSON number.
  std::int64_t price_minor = 0;
  // Read as optional: null or an absent key gives none, as the wire tests check.
  std::optional<std::int64_t> tip_minor;
  // The defaulted comparison lets a test compare a whole decoded record in one check.
  bool operator==(const Priced&) const = default;
};
POS_JSON_RECORD(Priced);
// The record's name and field names are the ones the reader uses in its error texts, such as the
// one checked for an absent price_minor.
POS_JSON_DEFINE_RECORD(Priced, json::record<Priced>("struct Priced",
                                                    json::field<json::Money>("price_minor", &Priced::price_minor),
                                                    json::field<json::Optional<json::Money>>("tip_minor",
                                                                                             &Priced::tip_minor)))

struct Cut {
  // Cut's single amount is read through the same Money field as Priced.
  std::int64_t amount_minor = 0;
  bool operator==(const Cut&) const = default;
};
using Tagged = std::variant<Cut>;
POS_JSON_RECORD(Tagged);
POS_JSON_DEFINE_TAGGED(Tagged, json::tagged<Tagged>("internally tagged enum Tagged", "type",
                                                    json::kind("CUT", json::record<Cut>("struct variant Tagged::Cut",
                                                                                        json::field<json::Money>(
                                                                                            "amount_minor",
                                                                                            &Cut::amount_minor)))))

}  // namespace pos_core::money_test

// ---------------------------------------------------------------- wire text

TEST(MoneyWire, ReadsDecimalIntegers) {
  struct Case {
    std::string_view text;
    std::int64_t amount;
  };
  // Leading zeros do not count toward the range: thirty digits that reduce to 42 are accepted.
  const Case cases[] = {
      {"12345", 12345},
      {"+5", 5},
      {"007", 7},
      {"0", 0},
      {"+0", 0},
      {"-0", 0},
      {"-500", -500},
      {"000000000000000000000000000042", 42},
      {"9223372036854775807", kMax},
      {"-9223372036854775808", kMin},
      {"+9223372036854775807", kMax},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = money::deserialize_minor(c.text);
    // ASSERT rather than EXPECT, so the value is not read after a failed parse.
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(*r, c.amount);
  }
}

// Digits are checked from the left, and the first fault decides the error. "99999999999999999999x"
// leaves the range before reaching the x, so the sign decides between too large and too small.
// "922337203685477580x9" is still within range (18 digits) when it reaches the x.
TEST(MoneyWire, ReportsFirstFaultFromTheLeft) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  const Case cases[] = {
      {"", "cannot parse integer from empty string"},
      {"+", "invalid digit found in string"},
      {"-", "invalid digit found in string"},
      {"12,50", "invalid digit found in string"},
      {"12.50", "invalid digit found in string"},
      {"1e3", "invalid digit found in string"},
      {" 5", "invalid digit found in string"},
      {"5 ", "invalid digit found in string"},
      {"--5", "invalid digit found in string"},
      {"+-5", "invalid digit found in string"},
      {"0x10", "invalid digit found in string"},
      {"\xD9\xA5", "invalid digit found in string"},  // Arabic-Indic five
      {"9223372036854775808", "number too large to fit in target type"},
      {"+9223372036854775808", "number too large to fit in target type"},
      {"-9223372036854775809", "number too small to fit in target type"},
      {"99999999999999999999x", "number too large to fit in target type"},
      {"-99999999999999999999x", "number too small to fit in target type"},
      // A non-digit before the value leaves the range decides instead.
      {"922337203685477580x9", "invalid digit found in string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = money::deserialize_minor(c.text);
    // Streams the amount that was wrongly accepted.
    ASSERT_FALSE(r.has_value()) << *r;
    EXPECT_EQ(r.error(), c.error);
  }
}

// The reader gives the same amount or the same text from a value, from JSON text, from a
// parsed document and from held members; the optional form reads null and absence as none.
TEST(MoneyWire, SameOnEverySource) {
  using pos_core::json::Value;
  namespace mt = pos_core::money_test;
  // Each case is run through the value reader, a record parsed from text, a record from a parsed
  // document, the tagged variant, and both optional forms.
  struct Case {
    std::string_view json;  // the field's JSON value
    std::string result;     // the amount, or the error without position
  };
  const Case cases[] = {
      {R"("12345")", "12345"},
      {R"("+5")", "5"},
      {R"("-0")", "0"},
      {R"("-9223372036854775808")", "-9223372036854775808"},
      {R"("")", "cannot parse integer from empty string"},
      {R"("12.50")", "invalid digit found in string"},
      {R"(" 5")", "invalid digit found in string"},
      {R"("\u0035")", "5"},  // escapes are resolved first
      {R"("9223372036854775808")", "number too large to fit in target type"},
      {R"("-99999999999999999999x")", "number too small to fit in target type"},
      {"12345", "invalid type: integer `12345`, expected a string"},
      {"-1.5", "invalid type: floating point `-1.5`, expected a string"},
      {"null", "invalid type: null, expected a string"},
      {"[]", "invalid type: sequence, expected a string"},
  };
  // Shows success as the decimal amount and failure as the error text, so both outcomes compare
  // against one string.
  auto shown = [](const auto& r) { return r ? std::to_string(*r) : r.error().text(); };
  // Cuts the " at line ..." suffix that text parsing adds, so its errors match those read from a
  // value, which carry no position.
  auto unplaced = [](std::string t) { return t.substr(0, t.find(" at line ")); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // Every case's JSON is valid on its own, so the document is dereferenced without a check.
    const Value v = *pos_core::json::parse_document(c.json);
    EXPECT_EQ(shown(money::deserialize_minor(v)), c.result);
    const std::string record = R"({"price_minor":)" + std::string(c.json) + "}";
    auto from_text = pos_core::json::from_text<mt::Priced>(record);
    // The position is removed here and then checked on its own below.
    EXPECT_EQ(from_text ? std::to_string(from_text->price_minor) : unplaced(from_text.error().text()), c.result);
    if (!from_text) {
      // At the value's last byte; an array's failure sits on the byte before it.
      EXPECT_EQ(from_text.error().position->column, record.size() - (c.json == "[]" ? 3 : 1));
    }
    // A record read from an already parsed document has no source position, so its error is
    // compared as it is.
    auto from_doc = pos_core::json::from_value<mt::Priced>(*pos_core::json::parse_document(record));
    EXPECT_EQ(from_doc ? std::to_string(from_doc->price_minor) : from_doc.error().text(), c.result);
    // The tag comes after the amount, so the amount must be kept until "CUT" selects Cut.
    auto held = pos_core::json::from_text<mt::Tagged>(R"({"amount_minor":)" + std::string(c.json) + R"(,"type":"CUT"})");
    EXPECT_EQ(held ? std::to_string(std::get<mt::Cut>(*held).amount_minor) : unplaced(held.error().text()), c.result);

    // The optional form: null is none, everything else as the required form.
    auto optional = money::deserialize_minor(&v);
    // The optional reader differs from the required one only on null, which it reads as none.
    const std::string want = c.json == "null" ? "none" : c.result;
    EXPECT_EQ(optional ? (*optional ? std::to_string(**optional) : "none") : optional.error().text(), want);
    // price_minor is a valid "1", so only the tip decides whether the record reads.
    auto tip = pos_core::json::from_text<mt::Priced>(R"({"price_minor":"1","tip_minor":)" + std::string(c.json) + "}");
    EXPECT_EQ(tip ? (tip->tip_minor ? std::to_string(*tip->tip_minor) : "none") : unplaced(tip.error().text()), want);
  }
  // An absent key is none for the optional form and missing for the required one.
  const Value doc = *pos_core::json::parse_document(R"({"price_minor":"7"})");
  // Looking up an absent key gives the pointer form nothing to read, and that is none rather than
  // an error.
  EXPECT_EQ(money::deserialize_minor(doc.find("tip_minor")).value(), std::nullopt);
  EXPECT_EQ(pos_core::json::from_value<mt::Priced>(doc).value(), (mt::Priced{7, std::nullopt}));
  // The required field reports its own absence by name.
  EXPECT_EQ(pos_core::json::from_text<mt::Priced>(R"({"tip_minor":"7"})").error().message, "missing field `price_minor`");
}

// Writing is plain decimal with a leading minus only. kMin's digits come out whole, with no
// overflow when the sign is taken off.
TEST(MoneyWire, WritesDigitsAndSign) {
  EXPECT_EQ(money::serialize_minor(0), "0");
  EXPECT_EQ(money::serialize_minor(12345), "12345");
  EXPECT_EQ(money::serialize_minor(-500), "-500");
  EXPECT_EQ(money::serialize_minor(kMax), "9223372036854775807");
  EXPECT_EQ(money::serialize_minor(kMin), "-9223372036854775808");
}

TEST(MoneyWire, WrittenTextReadsBack) {
  // A fixed seed makes the 2000 drawn amounts the same on every run.
  std::mt19937_64 rng(20240601);
  std::vector<std::int64_t> amounts = {0, 1, -1, 9, 10, -10, kMax, kMin, kMax - 1, kMin + 1};
  // Casting the unsigned draw to int64 gives negative values as well as positive ones.
  for (int i = 0; i < 2000; ++i) amounts.push_back(static_cast<std::int64_t>(rng()));
  for (const auto amount : amounts) {
    const auto r = money::deserialize_minor(money::serialize_minor(amount));
    ASSERT_TRUE(r.has_value()) << amount;
    EXPECT_EQ(*r, amount);
  }
}

// ---------------------------------------------------------------- display text

TEST(MoneyFormat, DisplayText) {
  // Display text groups thousands with dots, writes two minor digits after a comma, and ends with
  // a space and the lira sign. For example, 123456 becomes 1234 lira and 56 and is shown as
  // "1.234,56". kMin shows its full magnitude, ending in 758,08.
  struct Case {
    std::int64_t amount;
    std::string text;
  };
  const Case cases[] = {
      {0, "0,00 " + kLira},
      {5, "0,05 " + kLira},
      {99, "0,99 " + kLira},
      {100, "1,00 " + kLira},
      {99999, "999,99 " + kLira},
      {100000, "1.000,00 " + kLira},
      {123456, "1.234,56 " + kLira},
      {1234567, "12.345,67 " + kLira},
      {12345678, "123.456,78 " + kLira},
      {100000000, "1.000.000,00 " + kLira},
      {-5, "-0,05 " + kLira},
      {-100, "-1,00 " + kLira},
      {-123456, "-1.234,56 " + kLira},
      {kMax, "92.233.720.368.547.758,07 " + kLira},
      {kMin, "-92.233.720.368.547.758,08 " + kLira},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amount);
    EXPECT_EQ(money::format_minor(c.amount), c.text);
  }
}

// Editable text has no grouping. It drops a zero fraction (1200 gives "12") but keeps both minor
// digits when they are not zero (1250 gives "12,50", 5 gives "0,05").
TEST(MoneyFormat, EditableText) {
  struct Case {
    std::int64_t amount;
    std::string_view text;
  };
  const Case cases[] = {
      {1200, "12"},
      {1250, "12,50"},
      {1205, "12,05"},
      {5, "0,05"},
      {0, "0"},
      {123456, "1234,56"},
      {100000000, "1000000"},
      {-550, "-5,50"},
      {-500, "-5"},
      {-50, "-0,50"},
      {kMax, "92233720368547758,07"},
      {kMin, "-92233720368547758,08"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amount);
    EXPECT_EQ(money::format_input(c.amount), c.text);
  }
}

// ---------------------------------------------------------------- typed text

TEST(MoneyParse, AcceptsTypedAmounts) {
  // Typed text uses a comma as the decimal mark, and one fraction digit stands for tens of minor
  // units: ",5" gives 50 and ",05" gives 5. A sign may come first, a trailing comma adds nothing,
  // and white space around the number is trimmed.
  struct Case {
    std::string text;
    std::int64_t amount;
  };
  const Case cases[] = {
      {"12,5", 1250},
      {"12,50", 1250},
      {"12,05", 1205},
      {"12", 1200},
      {"12,", 1200},
      {",5", 50},
      {",05", 5},
      {",", 0},
      {"0,", 0},
      {"007,5", 750},
      {"+5", 500},
      {"-5", -500},
      {"-5,50", -550},
      {"-0,50", -50},
      {"-0,05", -5},
      {"-0", 0},
      {"  12,5  ", 1250},
      {"\t12,5\n", 1250},
      {kNoBreakSpace + "12,5" + kNoBreakSpace, 1250},
      {"\xE3\x80\x80" "12,5" "\xE2\x80\xAF", 1250},  // ideographic and narrow no-break spaces
      {"\xE2\x80\x8A\xE1\x9A\x80" "7" "\xC2\x85\xE2\x80\xA8\xE2\x80\xA9\xE2\x81\x9F", 700},
      {"92233720368547758,07", kMax},
      {"-92233720368547758,08", kMin},
      {"92233720368547758", 9223372036854775800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = money::parse_minor(c.text);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, c.amount);
  }
}

TEST(MoneyParse, RefusesEverythingElse) {
  // Rows are refused for a dot, a second comma, a third fraction digit, a sign inside the
  // fraction, an inner space, a bare sign or a sign before a bare comma, or an amount whose minor
  // value leaves the int64 range.
  const std::string cases[] = {
      "",
      "   ",
      kNoBreakSpace + kNoBreakSpace,
      "12.5",
      "1.234,56",
      "1,234",
      "12,5x",
      "1 234",
      "12,00 " + kLira,
      "5,-1",
      "5,+1",
      "1,2,3",
      "+",
      "-",
      "-,5",
      "+,5",
      "12, 5",
      "12,5.",
      "1e3",
      "\xE2\x80\x8B" "5",  // zero-width space is not white space
      "92233720368547758,08",
      "-92233720368547758,09",
      "92233720368547759",
      "9223372036854775807",
      "99999999999999999999",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(money::parse_minor(text), std::nullopt);
  }
}

// Every display text ends with the lira sign, and most also carry dots, so none of them reads as
// typed input. This holds even for 0, shown as "0,00" with the sign.
TEST(MoneyParse, DisplayTextIsNeverAccepted) {
  for (const std::int64_t amount : {std::int64_t{0}, std::int64_t{5}, std::int64_t{1200},
                                    std::int64_t{123456}, std::int64_t{-550}, kMax, kMin}) {
    SCOPED_TRACE(amount);
    EXPECT_EQ(money::parse_minor(money::format_minor(amount)), std::nullopt);
  }
}

// The editable text of every amount must parse back to the same amount, including both ends of the
// range and their near neighbours.
TEST(MoneyParse, EditableTextReadsBackOverTheWholeRange) {
  std::vector<std::int64_t> amounts = {kMax, kMin, kMax - 1, kMin + 1, kMax - 99, kMin + 99,
                                       kMax / 100 * 100, kMin / 100 * 100};
  for (std::int64_t a = -1000; a <= 1000; ++a) amounts.push_back(a);
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    const auto raw = static_cast<std::int64_t>(rng());
    amounts.push_back(raw);
    // Dividing then multiplying truncates toward zero and gives whole-lira amounts, which format
    // without a fraction.
    amounts.push_back(raw / 100 * 100);          // whole lira
    // Shifting by 0 to 62 bits spreads magnitudes from tiny to huge. A right shift keeps a
    // negative value's sign.
    amounts.push_back(raw >> (rng() % 63));      // small and large magnitudes alike
  }
  for (const auto amount : amounts) {
    const auto text = money::format_input(amount);
    const auto back = money::parse_minor(text);
    ASSERT_TRUE(back.has_value()) << amount << " -> " << text;
    ASSERT_EQ(*back, amount) << text;
  }
}

// ---------------------------------------------------------------- keypad

TEST(MoneyKeypad, AppliesOneKey) {
  // Keys that are not a single digit, a comma or delete leave the text as it is. A comma on empty
  // text gives "0,", and a second comma is ignored. A digit replaces a lone "0". Accepted rows
  // keep at most two digits after the comma and nine in all: "1234567,8" plus 9 makes nine digits
  // and is taken, while "12345678,9" plus 1 would make ten and is refused.
  struct Case {
    std::string text;
    std::string key;
    std::string_view result;
  };
  const Case cases[] = {
      // comma
      {"", ",", "0,"},
      {"0", ",", "0,"},
      {"12", ",", "12,"},
      {"12,", ",", "12,"},
      {"12,5", ",", "12,5"},
      {"123456789", ",", "123456789,"},
      // digits
      {"", "5", "5"},
      {"", "0", "0"},
      {"0", "5", "5"},
      {"0", "0", "0"},
      {"0,", "5", "0,5"},
      {"0,5", "0", "0,50"},
      {"12,5", "3", "12,53"},
      {"12,53", "4", "12,53"},
      {"12345678", "9", "123456789"},
      {"123456789", "1", "123456789"},
      {"123456789,", "1", "123456789,"},
      {"1234567,8", "9", "1234567,89"},
      {"12345678,", "9", "12345678,9"},
      {"12345678,9", "1", "12345678,9"},
      // delete
      {"12,5", kDelete, "12,"},
      {"12,", kDelete, "12"},
      {"5", kDelete, ""},
      {"", kDelete, ""},
      {"12" + kLira, kDelete, "12"},  // a whole character, not one byte
      // refused keys
      {"12", ".", "12"},
      {"12", "x", "12"},
      {"12", "-", "12"},
      {"12", "", "12"},
      {"12", "55", "12"},
      {"12", "\xD9\xA5", "12"},  // a digit of another script
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " + " + c.key);
    EXPECT_EQ(money::edit_amount_text(c.text, c.key), c.result);
  }
}

TEST(MoneyKeypad, DeleteDropsAStrayByteAlone) {
  // An invalid tail is removed byte by byte rather than eating the digits.
  EXPECT_EQ(money::edit_amount_text("12\x80", kDelete), "12");
  // The cut-short three-byte sequence is taken apart one byte per delete, so the 2 is never
  // reached.
  EXPECT_EQ(money::edit_amount_text("12\xE2\x82", kDelete), "12\xE2");
}

TEST(MoneyKeypad, TypedTextAlwaysParsesWithinNineDigits) {
  // Any key sequence gives a text that parse_minor accepts, at most 999999999,99 lira.
  const std::string keys[] = {"0", "1", "5", "9", ",", kDelete};
  // Fixed seed: 500 runs of 30 random keys each, the same on every run.
  std::mt19937 rng(99);
  for (int run = 0; run < 500; ++run) {
    std::string text;
    for (int i = 0; i < 30; ++i) {
      text = money::edit_amount_text(text, keys[rng() % std::size(keys)]);
      // Deleting can empty the text, and parse_minor refuses empty text, so that state is skipped
      // rather than parsed.
      if (text.empty()) continue;
      const auto amount = money::parse_minor(text);
      ASSERT_TRUE(amount.has_value()) << text;
      // The keys include no minus sign, so every amount stays at zero or above.
      ASSERT_GE(*amount, 0) << text;
      ASSERT_LE(*amount, 99999999999) << text;
    }
  }
}

// ---------------------------------------------------------------- arithmetic

TEST(MoneySplit, EqualParts) {
  // The total is split into equal parts, and the remainder goes one minor unit each to the first
  // parts. For example, 100 over 3 gives 33 remainder 1, so {34, 33, 33}, and kMax over 2 gives a
  // 1 on the first half. A total of zero or less, or zero persons, gives no parts. A total smaller
  // than the number of persons gives zero parts.
  struct Case {
    std::int64_t total;
    std::uint32_t persons;
    Amounts parts;
  };
  const Case cases[] = {
      {100, 3, {34, 33, 33}},
      {2, 3, {1, 1, 0}},
      {1, 3, {1, 0, 0}},
      {10001, 4, {2501, 2500, 2500, 2500}},
      {7, 1, {7}},
      {0, 3, {}},
      {-5, 2, {}},
      {100, 0, {}},
      {kMin, 3, {}},
      {kMax, 1, {kMax}},
      {kMax, 2, {4611686018427387904, 4611686018427387903}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.total << " / " << c.persons);
    EXPECT_EQ(money::split_equal(c.total, c.persons), c.parts);
  }
}

TEST(MoneySplit, PartsAddUpAndDifferByOneAtMost) {
  for (const std::int64_t total : {std::int64_t{1}, std::int64_t{999}, std::int64_t{123457}, kMax}) {
    for (const std::uint32_t persons : {1u, 2u, 7u, 13u, 100u}) {
      SCOPED_TRACE(::testing::Message() << total << " / " << persons);
      const auto parts = money::split_equal(total, persons);
      // Every positive total gives one part per person, even when some parts are zero.
      ASSERT_EQ(parts.size(), persons);
      std::uint64_t sum = 0;  // the parts of kMax stay within u64
      for (const auto p : parts) sum += static_cast<std::uint64_t>(p);
      EXPECT_EQ(sum, static_cast<std::uint64_t>(total));
      // The first part is the largest and the last the smallest, so their difference bounds every
      // pair.
      EXPECT_LE(parts.front() - parts.back(), 1);
      // Reverse iterators check that the parts never rise from front to back.
      EXPECT_TRUE(std::is_sorted(parts.rbegin(), parts.rend()));
    }
  }
}

// The due comes first, then the due rounded up to larger steps, with repeats dropped and at most
// four amounts. For example, 12345 rounds up to 15000 at the 5000 step, 20000 twice, then 50000,
// which gives four amounts. 50000 is already a multiple of several steps, so only 60000 and 100000
// join it. A due of zero or less gives nothing.
TEST(MoneyQuickCash, Suggestions) {
  struct Case {
    std::int64_t due;
    Amounts amounts;
  };
  const Case cases[] = {
      {1, {1, 5000, 10000, 20000}},
      {4999, {4999, 5000, 10000, 20000}},
      {5000, {5000, 10000, 20000, 50000}},
      {5001, {5001, 10000, 20000, 50000}},
      {12345, {12345, 15000, 20000, 50000}},
      {10000, {10000, 20000, 50000, 100000}},
      {50000, {50000, 60000, 100000}},
      {99999, {99999, 100000}},
      {100000, {100000}},
      {150000, {150000, 160000, 200000}},
      {0, {}},
      {-1, {}},
      {kMin, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.due);
    EXPECT_EQ(money::quick_cash_amounts(c.due), c.amounts);
  }
}

TEST(MoneyQuickCash, SkipsStepsBeyondTheRange) {
  // Every rounded-up multiple of kMax lies beyond the range.
  EXPECT_EQ(money::quick_cash_amounts(kMax), (Amounts{kMax}));
  // Only the 5000 step still fits: ...775000; ...780000 for 10000 and above does not.
  EXPECT_EQ(money::quick_cash_amounts(9223372036854770001),
            (Amounts{9223372036854770001, 9223372036854775000}));
  // A due that is a multiple of every step is its own rounding: the due alone.
  EXPECT_EQ(money::quick_cash_amounts(9223372036854700000), (Amounts{9223372036854700000}));
}

// The difference is floored at zero and capped at kMax without wrapping. For example, -5 minus -10
// is 5, and 0 minus kMin would be 2^63, so it stops at kMax.
TEST(MoneyArithmetic, ClampSubNeverNegativeNorWrapping) {
  struct Case {
    std::int64_t a, b, result;
  };
  const Case cases[] = {
      {5000, 4250, 750},
      {4250, 5000, 0},
      {4250, 4250, 0},
      {0, 0, 0},
      {-5, -10, 5},
      {-10, -5, 0},
      {kMax, -1, kMax},     // would overflow upwards: saturates
      {kMax, kMin, kMax},
      {kMin, 1, 0},         // would overflow downwards: clamps to zero
      {kMin, kMax, 0},
      {0, kMin, kMax},
      {kMax, kMax, 0},
      {kMin, kMin, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a << " - " << c.b);
    EXPECT_EQ(money::clamp_sub(c.a, c.b), c.result);
  }
}

// Both operations stop at the nearest end of the range instead of wrapping. kMax plus kMin is
// exactly -1. -1 minus kMin is exactly kMax. -2 minus kMax would be one below kMin, so it stops at
// kMin.
TEST(MoneyArithmetic, SaturatingAddAndSub) {
  struct Case {
    std::int64_t a, b, sum, difference;
  };
  const Case cases[] = {
      {2, 3, 5, -1},
      {-2, -3, -5, 1},
      {kMax, 1, kMax, kMax - 1},
      {kMax, kMax, kMax, 0},
      {kMin, -1, kMin, kMin + 1},
      {kMin, kMin, kMin, 0},
      {kMax, kMin, -1, kMax},
      {kMin, kMax, -1, kMin},
      {0, kMin, kMin, kMax},
      {-1, kMin, kMin, kMax},
      {-2, kMax, kMax - 2, kMin},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a << ", " << c.b);
    EXPECT_EQ(money::saturating_add(c.a, c.b), c.sum);
    EXPECT_EQ(money::saturating_sub(c.a, c.b), c.difference);
  }
}

// The one trim behind money, the store's token and the release texts.
TEST(Utf8, TrimsUnicodeWhiteSpace) {
  using pos_core::utf8::trim_white_space;
  // White space of any Unicode kind is trimmed from both ends, while the inner space in "a b" is
  // kept.
  EXPECT_EQ(trim_white_space("\u00a0\t key\u2003\n"), "key");
  EXPECT_EQ(trim_white_space(" \u3000 "), "");
  EXPECT_EQ(trim_white_space("a b"), "a b");
  EXPECT_EQ(trim_white_space(" \xff "), "\xff");  // a broken byte is kept, not eaten
  // A cut-short sequence at the end is not white space, so its bytes are kept.
  EXPECT_EQ(trim_white_space("x\xe2\x80"), "x\xe2\x80");
}

// The one strict check behind the JSON reader, the release state and the platform's files.
TEST(Utf8, ValidRefusesWhatIsNotStrictUtf8) {
  struct Case {
    const char* what;
    std::string_view text;
    bool valid;
  };
  const Case cases[] = {
      {"empty", "", true},
      {"Turkish letters", "\xC3\x87i\xC4\x9F k\xC3\xB6" "fte \xE2\x82\xBA", true},
      {"four bytes", "\xF0\x9F\x8D\xBD", true},
      {"the last code point", "\xF4\x8F\xBF\xBF", true},
      {"a lone continuation", "\x80", false},
      {"two-byte overlong", "\xC1\xBF", false},
      {"three-byte overlong", "\xE0\x9F\xBF", false},
      {"four-byte overlong", "\xF0\x8F\xBF\xBF", false},
      {"a surrogate", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"no such lead", "\xF5\x80\x80\x80", false},
      {"cut short", "\xE2\x82", false},
      {"a continuation missing", "\xE2\x82" "a", false},
  };
  // Alone, and inside runs of ASCII long enough to be passed over a word at a time.
  const std::string runs[] = {"", "abcdefg", "abcdefgh", "abcdefghijklmnopq"};
  for (const Case& c : cases) {
    for (const std::string& before : runs) {
      for (const std::string& after : runs) {
        const std::string text = before + std::string(c.text) + after;
        // The failure names the case and the length of the run before it.
        EXPECT_EQ(pos_core::utf8::valid(text), c.valid) << c.what << " after " << before.size() << " bytes";
      }
    }
  }
}

// Every sequence of up to four bytes drawn from the edges of UTF-8's byte ranges (and every
// pair of bytes): valid exactly when decoding and encoding again gives the same bytes, which
// holds for well-formed text only, as an ill-formed sequence comes back as U+FFFD.
TEST(Utf8, ValidAgreesWithTheDecoderOnEverySequenceAtTheEdges) {
  namespace utf8 = pos_core::utf8;
  // Decoding then encoding returns the same bytes only when every sequence was well formed.
  const auto round_trips = [](const std::string& text) { return utf8::encode(utf8::decode(text)) == text; };
  // Each byte string is checked alone and inside ASCII padding. The first disagreement prints the
  // bytes in hex and returns false, so the caller stops instead of reporting thousands of
  // failures.
  const auto check = [&](const std::string& bytes) {
    for (const std::string& text : {bytes, "abcdefgh" + bytes + "ijklmnop"}) {
      if (utf8::valid(text) != round_trips(text)) {
        std::string hex;
        for (const char b : bytes) hex += fmt::format(" {:02X}", static_cast<unsigned char>(b));
        ADD_FAILURE() << "valid() is " << utf8::valid(text) << " for" << hex << " (" << text.size() << " bytes)";
        return false;
      }
    }
    return true;
  };
  // All 65536 two-byte pairs are checked first.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      if (!check({static_cast<char>(a), static_cast<char>(b)})) return;
    }
  }
  // These 20 bytes sit at the edges of UTF-8's lead and continuation ranges. Combinations of them
  // reach every boundary case.
  const unsigned char edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                                 0xC1, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  // Each pass appends every edge byte to the previous length's strings: 20, 400, 8000 and then
  // 160000 strings at four bytes.
  std::vector<std::string> sequences{""};
  for (int length = 1; length <= 4; ++length) {
    std::vector<std::string> longer;
    for (const std::string& s : sequences) {
      for (const unsigned char e : edges) longer.push_back(s + static_cast<char>(e));
    }
    for (const std::string& s : longer) {
      if (!check(s)) return;
    }
    sequences = std::move(longer);
  }
}
