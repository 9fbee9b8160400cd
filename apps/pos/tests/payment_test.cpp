// The payment panel: what each split charges, the tip, change and suggested cash, the checks in
// their order and the payment command; the handlers' moves of the keypad; and the view model
// over a bill screen context (reset after a payment, keys, busy, error line).

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "bill/bill_context.hpp"
#include "controller/state.hpp"
#include "interaction/keys.hpp"
#include "payment/payment.hpp"
#include "payment/payment_model.hpp"
#include "ui/commands.hpp"

namespace {

using namespace pos_app::payment;
using pos_app::interaction::KeyEvent;
using pos_app::interaction::NamedKey;
using pos_core::BillDetail;
using pos_core::OrderItem;
using pos_core::api::PaymentRequest;
using pos_core::api::RemoteCommand;

// The two int64 limits feed the last two figure cases, where the expected amount, tip and due stay
// pinned at the limit instead of wrapping.
constexpr std::int64_t max64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t min64 = std::numeric_limits<std::int64_t>::min();

// Builds an order line with only id, name, quantity, line total in minor units and void flag set;
// every other OrderItem field keeps its default.
OrderItem item(std::string id, std::string name, std::int16_t quantity, std::int64_t total, bool voided = false) {
  OrderItem i;
  i.id = std::move(id);
  i.name_tr = std::move(name);
  i.quantity = quantity;
  i.line_total_minor = total;
  i.voided = voided;
  return i;
}

// A bill of 12 345 kuruş on two orders, one line voided and one complimentary (0).
BillDetail bill_with(std::int64_t remaining, std::size_t payments = 0) {
  // The remaining amount is set apart from the lines, so a case can put any remaining on the same
  // five lines; the live lines sum to 9000 + 2000 + 0 + 1345 = 12 345, and the voided 500 is left
  // out of that sum.
  BillDetail detail;
  detail.bill.id = "bill-1";
  detail.bill.remaining_minor = remaining;
  pos_core::Order first;
  first.id = "o-1";
  first.items = {item("i-adana", "Adana", 2, 9000), item("i-ayran", "Ayran", 2, 2000),
                 item("i-cay", "Çay", 1, 0)};
  pos_core::Order second;
  second.id = "o-2";
  second.items = {item("i-kunefe", "Künefe", 1, 1345), item("i-salgam", "Şalgam", 1, 500, true)};
  detail.orders = {first, second};
  // Only the number of payments matters here; the model tests compare this count to tell a
  // recorded payment from other new props.
  detail.payments.resize(payments);
  return detail;
}

// Sets the frozen base and person count directly, without going through choose_split, so a case
// can pair any base with any remaining.
PanelState equal_split(std::int64_t base, std::uint32_t persons) {
  PanelState s;
  s.split = SplitMode::Equal;
  s.split_base = base;
  s.persons = persons;
  return s;
}

// Starts from a default PanelState and applies the lambda; the lambdas chain several assignments
// with the comma operator in one statement.
PanelState with(std::function<void(PanelState&)> f) {
  PanelState s;
  f(s);
  return s;
}

// One row pairs the remaining on the bill and a panel state with the expected figures and the
// expected first failed check; next_share is compared only for equal splits.
struct FigureCase {
  const char* name;
  std::int64_t remaining;
  PanelState state;
  std::int64_t amount;                   // E
  std::int64_t tip;                      // T
  std::int64_t due;                      // D
  std::optional<std::int64_t> tendered;
  std::int64_t change;
  std::optional<std::string_view> error;
  std::size_t next_share = 0;            // d, for the equal splits
};

// Equal shares are found from what was paid since the base froze, base minus remaining: 10 000 − 6
// 666 = 3 334 covers the first share, so index 1 is next. A remaining of 5 000 gives 5 000 paid,
// still short of 3 334 + 3 333, so it is also index 1. A grown bill of 12 000 gives a negative
// amount paid, so it is index 0. Amounts use a comma decimal: "12,5" is 1 250 and a tip of "10" is
// 1 000.
TEST(PaymentFigures, WorkedExamplesAndEdges) {
  const FigureCase cases[] = {
      {"full charges what remains", 12345, {}, 12345, 0, 12345, std::nullopt, 0, std::nullopt},
      // 10 000 for three: 3 334, 3 333, 3 333, each after the one before was recorded.
      {"equal, first share", 10000, equal_split(10000, 3), 3334, 0, 3334, std::nullopt, 0, std::nullopt, 0},
      {"equal, second share", 6666, equal_split(10000, 3), 3333, 0, 3333, std::nullopt, 0, std::nullopt, 1},
      {"equal, third share", 3333, equal_split(10000, 3), 3333, 0, 3333, std::nullopt, 0, std::nullopt, 2},
      {"equal after a free payment of 5 000: the second share", 5000, equal_split(10000, 3), 3333, 0, 3333,
       std::nullopt, 0, std::nullopt, 1},
      {"equal on a bill that grew: the first share again", 12000, equal_split(10000, 3), 3334, 0, 3334,
       std::nullopt, 0, std::nullopt, 0},
      {"equal, more persons keep the frozen base", 6666, equal_split(10000, 4), 2500, 0, 2500, std::nullopt, 0,
       std::nullopt, 1},
      {"equal, every share paid: nothing to charge", 0, equal_split(10000, 3), 0, 0, 0, std::nullopt, 0,
       error_no_amount, 3},
      {"free, empty text", 1000, with([](PanelState& s) { s.split = SplitMode::Free; }), 0, 0, 0, std::nullopt, 0,
       error_no_amount},
      {"free, zero", 1000, with([](PanelState& s) { s.split = SplitMode::Free, s.amount_text = "0"; }), 0, 0, 0,
       std::nullopt, 0, error_no_amount},
      {"free above what remains", 1000, with([](PanelState& s) { s.split = SplitMode::Free, s.amount_text = "12,5"; }),
       1250, 0, 1250, std::nullopt, 0, error_above_remaining},
      {"free on a settled bill", 0, with([](PanelState& s) { s.split = SplitMode::Free, s.amount_text = "5"; }), 500,
       0, 500, std::nullopt, 0, error_above_remaining},
      {"full on a settled bill", 0, {}, 0, 0, 0, std::nullopt, 0, error_no_amount},
      {"by line, nothing ticked", 12345, with([](PanelState& s) { s.split = SplitMode::ByLine; }), 0, 0, 0,
       std::nullopt, 0, error_no_amount},
      {"by line, ticked lines; a voided one counts nothing", 12345,
       with([](PanelState& s) { s.split = SplitMode::ByLine, s.selected_lines = {"i-ayran", "i-salgam"}; }), 2000, 0,
       2000, std::nullopt, 0, std::nullopt},
      {"by line worth more than remains charges what remains", 5000,
       with([](PanelState& s) { s.split = SplitMode::ByLine, s.selected_lines = {"i-adana"}; }), 5000, 0, 5000,
       std::nullopt, 0, std::nullopt},
      {"tip on with an empty text", 12345, with([](PanelState& s) { s.tip_on = true; }), 12345, 0, 12345,
       std::nullopt, 0, std::nullopt},
      {"tip counts only while on", 12345, with([](PanelState& s) { s.tip_text = "10"; }), 12345, 0, 12345,
       std::nullopt, 0, std::nullopt},
      {"tip adds to the total", 12345, with([](PanelState& s) { s.tip_on = true, s.tip_text = "10"; }), 12345, 1000,
       13345, std::nullopt, 0, std::nullopt},
      {"cash handed over with change", 12345, with([](PanelState& s) { s.tendered_text = "200"; }), 12345, 0, 12345,
       20000, 7655, std::nullopt},
      {"cash short", 12345, with([](PanelState& s) { s.tendered_text = "100"; }), 12345, 0, 12345, 10000, 0,
       error_tendered_short},
      {"cash short once the tip is added", 12345,
       with([](PanelState& s) { s.tendered_text = "130", s.tip_on = true, s.tip_text = "10"; }), 12345, 1000, 13345,
       13000, 0, error_tendered_short},
      {"card ignores the tendered text", 12345,
       with([](PanelState& s) { s.method = PaymentMethod::Card, s.tendered_text = "100"; }), 12345, 0, 12345,
       std::nullopt, 0, std::nullopt},
      {"amount checked before the cash", 1000,
       with([](PanelState& s) { s.split = SplitMode::Free, s.amount_text = "20", s.tendered_text = "1"; }), 2000, 0,
       2000, 100, 0, error_above_remaining},
      // Sums at the int64 limits never wrap.
      {"a tip on the largest bill holds at the limit", max64,
       with([](PanelState& s) { s.tip_on = true, s.tip_text = "9999999,99"; }), max64, 999999999, max64,
       std::nullopt, 0, std::nullopt},
      {"a bill far below its frozen base", min64, equal_split(10000, 3), min64, 0, min64, std::nullopt, 0,
       error_no_amount, 3},
  };
  // SCOPED_TRACE labels any failure with the case name, so one table row can be told from another.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case uses the same lines and changes only the remaining. Cash change is tendered minus
    // due: 20 000 − 12 345 = 7 655. A shortfall gives change 0 together with the short-cash error.
    const Figures f = figures(bill_with(c.remaining), c.state);
    EXPECT_EQ(f.amount, c.amount);
    EXPECT_EQ(f.tip, c.tip);
    EXPECT_EQ(f.due, c.due);
    EXPECT_EQ(f.tendered, c.tendered);
    EXPECT_EQ(f.change, c.change);
    // check reports one error per case, and the amount is judged before the cash: 2 000 over a
    // remaining of 1 000 reports the amount even though 100 tendered is also short.
    EXPECT_EQ(check(f), c.error);
    // next_share has meaning only under an equal split, so the other rows leave it at 0 and it is
    // not compared for them.
    if (c.state.split == SplitMode::Equal) {
      EXPECT_EQ(f.next_share, c.next_share);
    }
  }
}

