// Order entry: the basket's merge rule and quantities, product taps and the modifier dialog
// through the core's check, notes, keys, the order that is sent, and the view model over a
// bill screen context fed by a real state cell.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge.hpp"
#include "bill/bill_context.hpp"
#include "keyboard/keyboard_models.hpp"
#include "order_entry/basket_rows.hpp"
#include "order_entry/order_entry.hpp"
#include "order_entry/order_entry_model.hpp"
#include "snapshot.hpp"

namespace {

using namespace pos_app::order_entry;
using pos_app::interaction::KeyEvent;
using pos_app::interaction::Modifiers;
using pos_app::interaction::NamedKey;
using pos_core::MenuModifier;
using pos_core::MenuModifierGroup;
using Ids = std::vector<std::string>;

// Returns the one QCoreApplication for the test binary, creating it only when none exists yet; the
// statics keep argc and argv alive for as long as the application lives, which Qt requires, and
// the static pointer means later calls return the same instance without building a second one.
QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "pos_app_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* instance = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                   : new QCoreApplication(argc, argv);
  return *instance;
}

MenuModifierGroup group(std::string name, bool required, int min, int max, std::vector<MenuModifier> modifiers) {
  MenuModifierGroup g;
  // The id is made from name before the next line moves name away; swapping these two lines would
  // build the id from a moved-from string.
  g.id = "g-" + name;
  g.name = std::move(name);
  g.is_required = required;
  g.min_selection = min;
  g.max_selection = max;
  g.modifiers = std::move(modifiers);
  return g;
}

// The id is copied rather than moved because the next lines read it again: the display name is
// always "Ürün " + id, which the tests expect as tile and line titles, e.g. "Ürün p-su". A nullopt
// price is the unpriced case.
MenuProduct product(std::string id, std::optional<std::int64_t> price, std::vector<MenuModifierGroup> groups = {},
                    bool sold_out = false) {
  MenuProduct p;
  p.id = id;
  p.name = "Ürün " + id;
  p.price_minor = price;
  p.sold_out = sold_out;
  p.modifier_groups = std::move(groups);
  return p;
}

// Adana: a portion (exactly one, required), spice (at most one) and sides (at most two).
MenuProduct adana() {
  // Prices are in minor units: a base of 32000, "Bir buçuk" adding 12000, "Patates" 2500 and
  // "Biber" 1000; every other option adds 0.
  MenuProduct p = product("p-adana", 32000,
                          {group("Porsiyon", true, 1, 1, {{"m-tam", "Tam", 0}, {"m-bir", "Bir buçuk", 12000}}),
                           group("Acı", false, 0, 1, {{"m-acisiz", "Acısız", 0}, {"m-acili", "Acılı", 0}}),
                           group("Yanında", false, 0, 2,
                                 {{"m-pilav", "Pilav", 0}, {"m-patates", "Patates", 2500}, {"m-biber", "Biber", 1000}})});
  p.name = "Adana kebap";
  return p;
}

// The part of a basket line that the merge tests compare: product, modifier ids in their order,
// quantity and note, leaving out the names and prices fixed at creation.
struct LineShape {
  std::string product_id;
  Ids modifier_ids;
  int quantity;
  std::string note;
  bool operator==(const LineShape&) const = default;
};

std::vector<LineShape> shape(const Basket& basket) {
  std::vector<LineShape> out;
  for (const auto& line : basket) out.push_back({line.product_id, line.modifier_ids, line.quantity, line.note});
  return out;
}

// Lets gtest print a differing line readably in a failure, e.g. "p-adana[m-tam m-pilav ]x2 ''".
std::ostream& operator<<(std::ostream& os, const LineShape& l) {
  os << l.product_id << "[";
  for (const auto& id : l.modifier_ids) os << id << " ";
  return os << "]x" << l.quantity << " '" << l.note << "'";
}

// ---- the basket ----

TEST(Basket, MergeRule) {
  const MenuProduct ayran = product("p-ayran", 4000);
  const MenuProduct kebab = adana();
  // One add_to_basket call, optionally followed by a note written onto the basket's last line.
  struct Step {
    const MenuProduct* product;
    Ids chosen;
    std::optional<std::string> note_on_last = {};  // a note saved on the last line after the add
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<LineShape> lines;
  };
  // Taken together the cases show the rule: a line grows only when the product and the modifier
  // ids match exactly and in the same order, a line with a note never takes another add, and a
  // re-add joins the first matching line, not the last.
  const std::vector<Case> cases = {
      {"same product three times", {{&ayran, {}}, {&ayran, {}}, {&ayran, {}}}, {{"p-ayran", {}, 3, ""}}},
      {"same modifiers, same order",
       {{&kebab, {"m-tam", "m-pilav"}}, {&kebab, {"m-tam", "m-pilav"}}},
       {{"p-adana", {"m-tam", "m-pilav"}, 2, ""}}},
      {"same modifiers in another order make a second line",
       {{&kebab, {"m-tam", "m-pilav"}}, {&kebab, {"m-pilav", "m-tam"}}},
       {{"p-adana", {"m-tam", "m-pilav"}, 1, ""}, {"p-adana", {"m-pilav", "m-tam"}, 1, ""}}},
      {"a subset is another line",
       {{&kebab, {"m-tam", "m-pilav"}}, {&kebab, {"m-tam"}}},
       {{"p-adana", {"m-tam", "m-pilav"}, 1, ""}, {"p-adana", {"m-tam"}, 1, ""}}},
      {"a line with a note never grows",
       {{&ayran, {}, "buzlu"}, {&ayran, {}}, {&ayran, {}}},
       {{"p-ayran", {}, 1, "buzlu"}, {"p-ayran", {}, 2, ""}}},
      {"the first matching line wins",
       {{&ayran, {}}, {&kebab, {"m-tam"}}, {&ayran, {}}},
       {{"p-ayran", {}, 2, ""}, {"p-adana", {"m-tam"}, 1, ""}}},
  };
  for (const auto& c : cases) {
    Basket basket;
    for (const auto& step : c.steps) {
      add_to_basket(basket, *step.product, step.chosen);
      // The note goes on back(), which in these cases is always the line the step itself just
      // created.
      if (step.note_on_last) basket.back().note = *step.note_on_last;
    }
    EXPECT_EQ(shape(basket), c.lines) << c.name;
  }
}

