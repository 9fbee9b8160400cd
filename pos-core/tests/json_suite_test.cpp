// The external JSON conformance suite: every y_ document parses, every n_ document fails,
// and the outcome of every i_ document (where JSON leaves the choice to the parser) is pinned.
// Then each document again as the value of a key that a record does not declare: that value
// is skipped without being kept, and must be refused exactly as a value that is read.

#include "json/read.hpp"
#include "json/record.hpp"
#include "json/value.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace pos_core::suite {

struct Named {
  std::string id;
  bool operator==(const Named&) const = default;
};
POS_JSON_RECORD(Named);
POS_JSON_DEFINE_RECORD(Named, json::record<Named>("struct Named", json::field("id", &Named::id)))

}  // namespace pos_core::suite

namespace pos_core {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// true: accepted. Numbers beyond the double range are refused ("number out of range"),
// tiny ones become 0; integers beyond 64 bits become doubles; every string must be valid
// UTF-8 without lone surrogates; the depth limit is 127 levels; a byte order mark is not
// white space.
const std::map<std::string, bool> kImplementationDefined = {
    {"i_number_double_huge_neg_exp.json", true},
    {"i_number_huge_exp.json", false},
    {"i_number_neg_int_huge_exp.json", false},
    {"i_number_pos_double_huge_exp.json", false},
    {"i_number_real_neg_overflow.json", false},
    {"i_number_real_pos_overflow.json", false},
    {"i_number_real_underflow.json", true},
    {"i_number_too_big_neg_int.json", true},
    {"i_number_too_big_pos_int.json", true},
    {"i_number_very_big_negative_int.json", true},
    {"i_object_key_lone_2nd_surrogate.json", false},
    {"i_string_1st_surrogate_but_2nd_missing.json", false},
    {"i_string_1st_valid_surrogate_2nd_invalid.json", false},
    {"i_string_UTF-16LE_with_BOM.json", false},
    {"i_string_UTF-8_invalid_sequence.json", false},
    {"i_string_UTF8_surrogate_U+D800.json", false},
    {"i_string_incomplete_surrogate_and_escape_valid.json", false},
    {"i_string_incomplete_surrogate_pair.json", false},
    {"i_string_incomplete_surrogates_escape_valid.json", false},
    {"i_string_invalid_lonely_surrogate.json", false},
    {"i_string_invalid_surrogate.json", false},
    {"i_string_invalid_utf-8.json", false},
    {"i_string_inverted_surrogates_U+1D11E.json", false},
    {"i_string_iso_latin_1.json", false},
    {"i_string_lone_second_surrogate.json", false},
    {"i_string_lone_utf8_continuation_byte.json", false},
    {"i_string_not_in_unicode_range.json", false},
    {"i_string_overlong_sequence_2_bytes.json", false},
    {"i_string_overlong_sequence_6_bytes.json", false},
    {"i_string_overlong_sequence_6_bytes_null.json", false},
    {"i_string_truncated-utf-8.json", false},
    {"i_string_utf16BE_no_BOM.json", false},
    {"i_string_utf16LE_no_BOM.json", false},
    {"i_structure_500_nested_arrays.json", false},
    {"i_structure_UTF-8_BOM_empty_object.json", false},
};

TEST(JsonSuite, EveryDocumentDecided) {
  fs::path dir = fs::path(POS_TESTDATA_DIR) / "JSONTestSuite" / "test_parsing";
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  int y = 0, n = 0, i = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    std::string text = read_file(entry.path());
    auto r = json::parse_document(text);
    switch (name[0]) {
      case 'y':
        ++y;
        EXPECT_TRUE(r.has_value()) << name << ": " << r.error().text();
        break;
      case 'n':
        ++n;
        EXPECT_FALSE(r.has_value()) << name;
        break;
      case 'i': {
        ++i;
        auto it = kImplementationDefined.find(name);
        ASSERT_NE(it, kImplementationDefined.end()) << "unpinned: " << name;
        EXPECT_EQ(r.has_value(), it->second) << name << (r ? "" : ": " + r.error().text());
        break;
      }
      default:
        break;
    }
  }
  EXPECT_GT(y, 90);
  EXPECT_GT(n, 180);
  EXPECT_EQ(i, static_cast<int>(kImplementationDefined.size()));
}

// The compact text of a document, written without making the document, is the text written
// from it, or the same failure.
TEST(JsonSuite, CompactTextWithoutTheDocument) {
  fs::path dir = fs::path(POS_TESTDATA_DIR) / "JSONTestSuite" / "test_parsing";
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  int written = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    for (const std::string& text : {read_file(entry.path()), "{\"b\":" + read_file(entry.path()) + ",\"a\":1}"}) {
      auto doc = json::parse_document(text);
      auto compact = json::compact_document(text);
      if (doc) {
        ++written;
        ASSERT_TRUE(compact.has_value()) << name << ": " << compact.error().text();
        EXPECT_EQ(*compact, json::write_compact(*doc)) << name;
      } else {
        EXPECT_EQ(compact ? "<ok>" : compact.error().text(), doc.error().text()) << name;
      }
    }
  }
  EXPECT_GT(written, 2 * 90);
}

// Under a skipped key the nesting is not limited: these documents fail only for their depth
// when they are read, and are judged by their syntax alone when they are skipped.
const std::map<std::string, std::string> kDeepWhenSkipped = {
    {"i_structure_500_nested_arrays.json", "<ok>"},
    {"n_structure_100000_opening_arrays.json", "expected value"},  // at the record's closing brace
    {"n_structure_open_array_object.json", "expected value"},
};

TEST(JsonSuite, SkippedValuesAreRefusedLikeReadOnes) {
  fs::path dir = fs::path(POS_TESTDATA_DIR) / "JSONTestSuite" / "test_parsing";
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  int checked = 0, deep = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    // In the middle of a record, so that what follows the value is judged as well; and at
    // the very end of the text, where a value cut short meets the end.
    const std::string prefix = "{\n \"id\": \"a\",\n \"skipped\": ";
    const std::string text = prefix + read_file(entry.path()) + "\n}";
    const std::string cut = prefix + read_file(entry.path());
    auto read_cut = json::parse_document(cut);
    auto skipped_cut = json::from_text<suite::Named>(cut);
    if (read_cut || read_cut.error().message != "recursion limit exceeded") {
      EXPECT_EQ(skipped_cut ? "<ok>" : skipped_cut.error().text(), read_cut ? "<ok>" : read_cut.error().text())
          << name << " (cut)";
    }
    auto read = json::parse_document(text);
    auto skipped = json::from_text<suite::Named>(text);
    if (!read && read.error().message == "recursion limit exceeded") {
      ++deep;
      auto it = kDeepWhenSkipped.find(name);
      ASSERT_NE(it, kDeepWhenSkipped.end()) << "unpinned: " << name;
      EXPECT_EQ(skipped ? "<ok>" : skipped.error().message, it->second) << name;
      continue;
    }
    ++checked;
    if (read) {
      EXPECT_TRUE(skipped.has_value()) << name << ": " << skipped.error().text();
      if (skipped) {
        EXPECT_EQ(skipped->id, "a") << name;
      }
    } else {
      // The same text at the same place.
      EXPECT_EQ(skipped ? "<ok>" : skipped.error().text(), read.error().text()) << name;
    }
  }
  EXPECT_EQ(deep, static_cast<int>(kDeepWhenSkipped.size()));
  EXPECT_GT(checked, 300);
}

}  // namespace
}  // namespace pos_core
