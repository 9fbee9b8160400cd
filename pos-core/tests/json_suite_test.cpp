// The external JSON conformance suite: every y_ document parses, every n_ document fails,
// and the outcome of every i_ document (where JSON leaves the choice to the parser) is pinned.

#include "json/value.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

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

}  // namespace
}  // namespace pos_core