TEST(Basket, PricesAndNamesAreFixedWhenTheLineIsMade) {
  Basket basket;
  MenuProduct kebab = adana();
  // "m-gone" is an id that no modifier of the product has.
  add_to_basket(basket, kebab, {"m-patates", "m-bir", "m-gone"});
  ASSERT_EQ(basket.size(), 1u);
  const BasketLine& line = basket[0];
  EXPECT_EQ(line.name, "Adana kebap");
  // An id that matches no modifier stays in the ids, with no name and no price.
  EXPECT_EQ(line.modifier_ids, (Ids{"m-patates", "m-bir", "m-gone"}));
  // m-bir is listed before m-patates because its group, Porsiyon, comes first in the menu, even
  // though m-patates was chosen first.
  EXPECT_EQ(line.modifier_names, (Ids{"Bir buçuk", "Patates"})) << "menu order, not the chosen order";
  // 32000 base + 12000 for Bir buçuk + 2500 for Patates = 46500; m-gone adds nothing.
  EXPECT_EQ(line.unit_price_minor, 32000 + 12000 + 2500);
  EXPECT_EQ(line_title(line), "Adana kebap (Bir buçuk, Patates)");

  // The menu changes; the line already made keeps its price and names when it grows.
  kebab.price_minor = 1;
  // The re-add below still merges, since matching goes by product id and modifier ids, and the
  // grown line keeps its 46500 and its name.
  kebab.name = "Yeni ad";
  add_to_basket(basket, kebab, {"m-patates", "m-bir", "m-gone"});
  EXPECT_EQ(basket[0].quantity, 2);
  EXPECT_EQ(basket[0].unit_price_minor, 46500);
  EXPECT_EQ(basket[0].name, "Adana kebap");
  // 2 × 46500 = 93000.
  EXPECT_EQ(line_total(basket[0]), 93000);

  add_to_basket(basket, product("p-su", 2000), {});
  EXPECT_EQ(line_title(basket[1]), "Ürün p-su");
  // 93000 for the kebab line + 2000 for the water = 95000.
  EXPECT_EQ(basket_total(basket), 95000);
  EXPECT_EQ(basket_total({}), 0);
}

// INT64_MAX / 2 is 4611686018427387903; three of them exceed INT64_MAX, so the line total must
// hold at INT64_MAX instead of wrapping, and adding 5 more to the basket still gives INT64_MAX.
TEST(Basket, TotalsHoldAtTheLimits) {
  Basket basket;
  add_to_basket(basket, product("p-big", INT64_MAX / 2), {});
  increase_quantity(basket, 0);
  increase_quantity(basket, 0);
  EXPECT_EQ(line_total(basket[0]), INT64_MAX);
  add_to_basket(basket, product("p-more", 5), {});
  EXPECT_EQ(basket_total(basket), INT64_MAX);
}

TEST(Basket, QuantityHoldsAt99OnPlusAndOnReAdding) {
  const MenuProduct ayran = product("p-ayran", 4000);
  Basket basket;
  // 98 adds of the same product merge into one line with quantity 98.
  for (int i = 0; i < 98; ++i) add_to_basket(basket, ayran, {});
  increase_quantity(basket, 0);
  EXPECT_EQ(basket[0].quantity, 99);
  increase_quantity(basket, 0);
  EXPECT_EQ(basket[0].quantity, 99);
  // A re-add onto a full line is absorbed by that line rather than opening a second one.
  add_to_basket(basket, ayran, {});
  ASSERT_EQ(basket.size(), 1u) << "a line at 99 takes the tap and stays at 99";
  EXPECT_EQ(basket[0].quantity, 99);
}

// Quantity handlers address lines by index, so removing a line shifts every later index down by
// one.
TEST(Basket, MinusAtOneRemovesTheLineAndShiftsTheNext) {
  Basket basket;
  add_to_basket(basket, product("a", 100), {});
  add_to_basket(basket, product("b", 200), {});
  add_to_basket(basket, product("b", 200), {});
  add_to_basket(basket, product("c", 300), {});
  // The basket is a×1, b×2, c×1; minus on the single "a" removes it.
  decrease_quantity(basket, 0);
  EXPECT_EQ(shape(basket), (std::vector<LineShape>{{"b", {}, 2, ""}, {"c", {}, 1, ""}}));
  // The handler of the old second row now acts on "c"; one past the end does nothing.
  decrease_quantity(basket, 1);
  // After the previous minus removed "c" the basket has one line, so index 1 is past the end and
  // this call, like plus on index 5, changes nothing.
  decrease_quantity(basket, 1);
  increase_quantity(basket, 5);
  EXPECT_EQ(shape(basket), (std::vector<LineShape>{{"b", {}, 2, ""}}));
  decrease_quantity(basket, 0);
  EXPECT_EQ(shape(basket), (std::vector<LineShape>{{"b", {}, 1, ""}}));
}

