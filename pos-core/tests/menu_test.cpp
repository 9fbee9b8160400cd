// The menu records as the snapshot carries them, from the parsed snapshot and the cache text.

#include "menu.hpp"

#include "json/value.hpp"
#include "record_test_support.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pos_core {
namespace {

using testing::doc_error;
using testing::doc_ok;
using testing::replaced;
using testing::SourceCase;
using testing::text_error;
using testing::text_ok;

// One snapshot in both shapes the readers accept: objects with named keys, and positional arrays.
// Modifier m-patates is given as [id, name, delta] and product p-corba as [id, name, price,
// sold_out, groups]. Prices are strings of minor units, and updated_at carries a +03:00 offset.
const std::string kMenu = R"({
  "locale": "tr",
  "updated_at": "2025-03-14T08:00:00+03:00",
  "categories": [
    {
      "id": "c-ana",
      "name": "Ana yemekler",
      "products": [
        {
          "id": "p-kofte",
          "name": "Izgara köfte",
          "price_minor": "32000",
          "sold_out": false,
          "modifier_groups": [
            {
              "id": "g-yan",
              "name": "Yanında",
              "is_required": true,
              "min_selection": 0,
              "max_selection": 1,
              "modifiers": [
                {"id": "m-pilav", "name": "Pilav", "price_delta_minor": "0"},
                ["m-patates", "Patates", "-500"]
              ]
            }
          ]
        },
        {"id": "p-gunun", "name": "Günün yemeği", "sold_out": true, "modifier_groups": []},
        ["p-corba", "Mercimek çorbası", null, false, []]
      ]
    },
    {"id": "c-bos", "name": "Tatlılar", "products": []}
  ]
})";

Menu expected_menu() {
  // Field order follows the positional forms; the string "-500" is read as the signed value -500.
  MenuModifierGroup side{"g-yan", "Yanında", true, 0, 1, {{"m-pilav", "Pilav", 0}, {"m-patates", "Patates", -500}}};
  MenuCategory mains{"c-ana",
                     "Ana yemekler",
                     {{"p-kofte", "Izgara köfte", 32000, false, {side}},
                      {"p-gunun", "Günün yemeği", std::nullopt, true, {}},
                      {"p-corba", "Mercimek çorbası", std::nullopt, false, {}}}};
  // 08:00 at +03:00 is 05:00 UTC, so the instant parsed from the snapshot equals this one.
  return Menu{"tr", *json::parse_instant("2025-03-14T05:00:00Z"), {mains, {"c-bos", "Tatlılar", {}}}};
}

// doc_ok reads from the parsed document and text_ok from the text. Both must agree, also on text
// rewritten by write_compact.
TEST(Menu, ReadsFromSnapshotAndCache) {
  const Menu want = expected_menu();
  EXPECT_EQ(doc_ok<Menu>(kMenu), want);
  EXPECT_EQ(text_ok<Menu>(kMenu), want);
  auto doc = json::parse_document(kMenu);
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(text_ok<Menu>(json::write_compact(*doc)), want);
  // The whole menu in array form: locale, instant, categories.
  EXPECT_EQ(text_ok<Menu>(R"(["tr","2025-03-14T05:00:00Z",[]])"), (Menu{"tr", want.updated_at, {}}));
}

TEST(Menu, PriceAbsentNullOrZero) {
  const Menu m = doc_ok<Menu>(kMenu);
  ASSERT_EQ(m.categories.at(0).products.size(), 3u);
  EXPECT_EQ(m.categories[0].products[1].price_minor, std::nullopt);  // key absent
  EXPECT_EQ(m.categories[0].products[2].price_minor, std::nullopt);  // null in the array form
  // A "0" price reads as 0, kept apart from absent and null, which both give nullopt.
  EXPECT_EQ(doc_ok<Menu>(replaced(kMenu, R"("32000")", R"("0")")).categories[0].products[0].price_minor, 0);
  EXPECT_EQ(doc_ok<Menu>(replaced(kMenu, R"("32000")", "null")).categories[0].products[0].price_minor, std::nullopt);
}

