// The bill screen's logic without a window: what it derives from a bill (totals, close rule,
// cards, rows, targets, keys), and its context driven through the real state cell, with the
// commands it sends read from a real controller's queue.

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "async/clock.hpp"
#include "bill/bill_context.hpp"
#include "bill/bill_view.hpp"
#include "controller/controller.hpp"
#include "json/value.hpp"
#include "ui/commands.hpp"

namespace pos_core::controller {
// Commands carry PINs: a failing check names only the variant.
void PrintTo(const Command& c, std::ostream* os) { *os << c.name(); }
}  // namespace pos_core::controller

namespace {

using namespace pos_app::bill;
namespace core = pos_core;
namespace controller = pos_core::controller;
using core::api::RemoteCommand;
using core::OrderStatus;
using pos_app::interaction::KeyEvent;
using pos_app::interaction::Modifiers;
using pos_app::interaction::NamedKey;

// 2026-03-14 17:30:00 UTC, 20:30 in Istanbul.
constexpr std::int64_t base_seconds = 1773509400;

// Builds an instant a whole number of minutes after base_seconds, with zero nanoseconds. For
// example, at(12) is base_seconds + 720, which the payment row below expects to show as "20:42" in
// the Istanbul zone.
core::json::Instant at(std::int64_t minutes) { return {base_seconds + minutes * 60, 0}; }

// Makes the zone by name on each call. Headers, order cards and payment rows take it to turn
// instants into local clock times.
core::TimeZone istanbul() { return core::business_time_zone("Europe/Istanbul"); }

// Each modifier name becomes a modifier whose first field is "m-" plus the name, whose second is
// the name and whose third is 0. Only the names reach item_line_text. Lines are not voided unless
// asked.
core::OrderItem item(std::string id, std::string name, std::int16_t quantity, std::int64_t total,
                     std::vector<std::string> modifiers = {}, bool voided = false) {
  core::OrderItem i;
  i.id = std::move(id);
  i.name_tr = std::move(name);
  i.quantity = quantity;
  i.line_total_minor = total;
  for (auto& m : modifiers) i.modifiers.push_back({"m-" + m, m, 0});
  i.voided = voided;
  return i;
}

// Every order is staff-sourced at version 4, and order_card is expected to copy that 4 back out.
// The minutes argument alone decides where the order lands in orders_by_time.
core::Order order(std::string id, std::string label, OrderStatus status, std::int64_t minutes,
                  std::vector<core::OrderItem> items = {}) {
  core::Order o;
  o.id = std::move(id);
  o.number_label = std::move(label);
  o.status = status;
  o.source = core::OrderSource::Staff;
  o.created_at = at(minutes);
  o.items = std::move(items);
  o.version = 4;
  return o;
}

// The default bill's amounts agree with one another. The total of 9000 is the subtotal of 10000
// less the discount of 1000, and paid is 9000 less the remaining amount. So detail(3000) has 6000
// paid and detail(-100) has 9100 paid, which is overpaid. Its one order has two lines, 6000 + 4000
// = 10000, which equals the subtotal.
core::BillDetail detail(std::int64_t remaining = 5000, std::uint32_t pending_orders = 0) {
  core::BillDetail d;
  d.bill.id = "bill-7";
  d.bill.number_label = "A-12";
  d.bill.status = core::BillStatus::Open;
  d.bill.table = {"t-7", "7", "r-1", "Salon"};
  d.bill.opened_at = at(0);
  d.bill.subtotal_minor = 10000;
  d.bill.total_minor = 9000;
  d.bill.discount_minor = 1000;
  d.bill.remaining_minor = remaining;
  d.bill.paid_minor = 9000 - remaining;
  d.bill.pending_orders = pending_orders;
  d.orders.push_back(order("o-1", "#1", OrderStatus::Accepted, 5,
                           {item("l-1", "Adana", 2, 6000, {"Acılı", "Pilav"}), item("l-2", "Ayran", 1, 4000)}));
  return d;
}

// An open bill is attached only when a total is given. Its id is "bill-of-" plus the table id, so
// table t-3 carries "bill-of-t-3", the id that MergeBills is later expected to name.
core::Table table(std::string id, std::string label, bool archived = false,
                  std::optional<std::int64_t> bill_total = std::nullopt) {
  core::Table t;
  t.id = std::move(id);
  t.label = std::move(label);
  t.is_archived = archived;
  if (bill_total) t.open_bill = core::OpenBillSummary{"bill-of-" + t.id, 1, *bill_total, 0, 0};
  return t;
}

// ---- derivations ----

TEST(BillClose, PendingOrdersComeFirstThenTheRemainingAmount) {
  // One row per combination of pending orders and remaining amount, with the closable flag and
  // caption close_rule must return.
  struct Case {
    std::uint32_t pending;
    std::int64_t remaining;
    bool closable;
    std::string_view caption;
  };
  // Pending orders are checked before the amount: {1, 0} is refused even though nothing is left to
  // pay. Only zero pending with exactly zero remaining closes, so a negative remaining blocks
  // closing just as a positive one does.
  const Case cases[] = {
      {2, 500, false, "Kapatmak için bekleyen sipariş bitmeli"},
      {1, 0, false, "Kapatmak için bekleyen sipariş bitmeli"},
      {0, 500, false, "Kapatmak için kalan ödenmeli"},
      {0, -100, false, "Kapatmak için kalan ödenmeli"},  // overpaid
      {0, 0, true, "Adisyonu kapat"},
  };
  // A fresh Bill per case, so only pending_orders and remaining_minor differ. The streamed pair
  // names the failing row.
  for (const Case& c : cases) {
    core::Bill bill;
    bill.pending_orders = c.pending;
    bill.remaining_minor = c.remaining;
    EXPECT_EQ(close_rule(bill), (CloseRule{c.closable, c.caption})) << c.pending << " " << c.remaining;
  }
}

// Discount, paid and tip rows appear only when their amounts are nonzero. The subtotal, total and
// remaining rows always show.
TEST(BillTotals, RowsAndTheirConditions) {
  core::BillDetail d = detail();
  // Zeroing these three leaves only the unconditional rows, in order.
  d.bill.discount_minor = 0;
  d.bill.paid_minor = 0;
  d.bill.tip_minor = 0;
  std::vector<std::string> labels;
  for (const auto& row : total_rows(d)) labels.push_back(row.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Ara toplam", "Toplam", "Kalan"}));

  // With every conditional amount set, six rows come back. The discount row shows the amount
  // negated (2500 becomes -2500) and its label carries percent_text(1250) = "12.5".
  d.bill.discount_minor = 2500;
  d.discount = core::DiscountInfo{core::DiscountPercent{1250}, "Müdavim", at(1)};
  d.bill.paid_minor = 4000;
  d.bill.tip_minor = 500;
  const auto rows = total_rows(d);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[1], (TotalRow{"İndirim (%12.5)", -2500, false}));
  // The row's name joins label and money, written with a comma decimal and the lira sign: -2500
  // minor becomes "-25,00 ₺".
  EXPECT_EQ(total_row_name(rows[1]), "İndirim (%12.5) -25,00 ₺");
  EXPECT_EQ(rows[3].label, "Ödenen");
  EXPECT_EQ(rows[4].label, "Bahşiş");
  // Of the rows checked here, only the remaining row has true in its third field. Its 5000 is
  // detail()'s default remaining amount.
  EXPECT_EQ(rows[5], (TotalRow{"Kalan", 5000, true}));

  // Only a percent record adds the percent to the label. An amount discount keeps the bare label.
  d.discount = core::DiscountInfo{core::DiscountAmount{2500}, "Müdavim", at(1)};
  EXPECT_EQ(total_rows(d)[1].label, "İndirim");
  d.discount.reset();  // an amount without a record still shows, unlabelled
  EXPECT_EQ(total_rows(d)[1].label, "İndirim");
}

// The argument is read in hundredths of a percent and trailing zeros are dropped: 1250 gives
// "12.5", 333 gives "3.33", 1 gives "0.01", 1000 gives "10" and 0 gives "0".
TEST(BillTotals, PercentTextIsTheShortestFloatText) {
  EXPECT_EQ(percent_text(1000), "10");
  EXPECT_EQ(percent_text(1250), "12.5");
  EXPECT_EQ(percent_text(500), "5");
  EXPECT_EQ(percent_text(333), "3.33");
  EXPECT_EQ(percent_text(1), "0.01");
  EXPECT_EQ(percent_text(0), "0");
  // The pay label formats zero with two comma decimals, not as a bare "0".
  EXPECT_EQ(pay_label(0), "Öde · 0,00 ₺");
}

// content_for picks the screen from the view and the mode.
TEST(BillContent, ChosenByDetailLoadingModeAndStatus) {
  controller::BillView loading;
  loading.loading = true;
  controller::BillView empty;
  controller::BillView open;
  open.detail = detail();
  controller::BillView closed = open;
  closed.detail->bill.status = core::BillStatus::Closed;
  // The value-initialised mode, which these cases use as the plain bill mode.
  const BillMode bill{};
  // Mode fields in the order the tests fill them: the kind, a line id, a line text and a payment
  // id.
  const BillMode entry{BillModeKind::OrderEntry, {}, {}, {}};
  const BillMode pay{BillModeKind::Payment, {}, {}, {}};
  const BillMode discount{BillModeKind::Discount, {}, {}, {}};
  const BillMode line{BillModeKind::LineAction, "l-1", "Adana", {}};

  // Loading wins over every mode.
  EXPECT_EQ(content_for(loading, bill), Content::Loading);
  EXPECT_EQ(content_for(loading, entry), Content::Loading);
  // Without a detail, order entry still opens, but discount and payment fall back to the empty
  // table.
  EXPECT_EQ(content_for(empty, entry), Content::OrderEntry);
  EXPECT_EQ(content_for(empty, discount), Content::EmptyTable);
  EXPECT_EQ(content_for(empty, pay), Content::EmptyTable);
  EXPECT_EQ(content_for(open, bill), Content::Bill);
  EXPECT_EQ(content_for(open, entry), Content::OrderEntry);
  EXPECT_EQ(content_for(open, pay), Content::Payment);
  // Payment shows only on an open bill. Dialog modes map to Dialog even on a closed bill.
  EXPECT_EQ(content_for(closed, pay), Content::Bill);  // closed elsewhere: the panel goes
  EXPECT_EQ(content_for(open, discount), Content::Dialog);
  EXPECT_EQ(content_for(closed, line), Content::Dialog);
}

// Without a detail, the header has only the table label, found by view.table_id in the table list.
// An unknown id such as t-9 gives an empty label. The status then reads Open.
TEST(BillHeader, FromTheDetailOrFromTheTables) {
  const std::vector<core::Table> tables{table("t-1", "1"), table("t-7", "7")};
  controller::BillView view;
  view.table_id = "t-7";
  view.loading = true;
  // Loading without a detail: room, bill number and opening time stay empty and the third field is
  // false.
  EXPECT_EQ(bill_header(view, tables, istanbul()), (Header{"7", "", false, "", "", core::BillStatus::Open}));
  view.table_id = "t-9";
  EXPECT_EQ(bill_header(view, tables, istanbul()).table_label, "");

  // With a detail, every part comes from the bill. The room is "Salon", the number is "A-12", the
  // opening at(0) reads 20:30 in Istanbul, and the Void status is passed through.
  view.detail = detail();
  view.detail->bill.status = core::BillStatus::Void;
  EXPECT_EQ(bill_header(view, tables, istanbul()),
            (Header{"7", "Salon", true, "A-12", "Açılış 20:30", core::BillStatus::Void}));
}

// orders_by_time has to be a stable sort on created_at.
TEST(BillOrders, OldestFirstAndEqualTimesKeepTheBillsOrder) {
  // The minutes are 10, 5, 10, -3 and 10, so d (-3) comes first, then a (5), then c, b and e in
  // their list order, since they tie at 10.
  std::vector<core::Order> orders{order("c", "#3", OrderStatus::New, 10), order("a", "#1", OrderStatus::New, 5),
                                  order("b", "#2", OrderStatus::New, 10), order("d", "#4", OrderStatus::New, -3),
                                  order("e", "#5", OrderStatus::New, 10)};
  // at() already gives zero nanoseconds, so b still ties exactly with c and e.
  orders[2].created_at.nanos = 0;
  std::string ids;
  // The result is pointers into the given vector, so the vector has to outlive them.
  for (const core::Order* o : orders_by_time(orders)) ids += o->id;
  EXPECT_EQ(ids, "dacbe");
  EXPECT_EQ(orders[0].id, "c");  // the bill's own list is not touched
}

// Each live status has one forward button, labelled with the step and the order's label. Terminal
// statuses have none. A key in flight removes every button while the sending flag is set.
TEST(BillOrders, CardButtonsFollowTheStatusAndTheKeysInFlight) {
  struct Case {
    OrderStatus status;
    bool sending;
    std::vector<std::string> buttons;
  };
  const Case cases[] = {
      {OrderStatus::PendingConfirmation, false, {"Onayla #9"}},  // rejecting needs a reason
      {OrderStatus::New, false, {"Kabul et #9"}},
      {OrderStatus::Accepted, false, {"Hazırlanıyor #9"}},
      {OrderStatus::Preparing, false, {"Hazır #9"}},
      {OrderStatus::Ready, false, {"Teslim edildi #9"}},
      {OrderStatus::Delivered, false, {}},
      {OrderStatus::Cancelled, false, {}},
      {OrderStatus::Rejected, false, {}},
      {OrderStatus::New, true, {}},
      {OrderStatus::Delivered, true, {}},
  };
  for (const Case& c : cases) {
    // The second argument is whether the bill is open. It is true here so that only status and
    // sending vary.
    const OrderCardView card = order_card(order("o-9", "#9", c.status, 0), true, c.sending, istanbul());
    std::vector<std::string> names;
    for (const auto& b : card.buttons) names.push_back(b.accessible_name);
    EXPECT_EQ(names, c.buttons) << core::label(c.status);
    EXPECT_EQ(card.sending, c.sending);
  }
  const OrderCardView pending = order_card(order("o-9", "#9", OrderStatus::PendingConfirmation, 0), true, false, istanbul());
  ASSERT_EQ(pending.buttons.size(), 1u);
  // A pending confirmation moves the order to New. The visible label is "Onayla", and the
  // accessible name adds the order label.
  EXPECT_EQ(pending.buttons[0], (CardButton{"Onayla", "Onayla #9", OrderStatus::New}));
  // The card's time is created_at as an Istanbul clock time, at(0) giving 20:30. The version is
  // the order's own 4.
  EXPECT_EQ(pending.time, "20:30");
  EXPECT_EQ(pending.version, 4);

  // is_in_flight wants an exact, case-sensitive match of a whole key: a prefix "o-" or an
  // upper-case "O-9" does not count.
  const std::vector<std::string> keys{"bill-7", "o-9"};
  EXPECT_TRUE(is_in_flight(keys, "o-9"));
  EXPECT_FALSE(is_in_flight(keys, "o-"));
  EXPECT_FALSE(is_in_flight(keys, "O-9"));
}

// A line is tappable only when the bill is open, the line is not voided and the order is neither
// Cancelled nor Rejected.
TEST(BillOrders, WhichLinesMayBeTapped) {
  struct Case {
    bool open;
    bool voided;
    OrderStatus status;
    bool tappable;
  };
  const Case cases[] = {
      {true, false, OrderStatus::Accepted, true},     {true, false, OrderStatus::PendingConfirmation, true},
      {true, true, OrderStatus::Accepted, false},     {true, false, OrderStatus::Cancelled, false},
      {true, false, OrderStatus::Rejected, false},    {false, false, OrderStatus::Accepted, false},
      {false, false, OrderStatus::Delivered, false},
  };
  for (const Case& c : cases) {
    // Each order has one line, so lines[0] is the line under test.
    core::Order o = order("o-1", "#1", c.status, 0, {item("l-1", "Adana", 1, 100, {}, c.voided)});
    const OrderCardView card = order_card(o, c.open, false, istanbul());
    ASSERT_EQ(card.lines.size(), 1u);
    EXPECT_EQ(card.lines[0].tappable, c.tappable) << c.open << c.voided << core::label(c.status);
    // The refused flag follows the status alone, whether the bill is open or not.
    EXPECT_EQ(card.refused, c.status == OrderStatus::Cancelled || c.status == OrderStatus::Rejected);
  }
  // A closed bill still follows the status table for the order buttons.
  EXPECT_EQ(order_card(order("o-1", "#1", OrderStatus::Ready, 0), false, false, istanbul()).buttons.size(), 1u);
}

// The line text is "quantity × name", with any modifiers in parentheses, comma-separated and in
// the given order. With no modifiers there are no parentheses.
TEST(BillOrders, LineTextsAndNotes) {
  EXPECT_EQ(item_line_text(item("l", "Adana", 2, 0, {"Acılı", "Pilav"})), "2 × Adana (Acılı, Pilav)");
  EXPECT_EQ(item_line_text(item("l", "Ayran", 1, 0)), "1 × Ayran");

  // The order and each line have notes of their own. The card copies the order note and each
  // line's note.
  core::Order o = order("o-1", "#1", OrderStatus::New, 0, {item("l-1", "Çorba", 1, 100), item("l-2", "Pide", 1, 200)});
  o.items[0].note = "Limonlu";
  o.items[1].note = "  ";  // white space alone is no note
  o.note = "Hepsi birlikte";
  const OrderCardView card = order_card(o, true, false, istanbul());
  EXPECT_EQ(card.lines[0].note, "Limonlu");
  EXPECT_EQ(card.lines[1].note, "");
  EXPECT_EQ(card.note, "Hepsi birlikte");
  // An order with no note leaves the card note empty.
  EXPECT_EQ(order_card(order("o-2", "#2", OrderStatus::New, 0), true, false, istanbul()).note, "");
}

// The amount shown includes the tip: 10000 + 1500 = 11500 gives "115,00 ₺". The text is the
// Istanbul time of recorded_at followed by the method.
TEST(BillPayments, RowTextAmountAndCancelEntry) {
  core::Payment p;
  p.id = "p-1";
  p.method = core::PaymentMethod::Card;
  p.amount_minor = 10000;
  p.tip_minor = 1500;
  p.recorded_at = at(12);
  // The fourth field is false and the row can be cancelled because the payment is live and the
  // bill open.
  EXPECT_EQ(payment_row(p, true, istanbul()), (PaymentRowView{"p-1", "20:42 · Kart", "115,00 ₺", false, true}));
  EXPECT_FALSE(payment_row(p, false, istanbul()).cancellable);  // a closed bill

  // With other_label set, the text shows it in place of the method. A voided payment appends
  // "iptal", sets the fourth field, and can no longer be cancelled even on an open bill.
  p.method = core::PaymentMethod::Cash;
  p.other_label = "Yemek kartı";
  p.status = core::PaymentStatus::Voided;
  EXPECT_EQ(payment_row(p, true, istanbul()),
            (PaymentRowView{"p-1", "20:42 · Yemek kartı · iptal", "115,00 ₺", true, false}));
}

TEST(BillDialogs, MoveAndMergeTargets) {
  // Rooms as the snapshot lists them: the bill's own table, archived and busy ones, and free
  // tables of another room.
  const std::vector<core::Table> tables{table("t-1", "1"),         table("t-7", "7", false, 9000),
                                        table("t-2", "2", true),   table("t-3", "3", false, 4500),
                                        table("t-b1", "B1"),       table("t-b2", "B2", true, 100),
                                        table("t-t1", "T1", false, 1200)};
  // Move takes the unarchived tables with no open bill, other than the bill's own table, in list
  // order: t-1 and t-b1. It skips t-2 and t-b2, which are archived, and t-3 and t-t1, which are
  // busy.
  std::vector<std::string> move;
  for (const auto& t : move_merge_targets(tables, "t-7", false)) move.push_back(t.table_id);
  EXPECT_EQ(move, (std::vector<std::string>{"t-1", "t-b1"}));
  // Merge takes the unarchived tables that do have an open bill, again leaving out t-7: t-3 and
  // t-t1.
  std::vector<std::string> merge;
  for (const auto& t : move_merge_targets(tables, "t-7", true)) merge.push_back(t.table_id);
  EXPECT_EQ(merge, (std::vector<std::string>{"t-3", "t-t1"}));
  // A floor holding only the bill's own table has nothing to merge with.
  EXPECT_TRUE(move_merge_targets(std::vector<core::Table>{table("t-7", "7", false, 1)}, "t-7", true).empty());

  // targets[0] is t-3, so the merge names its bill "bill-of-t-3" as the one to fold in. A move
  // names only the table id.
  const auto targets = move_merge_targets(tables, "t-7", true);
  EXPECT_EQ(move_or_merge("bill-7", targets[0], true),
            RemoteCommand(RemoteCommand::MergeBills{"bill-7", {"bill-of-t-3"}}));
  EXPECT_EQ(move_or_merge("bill-7", {"t-1", "1", std::nullopt}, false),
            RemoteCommand(RemoteCommand::MoveBill{"bill-7", {"t-1"}}));
  // A merge target whose third field is empty gives no command, since there is no bill to name.
  EXPECT_FALSE(move_or_merge("bill-7", {"t-1", "1", std::nullopt}, true));
}

// With the amount chosen (no percent), the typed text is parsed with a comma decimal into minor
// units: "12,5" gives 1250. Text that is empty, zero, a lone comma, letters or negative gives
// nothing.
TEST(BillDialogs, DiscountToApply) {
  const DiscountChoice amount{std::nullopt};
  for (const char* text : {"", "0", "0,00", "0,0", ",", "abc", "-5"})
    EXPECT_FALSE(discount_to_apply(amount, text)) << text;
  EXPECT_EQ(discount_to_apply(amount, "12,5"), core::Discount(core::DiscountAmount{1250}));
  // "99999" gives 9999900 minor units, larger than any bill built in this document.
  EXPECT_EQ(discount_to_apply(amount, "99999"), core::Discount(core::DiscountAmount{9999900}));  // not capped
  // With a percent chosen, the typed text is ignored and the preset's 1500 is sent.
  EXPECT_EQ(discount_to_apply({1500}, "12,5"), core::Discount(core::DiscountPercent{1500}));
  // The typed amount is shown as typed, followed by the lira sign, and empty text shows "0 ₺".
  // preset_label turns hundredths of a percent into a whole "%25".
  EXPECT_EQ(typed_amount(""), "0 ₺");
  EXPECT_EQ(typed_amount("12,5"), "12,5 ₺");
  EXPECT_EQ(preset_label(2500), "%25");
}

// A dialog's choices as lines, in the order shown: "accessible name: label", then what marks
// the choice; the discount dialog's amount as "Tutar: shown"; "İndirimi kaldır" when offered; the
// empty text when there is no target.
std::vector<std::string> dialog_lines(const DialogView& view) {
  // One string per visible choice, so whole dialogs can be compared as a list.
  std::vector<std::string> lines;
  // Appends to lines by reference. Both the discount body and the fixed-reason body share it, so
  // reason marks read the same in both.
  const auto reasons = [&](const std::vector<ReasonButton>& buttons) {
    for (const ReasonButton& b : buttons)
      lines.push_back(b.accessible_name + ": " + b.label + (b.primary ? " (primary)" : "") + (b.selected ? " ✓" : ""));
  };
  // Only one body type is filled. A monostate body adds no lines, which is how the modes without a
  // dialog come out empty.
  if (const auto* discount = std::get_if<DiscountBody>(&view.body)) {
    for (const PresetChip& chip : discount->presets)
      lines.push_back(chip.accessible_name + ": " + chip.label + (chip.selected ? " ✓" : ""));
    lines.push_back("Tutar: " + discount->amount_shown + (discount->amount_chosen ? " ✓" : ""));
    reasons(discount->reasons);
    if (discount->has_discount) lines.push_back("İndirimi kaldır");
  } else if (const auto* fixed = std::get_if<ReasonsBody>(&view.body)) {
    reasons(fixed->reasons);
  } else if (const auto* targets = std::get_if<TargetsBody>(&view.body)) {
    for (const TargetCard& card : targets->targets)
      lines.push_back(card.accessible_name + ": " + card.target.label + (card.total.empty() ? "" : " · " + card.total));
    // The empty text is added only when the list of targets is empty, never next to targets.
    if (targets->targets.empty()) lines.push_back(targets->empty_text);
  }
  return lines;
}

TEST(BillDialogs, TitleExplanationAndChoicesOfEachDialog) {
  const core::BillDetail plain = detail();  // subtotal 100,00 ₺, total 90,00 ₺
  core::BillDetail discounted = detail();
  // The bill has a 25% record, yet case two expects no preset ticked. The ticks come from the
  // discount cells passed in, and the bill's record only adds the line "İndirimi kaldır".
  discounted.discount = core::DiscountInfo{core::DiscountPercent{2500}, "Müdavim", at(1)};
  // The bill's own table 7, a free one in each room, a busy one, and archived ones.
  const std::vector<core::Table> floor{table("t-1", "1"),         table("t-7", "7", false, 9000),
                                       table("t-2", "2", true),   table("t-3", "3", false, 4500),
                                       table("t-b1", "B1"),       table("t-b2", "B2", true, 100)};
  // A floor with only the bill's own busy table, so both move and merge come up empty.
  const std::vector<core::Table> only_own{table("t-7", "7", false, 9000)};
  // Cells in the order percent choice, typed text and reason. fresh ticks %10 and "Müdavim". typed
  // has the amount chosen with "12,5" and the reason "Telafi".
  const DiscountCells fresh{{1000}, "", "Müdavim"};
  const DiscountCells typed{{std::nullopt}, "12,5", "Telafi"};
  const BillMode move{BillModeKind::Move, {}, {}, {}};
  const BillMode merge{BillModeKind::Merge, {}, {}, {}};
  struct Case {
    const char* what;
    BillMode mode;
    const core::BillDetail* detail;
    const std::vector<core::Table>* tables;
    DiscountCells discount;
    std::string title;
    std::string explanation;
    std::vector<std::string> lines;
  };
  // The discount explanation uses the subtotal (100,00 ₺), not the total (90,00 ₺). On this floor,
  // move lists t-1 and t-b1, and merge lists only t-3 with 4500 shown as "45,00 ₺", because t-7 is
  // the bill's own table and t-b2 is archived. The line dialog's title is the line text in
  // typographic quotes, and its first reason is primary.
  const Case cases[] = {
      {"discount on a newly shown screen: the subtotal, %10 and Müdavim",
       {BillModeKind::Discount, {}, {}, {}}, &plain, &floor, fresh, "İndirim", "Toplam 100,00 ₺",
       {"İndirim %5: %5", "İndirim %10: %10 ✓", "İndirim %15: %15", "İndirim %20: %20", "İndirim %25: %25",
        "Tutar: 0 ₺", "Gerekçe Müdavim: Müdavim ✓", "Gerekçe Personel: Personel", "Gerekçe Telafi: Telafi",
        "Gerekçe Kampanya: Kampanya"}},
      {"discount with an amount typed, on a bill that has one: the bill's does not preselect",
       {BillModeKind::Discount, {}, {}, {}}, &discounted, &floor, typed, "İndirim", "Toplam 100,00 ₺",
       {"İndirim %5: %5", "İndirim %10: %10", "İndirim %15: %15", "İndirim %20: %20", "İndirim %25: %25",
        "Tutar: 12,5 ₺ ✓", "Gerekçe Müdavim: Müdavim", "Gerekçe Personel: Personel", "Gerekçe Telafi: Telafi ✓",
        "Gerekçe Kampanya: Kampanya", "İndirimi kaldır"}},
      {"line", {BillModeKind::LineAction, "l-1", "2 × Adana (Acılı, Pilav)", {}}, &plain, &floor, fresh,
       "“2 × Adana (Acılı, Pilav)”",
       "İkram kalemi ücretsiz yapar; iptal kalemi adisyondan düşer. Gerekçe denetime yazılır.",
       {"Kalem İkram: İkram (primary)", "Kalem Yanlış sipariş: Yanlış sipariş",
        "Kalem Müşteri vazgeçti: Müşteri vazgeçti"}},
      {"cancel payment", {BillModeKind::CancelPayment, {}, {}, "p-1"}, &plain, &floor, fresh, "Ödemeyi iptal et",
       "Ödeme silinmez; iptal edildi olarak işaretlenir ve kalan tutar geri gelir.",
       {"Gerekçe Yanlış tutar: Yanlış tutar", "Gerekçe Yanlış yöntem: Yanlış yöntem",
        "Gerekçe Müşteriye iade: Müşteriye iade"}},
      {"reopen", {BillModeKind::Reopen, {}, {}, {}}, &plain, &floor, fresh, "Adisyonu yeniden aç",
       "Kapanmış adisyon gerekçeyle yeniden açılır; denetime yazılır.",
       {"Gerekçe Eksik ödeme: Eksik ödeme", "Gerekçe Yanlış kapanış: Yanlış kapanış",
        "Gerekçe Ek sipariş: Ek sipariş"}},
      {"move: the free tables of every room", move, &plain, &floor, fresh, "Masa taşı",
       "Adisyon siparişleri ve ödemeleriyle seçilen boş masaya taşınır.", {"Hedef masa 1: 1", "Hedef masa B1: B1"}},
      {"merge: the other open bills with their totals", merge, &plain, &floor, fresh, "Adisyon birleştir",
       "Seçilen masanın adisyonu bu adisyona eklenir; o masa boşalır.", {"Hedef masa 3: 3 · 45,00 ₺"}},
      {"move with no free table", move, &plain, &only_own, fresh, "Masa taşı",
       "Adisyon siparişleri ve ödemeleriyle seçilen boş masaya taşınır.", {"Boş masa yok."}},
      {"merge with no other open bill", merge, &plain, &only_own, fresh, "Adisyon birleştir",
       "Seçilen masanın adisyonu bu adisyona eklenir; o masa boşalır.", {"Açık adisyonu olan başka masa yok."}},
      {"the bill: no dialog", {}, &plain, &floor, fresh, "", "", {}},
      {"the payment panel: no dialog", {BillModeKind::Payment, {}, {}, {}}, &plain, &floor, fresh, "", "", {}},
  };
  // SCOPED_TRACE puts the case's description in front of every failure inside the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DialogView view = dialog_view(c.mode, c.detail, *c.tables, c.discount);
    EXPECT_EQ(view.title, c.title);
    EXPECT_EQ(view.explanation, c.explanation);
    EXPECT_EQ(dialog_lines(view), c.lines);
    // A monostate body has to go together with an empty title, so a mode without a dialog can
    // never carry a stray body.
    EXPECT_EQ(std::holds_alternative<std::monostate>(view.body), c.title.empty());
  }
}