// ---- the grid and the dialog ----

TEST(ProductTile, SecondLineAndAvailability) {
  // Each case gives the tile's title, its second line, its tone and a flag that is true exactly in
  // the sold-out and unpriced cases.
  struct Case {
    const char* name;
    MenuProduct product;
    ProductTileView tile;
  };
  // Prices print with a dot between thousands and a comma before the kuruş: 123456 minor units
  // shows as "1.234,56 ₺". Sold out wins over the price.
  const std::vector<Case> cases = {
      {"priced", product("a", 123456), {"Ürün a", "1.234,56 ₺", TileTone::Quiet, false}},
      {"free", product("a", 0), {"Ürün a", "0,00 ₺", TileTone::Quiet, false}},
      {"sold out with a price", product("a", 9500, {}, true), {"Ürün a", "Tükendi", TileTone::Alert, true}},
      {"sold out without a price", product("a", std::nullopt, {}, true), {"Ürün a", "Tükendi", TileTone::Alert, true}},
      {"no price", product("a", std::nullopt), {"Ürün a", "Fiyatsız", TileTone::Quiet, true}},
  };
  for (const auto& c : cases) EXPECT_EQ(product_tile(c.product), c.tile) << c.name;
}

TEST(ProductTap, UnavailableIgnoredGroupsOpenTheDialogOthersGoToTheBasket) {
  // A group with no modifiers and a maximum of 0 still counts as a group, so tapping this product
  // opens the dialog.
  const MenuProduct empty_group = product("p-g", 500, {group("Boş", false, 0, 0, {})});
  struct Case {
    const char* name;
    MenuProduct product;
    bool dialog;
    std::size_t lines;
    bool error_kept;
  };
  const std::vector<Case> cases = {
      {"sold out", product("a", 9500, {group("X", true, 1, 1, {{"m", "M", 0}})}, true), false, 0, true},
      {"no price", product("a", std::nullopt), false, 0, true},
      {"no groups", product("a", 100), false, 1, true},
      {"a group without modifiers still asks", empty_group, true, 0, false},
  };
  for (const auto& c : cases) {
    PanelState state;
    // A stale message is planted so each case shows whether the tap clears it: only opening the
    // dialog does, while ignored taps and direct adds leave it.
    state.modifier_error = "eski";
    // A tap either does nothing, puts a product without groups straight into the basket, or opens
    // the dialog with nothing chosen.
    tap_product(state, c.product);
    EXPECT_EQ(state.modifier_choice.has_value(), c.dialog) << c.name;
    if (c.dialog) {
      EXPECT_EQ(state.modifier_choice->product, c.product) << c.name;
      EXPECT_TRUE(state.modifier_choice->chosen.empty()) << c.name;
    }
    EXPECT_EQ(state.basket.size(), c.lines) << c.name;
    EXPECT_EQ(state.modifier_error.has_value(), c.error_kept) << c.name;
  }
}

TEST(ModifierDialog, ToggleRules) {
  const Ids portion{"m-tam", "m-bir"};
  const Ids sides{"m-pilav", "m-patates", "m-biber"};
  // group lists every id of the option's group, so a single-choice press can drop the other ids of
  // the same group.
  struct Press {
    std::string id;
    const Ids* group;
    bool single;
  };
  struct Case {
    const char* name;
    std::vector<Press> presses;
    Ids chosen;
  };
  // The maximum is not enforced while choosing; it is checked only when adding, so three sides can
  // be chosen under a maximum of 2.
  const std::vector<Case> cases = {
      {"single: a second option replaces the first",
       {{"m-pilav", &sides, false}, {"m-tam", &portion, true}, {"m-bir", &portion, true}},
       {"m-pilav", "m-bir"}},
      {"single: pressing the chosen one again leaves the group empty",
       {{"m-tam", &portion, true}, {"m-tam", &portion, true}},
       {}},
      {"max 2 allows three while choosing",
       {{"m-biber", &sides, false}, {"m-pilav", &sides, false}, {"m-patates", &sides, false}},
       {"m-biber", "m-pilav", "m-patates"}},
      {"removing keeps the order of the rest",
       {{"m-biber", &sides, false}, {"m-pilav", &sides, false}, {"m-patates", &sides, false},
        {"m-pilav", &sides, false}},
       {"m-biber", "m-patates"}},
  };
  for (const auto& c : cases) {
    PanelState state;
    tap_product(state, adana());
    for (const auto& press : c.presses) {
      state.modifier_error = "eski";
      // The message is planted again before each press to check that every toggle clears it,
      // whatever the press does.
      toggle_option(state, press.id, *press.group, press.single);
      EXPECT_FALSE(state.modifier_error) << c.name << ": every press clears the message";
    }
    EXPECT_EQ(state.modifier_choice->chosen, c.chosen) << c.name;
  }

  // A press that arrives after the dialog closed only clears the message.
  PanelState closed;
  // With no dialog open a press finds no choice to change, so it only clears the message and the
  // state becomes equal to a default PanelState.
  closed.modifier_error = "eski";
  toggle_option(closed, "m-tam", portion, true);
  EXPECT_EQ(closed, PanelState{});
}