TEST(Menu, Failures) {
  // Each case replaces from with to in kMenu and expects error from both readers.
  struct Change {
    std::string_view from;
    std::string_view to;
    std::string_view error;
  };
  const Change changes[] = {
      {R"("price_minor": "32000")", R"("price_minor": 1250)", "invalid type: integer `1250`, expected a string"},
      {R"("price_minor": "32000")", R"("price_minor": "12,50")", "invalid digit found in string"},
      {R"("price_delta_minor": "0")", R"("price_delta_minor": null)", "invalid type: null, expected a string"},
      {R"("min_selection": 0)", R"("min_selection": 1.0)", "invalid type: floating point `1.0`, expected i32"},
      {R"("max_selection": 1)", R"("max_selection": 2147483648)", "invalid value: integer `2147483648`, expected i32"},
      {R"("is_required": true)", R"("is_required": "true")", "invalid type: string \"true\", expected a boolean"},
      {R"("sold_out": false,)", "", "missing field `sold_out`"},
      {R"("name": "Yanında")", R"("name": null)", "invalid type: null, expected a string"},
      {R"("updated_at": "2025-03-14T08:00:00+03:00")", R"("updated_at": "2025-03-14")", "premature end of input"},
      {R"(["m-patates", "Patates", "-500"])", R"(["m-patates", "Patates"])",
       "invalid length 2, expected struct MenuModifier with 3 elements"},
      {R"(["p-corba", "Mercimek çorbası", null, false, []])", R"(["p-corba", "Mercimek çorbası", false, []])",
       "invalid type: boolean `false`, expected a string"},
      {R"(["p-corba", "Mercimek çorbası", null, false, []])", R"(["p-corba", "Mercimek çorbası", null, false])",
       "invalid length 4, expected struct MenuProduct with 5 elements"},
      {R"("products": [])", R"("products": null)", "invalid type: null, expected a sequence"},
      {R"("modifiers": [)", R"("modifiers": [7, )", "invalid type: integer `7`, expected struct MenuModifier"},
  };
  for (const auto& c : changes) {
    const std::string input = replaced(kMenu, c.from, c.to);
    const std::string from_text = text_error<Menu>(input);
    // The text reader's message starts with the expected error and then gives a position with " at
    // line"; the document reader's message is the error alone.
    EXPECT_EQ(from_text.substr(0, c.error.size()), c.error) << c.to;
    EXPECT_NE(from_text.find(" at line "), std::string::npos) << from_text;
    EXPECT_EQ(doc_error<Menu>(input), c.error) << c.to;
  }
  // One element too many: the sources word it differently.
  const std::string six = replaced(kMenu, R"(null, false, []])", R"(null, false, [], 1])");
  EXPECT_EQ(text_error<Menu>(six), "trailing characters at line 29 column 60");
  // The text reader reports the extra element as trailing characters, while the document reader
  // reports the array length.
  EXPECT_EQ(doc_error<Menu>(six), "invalid length 6, expected fewer elements in array");
}

TEST(Menu, SignedLimitsAndEmptyListsRead) {
  // -1 and INT32_MIN fit in i32 and read as given, unlike 2147483648 in the failures above.
  const Menu m = doc_ok<Menu>(replaced(replaced(kMenu, R"("min_selection": 0)", R"("min_selection": -1)"),
                                       R"("max_selection": 1)", R"("max_selection": -2147483648)"));
  const MenuModifierGroup& g = m.categories.at(0).products.at(0).modifier_groups.at(0);
  EXPECT_EQ(g.min_selection, -1);
  EXPECT_EQ(g.max_selection, INT32_MIN);
  EXPECT_EQ(g.modifiers.at(1).price_delta_minor, -500);
  EXPECT_TRUE(m.categories.at(1).products.empty());
}

TEST(Menu, RepeatedKeyDiffersBySource) {
  // locale given twice.
  const std::string twice = replaced(kMenu, R"("locale": "tr",)", R"("locale": "tr", "locale": "en",)");
  EXPECT_EQ(text_error<Menu>(twice), "duplicate field `locale` at line 2 column 26");
  // The text reader refuses the duplicate with a position, while the document reader keeps the
  // later value, en.
  EXPECT_EQ(doc_ok<Menu>(twice).locale, "en");
}

}  // namespace
}  // namespace pos_core