// Outside a dialog, Escape leaves the screen. In any dialog mode it goes back to the bill.
TEST(BillKeys, EscapeAndTheDiscountAmount) {
  const BillMode bill{};
  const BillMode discount{BillModeKind::Discount, {}, {}, {}};
  const BillMode line{BillModeKind::LineAction, "l", "x", {}};
  const DiscountChoice percent{1000};
  const DiscountChoice amount{std::nullopt};
  using K = KeyAction::Kind;
  const KeyEvent escape = KeyEvent::key(NamedKey::Escape);
  // Escape with the fourth modifier flag set still counts as Escape.
  const KeyEvent shifted_escape = KeyEvent::key(NamedKey::Escape, Modifiers{false, false, false, true});

  EXPECT_EQ(bill_key(bill, amount, "", escape).kind, K::Leave);
  EXPECT_EQ(bill_key(line, percent, "", shifted_escape).kind, K::ShowBill);
  EXPECT_EQ(bill_key(discount, amount, "12", escape).kind, K::ShowBill);

  // In the discount dialog with the amount chosen, "," and "." both append a comma, and Backspace
  // drops the last character: "12,5" becomes "12,".
  EXPECT_EQ(bill_key(discount, amount, "12", KeyEvent::character(",")), (KeyAction{K::EditAmount, "12,"}));
  EXPECT_EQ(bill_key(discount, amount, "12", KeyEvent::character(".")), (KeyAction{K::EditAmount, "12,"}));
  EXPECT_EQ(bill_key(discount, amount, "12,5", KeyEvent::key(NamedKey::Backspace)), (KeyAction{K::EditAmount, "12,"}));
  // Letters and Enter do nothing. Digits do nothing with a percent chosen or outside the discount
  // dialog, so typing cannot change an amount that is hidden.
  EXPECT_EQ(bill_key(discount, amount, "12", KeyEvent::character("a")).kind, K::None);
  EXPECT_EQ(bill_key(discount, amount, "12", KeyEvent::key(NamedKey::Enter)).kind, K::None);
  EXPECT_EQ(bill_key(discount, percent, "12", KeyEvent::character("5")).kind, K::None);
  EXPECT_EQ(bill_key(bill, amount, "12", KeyEvent::character("5")).kind, K::None);
}