TEST(ModifierDialog, AddThroughTheCoresCheck) {
  const std::vector<MenuModifier> three{{"a", "A", 0}, {"b", "B", 0}, {"c", "C", 0}};
  struct Case {
    const char* name;
    std::vector<MenuModifierGroup> groups;
    Ids chosen;
    std::optional<std::string> error;
  };
  // The cases show the check's rules: a required group needs at least 1 even when its minimum is 0
  // or negative, a minimum of 2 binds whether or not the group is required, a maximum binds only
  // when above 0, groups are checked in menu order with the first failure reported, and only ids
  // belonging to a group count toward it.
  const std::vector<Case> cases = {
      {"required with minimum 0 needs one", {group("Sos", true, 0, 0, three)}, {}, "“Sos” için bir seçim yapın."},
      {"required with a negative minimum needs one", {group("Sos", true, -4, 0, three)}, {}, "“Sos” için bir seçim yapın."},
      {"not required with minimum 2 says so", {group("Sos", false, 2, 0, three)}, {"a"}, "“Sos” için en az 2 seçim yapın."},
      {"required with minimum 2 needs two", {group("Sos", true, 2, 0, three)}, {"a"}, "“Sos” için en az 2 seçim yapın."},
      {"three of a maximum of 2", {group("Sos", false, 0, 2, three)}, {"a", "b", "c"}, "“Sos” için en çok 2 seçim yapılabilir."},
      {"a negative minimum and maximum bind nothing", {group("Sos", false, -1, -1, three)}, {"a", "b", "c"}, std::nullopt},
      {"optional accepts nothing", {group("Sos", false, 0, 0, three)}, {}, std::nullopt},
      {"of two failing groups the first is reported",
       {group("Birinci", false, 0, 1, three), group("İkinci", true, 1, 1, {{"x", "X", 0}})},
       {"a", "b"},
       "“Birinci” için en çok 1 seçim yapılabilir."},
      {"ids of another group do not count",
       {group("Birinci", true, 1, 1, {{"x", "X", 0}}), group("İkinci", false, 0, 0, three)},
       {"a"},
       "“Birinci” için bir seçim yapın."},
  };
  for (const auto& c : cases) {
    PanelState state;
    tap_product(state, product("p", 1000, c.groups));
    // Chosen ids are written directly, skipping toggle_option, so the check sees exactly the set
    // each case names.
    state.modifier_choice->chosen = c.chosen;
    add_with_modifiers(state);
    // On failure the dialog stays open with the choice untouched and nothing is added; on success
    // the dialog closes and the line keeps the chosen order.
    if (c.error) {
      EXPECT_EQ(state.modifier_error, c.error) << c.name;
      ASSERT_TRUE(state.modifier_choice) << c.name << ": the dialog stays open";
      EXPECT_EQ(state.modifier_choice->chosen, c.chosen) << c.name;
      EXPECT_TRUE(state.basket.empty()) << c.name;
    } else {
      EXPECT_FALSE(state.modifier_choice) << c.name;
      ASSERT_EQ(state.basket.size(), 1u) << c.name;
      EXPECT_EQ(state.basket[0].modifier_ids, c.chosen) << c.name;
    }
  }
}

TEST(ModifierDialog, AddedInTheChosenOrderAndMergedWithTheSameChoice) {
  PanelState state;
  // Two rounds choose Patates then Tam, and the third round chooses Tam then Patates; lines store
  // ids in the chosen order, so the first two rounds merge into one line of 2 and the third opens
  // a second line.
  for (int round = 0; round < 2; ++round) {
    tap_product(state, adana());
    toggle_option(state, "m-patates", Ids{"m-pilav", "m-patates", "m-biber"}, false);
    toggle_option(state, "m-tam", Ids{"m-tam", "m-bir"}, true);
    add_with_modifiers(state);
  }
  tap_product(state, adana());
  toggle_option(state, "m-tam", Ids{"m-tam", "m-bir"}, true);
  toggle_option(state, "m-patates", Ids{"m-pilav", "m-patates", "m-biber"}, false);
  add_with_modifiers(state);
  EXPECT_EQ(shape(state.basket), (std::vector<LineShape>{{"p-adana", {"m-patates", "m-tam"}, 2, ""},
                                                         {"p-adana", {"m-tam", "m-patates"}, 1, ""}}));
  // 32000 base + 2500 for Patates + 0 for Tam = 34500.
  EXPECT_EQ(state.basket[0].unit_price_minor, 34500);
}