TEST(PaymentFigures, EqualSharesAndTheirChips) {
  // A base of 10 000 over three gives 3 333 each with 1 left over, and the extra kuruş goes to the
  // first share. With 6 666 left, 3 334 has been paid, which marks the first chip as paid.
  const Figures f = figures(bill_with(6666), equal_split(10000, 3));
  EXPECT_EQ(f.parts, (std::vector<std::int64_t>{3334, 3333, 3333}));
  EXPECT_EQ(f.paid_since_base, 3334);
  const auto chips = share_chips(f);
  ASSERT_EQ(chips.size(), 3u);
  // Chip texts use the Turkish "kişi" label and the comma decimal. The accessible name carries the
  // share number and amount without the check mark.
  EXPECT_EQ(chips[0].text, "1. kişi 33,34 ₺ ✓");
  EXPECT_EQ(chips[0].kind, ShareKind::Paid);
  EXPECT_EQ(chips[1].text, "2. kişi 33,33 ₺");
  EXPECT_EQ(chips[1].accessible_name, "Pay 2 33,33 ₺");
  EXPECT_EQ(chips[1].kind, ShareKind::Next);
  EXPECT_EQ(chips[2].kind, ShareKind::Later);

  // Without a frozen base the shares follow what remains; nothing left, no shares.
  PanelState unfrozen;
  unfrozen.split = SplitMode::Equal;
  unfrozen.persons = 4;
  // With no frozen base the split follows the remaining: 12 345 / 4 = 3 086 rem 1, so the first
  // share is 3 087. A settled bill yields no shares, index 0 and amount 0.
  EXPECT_EQ(figures(bill_with(12345), unfrozen).parts, (std::vector<std::int64_t>{3087, 3086, 3086, 3086}));
  const Figures none = figures(bill_with(0), unfrozen);
  EXPECT_TRUE(none.parts.empty());
  EXPECT_EQ(none.next_share, 0u);
  EXPECT_EQ(none.amount, 0);
}