// ---- the context against the state cell ----

class TestContext : public BillContext {
 public:
  using BillContext::take;
};

// Builds a real Controller on a fresh store in a temporary directory per fixture. Nothing here
// runs io_, and sent() drains commands directly from the controller's queue, so each test sees
// exactly what the context sent.
class BillScreen : public ::testing::Test {
 protected:
  BillScreen() {
    // The directory must exist before the store opens in it.
    std::filesystem::create_directories(dir_);
    auto store = core::store::Store::open(dir_);
    EXPECT_TRUE(store);
    controller::ControllerConfig config;
    config.server_url = "http://127.0.0.1:9";
    controller::ControllerRuntime runtime;
    runtime.executor = io_.get_executor();
    runtime.blocking = io_.get_executor();
    runtime.clock = std::make_shared<core::async::SteadyClock>(io_.get_executor());
    // create returns the controller and its UI handle as a pair. Both are moved into the optionals
    // below.
    auto built = controller::Controller::create(config, std::move(*store), std::make_shared<core::Unmanaged>(),
                                                std::move(runtime));
    EXPECT_TRUE(built);
    controller_.emplace(std::move(built->first));
    ui_.emplace(std::move(built->second));
    // Whatever the context sends goes through commands_ to the sender from the UI handle, and from
    // there into controller_->commands.
    commands_.set_sender(ui_->sender());
    context_.attach(nullptr, &commands_);

    // The snapshot gives the zone for times and the floor for headers and targets: t-1 free, t-7
    // with the bill, and t-3 busy with 4500.
    auto snapshot = std::make_shared<core::Snapshot>();
    snapshot->business.timezone = "Europe/Istanbul";
    snapshot->tables = {table("t-1", "1"), table("t-7", "7", false, 9000), table("t-3", "3", false, 4500)};
    // table() would name this bill "bill-of-t-7". The rename makes the snapshot agree with
    // detail()'s "bill-7".
    snapshot->tables[1].open_bill->id = "bill-7";
    state().set_snapshot_state(snapshot);
  }
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  ~BillScreen() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  controller::StateSender& state() { return controller_->context->state; }
  // The screen takes the published state as the bridge would hand it on.
  void render() { context_.take(state().get()); }