TEST(ModifierDialog, GroupRuleTexts) {
  struct Case {
    bool required;
    int min;
    int max;
    const char* text;
  };
  // A group reads as "zorunlu" when it is required or its minimum is at least 1, and then shows
  // "en az" with the larger of its minimum and 1; "en çok" appears only when the maximum is above
  // 0. For example {false, 1, 0} gives "zorunlu · en az 1" and {true, -5, -5} also gives "zorunlu
  // · en az 1".
  const std::vector<Case> cases = {
      {true, 0, 0, "zorunlu · en az 1"},
      {true, 1, 1, "zorunlu · en az 1 · en çok 1"},
      {false, 2, 0, "zorunlu · en az 2"},
      {false, 1, 0, "zorunlu · en az 1"},
      {true, 3, 5, "zorunlu · en az 3 · en çok 5"},
      {false, 0, 0, "isteğe bağlı"},
      {false, -2, 0, "isteğe bağlı"},
      {false, 0, 2, "isteğe bağlı · en çok 2"},
      {false, 0, -1, "isteğe bağlı"},
      {true, -5, -5, "zorunlu · en az 1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(group_rule_text(group("G", c.required, c.min, c.max, {})), c.text)
        << c.required << " " << c.min << " " << c.max;
  }
}

TEST(ModifierDialog, OptionLabels) {
  EXPECT_EQ(option_label({"m", "Pilav", 0}), "Pilav");
  // 2500 minor units are shown as "+25,00 ₺"; a negative price keeps its minus sign, and a price
  // of 0 shows the name alone.
  EXPECT_EQ(option_label({"m", "Patates kızartması", 2500}), "Patates kızartması +25,00 ₺");
  EXPECT_EQ(option_label({"m", "Tereyağsız", -1000}), "Tereyağsız -10,00 ₺");
}

// ---- the panel ----

TEST(Panel, CategoriesAndShownProducts) {
  std::vector<MenuCategory> categories(2);
  categories[0].id = "c1";
  categories[0].products = {product("a", 1)};
  categories[1].id = "c2";
  categories[1].products = {product("b", 1), product("c", 1)};

  // With no category picked, the first category's id is used; with no categories at all there is
  // none.
  EXPECT_EQ(effective_category({}, std::nullopt), std::nullopt);
  EXPECT_TRUE(shown_products({}, std::nullopt).empty());
  EXPECT_EQ(effective_category(categories, std::nullopt), "c1");
  EXPECT_EQ(shown_products(categories, effective_category(categories, std::nullopt)).size(), 1u);
  EXPECT_EQ(shown_products(categories, std::string("c2")).size(), 2u);
  // A category the newer menu no longer has: nothing is shown until a tab is pressed.
  EXPECT_EQ(effective_category(categories, std::string("gone")), "gone");
  // A picked id is kept even when the menu has no such category, and then no products are shown.
  EXPECT_TRUE(shown_products(categories, std::string("gone")).empty());
}

TEST(Panel, NotesAreTrimmedAndEmptyMeansNone) {
  struct Case {
    const char* typed;
    std::optional<std::string> kept;
  };
  // Trimming covers Unicode spaces too, such as the no-break space, the ideographic space and the
  // em space, while spaces inside the text are kept as typed.
  const std::vector<Case> cases = {
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"\t\n \u00A0\u3000", std::nullopt},
      {"  az pişmiş ", "az pişmiş"},
      {"\u2003soğansız\u2003", "soğansız"},
      {"a  b", "a  b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trimmed_note(c.typed), c.kept) << c.typed;

    PanelState state;
    add_to_basket(state.basket, product("a", 100), {});
    // The same typed text goes first through the line-note editor and then through the order-note
    // editor; each save stores the trimmed text, or an empty string when nothing is left, and
    // closes the editor.
    edit_line_note(state, 0);
    state.note_text = c.typed;
    save_note(state);
    EXPECT_EQ(state.basket[0].note, c.kept.value_or("")) << c.typed;
    edit_order_note(state);
    EXPECT_EQ(state.note_target, NoteTarget::order());
    state.note_text = c.typed;
    save_note(state);
    EXPECT_FALSE(state.note_target);
    EXPECT_EQ(state.order_note, c.kept.value_or("")) << c.typed;

    // What is sent never carries white space around a note, nor an empty one.
    state.basket[0].note = c.typed;
    // Untrimmed notes are written straight into the state, bypassing the editor, to show that
    // send_order trims by itself and sends nullopt for a blank note.
    state.order_note = c.typed;
    const auto request = send_order(state, "t-1");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->note, c.kept) << c.typed;
    EXPECT_EQ(request->items[0].note, c.kept) << c.typed;
  }
}

TEST(Panel, NoteEditorOpensOnTheLineAndDropsANoteForALineThatIsGone) {
  PanelState state;
  add_to_basket(state.basket, product("a", 100), {});
  state.basket[0].note = "eski";
  edit_line_note(state, 0);
  EXPECT_EQ(state.note_target, NoteTarget::line(0));
  EXPECT_EQ(state.note_text, "eski");
  state.note_text = "yeni";
  // Closing the editor discards note_text, so the line keeps its old note.
  close_note_editor(state);
  EXPECT_EQ(state.basket[0].note, "eski") << "Vazgeç saves nothing";

  // With only one line in the basket, index 3 does not exist, so the editor does not open.
  edit_line_note(state, 3);
  EXPECT_FALSE(state.note_target) << "no line there";

  edit_line_note(state, 0);
  state.note_text = "yeni";
  // The line under edit disappears while the editor is open; the save then writes to no line and
  // only closes the editor.
  state.basket.clear();
  save_note(state);
  EXPECT_FALSE(state.note_target);
  EXPECT_TRUE(state.basket.empty());
}

TEST(Panel, SendOrder) {
  PanelState state;
  // An empty basket sends nothing and sets the form error.
  EXPECT_FALSE(send_order(state, "t-1"));
  EXPECT_EQ(state.form_error, "Sepet boş.");
  // Adding does not clear the message; the next send does.
  tap_product(state, product("p-ayran", 4000));
  EXPECT_EQ(state.form_error, "Sepet boş.");

  tap_product(state, adana());
  // Biber is chosen before Bir, so the item carries its ids in that order, not in menu order.
  toggle_option(state, "m-biber", Ids{"m-pilav", "m-patates", "m-biber"}, false);
  toggle_option(state, "m-bir", Ids{"m-tam", "m-bir"}, true);
  add_with_modifiers(state);
  tap_product(state, product("p-ayran", 4000));
  state.basket[1].note = " acele ";
  // A copy of the state before sending, used to prove that sending changes nothing but the form
  // error.
  const PanelState before_send = state;

  const auto request = send_order(state, "t-7");
  ASSERT_TRUE(request);
  EXPECT_FALSE(state.form_error);
  EXPECT_EQ(request->table_id, "t-7");
  EXPECT_EQ(request->locale, "tr");
  EXPECT_EQ(request->note, std::nullopt);
  ASSERT_EQ(request->items.size(), 2u);
  // The two ayran taps merged into one item of quantity 2, and it leads because its line was made
  // first; the adana item carries its note trimmed from " acele " to "acele", and the order note
  // was never set, so it is nullopt.
  EXPECT_EQ(request->items[0], (pos_core::api::OrderItemRequest{"p-ayran", 2, {}, std::nullopt}));
  EXPECT_EQ(request->items[1], (pos_core::api::OrderItemRequest{"p-adana", 1, {"m-biber", "m-bir"}, "acele"}));
  // The basket and notes stay for another attempt.
  PanelState expected = before_send;
  // Apart from the cleared error, the basket, the line notes and the order note all stay exactly
  // as they were before the send.
  expected.form_error.reset();
  EXPECT_EQ(state, expected);
}

