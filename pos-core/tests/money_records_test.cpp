// Money helpers over menu records (price with modifiers, the modifier check) and the record
// list helpers.

#include "bill.hpp"
#include "menu.hpp"
#include "money.hpp"
#include "record_lists.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace pos_core {
namespace {

using Ids = std::vector<std::string>;

MenuModifierGroup group(std::string name, bool required, std::int32_t min, std::int32_t max,
                        std::vector<MenuModifier> modifiers) {
  return {"g-" + name, std::move(name), required, min, max, std::move(modifiers)};
}

// A köfte plate: one side (required, one of), sauces (up to two), extras.
MenuProduct plate() {
  MenuProduct p{"p-kofte", "Izgara köfte", 4500, false, {}};
  p.modifier_groups = {
      group("Yanında", true, 0, 1, {{"m-pilav", "Pilav", 0}, {"m-patates", "Patates", 500}, {"m-salata", "Salata", -500}}),
      group("Sos", false, 0, 2, {{"m-aci", "Acı sos", 250}, {"m-yogurt", "Yoğurt", 300}, {"m-nar", "Nar ekşisi", 0}}),
  };
  return p;
}

// The product costs 4500, and each chosen id adds its delta once. For example, the last row adds
// pilav 0, patates 500, salata -500 and aci 250 to get 4750. That row also picks three sides from
// a one-of group, so pricing does not look at group limits.
TEST(MoneyPriceWithModifiers, AddsTheChosenDeltasOnce) {
  struct Row {
    Ids chosen;
    std::int64_t price;
  };
  const Row rows[] = {
      {{}, 4500},
      {{"m-patates", "m-pilav"}, 5000},         // deltas 500 and 0
      {{"m-salata"}, 4000},                     // a negative delta lowers the price
      {{"m-patates", "m-patates"}, 5000},       // listed twice, added once
      {{"m-yok", "P-PATATES", "m-patates "}, 4500},  // no modifier of the product: nothing
      {{"m-aci", "m-yogurt", "m-nar"}, 5050},   // over the group's maximum: still priced
      {{"m-pilav", "m-patates", "m-salata", "m-aci"}, 4750},
  };
  const MenuProduct p = plate();
  // The chosen list's size is streamed after the check so a failure message shows which row
  // failed.
  for (const auto& r : rows) EXPECT_EQ(money::price_with_modifiers(p, r.chosen), r.price) << r.chosen.size();

  // A product with no base price counts its base as zero, so only the deltas remain: 0 with
  // nothing chosen, 500 with patates.
  MenuProduct unpriced = p;
  unpriced.price_minor = std::nullopt;
  EXPECT_EQ(money::price_with_modifiers(unpriced, Ids{}), 0);
  EXPECT_EQ(money::price_with_modifiers(unpriced, Ids{"m-patates"}), 500);
}

// The sum saturates instead of wrapping. INT64_MAX - 100 plus patates' 500 stops at INT64_MAX,
// INT64_MIN + 100 plus salata's -500 stops at INT64_MIN, and a zero delta leaves the base
// unchanged.
TEST(MoneyPriceWithModifiers, HoldsAtTheLimits) {
  MenuProduct p = plate();
  p.price_minor = INT64_MAX - 100;
  EXPECT_EQ(money::price_with_modifiers(p, Ids{"m-patates"}), INT64_MAX);
  p.price_minor = INT64_MIN + 100;
  EXPECT_EQ(money::price_with_modifiers(p, Ids{"m-salata"}), INT64_MIN);
  EXPECT_EQ(money::price_with_modifiers(p, Ids{"m-pilav"}), INT64_MIN + 100);
}

// With nothing chosen, the rows show the rule. A required group with a minimum of 1 or less asks
// for one choice. A minimum of 2 or more asks for that many. An optional group with a minimum of 0
// or less accepts an empty choice.
TEST(MoneyModifierSelection, MinimumOfEachGroup) {
  struct Row {
    bool required;
    std::int32_t min;
    std::optional<std::string> message;  // with nothing chosen
  };
  const Row rows[] = {
      {true, 0, "“Sos” için bir seçim yapın."},
      {true, 1, "“Sos” için bir seçim yapın."},
      {true, -3, "“Sos” için bir seçim yapın."},
      {true, 2, "“Sos” için en az 2 seçim yapın."},
      {false, 0, std::nullopt},
      {false, -1, std::nullopt},
      {false, 1, "“Sos” için bir seçim yapın."},
      {false, 2, "“Sos” için en az 2 seçim yapın."},
  };
  for (const auto& r : rows) {
    // The group's maximum of 0 sets no upper limit, as the next test shows, so only the minimum
    // can fail here.
    MenuProduct p{"p", "Köfte", 100, false,
                  {group("Sos", r.required, r.min, 0, {{"a", "A", 0}, {"b", "B", 0}, {"c", "C", 0}})}};
    EXPECT_EQ(money::modifier_selection_error(p, Ids{}), r.message) << r.required << " " << r.min;
  }
}

TEST(MoneyModifierSelection, MaximumAndOrderOfGroups) {
  // Builds a product with a single four-modifier group and returns the selection check for the
  // given bounds.
  auto check = [](std::int32_t min, std::int32_t max, Ids chosen) {
    MenuProduct p{"p", "Köfte", 100, false,
                  {group("Sos", false, min, max, {{"a", "A", 0}, {"b", "B", 0}, {"c", "C", 0}, {"d", "D", 0}})}};
    return money::modifier_selection_error(p, chosen);
  };
  EXPECT_EQ(check(0, 1, {"a", "b"}), "“Sos” için en çok 1 seçim yapılabilir.");
  EXPECT_EQ(check(0, 1, {"a"}), std::nullopt);
  // A maximum of zero or below sets no limit, so all four choices pass.
  EXPECT_EQ(check(0, 0, {"a", "b", "c", "d"}), std::nullopt);
  EXPECT_EQ(check(0, -5, {"a", "b", "c", "d"}), std::nullopt);
  EXPECT_EQ(check(3, 2, {"a"}), "“Sos” için en az 3 seçim yapın.");  // the minimum is tested first
  // With three chosen, the minimum of 3 is met, so the contradictory maximum of 2 is what fails.
  EXPECT_EQ(check(3, 2, {"a", "b", "c"}), "“Sos” için en çok 2 seçim yapılabilir.");
  EXPECT_EQ(check(0, 1, {"a", "a"}), std::nullopt);  // an id listed twice counts once

  // plate() has two groups: the required one-of sides come first, then sauces with at most two.
  const MenuProduct p = plate();
  // Both groups fail: the first in menu order decides.
  EXPECT_EQ(money::modifier_selection_error(p, Ids{"m-aci", "m-yogurt", "m-nar"}), "“Yanında” için bir seçim yapın.");
  // With a side chosen, the first group passes and the four sauces break the second group's
  // maximum of 2.
  EXPECT_EQ(money::modifier_selection_error(p, Ids{"m-pilav", "m-aci", "m-yogurt", "m-nar"}),
            "“Sos” için en çok 2 seçim yapılabilir.");
  // Ids of another group do not count towards this one.
  EXPECT_EQ(money::modifier_selection_error(p, Ids{"m-aci"}), "“Yanında” için bir seçim yapın.");
  // Salata meets the side requirement, and one sauce is within the sauce limit.
  EXPECT_EQ(money::modifier_selection_error(p, Ids{"m-salata", "m-aci"}), std::nullopt);
  // A product with no groups accepts any ids, even ones it does not have.
  EXPECT_EQ(money::modifier_selection_error(MenuProduct{"p", "Su", 100, false, {}}, Ids{"x", "y"}), std::nullopt);
}

// Builds a default Bill and sets only its id and status.
Bill bill(std::string id, BillStatus status) {
  Bill b;
  b.id = std::move(id);
  b.status = status;
  return b;
}

// Only Open bills are kept, in list order. Closed and Void are dropped.
TEST(RecordLists, BillsStillOpenKeepsOrderAndRefersToTheList) {
  const std::vector<Bill> bills = {bill("a", BillStatus::Open), bill("b", BillStatus::Closed), bill("c", BillStatus::Open),
                                   bill("d", BillStatus::Void)};
  const auto open = bills_still_open(bills);
  ASSERT_EQ(open.size(), 2u);
  // Comparing addresses shows the result refers to the caller's bills rather than copies. The
  // vector must therefore outlive the result.
  EXPECT_EQ(&open[0].get(), &bills[0]);
  EXPECT_EQ(&open[1].get(), &bills[2]);
  const std::vector<Bill> none = {bill("b", BillStatus::Closed), bill("d", BillStatus::Void)};
  EXPECT_TRUE(bills_still_open(none).empty());
  const std::vector<Bill> empty;
  EXPECT_TRUE(bills_still_open(empty).empty());
}

TEST(RecordLists, CloneTextsCopiesOneFieldInOrder) {
  const MenuProduct p = plate();
  // The member pointer picks which text field is copied from each record, in list order.
  EXPECT_EQ(clone_texts(p.modifier_groups[0].modifiers, &MenuModifier::id), (Ids{"m-pilav", "m-patates", "m-salata"}));
  EXPECT_EQ(clone_texts(std::vector<MenuModifier>{}, &MenuModifier::id), Ids{});
  // Any list of records with a text field: a queue of jobs with titles, repeats kept.
  struct Job {
    std::string title;
    int attempts = 0;
  };
  std::deque<Job> queue = {{"Sipariş #42 · Masa 12", 1}, {"Sipariş #42 · Masa 12", 2}};
  Ids titles = clone_texts(queue, &Job::title);
  // Clearing the source before the check shows the titles are owned copies that do not depend on
  // the queue.
  queue.clear();
  EXPECT_EQ(titles, (Ids{"Sipariş #42 · Masa 12", "Sipariş #42 · Masa 12"}));
}

}  // namespace
}  // namespace pos_core