  // Popping empties the queue, so each call returns only what was sent since the last call.
  std::vector<controller::Command> sent() {
    std::vector<controller::Command> out;
    while (auto command = controller_->commands.try_pop()) out.push_back(std::move(*command));
    return out;
  }
  // Any non-remote command fails the test and is dropped from the result.
  std::vector<RemoteCommand> sent_remote() {
    std::vector<RemoteCommand> out;
    for (auto& c : sent()) {
      if (auto* r = c.get_if<controller::Command::Remote>()) out.push_back(r->command);
      else ADD_FAILURE() << "not a remote command: " << c.name();
    }
    return out;
  }

  // A table's view showing the bill.
  void show(core::BillDetail d) {
    // Opens the bill's table first so that the loaded detail belongs to the view being shown. The
    // false is the flag that a later test sets true for a bill closed elsewhere.
    state().show_bill_view(controller::Command::OpenTable{d.bill.table.id});
    // The id is copied before d is moved into bill_loaded.
    const std::string id = d.bill.id;
    state().bill_loaded(std::move(d), id, false);
    render();
  }
  // Publishes a success carrying the new detail, together with the command it answers, then
  // renders so that the context can settle what it is awaiting.
  void answer_ok(const RemoteCommand& command, core::BillDetail d) {
    state().command_succeeded("ok", core::api::RemoteReply{std::move(d)}, command);
    render();
  }
  // Publishes a failure for the given command with its message, then renders.
  void answer_error(const RemoteCommand& command, std::string text) {
    state().command_failed(std::move(text), command);
    render();
  }