TEST(Panel, Keys) {
  const KeyEvent escape = KeyEvent::key(NamedKey::Escape);
  const KeyEvent enter = KeyEvent::key(NamedKey::Enter);

  // Escape with the dialog open closes only the dialog; a second Escape leaves.
  PanelState state;
  // A line is put in the basket first, so the test can show that the Escape closing the dialog
  // leaves the basket alone.
  add_to_basket(state.basket, product("a", 100), {});
  tap_product(state, adana());
  EXPECT_EQ(on_key(state, escape, true, false), KeyResult::None);
  EXPECT_FALSE(state.modifier_choice);
  EXPECT_EQ(state.basket.size(), 1u);
  // With the dialog already closed, Escape leaves the panel even with one of the modifier flags
  // set.
  EXPECT_EQ(on_key(state, KeyEvent::key(NamedKey::Escape, Modifiers{false, false, false, true}), true, false),
            KeyResult::Leave);

  // With no editor open Enter and typing do nothing at all.
  const PanelState quiet = state;
  // With no editor open these keys return None and leave the state equal to the copy taken above.
  EXPECT_EQ(on_key(state, enter, true, false), KeyResult::None);
  EXPECT_EQ(on_key(state, KeyEvent::character("x"), true, false), KeyResult::None);
  EXPECT_EQ(state, quiet);

  // Where the layer is not on top (or takes no physical keys), nothing happens.
  tap_product(state, adana());
  // With the third argument false the key is ignored entirely, so the dialog stays open until it
  // is closed by hand just below.
  EXPECT_EQ(on_key(state, escape, false, false), KeyResult::None);
  EXPECT_TRUE(state.modifier_choice);
  close_modifier_dialog(state);

  // In the editor: typing edits the note, Enter saves, Escape closes only the editor.
  edit_order_note(state);
  // Each typed character is appended to note_text; the trailing space is removed only when the
  // note is saved.
  on_key(state, KeyEvent::character("a"), true, false);
  on_key(state, KeyEvent::character("ç"), true, false);
  on_key(state, KeyEvent::character(" "), true, false);
  EXPECT_EQ(state.note_text, "aç ");
  // When the fourth argument is true, the Enter key is left to the focused control and the editor
  // stays open.
  EXPECT_EQ(on_key(state, enter, true, true), KeyResult::None);
  EXPECT_TRUE(state.note_target) << "Enter belongs to the focused control";
  EXPECT_EQ(on_key(state, enter, true, false), KeyResult::None);
  EXPECT_FALSE(state.note_target);
  EXPECT_EQ(state.order_note, "aç");

  edit_order_note(state);
  // The Backspace edits note_text only; the Escape that follows drops that edit and keeps the
  // saved note.
  on_key(state, KeyEvent::key(NamedKey::Backspace), true, false);
  EXPECT_EQ(on_key(state, escape, true, false), KeyResult::None);
  EXPECT_FALSE(state.note_target);
  EXPECT_EQ(state.order_note, "aç") << "Escape saves nothing";
}

TEST(Panel, The201stCharacterIsRefusedByBothKeyboards) {
  // 199 letters and an emoji: 200 characters, though the emoji takes four bytes (two UTF-16 units).
  const std::string full = std::string(199, 'a') + "\U0001F600";

  // The physical-key path is checked first and the on-screen keyboard second, both against the
  // same 200-character limit.
  PanelState state;
  edit_order_note(state);
  state.note_text = std::string(199, 'a');
  // The limit counts characters, not bytes or UTF-16 units, so the emoji is accepted as the 200th
  // character.
  on_key(state, KeyEvent::character("\U0001F600"), true, false);
  EXPECT_EQ(state.note_text, full) << "the 200th character is taken";
  on_key(state, KeyEvent::character("b"), true, false);
  EXPECT_EQ(state.note_text, full);

  // The Qt models below are QObjects, so they are built only after the application exists.
  app();
  OrderEntryModel model;
  model.editOrderNote();
  pos_app::keyboard::TextKeyboardModel keyboard;
  // The on-screen keyboard writes into the model's note text, with the symbols, shift and maximum
  // length all taken from the model.
  keyboard.set_target(model.note_text());
  keyboard.set_symbols(model.keyboard_symbols());
  keyboard.set_shift(model.keyboard_shift());
  keyboard.set_max_chars(model.note_max());
  const int q = 0;  // the first key of the letters layer
  // The note text is set through the model's text value, and the model's state follows it.
  model.note_text()->set_value(QString::fromStdString(std::string(199, 'a')));
  keyboard.press(q);
  EXPECT_EQ(model.state().note_text, std::string(199, 'a') + "q") << "the on-screen keys reach the note";
  // Once the note holds 200 characters, a key press on the on-screen keyboard is refused.
  model.note_text()->set_value(QString::fromStdString(full));
  keyboard.press(q);
  EXPECT_EQ(model.state().note_text, full);
  model.saveNote();
  // The saved order note is shown to the user with the prefix "Not: ".
  EXPECT_EQ(model.order_note_text(), QString::fromStdString("Not: " + full));
}