TEST(PaymentFigures, QuickCashFollowsTheTotalForCashOnly) {
  PanelState s;
  // A tip of "6,55" is 655, so the due is 12 345 + 655 = 13 000, and that is the first quick
  // amount.
  s.tip_on = true;
  s.tip_text = "6,55";
  const Figures f = figures(bill_with(12345), s);  // D = 130,00 ₺
  EXPECT_EQ(f.quick, (std::vector<std::int64_t>{13000, 15000, 20000, 50000}));
  // A tendered text of "150" equals the second quick amount, 15 000, so only that chip is marked
  // selected.
  s.tendered_text = "150";
  const auto chips = quick_chips(figures(bill_with(12345), s));
  ASSERT_EQ(chips.size(), 4u);
  EXPECT_EQ(chips[1].label, "150,00 ₺");
  EXPECT_EQ(chips[1].accessible_name, "Hızlı 150,00 ₺");
  EXPECT_TRUE(chips[1].selected);
  EXPECT_FALSE(chips[0].selected);

  // Quick amounts are offered only for cash and only while something is due; the Other method and
  // a settled bill both give an empty list.
  s.method = PaymentMethod::Other;
  EXPECT_TRUE(figures(bill_with(12345), s).quick.empty());
  EXPECT_TRUE(figures(bill_with(0), PanelState{}).quick.empty());
}