  BillModeKind mode() const { return context_.mode().kind; }

  // The process id plus a per-process atomic counter keeps concurrent fixtures from sharing a
  // store directory. Declared first, dir_ is set before the constructor body creates it.
  std::filesystem::path dir_ = std::filesystem::temp_directory_path() /
                               ("pos_app_bill_" + std::to_string(::getpid()) + "_" +
                                std::to_string(counter_++));
  static inline std::atomic<int> counter_{0};
  boost::asio::io_context io_;
  // These are optional because they can only be filled from create's result inside the constructor
  // body. Being declared earlier, they are destroyed after commands_ and context_, which send into
  // them.
  std::optional<controller::Controller> controller_;
  std::optional<controller::UiHandle> ui_;
  pos_app::ui::Commands commands_;
  TestContext context_;
};

TEST_F(BillScreen, AFailedDialogCommandKeepsTheDialogAndTheNextSuccessClosesIt) {
  // The fresh discount defaults are %10 and "Müdavim", so applying at once sends exactly those.
  show(detail());
  context_.showDiscount();
  context_.applyDiscount();
  auto commands = sent_remote();
  ASSERT_EQ(commands.size(), 1u);
  const auto* set = std::get_if<RemoteCommand::SetDiscount>(&commands[0].value);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->bill_id, "bill-7");
  EXPECT_EQ(set->request, (core::api::DiscountRequest{core::Discount{core::DiscountPercent{1000}}, "Müdavim"}));
  // busy holds while a dialog command awaits its answer.
  EXPECT_TRUE(context_.busy());

  // A failure keeps the dialog open with the message, and clears both pending and busy, so the
  // user can retry.
  answer_error(commands[0], "Sunucuya ulaşılamıyor.");
  EXPECT_EQ(mode(), BillModeKind::Discount);
  EXPECT_EQ(context_.error(), "Sunucuya ulaşılamıyor.");
  EXPECT_FALSE(context_.pending());
  EXPECT_FALSE(context_.busy());

  context_.applyDiscount();
  EXPECT_FALSE(context_.error());  // a send clears the line
  EXPECT_EQ(context_.pending(), 1u);
  // Only the answer to the awaited command counts. A success closes the dialog back to the bill
  // and leaves no error.
  answer_ok(sent_remote().at(0), detail());
  EXPECT_EQ(mode(), BillModeKind::Bill);
  EXPECT_FALSE(context_.error());
  EXPECT_FALSE(context_.pending());
}