// ---- the view model over the bill screen's context ----

class OrderEntryModelTest : public ::testing::Test {
 protected:
  // The fixture wires a real state cell to the screen: create() returns a sender and a receiver,
  // the sender stays in the fixture so tests can push state, the receiver goes to the bridge, and
  // the bill context reads from the bridge.
  OrderEntryModelTest() {
    app();
    auto [sender, receiver] = pos_core::controller::StateSender::create();
    state.emplace(std::move(sender));
    bridge.attach(std::move(receiver), pos_app::platform::PlatformKind::Linux);
    bill.attach(&bridge, nullptr);
  }

  // Builds a snapshot holding the given menu and a single table, "t-5" labelled "B5", and
  // publishes it through the sender; the views see it only after bridge.refresh(), so the refresh
  // must follow the set.
  void load(std::vector<MenuCategory> categories) {
    auto snapshot = std::make_shared<pos_core::Snapshot>();
    snapshot->menu.categories = std::move(categories);
    pos_core::Table table;
    table.id = "t-5";
    table.label = "B5";
    snapshot->tables = {table};
    state->set_snapshot_state(snapshot);
    bridge.refresh();
  }

  std::optional<pos_core::controller::StateSender> state;
  pos_app::app::StateBridge bridge;
  pos_app::bill::BillContext bill;
};

std::vector<MenuCategory> two_categories() {
  std::vector<MenuCategory> categories(2);
  categories[0].id = "c-icecek";
  categories[0].name = "İçecekler";
  // p-ayran appears twice on purpose to exercise tile keys, and p-kola is sold out.
  categories[0].products = {product("p-ayran", 4000), product("p-kola", 6000, {}, true), product("p-ayran", 4000)};
  categories[1].id = "c-izgara";
  categories[1].name = "Izgaralar";
  categories[1].products = {adana()};
  return categories;
}

TEST_F(OrderEntryModelTest, ModelShowsTheMenuAndTheTable) {
  load(two_categories());
  // As with load, the view change reaches the bridge only after the refresh that follows.
  state->show_bill_view(pos_core::controller::Command::OpenTable{"t-5"});
  bridge.refresh();

  OrderEntryModel model;
  model.set_bill(&bill);
  // The header takes the label of the opened table's id from the snapshot.
  EXPECT_EQ(model.header(), "Masa B5 · yeni sipariş");
  ASSERT_EQ(model.categories()->count(), 2);
  // A category row holds its id, its name and whether it is the selected tab; with nothing picked,
  // the first category is selected.
  EXPECT_EQ(model.categories()->rows()[0].values, (QVariantList{"c-icecek", "İçecekler", true}));
  EXPECT_EQ(model.categories()->rows()[1].values[2], false);
  // A repeated product keeps its tile.
  ASSERT_EQ(model.products()->count(), 3);
  // The repeated product keeps its own tile: its key gets "#2" appended, so keys stay unique among
  // the rows.
  EXPECT_EQ(model.products()->rows()[0].key, "p-ayran");
  EXPECT_EQ(model.products()->rows()[2].key, "p-ayran#2");
  // The sold-out row reads "Tükendi" and has both flags set.
  EXPECT_EQ(model.products()->rows()[1].values, (QVariantList{"Ürün p-kola", "Tükendi", true, true}));

  // The sold-out tap is ignored, and both ayran tiles add the same product, which merges into one
  // line of 2.
  model.tapProduct("p-kola");
  model.tapProduct("p-ayran#2");
  model.tapProduct("p-ayran");
  ASSERT_EQ(model.basket_rows()->count(), 1);
  EXPECT_EQ(model.basket_rows()->rows()[0].quantity, 2);
  // 2 × 4000 = 8000 minor units, shown as "80,00 ₺".
  EXPECT_EQ(model.total_text(), "80,00 ₺");

  model.selectCategory("c-izgara");
  EXPECT_EQ(model.categories()->rows()[1].values[2], true);
  ASSERT_EQ(model.products()->count(), 1);
  model.tapProduct("p-adana");
  EXPECT_TRUE(model.dialog_open());
  EXPECT_EQ(model.dialog_title(), "Adana kebap");
  // The add label shows the price with the current choice: 32000 with nothing chosen, 44000 once
  // Bir buçuk adds 12000.
  EXPECT_EQ(model.add_label(), "Sepete ekle · 320,00 ₺");
  ASSERT_EQ(model.dialog_groups().size(), 3);
  const QVariantMap portion = model.dialog_groups()[0].toMap();
  EXPECT_EQ(portion["rule"], "zorunlu · en az 1 · en çok 1");
  EXPECT_EQ(portion["single"], true);
  model.addWithModifiers();
  EXPECT_EQ(model.modifier_error(), "“Porsiyon” için bir seçim yapın.");
  // The ids of the group come from the dialog's own group data, as a page would pass them back.
  model.toggleOption("m-bir", portion["ids"].toStringList(), true);
  EXPECT_FALSE(model.has_modifier_error());
  EXPECT_EQ(model.chosen(), QStringList{"m-bir"});
  EXPECT_EQ(model.add_label(), "Sepete ekle · 440,00 ₺");
  model.addWithModifiers();
  EXPECT_FALSE(model.dialog_open());
  EXPECT_EQ(model.basket_rows()->rows()[1].title, "Adana kebap (Bir buçuk)");

  // A newer snapshot without the chosen category: no tab marked, no products.
  auto categories = two_categories();
  // The newer menu drops c-izgara, the category still selected.
  categories.pop_back();
  load(categories);
  EXPECT_EQ(model.categories()->count(), 1);
  EXPECT_EQ(model.categories()->rows()[0].values[2], false);
  EXPECT_EQ(model.products()->count(), 0);
  EXPECT_EQ(model.basket_rows()->count(), 2) << "the basket stays";
}