TEST(PaymentRecord, TheCommandCarriesWhatTheFiguresSay) {
  struct Case {
    const char* name;
    std::int64_t remaining;
    PanelState state;
    PaymentRequest request;
  };
  // The request fields are method, label, amount, tip, tendered and lines. Optional ones stay
  // empty when they do not apply: a tip that is on but has empty text, tendered cash under card,
  // and lines outside a by-line split.
  const Case cases[] = {
      {"cash with tip and change", 10000,
       with([](PanelState& s) {
         s = equal_split(10000, 3);
         // The share is the first of three from 10 000, which is 3 334. The tip "5" becomes 500
         // and the tendered "50" becomes 5 000.
         s.tip_on = true, s.tip_text = "5", s.tendered_text = "50";
       }),
       PaymentRequest{PaymentMethod::Cash, std::nullopt, 3334, 500, 5000, std::nullopt}},
      {"cash without a tendered amount, tip on but empty", 12345, with([](PanelState& s) { s.tip_on = true; }),
       PaymentRequest{PaymentMethod::Cash, std::nullopt, 12345, std::nullopt, std::nullopt, std::nullopt}},
      {"card typed cash is not sent", 12345,
       with([](PanelState& s) { s.method = PaymentMethod::Card, s.tendered_text = "200"; }),
       PaymentRequest{PaymentMethod::Card, std::nullopt, 12345, std::nullopt, std::nullopt, std::nullopt}},
      {"other carries no label", 12345, with([](PanelState& s) { s.method = PaymentMethod::Other; }),
       PaymentRequest{PaymentMethod::Other, std::nullopt, 12345, std::nullopt, std::nullopt, std::nullopt}},
      {"by line sends the lines in the order ticked", 12345,
       with([](PanelState& s) {
         // The amount is Künefe 1 345 plus Ayran 2 000 = 3 345. The ids keep the order they were
         // ticked in, not the order they appear on the bill.
         s.method = PaymentMethod::Card, s.split = SplitMode::ByLine, s.selected_lines = {"i-kunefe", "i-ayran"};
       }),
       PaymentRequest{PaymentMethod::Card, std::nullopt, 3345, std::nullopt, std::nullopt,
                      std::vector<std::string>{"i-kunefe", "i-ayran"}}},
      {"lines typed for another split are not sent", 12345,
       with([](PanelState& s) { s.method = PaymentMethod::Card, s.selected_lines = {"i-ayran"}; }),
       PaymentRequest{PaymentMethod::Card, std::nullopt, 12345, std::nullopt, std::nullopt, std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A passing check yields a RecordPayment command for the bill's id; get_if returns null for
    // any other alternative, which fails the case.
    const SubmitOutcome outcome = submit(bill_with(c.remaining), c.state);
    const auto* command = std::get_if<RemoteCommand::RecordPayment>(&outcome);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->bill_id, "bill-1");
    EXPECT_EQ(command->request, c.request);
  }
  // A failed check yields the error text instead of a command: 10 000 tendered falls short of the
  // 12 345 due.
  const SubmitOutcome refused = submit(bill_with(12345), with([](PanelState& s) { s.tendered_text = "100"; }));
  EXPECT_EQ(std::get<std::string>(refused), "Alınan tutar ödenecekten az.");
}

TEST(PaymentHandlers, MoveTheKeypadAndKeepWhatWasTyped) {
  PanelState s;
  // Card while the keypad is on the tendered text moves it to the amount; from the tip it stays.
  s.pad_target = PadTarget::Tendered;
  // Card and Other take no tendered cash, so a keypad aimed at the tendered text moves to the
  // amount; a keypad aimed at the tip is left where it is.
  choose_method(s, PaymentMethod::Card);
  EXPECT_EQ(s.pad_target, PadTarget::Amount);
  s.pad_target = PadTarget::Tip;
  choose_method(s, PaymentMethod::Other);
  EXPECT_EQ(s.pad_target, PadTarget::Tip);

  // A quick chip of 1 200 writes "12" and reads as selected.
  choose_method(s, PaymentMethod::Cash);
  // A quick amount is written back as text without trailing zero decimals: 1 200 becomes "12" and
  // 1 250 becomes "12,50". Choosing one aims the keypad at the tendered text.
  choose_quick_cash(s, 1200);
  EXPECT_EQ(s.tendered_text, "12");
  EXPECT_EQ(s.pad_target, PadTarget::Tendered);
  choose_quick_cash(s, 1250);
  EXPECT_EQ(s.tendered_text, "12,50");

  // The tip text survives switching the tip off and shows again when it is switched on.
  toggle_tip(s);
  EXPECT_EQ(s.pad_target, PadTarget::Tip);
  press_pad_key(s, "5");
  // Switching the tip off moves the keypad back to the amount but keeps the tip text; switching it
  // on again counts the "5" as 500.
  toggle_tip(s);
  EXPECT_FALSE(s.tip_on);
  EXPECT_EQ(s.pad_target, PadTarget::Amount);
  EXPECT_EQ(s.tip_text, "5");
  toggle_tip(s);
  EXPECT_EQ(s.pad_target, PadTarget::Tip);
  EXPECT_EQ(figures(bill_with(1000), s).tip, 500);

  // The keypad edits the amount text also while the free field is hidden; it counts once shown.
  s.pad_target = PadTarget::Amount;
  // Expected "7,50": the leading zero gives way to the 7, and a third decimal digit is dropped.
  // The text does not count under the full split, which still charges the 1 000 remaining, until
  // the free split is chosen.
  for (const char* key : {"0", "7", ",", "5", "0", "1"}) press_pad_key(s, key);
  EXPECT_EQ(s.amount_text, "7,50");
  EXPECT_EQ(figures(bill_with(1000), s).amount, 1000);
  choose_split(s, SplitMode::Free, 1000);
  EXPECT_EQ(figures(bill_with(1000), s).amount, 750);

  // Persons stay within 2 to 20.
  fewer_persons(s);
  EXPECT_EQ(s.persons, 2u);
  for (int i = 0; i < 25; ++i) more_persons(s);
  EXPECT_EQ(s.persons, 20u);

  // Ticking a line twice removes it.
  toggle_line(s, "i-ayran");
  toggle_line(s, "i-adana");
  toggle_line(s, "i-ayran");
  EXPECT_EQ(s.selected_lines, std::vector<std::string>{"i-adana"});
}

TEST(PaymentHandlers, TheEqualSplitFreezesTheRemainingOnScreen) {
  PanelState s;
  // Choosing the equal split stores the remaining passed in as the base, and reset_entries keeps
  // that base. Choosing equal again stores a fresh base, so the next share goes back to index 0.
  choose_split(s, SplitMode::Equal, 10000);
  EXPECT_EQ(s.split_base, 10000);
  reset_entries(s);
  EXPECT_EQ(s.split_base, 10000);
  // Pressed again after payments: frozen afresh, the first share again.
  choose_split(s, SplitMode::Equal, 6666);
  EXPECT_EQ(s.split_base, 6666);
  EXPECT_EQ(figures(bill_with(6666), s).next_share, 0u);
  // Leaving for a by-line split clears the base. The free split aims the keypad at the amount even
  // from the tip.
  choose_split(s, SplitMode::ByLine, 6666);
  EXPECT_EQ(s.split_base, std::nullopt);
  s.pad_target = PadTarget::Tip;
  choose_split(s, SplitMode::Free, 6666);
  EXPECT_EQ(s.pad_target, PadTarget::Amount);
}

TEST(PaymentKeys, EnterSubmitsUnlessBusyOrFocusedAndEscapeAlwaysCloses) {
  const KeyEvent enter = KeyEvent::key(NamedKey::Enter);
  const KeyEvent escape = KeyEvent::key(NamedKey::Escape);
  // The second argument blocks Enter when set, and so does the third; Escape closes whatever the
  // flags are.
  EXPECT_EQ(decide_key(enter, false, false).action, KeyAction::Submit);
  EXPECT_EQ(decide_key(enter, true, false).action, KeyAction::None);
  EXPECT_EQ(decide_key(enter, false, true).action, KeyAction::None);
  EXPECT_EQ(decide_key(escape, true, true).action, KeyAction::Close);
  // A typed period reaches the keypad as the comma, and Backspace passes as "⌫" even while the
  // second flag is set. Letters and control-modified digits are ignored.
  EXPECT_EQ(decide_key(KeyEvent::character("."), false, false), (KeyDecision{KeyAction::Pad, ","}));
  EXPECT_EQ(decide_key(KeyEvent::key(NamedKey::Backspace), true, false), (KeyDecision{KeyAction::Pad, "⌫"}));
  EXPECT_EQ(decide_key(KeyEvent::character("a"), false, false).action, KeyAction::None);
  EXPECT_EQ(decide_key(KeyEvent::character("1", {.control = true}), false, false).action, KeyAction::None);
}

TEST(PaymentLines, OnlyLinesThatCanBePaidByThemselves) {
  const auto lines = payable_lines(bill_with(12345));
  // Lines with a zero total and voided lines are left out, which leaves Adana, Ayran and Künefe in
  // bill order.
  ASSERT_EQ(lines.size(), 3u);  // not the complimentary Çay, not the voided Şalgam
  EXPECT_EQ(lines[0].id, "i-adana");
  EXPECT_EQ(lines[2].id, "i-kunefe");
  EXPECT_EQ(line_text(lines[0], false), "☐ 2 × Adana");
  EXPECT_EQ(line_text(lines[0], true), "☑ 2 × Adana");
  EXPECT_EQ(line_accessible_name(lines[1]), "Öde kalem Ayran");
}

TEST(PaymentTexts, SummaryAndErrorLine) {
  PanelState s;
  s.tip_on = true;
  // A tip of "0,5" is 50, so the total is 12 345 + 50 = 12 395 and the change from 20 000 is 7
  // 605, shown as "76,05".
  s.tip_text = "0,5";
  s.tendered_text = "200";
  const PanelTexts t = panel_texts(s, figures(bill_with(12345), s), std::string("Sunucuya ulaşılamıyor."));
  EXPECT_EQ(t.remaining, "Kalan 123,45 ₺");
  EXPECT_EQ(t.due_name, "Ödenecek tutar 123,45 ₺");
  EXPECT_TRUE(t.tip_included);
  EXPECT_EQ(t.total, "123,95 ₺");
  EXPECT_EQ(t.change_name, "Para üstü 76,05 ₺");
  EXPECT_EQ(t.submit, "Ödemeyi kaydet · 123,95 ₺");
  EXPECT_EQ(t.error, "Sunucuya ulaşılamıyor.");
  // An error stored on the panel state replaces the error passed in. An empty tip text means no
  // tip is included even while the tip is switched on.
  s.error = std::string(error_no_amount);
  EXPECT_EQ(panel_texts(s, figures(bill_with(12345), s), std::string("x")).error, "Ödenecek tutarı girin.");
  s.tip_text = "";
  EXPECT_FALSE(panel_texts(s, figures(bill_with(12345), s), std::nullopt).tip_included);
}

// ---- the view model over a bill screen context ----

class TestBill : public pos_app::bill::BillContext {
 public:
  using BillContext::take;
};

// The fixture attaches the bill context to a command sink and records the name of every command
// sent. It then shows a bill with 10 000 remaining and switches the bill screen into payment mode
// before binding the model, so each test starts inside an open payment panel.
class PaymentModelTest : public ::testing::Test {
 protected:
  PaymentModelTest() {
    bill.attach(nullptr, &commands);
    QObject::connect(&commands, &pos_app::ui::Commands::sent, [this](const QString& name) { sent.push_back(name); });
    show(bill_with(10000), 0);
    bill.set_mode({pos_app::bill::BillModeKind::Payment, {}, {}, {}});
    model.set_bill(&bill);
  }

  // Feeds the context a controller state directly. Revision counts the answers, and a bill id
  // listed in in_flight marks that bill as busy.
  void show(BillDetail detail, std::uint32_t answers, std::vector<std::string> in_flight = {}) {
    pos_core::controller::PosState state;
    pos_core::controller::BillView view;
    view.table_id = "t-1";
    view.bill_id = detail.bill.id;
    view.detail = std::move(detail);
    view.revision = answers;
    state.bill_view = std::move(view);
    state.in_flight = std::move(in_flight);
    bill.take(state);
  }

  void keys(std::initializer_list<const char*> texts) {
    // Sends each text as a character key with the busy-or-focused flag false, the same path the
    // physical keyboard takes.
    for (const char* text : texts) model.key(pos_app::interaction::KeyEventValue(KeyEvent::character(text)), false);
  }
  bool press(NamedKey key) { return model.key(pos_app::interaction::KeyEventValue(KeyEvent::key(key)), false); }

  pos_app::ui::Commands commands;
  TestBill bill;
  PaymentModel model;
  std::vector<QString> sent;
};

TEST_F(PaymentModelTest, ARecordedPaymentClearsTheEntriesAndOffersTheNextShare) {
  // Due 3 834 is the first of three shares from 10 000, 3 334, plus the tip "5" as 500; 5 000
  // tendered leaves 1 166 change. A due of 3 334 for the share means morePersons brought the count
  // to three.
  model.chooseSplit(1);  // frozen at 10 000
  model.morePersons();
  model.toggleTip();
  keys({"5"});
  model.editTendered();
  keys({"5", "0"});
  EXPECT_EQ(model.current_figures().due, 3834);
  EXPECT_EQ(model.change_text(), "11,66 ₺");
  EXPECT_EQ(model.quick()->count(), 4);

  // Submitting sends one remote command, and the model reports busy until the answer arrives.
  model.submit();
  EXPECT_EQ(sent, std::vector<QString>{"Remote"});
  EXPECT_EQ(bill.pending(), 0u);
  EXPECT_TRUE(model.busy());

  // The answer: one payment more, 6 666 left.
  show(bill_with(6666, 1), 1);
  EXPECT_EQ(model.tendered_cell()->value(), "");
  EXPECT_EQ(model.tip_cell()->value(), "");
  EXPECT_TRUE(model.tip_on());
  EXPECT_EQ(model.state().split_base, 10000);
  EXPECT_EQ(model.current_figures().amount, 3333);
  EXPECT_EQ(model.shares()->count(), 3);

  // New props with the same payments leave the texts alone; the keypad stayed on the cash.
  keys({"1"});
  // A later answer with the same payment count leaves the "1" typed into the tendered cell and
  // only updates the remaining shown.
  show(bill_with(6000, 1), 2);
  EXPECT_EQ(model.tendered_cell()->value(), "1");
  EXPECT_EQ(model.remaining_text(), "Kalan 60,00 ₺");
}

TEST_F(PaymentModelTest, TheKeypadCellFollowsTheTarget) {
  // pad_cell returns the cell the keypad writes to. Choosing method 1 moves it off the tendered
  // cell and the panel stops treating the payment as cash.
  model.editTendered();
  EXPECT_EQ(model.pad_cell(), model.tendered_cell());
  model.chooseMethod(1);
  EXPECT_EQ(model.pad_cell(), model.amount_cell());
  EXPECT_FALSE(model.cash());
  // The on-screen keypad writes the cell; the figures follow.
  model.chooseSplit(3);
  model.amount_cell()->set_value("25");
  EXPECT_EQ(model.current_figures().amount, 2500);
  EXPECT_EQ(model.submit_label(), "Ödemeyi kaydet · 25,00 ₺");
}

TEST_F(PaymentModelTest, AFailedCheckShowsInsteadOfTheBillError) {
  // The bill screen's error is shown until a failed check of the panel replaces it: 500 tendered
  // is short of the 10 000 due. Nothing is sent and nothing is left pending.
  bill.set_error(std::string("Sunucuya ulaşılamıyor."));  // the bill screen's line after a failed answer
  EXPECT_EQ(model.error_text(), "Sunucuya ulaşılamıyor.");
  model.editTendered();
  keys({"5"});
  EXPECT_TRUE(press(NamedKey::Enter));
  EXPECT_EQ(model.error_text(), "Alınan tutar ödenecekten az.");
  EXPECT_TRUE(sent.empty());
  EXPECT_FALSE(bill.pending());
}

TEST_F(PaymentModelTest, BusyEnterDoesNothingAndEscapeStillCloses) {
  // Listing bill-1 as in flight makes the model busy. Enter is refused without sending or setting
  // an error, while Escape still closes the panel back to bill mode.
  show(bill_with(10000), 0, {"bill-1"});
  ASSERT_TRUE(model.busy());
  EXPECT_FALSE(press(NamedKey::Enter));
  EXPECT_TRUE(sent.empty());
  EXPECT_FALSE(model.has_error());
  EXPECT_TRUE(press(NamedKey::Escape));
  EXPECT_EQ(bill.mode().kind, pos_app::bill::BillModeKind::Bill);
  EXPECT_TRUE(sent.empty());
}

}  // namespace