TEST_F(BillScreen, APartialPaymentKeepsThePanelAndTheFinalOneReturnsToTheBill) {
  // Of 5000 remaining, 2000 is paid first, leaving 3000.
  show(detail(5000));
  context_.showPayment();
  ASSERT_EQ(mode(), BillModeKind::Payment);
  RemoteCommand::RecordPayment record;
  record.bill_id = "bill-7";
  record.request.amount_minor = 2000;
  const RemoteCommand pay = record;
  context_.send_awaited(pay);
  // The answer carries the bill: 3000 still to pay, in the same update as the count.
  answer_ok(pay, detail(3000));
  // Something is still left to pay, so the panel stays open for the next payment.
  EXPECT_EQ(mode(), BillModeKind::Payment);
  EXPECT_EQ(context_.content_kind(), Content::Payment);
  EXPECT_FALSE(context_.pending());

  // The same command is sent again. This time the answer leaves 0, which returns to the bill.
  context_.send_awaited(pay);
  answer_ok(pay, detail(0));
  EXPECT_EQ(mode(), BillModeKind::Bill);
  EXPECT_EQ(context_.content_kind(), Content::Bill);
}

TEST_F(BillScreen, TheBillClosedElsewhereDuringPaymentShowsTheBillUnderTheBanner) {
  show(detail(5000));
  context_.showPayment();
  core::BillDetail closed = detail(0);
  closed.bill.status = core::BillStatus::Closed;
  // A reload with the flag true and a Closed status. The mode stays Payment, but the content falls
  // back to Bill, as content_for does for a closed bill, and closed_elsewhere is raised.
  state().bill_loaded(closed, "bill-7", true);
  render();
  EXPECT_EQ(mode(), BillModeKind::Payment);
  EXPECT_EQ(context_.content_kind(), Content::Bill);
  EXPECT_TRUE(context_.closed_elsewhere());
  EXPECT_EQ(context_.summary()["status"].toInt(), 1);
}