TEST_F(OrderEntryModelTest, AViewOpenedOnABillOrdersForTheBillsTable) {
  load(two_categories());
  state->show_bill_view(pos_core::controller::Command::OpenBill{"b-9"});
  bridge.refresh();
  OrderEntryModel model;
  model.set_bill(&bill);
  // Opened on a bill, the view knows no table until the bill's detail arrives, so the label is
  // empty, which leaves two spaces in the header, and no table id is set.
  EXPECT_EQ(model.header(), "Masa  · yeni sipariş") << "no table known yet";
  EXPECT_EQ(model.order_table_id(), "");

  pos_core::BillDetail detail;
  detail.bill.id = "b-9";
  detail.bill.table.id = "t-5";
  detail.bill.table.label = "Bahçe 5";
  // The loaded bill brings its table, and with it both the header and the id the order is sent
  // for.
  state->bill_loaded(detail, "b-9", false);
  bridge.refresh();
  EXPECT_EQ(model.header(), "Masa Bahçe 5 · yeni sipariş");
  EXPECT_EQ(model.order_table_id(), "t-5");
}

TEST_F(OrderEntryModelTest, RowsAreRemovedByIndexSoTheRowsBelowRebind) {
  load(two_categories());
  state->show_bill_view(pos_core::controller::Command::OpenTable{"t-5"});
  bridge.refresh();
  OrderEntryModel model;
  model.set_bill(&bill);
  // Leaves the basket with ayran at row 0; the three adana adds below with Tam all merge into row
  // 1, making a quantity of 3.
  model.tapProduct("p-ayran");
  model.selectCategory("c-izgara");
  for (int i = 0; i < 3; ++i) {
    model.tapProduct("p-adana");
    model.toggleOption("m-tam", {"m-tam", "m-bir"}, true);
    model.addWithModifiers();
  }
  ASSERT_EQ(model.basket_rows()->count(), 2);

  std::vector<std::pair<int, int>> removed;
  int inserted = 0;
  int changed = 0;
  // Counts the change signals the list emits, to show that rows are updated and removed in place
  // rather than reset.
  QObject::connect(model.basket_rows(), &QAbstractItemModel::rowsRemoved,
                   [&](const QModelIndex&, int first, int last) { removed.emplace_back(first, last); });
  QObject::connect(model.basket_rows(), &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
  QObject::connect(model.basket_rows(), &QAbstractItemModel::dataChanged, [&] { ++changed; });

  // The adana quantity goes from 3 to 4, which is a single dataChanged.
  model.increaseQuantity(1);
  EXPECT_EQ(changed, 1);
  model.decreaseQuantity(0);
  // Removing ayran emits exactly one rowsRemoved for row 0; the adana row below moves up with no
  // insert and no change signal.
  EXPECT_EQ(removed, (std::vector<std::pair<int, int>>{{0, 0}}));
  EXPECT_EQ(inserted, 0);
  EXPECT_EQ(changed, 1) << "the row that moved up is not touched";
  ASSERT_EQ(model.basket_rows()->count(), 1);
  EXPECT_EQ(model.basket_rows()->rows()[0].quantity, 4);
  EXPECT_EQ(model.basket_rows()->rows()[0].name, "Adana kebap");
}

TEST_F(OrderEntryModelTest, SendingMarksTheBillBusyAndFailuresShowInTheErrorLine) {
  load(two_categories());
  state->show_bill_view(pos_core::controller::Command::OpenTable{"t-5"});
  bridge.refresh();
  OrderEntryModel model;
  model.set_bill(&bill);
  pos_app::bill::BillMode entry_mode;
  entry_mode.kind = pos_app::bill::BillModeKind::OrderEntry;
  bill.set_mode(entry_mode);

  // An empty basket only sets the error line; the bill never becomes busy.
  model.sendOrder();
  EXPECT_EQ(model.error_text(), "Sepet boş.");
  EXPECT_FALSE(bill.busy());

  model.tapProduct("p-ayran");
  model.sendOrder();
  EXPECT_FALSE(model.has_error());
  EXPECT_TRUE(bill.busy());
  // A successful send marks the bill busy, and its pending value reads 0 afterwards.
  EXPECT_EQ(bill.pending(), 0u);

  const pos_core::api::RemoteCommand command = pos_core::api::RemoteCommand::CreateOrder{};
  // The failure is pushed through the state cell, and the test then does by hand what the bill
  // screen would do with that answer.
  state->command_failed("Sunucuya ulaşılamıyor.", command);
  bridge.refresh();
  bill.set_pending(std::nullopt);  // what the bill screen's effect does with the answer
  bill.set_error("Sunucuya ulaşılamıyor.");
  EXPECT_EQ(model.error_text(), "Sunucuya ulaşılamıyor.");
  EXPECT_EQ(model.basket_rows()->count(), 1) << "the basket stays for another attempt";

  // Escape with nothing open leaves the panel.
  model.key(pos_app::interaction::KeyEventValue(KeyEvent::key(NamedKey::Escape)), true, false);
  // With no dialog and no editor open, the Escape takes the bill context out of order entry and
  // back to the bill mode, while the basket is left as it was.
  EXPECT_EQ(bill.mode().kind, pos_app::bill::BillModeKind::Bill);
}

}  // namespace