// A success published before the press is not the answer to a command sent later. The count of
// answers is read at send time, so the reopen still waits afterwards.
TEST_F(BillScreen, TheAnswerCountIsReadWhenTheCommandIsSent) {
  show(detail());
  // An order card's transition is answered between the last render and the press.
  state().command_succeeded("ok", core::api::RemoteReply{detail()}, RemoteCommand::TransitionOrder{});
  render();
  context_.showReopen();
  // Index 0 is the first reopen reason, "Eksik ödeme", as the expected command confirms.
  context_.reopenBill(0);
  EXPECT_EQ(context_.pending(), 1u);
  // Another part of the state changes: no answer yet, nothing settles.
  state().add_in_flight("bill-7");
  render();
  EXPECT_EQ(mode(), BillModeKind::Reopen);
  EXPECT_EQ(context_.pending(), 1u);
  state().remove_in_flight("bill-7");
  // The in-flight key is removed before the failure, so the failure is the first answer after the
  // send. The dialog stays with the message.
  answer_error(RemoteCommand::ReopenBill{"bill-7", {"Eksik ödeme"}}, "Adisyon açık.");
  EXPECT_EQ(mode(), BillModeKind::Reopen);
  EXPECT_EQ(context_.error(), "Adisyon açık.");
  const auto commands = sent_remote();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0], RemoteCommand(RemoteCommand::ReopenBill{"bill-7", {"Eksik ödeme"}}));
}

TEST_F(BillScreen, AnyAnswerSettlesAndAnErrorStaysOnTheEmptyTable) {
  // An idle table with no bill: the header label comes from the snapshot's t-1.
  state().show_bill_view(controller::Command::OpenTable{"t-1"});
  state().bill_idle();
  render();
  EXPECT_EQ(context_.content_kind(), Content::EmptyTable);
  EXPECT_EQ(context_.header()["tableLabel"].toString(), "1");
  // openBill names the view's table and is awaited, which sets busy.
  context_.openBill();
  const auto commands = sent_remote();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0], RemoteCommand(RemoteCommand::OpenBill{{"t-1"}}));
  EXPECT_TRUE(context_.busy());
  // An error settles the wait even without a bill and leaves the empty table showing the message.
  answer_error(commands[0], "Sunucuya ulaşılamıyor.");
  EXPECT_FALSE(context_.busy());
  EXPECT_EQ(context_.error(), "Sunucuya ulaşılamıyor.");
  EXPECT_EQ(context_.content_kind(), Content::EmptyTable);
  // "Sipariş ekle" opens order entry without a bill, and clears the line.
  context_.showOrderEntry();
  EXPECT_EQ(context_.content_kind(), Content::OrderEntry);
  EXPECT_FALSE(context_.error());
}

TEST_F(BillScreen, CloseAndPayDoNothingWhenTheyCannotApply) {
  // Two pending orders block closing, and so does an overpaid -100. Neither press sends anything
  // or starts a wait.
  show(detail(500, 2));
  context_.closeBill();
  show(detail(-100, 0));
  context_.closeBill();
  EXPECT_TRUE(sent().empty());
  EXPECT_FALSE(context_.pending());
  // The caption comes from the last bill shown, the overpaid one.
  EXPECT_EQ(context_.summary()["closeCaption"].toString(), "Kapatmak için kalan ödenmeli");

  // With nothing left to pay (-100 remaining), the payment panel does not open and the pay button
  // is not primary.
  context_.showPayment();  // nothing left to pay
  EXPECT_EQ(mode(), BillModeKind::Bill);
  EXPECT_FALSE(context_.summary()["payPrimary"].toBool());

  // Zero pending and zero remaining make the bill closable, so close sends CloseBill and waits.
  show(detail(0, 0));
  EXPECT_TRUE(context_.summary()["closable"].toBool());
  context_.closeBill();
  EXPECT_EQ(sent_remote(), (std::vector<RemoteCommand>{RemoteCommand::CloseBill{"bill-7"}}));
  EXPECT_TRUE(context_.busy());
}

TEST_F(BillScreen, DiscountDialogChoicesKeysAndCommands) {
  core::BillDetail d = detail();
  show(d);
  context_.showDiscount();
  // The explanation uses the subtotal. Preset index 1 is %10 and reason index 0 is "Müdavim": the
  // fresh defaults.
  QVariantMap dialog = context_.dialog();
  EXPECT_EQ(dialog["title"].toString(), "İndirim");
  EXPECT_EQ(dialog["explanation"].toString(), "Toplam 100,00 ₺");  // the subtotal, not the total
  EXPECT_FALSE(dialog["amountChosen"].toBool());
  EXPECT_TRUE(dialog["presets"].toList()[1].toMap()["selected"].toBool());  // %10
  EXPECT_TRUE(dialog["reasons"].toList()[0].toMap()["selected"].toBool());  // Müdavim
  EXPECT_FALSE(dialog["hasDiscount"].toBool());

  // Keys edit the amount only once an amount is chosen.
  using pos_app::interaction::KeyEventValue;
  // With the percent still chosen, typed keys leave the amount text alone.
  context_.key(KeyEventValue(KeyEvent::character("1")));
  EXPECT_EQ(context_.discount_amount()->value(), "");
  context_.chooseDiscountAmount();
  EXPECT_EQ(context_.dialog()["amountShown"].toString(), "0 ₺");
  // "x" is dropped, and the other keys build "12,5".
  for (const char* k : {"1", "2", ",", "5", "x"}) context_.key(KeyEventValue(KeyEvent::character(k)));
  EXPECT_EQ(context_.discount_amount()->value(), "12,5");
  EXPECT_EQ(context_.dialog()["amountShown"].toString(), "12,5 ₺");

  // A preset hides the amount but keeps it; the reason is kept for the next opening.
  context_.chooseDiscountPercent(2000);
  context_.chooseDiscountReason(2);
  context_.closeDialog();
  context_.showDiscount();
  dialog = context_.dialog();
  EXPECT_TRUE(dialog["presets"].toList()[3].toMap()["selected"].toBool());
  EXPECT_TRUE(dialog["reasons"].toList()[2].toMap()["selected"].toBool());
  context_.chooseDiscountAmount();
  EXPECT_EQ(context_.discount_amount()->value(), "12,5");

  // The amount chosen again sends 1250 minor units with "Telafi". The success answer returns the
  // screen to the bill.
  context_.applyDiscount();
  auto commands = sent_remote();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0], RemoteCommand(RemoteCommand::SetDiscount{
                             "bill-7", {core::Discount{core::DiscountAmount{1250}}, "Telafi"}}));
  answer_ok(commands[0], d);

  // Amounts that are not above 0 send nothing and leave the line alone.
  context_.showDiscount();
  // The message is set by hand so the test can see that a refused apply does not clear it.
  context_.set_error("önceki");
  for (const char* text : {"", "0", "0,00"}) {
    context_.discount_amount()->set_value(text);
    context_.applyDiscount();
  }
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(context_.error(), "önceki");
  EXPECT_FALSE(context_.pending());

  // Removing sends no reason and a null discount.
  d.discount = core::DiscountInfo{core::DiscountPercent{2500}, "Müdavim", at(1)};
  show(d);
  context_.showDiscount();
  EXPECT_TRUE(context_.dialog()["hasDiscount"].toBool());
  context_.removeDiscount();
  commands = sent_remote();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(core::json::write_compact(commands[0].body()), R"({"discount":null})");
}

TEST_F(BillScreen, EscapeLeavesTheBillOrClosesTheDialog) {
  using pos_app::interaction::KeyEventValue;
  // In the merge dialog, Escape only goes back to the bill and clears the message, with nothing
  // sent.
  show(detail());
  context_.showMerge();
  context_.set_error("x");
  context_.key(KeyEventValue(KeyEvent::key(NamedKey::Escape)));
  EXPECT_EQ(mode(), BillModeKind::Bill);
  EXPECT_FALSE(context_.error());
  EXPECT_TRUE(sent().empty());
  // On the bill itself, Escape asks the controller to close the bill view, which shows up as a
  // non-remote command.
  context_.key(KeyEventValue(KeyEvent::key(NamedKey::Escape)));
  const auto commands = sent();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_TRUE(commands[0].is<controller::Command::CloseBillView>());
}

TEST_F(BillScreen, CardsLinesAndPaymentRowsWriteTheModeOrSendTransitions) {
  core::BillDetail d = detail();
  // o-2 is created at minute 1 and o-1 at minute 5, so the sorted list puts o-2 first.
  d.orders.push_back(order("o-2", "#2", OrderStatus::Cancelled, 1, {item("l-9", "Çay", 1, 100)}));
  core::Payment p;
  p.id = "p-1";
  p.amount_minor = 4000;
  d.payments.push_back(p);
  show(d);
  ASSERT_EQ(context_.orders()->count(), 2);
  EXPECT_EQ(context_.orders()->keyAt(0), "o-2");  // created a minute after the opening, before o-1
  EXPECT_EQ(context_.payments()->count(), 1);

  context_.set_error("x");
  // The tappable flag comes from the caller. When it is false, the press changes neither the mode
  // nor the message.
  context_.openLineAction("l-9", "Çay", false);  // not tappable: nothing, not even the line
  EXPECT_EQ(mode(), BillModeKind::Bill);
  EXPECT_EQ(context_.error(), "x");

  context_.openLineAction("l-1", "Adana", true);
  EXPECT_EQ(context_.mode(), (BillMode{BillModeKind::LineAction, "l-1", "Adana", {}}));
  EXPECT_FALSE(context_.error());
  EXPECT_EQ(context_.dialog()["title"].toString(), "“Adana”");
  // Reason indices follow the line dialog's order: 0 gives Complimentary and 2 gives
  // CustomerChanged. Each press sends its own command, and the mode stays on the line between
  // them.
  context_.voidLine(0);
  context_.voidLine(2);  // two presses, two commands
  using core::api::VoidReason;
  EXPECT_EQ(sent_remote(),
            (std::vector<RemoteCommand>{
                RemoteCommand::VoidLine{"bill-7", "l-1", {VoidReason{VoidReason::Complimentary{}}}},
                RemoteCommand::VoidLine{"bill-7", "l-1", {VoidReason{VoidReason::CustomerChanged{}}}}}));

  context_.openCancelPayment("p-1");
  // Index 2 is the third cancel-payment reason, "Müşteriye iade".
  context_.voidPayment(2);
  EXPECT_EQ(sent_remote(),
            (std::vector<RemoteCommand>{RemoteCommand::VoidPayment{"bill-7", "p-1", {"Müşteriye iade"}}}));

  // An order button: sent as a transition, not awaited.
  const auto pending_before = context_.pending();
  context_.set_error("y");
  context_.transitionOrder("o-1", 4, static_cast<int>(OrderStatus::Preparing));
  const auto commands = sent();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0], controller::Command(controller::Command::TransitionOrder{
                             "o-1", std::nullopt, 4, OrderStatus::Preparing}));
  EXPECT_EQ(context_.pending(), pending_before);
  EXPECT_EQ(context_.error(), "y");
}

TEST_F(BillScreen, MoveAndMergeFromTheTargetsOnScreen) {
  show(detail());
  // On the snapshot floor, only t-1 is free: t-7 is the bill's own table and t-3 is busy.
  context_.showMove();
  QVariantList targets = context_.dialog()["targets"].toList();
  ASSERT_EQ(targets.size(), 1);
  EXPECT_EQ(targets[0].toMap()["name"].toString(), "Hedef masa 1");
  context_.moveOrMerge(0);
  // Index 5 is past the end of the target list, so nothing is sent for it.
  context_.moveOrMerge(5);  // no such target
  EXPECT_EQ(sent_remote(), (std::vector<RemoteCommand>{RemoteCommand::MoveBill{"bill-7", {"t-1"}}}));

  // The view follows the moved bill; the screen's cells stay.
  core::BillDetail moved = detail();
  moved.bill.table = {"t-1", "1", "r-1", "Salon"};
  // After the move, the detail places the bill on t-1, and the header follows it. The snapshot is
  // not updated, so t-7 still shows its bill.
  answer_ok(RemoteCommand::MoveBill{"bill-7", {"t-1"}}, moved);
  EXPECT_EQ(mode(), BillModeKind::Bill);
  EXPECT_EQ(context_.header()["tableLabel"].toString(), "1");

  // The bill's own table is now t-1, so merge lists t-7 and t-3. Index 1 is t-3, whose total of
  // 4500 reads "45,00 ₺", and merging it names "bill-of-t-3".
  context_.showMerge();
  targets = context_.dialog()["targets"].toList();
  ASSERT_EQ(targets.size(), 2);
  EXPECT_EQ(targets[1].toMap()["total"].toString(), "45,00 ₺");
  context_.moveOrMerge(1);
  EXPECT_EQ(sent_remote(), (std::vector<RemoteCommand>{RemoteCommand::MergeBills{"bill-7", {"bill-of-t-3"}}}));
  EXPECT_EQ(targets[0].toMap()["name"].toString(), "Hedef masa 7");
}

}  // namespace
