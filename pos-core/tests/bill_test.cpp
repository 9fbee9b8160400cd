// Bills from the snapshot, bill details from answers, payments, actors and discounts.

#include "bill.hpp"

#include "json/value.hpp"
#include "record_test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pos_core {
namespace {

using testing::doc_error;
using testing::doc_ok;
using testing::replaced;
using testing::SourceCase;
using testing::text_error;
using testing::text_ok;

// The nineteen keys of a bill, as the snapshot's open_bills and a bill detail carry them.
const std::string kBillKeys =
    R"("id":"bill-19","number":19,"number_label":"A-19","status":"OPEN","business_day":"2025-03-14",)"
    R"("table":{"id":"t-12","label":"12","room_id":"r-bahce","room_name":"Bahçe"},)"
    R"("opened_at":"2025-03-14T20:41:00+03:00","closed_at":null,"subtotal_minor":"65500","discount_minor":"6550",)"
    R"("total_minor":"58950","pending_minor":"0","paid_minor":"40000","tip_minor":"2000","remaining_minor":"18950",)"
    R"("change_minor":"0","pending_orders":1,"merged_into_bill_id":null,"version":7)";
// The same keys wrapped as one object. Every bill read below starts from this text, and the
// failure rows use replaced to swap one fragment of it.
const std::string kBill = "{" + kBillKeys + "}";

// The record kBill must read into. Fields left unset here, such as closed_at, merged_into_bill_id,
// pending_minor and change_minor, keep their defaults. The wire's null and "0" values must
// therefore read to those defaults for the comparisons to hold.
Bill expected_bill() {
  Bill b;
  b.id = "bill-19";
  b.number = 19;
  b.number_label = "A-19";
  b.status = BillStatus::Open;
  b.business_day = {2025, 3, 14};
  b.table = {"t-12", "12", "r-bahce", "Bahçe"};
  // The wire gives 20:41 at +03:00. The record holds the instant, so it is written here as 17:41
  // UTC, three hours earlier.
  b.opened_at = *json::parse_instant("2025-03-14T17:41:00Z");
  b.subtotal_minor = 65500;
  b.discount_minor = 6550;
  b.total_minor = 58950;
  b.paid_minor = 40000;
  b.tip_minor = 2000;
  b.remaining_minor = 18950;
  b.pending_orders = 1;
  b.version = 7;
  return b;
}

// Each form is read twice: doc_ok goes through a parsed document and text_ok reads the raw text.
// Both must give the same record.
TEST(Bill, ReadsFromSnapshotAndCache) {
  const Bill want = expected_bill();
  EXPECT_EQ(doc_ok<Bill>(kBill), want);
  EXPECT_EQ(text_ok<Bill>(kBill), want);
  // The positional form lists the nineteen values in the key order of kBillKeys. The table is its
  // own four-value array, and opened_at is already in UTC.
  const std::string array =
      R"(["bill-19",19,"A-19","OPEN","2025-03-14",["t-12","12","r-bahce","Bahçe"],"2025-03-14T17:41:00Z",null,)"
      R"("65500","6550","58950","0","40000","2000","18950","0",1,null,7])";
  EXPECT_EQ(doc_ok<Bill>(array), want);
  EXPECT_EQ(text_ok<Bill>(array), want);
}

// Each case gives the input, the error the text reader reports with its position, and the error
// the document reader reports without one. Positions mark where the faulty token ends: in
// {"id":"bill-19","number":2147483648 the value takes columns 26 to 35, hence column 35, and the
// second "id" key ends at column 20. The document reader expects "<ok>" for the duplicate id, so
// only the text reader refuses it.
TEST(Bill, Failures) {
  const SourceCase cases[] = {
      {replaced(kBill, R"("pending_orders":1)", R"("pending_orders":-1)"),
       "invalid value: integer `-1`, expected u32 at line 1 column 422", "invalid value: integer `-1`, expected u32"},
      {replaced(kBill, R"("pending_orders":1)", R"("pending_orders":4294967296)"),
       "invalid value: integer `4294967296`, expected u32 at line 1 column 430",
       "invalid value: integer `4294967296`, expected u32"},
      {replaced(kBill, R"("number":19)", R"("number":2147483648)"),
       "invalid value: integer `2147483648`, expected i32 at line 1 column 35",
       "invalid value: integer `2147483648`, expected i32"},
      {replaced(kBill, R"("version":7)", R"("version":1.0)"),
       "invalid type: floating point `1.0`, expected i32 at line 1 column 462",
       "invalid type: floating point `1.0`, expected i32"},
      {replaced(kBill, R"("subtotal_minor":"65500")", R"("subtotal_minor":100)"),
       "invalid type: integer `100`, expected a string at line 1 column 247",
       "invalid type: integer `100`, expected a string"},
      {replaced(kBill, R"("status":"OPEN")", R"("status":"PAID")"),
       "unknown variant `PAID`, expected one of `OPEN`, `CLOSED`, `VOID` at line 1 column 65",
       "unknown variant `PAID`, expected one of `OPEN`, `CLOSED`, `VOID`"},
      {replaced(kBill, R"(,"version":7)", ""), "missing field `version` at line 1 column 449", "missing field `version`"},
      {replaced(kBill, R"("id":"bill-19",)", R"("id":"bill-19","id":"bill-19",)"),
       "duplicate field `id` at line 1 column 20", "<ok>"},
      {"5", "invalid type: integer `5`, expected struct Bill at line 1 column 1",
       "invalid type: integer `5`, expected struct Bill"},
      {R"(["bill-19",19,"A-19","OPEN","2025-03-14",["t-12","12","r-bahce","Bahçe"],"2025-03-14T17:41:00Z",null,)"
       R"("65500","6550","58950","0","40000","2000","18950","0",1,null])",
       "invalid length 18, expected struct Bill with 19 elements at line 1 column 163",
       "invalid length 18, expected struct Bill with 19 elements"},
  };
  // Both readers run on every case, and streaming the input into the failure message names the
  // failing row.
  for (const auto& c : cases) {
    EXPECT_EQ(text_error<Bill>(c.input), c.text) << c.input;
    EXPECT_EQ(doc_error<Bill>(c.input), c.document) << c.input;
  }
  // Edges that read; the optional keys absent.
  Bill b = text_ok<Bill>(replaced(replaced(replaced(kBill, R"("pending_orders":1)", R"("pending_orders":4294967295)"),
                                           R"(,"closed_at":null)", ""),
                                  R"(,"merged_into_bill_id":null)", ""));
  // 4294967295 is the largest u32 and still reads, one below the refused 4294967296.
  EXPECT_EQ(b.pending_orders, 4294967295u);
  EXPECT_EQ(b.closed_at, std::nullopt);
  EXPECT_EQ(b.merged_into_bill_id, std::nullopt);
  // Amounts are signed: a negative remaining amount given as a string reads as -100.
  EXPECT_EQ(text_ok<Bill>(replaced(kBill, R"("remaining_minor":"18950")", R"("remaining_minor":"-100")")).remaining_minor,
            -100);
  // The third status also reads through the document path.
  EXPECT_EQ(doc_ok<Bill>(replaced(kBill, R"("status":"OPEN")", R"("status":"VOID")")).status, BillStatus::Void);
}

// A bill detail as the bill query answers it: the bill's keys around the orders, a card
// payment recorded by a user and a cancelled cash one, and a 10 % discount.
const std::string kDetail = R"({
  "id": "bill-19", "number": 19, "number_label": "A-19", "status": "OPEN",
  "orders": [
    {
      "id": "ord-1", "number": 101, "number_label": "#101", "bill_id": "bill-19",
      "table": ["t-12", "12", "r-bahce", "Bahçe"], "business_day": "2025-03-14",
      "status": "DELIVERED", "source": "STAFF", "locale": "tr", "note": null,
      "items": [
        {"id": "li-1", "product_id": "p-kofte", "name": "Meatballs", "name_tr": "Izgara köfte", "quantity": 2,
         "unit_price_minor": "30000", "modifiers": [], "line_total_minor": "60000", "voided": false},
        {"id": "li-2", "product_id": "p-ayran", "name": "Ayran", "name_tr": "Ayran", "quantity": 1,
         "unit_price_minor": "5500", "modifiers": [], "line_total_minor": "5500", "voided": false},
        {"id": "li-3", "product_id": "p-cay", "name": "Tea", "name_tr": "Çay", "quantity": 1,
         "unit_price_minor": "2000", "modifiers": [], "line_total_minor": "2000", "voided": true}
      ],
      "total_minor": "65500", "version": 4,
      "created_at": "2025-03-14T20:45:00+03:00", "updated_at": "2025-03-14T21:10:00+03:00"
    }
  ],
  "business_day": "2025-03-14",
  "table": {"id": "t-12", "label": "12", "room_id": "r-bahce", "room_name": "Bahçe", "capacity": 4},
  "opened_at": "2025-03-14T20:41:00+03:00", "closed_at": null,
  "subtotal_minor": "65500", "discount_minor": "6550", "total_minor": "58950", "pending_minor": "0",
  "paid_minor": "40000", "tip_minor": "2000", "remaining_minor": "18950", "change_minor": "0",
  "payments": [
    {"id": "pay-1", "method": "CARD", "amount_minor": "40000", "tip_minor": "2000",
     "recorded_by": {"type": "USER", "user_id": "u-ayse", "display_name": "Ayşe"},
     "recorded_at": "2025-03-14T21:30:00+03:00", "status": "RECORDED", "terminal": {"id": "pos-2"}},
    ["pay-0", "CASH", null, "10000", "0", "20000", "10000", ["li-2"], ["DEVICE", "dev-till-1"],
     "2025-03-14T21:20:00Z", "VOIDED", "Yanlış masa", "2025-03-14T21:25:00Z"]
  ],
  "discount": {"discount": {"type": "PERCENT", "basis_points": 1000}, "reason": "Müdavim",
               "set_at": "2025-03-14T21:00:00+03:00", "set_by": {"type": "SYSTEM"}},
  "pending_orders": 1, "merged_into_bill_id": null, "version": 7,
  "links": {"self": "/pos/bills/bill-19"}
})";

// The record kDetail must read into. Its bill part is exactly expected_bill, since kDetail carries
// the same bill values, spaced out and placed around orders and payments. Keys in kDetail without
// a field set here leave no trace in the record, as the equality check shows: the table's
// capacity, a payment's terminal and display_name, the discount's set_by, and links.
BillDetail expected_detail() {
  BillDetail d;
  d.bill = expected_bill();
  Order o;
  o.id = "ord-1";
  o.number = 101;
  o.number_label = "#101";
  o.bill_id = "bill-19";
  o.table = {"t-12", "12", "r-bahce", "Bahçe"};
  o.business_day = {2025, 3, 14};
  o.status = OrderStatus::Delivered;
  o.source = OrderSource::Staff;
  o.locale = "tr";
  // Positional items: id, product, the two names, quantity, unit price, modifiers, line total, an
  // optional left empty, and the voided flag. li-3 is voided yet keeps its 2000 total.
  o.items = {
      {"li-1", "p-kofte", "Meatballs", "Izgara köfte", 2, 30000, {}, 60000, std::nullopt, false},
      {"li-2", "p-ayran", "Ayran", "Ayran", 1, 5500, {}, 5500, std::nullopt, false},
      {"li-3", "p-cay", "Tea", "Çay", 1, 2000, {}, 2000, std::nullopt, true},
  };
  o.total_minor = 65500;
  o.version = 4;
  // 20:45 and 21:10 at +03:00 become 17:45 and 18:10 UTC.
  o.created_at = *json::parse_instant("2025-03-14T17:45:00Z");
  o.updated_at = *json::parse_instant("2025-03-14T18:10:00Z");
  d.orders = {o};

  Payment card;
  card.id = "pay-1";
  card.method = PaymentMethod::Card;
  card.amount_minor = 40000;
  card.tip_minor = 2000;
  card.recorded_by = ActorUser{"u-ayse"};
  card.recorded_at = *json::parse_instant("2025-03-14T18:30:00Z");
  card.status = PaymentStatus::Recorded;
  // The cash payment comes from the 13-value array in kDetail, in this order: other_label as null,
  // amount, tip, tendered 20000, change 10000, the line ids, the device actor, then the void
  // details. Its times are already UTC, so they stay at 21:20 and 21:25.
  Payment cash;
  cash.id = "pay-0";
  cash.method = PaymentMethod::Cash;
  cash.amount_minor = 10000;
  cash.tip_minor = 0;
  cash.tendered_minor = 20000;
  cash.change_minor = 10000;
  cash.line_ids = std::vector<std::string>{"li-2"};
  cash.recorded_by = ActorDevice{"dev-till-1"};
  cash.recorded_at = *json::parse_instant("2025-03-14T21:20:00Z");
  cash.status = PaymentStatus::Voided;
  cash.void_reason = "Yanlış masa";
  cash.voided_at = *json::parse_instant("2025-03-14T21:25:00Z");
  d.payments = {card, cash};
  // The discount's set_at of 21:00 at +03:00 is 18:00 UTC, and set_by has no place in the record.
  d.discount = DiscountInfo{DiscountPercent{1000}, "Müdavim", *json::parse_instant("2025-03-14T18:00:00Z")};
  return d;
}

// Reads the full detail from text, including payments given in both the object and the array form.
TEST(BillDetail, ReadsTheAnswerEndToEnd) {
  const BillDetail d = text_ok<BillDetail>(kDetail);
  EXPECT_EQ(d, expected_detail());
  EXPECT_EQ(d.bill.table.room_name, "Bahçe");
  ASSERT_EQ(d.payments.size(), 2u);
  EXPECT_EQ(d.payments[0].recorded_by, Actor(ActorUser{"u-ayse"}));
  // amount_with_tip adds the tip to the amount: 40000 plus 2000 is 42000.
  EXPECT_EQ(amount_with_tip(d.payments[0]), 42000);
}

TEST(BillDetail, MinimalAndDiscountAbsentOrNull) {
  // Only the bill's keys and the two required lists, with discount absent.
  const std::string minimal = "{" + kBillKeys + R"(,"orders":[],"payments":[]})";
  BillDetail d = text_ok<BillDetail>(minimal);
  EXPECT_EQ(d.bill, expected_bill());
  EXPECT_TRUE(d.orders.empty());
  EXPECT_EQ(d.discount, std::nullopt);
  // An explicit null discount reads the same as an absent one.
  EXPECT_EQ(text_ok<BillDetail>("{" + kBillKeys + R"(,"orders":[],"payments":[],"discount":null})").discount,
            std::nullopt);
  // The own keys first, and undeclared keys given twice, are no error.
  EXPECT_EQ(text_ok<BillDetail>(R"({"orders":[],"payments":[],"note":1,"note":{"a":[]},)" + kBillKeys + "}").bill,
            expected_bill());
  // The table held as an array of four strings reads as everywhere else.
  EXPECT_EQ(text_ok<BillDetail>(replaced(minimal, R"({"id":"t-12","label":"12","room_id":"r-bahce","room_name":"Bahçe"})",
                                         R"(["t-12","12","r-bahce","Bahçe"])"))
                .bill.table,
            expected_bill().table);
  // An enumeration held among the bill's keys may be a one-member object with {}.
  EXPECT_EQ(text_ok<BillDetail>(replaced(minimal, R"("status":"OPEN")", R"("status":{"CLOSED":{}})")).bill.status,
            BillStatus::Closed);
}

TEST(BillDetail, Failures) {
  // minimal ends with its closing brace at column 487, which the trailing "x" row confirms by
  // failing at 488. Faults in the held bill keys are reported at the object's end, because those
  // keys are read only after the whole object. For example, the duplicate id lands at 487 plus the
  // 15 inserted characters, which is 502. Faults in the detail's own keys and list members are
  // reported where they occur, such as the second "orders" key ending at column 481.
  const std::string minimal = "{" + kBillKeys + R"(,"orders":[],"payments":[]})";
  struct Row {
    std::string input;
    std::string error;
  };
  const Row rows[] = {
      {"[]", "invalid type: sequence, expected struct BillDetail at line 1 column 0"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"null", "invalid type: null, expected struct BillDetail at line 1 column 4"},
      {replaced(minimal, R"("id":"bill-19",)", R"("id":"bill-19","id":"bill-19",)"),
       "duplicate field `id` at line 1 column 502"},
      {replaced(minimal, R"("orders":[])", R"("orders":[],"orders":[])"), "duplicate field `orders` at line 1 column 481"},
      {replaced(minimal, R"("payments":[])", R"("discount":null,"payments":[],"discount":null)"),
       "duplicate field `discount` at line 1 column 513"},
      // Missing own keys are found before any fault of the bill's keys.
      {replaced(replaced(minimal, R"(,"payments":[])", ""), R"("number":19)", R"("number":"19")"),
       "missing field `payments` at line 1 column 475"},
      {replaced(minimal, R"("number":19)", R"("number":"19")"),
       "invalid type: string \"19\", expected i32 at line 1 column 489"},
      // A syntax fault comes before the held keys are read at all.
      {replaced(minimal, R"("number":19)", R"("number":"19")").substr(0, 200),
       "EOF while parsing a string at line 1 column 200"},
      {replaced(minimal, R"(,"version":7)", ""), "missing field `version` at line 1 column 475"},
      {replaced(minimal, R"("status":"OPEN")", R"("status":null)"),
       "invalid type: null, expected string or map at line 1 column 485"},
      {replaced(minimal, R"("subtotal_minor":"65500")", R"("subtotal_minor":100)"),
       "invalid type: integer `100`, expected a string at line 1 column 483"},
      {replaced(minimal, R"("room_name":"Bahçe")", R"("room_name":"Bahçe","label":"13")"),
       "duplicate field `label` at line 1 column 500"},
      {replaced(minimal, R"(,"room_name":"Bahçe")", ""), "missing field `room_name` at line 1 column 466"},
      {replaced(minimal, R"("orders":[])", R"("orders":[{"id":"o"}])"), "missing field `number` at line 1 column 481"},
      {replaced(minimal, R"("payments":[])", R"("payments":[5])"),
       "invalid type: integer `5`, expected struct Payment at line 1 column 486"},
      {minimal + "x", "trailing characters at line 1 column 488"},
  };
  // Only the text reader is checked here.
  for (const auto& r : rows) EXPECT_EQ(text_error<BillDetail>(r.input), r.error) << r.input;
}

TEST(BillDetail, SelectedLinesTotal) {
  BillDetail d = expected_detail();
  // A second order, cancelled: its lines still count unless voided.
  Order cancelled = d.orders[0];
  cancelled.id = "ord-2";
  cancelled.status = OrderStatus::Cancelled;
  // The cancelled order carries one line, li-9, worth 1000.
  cancelled.items = {{"li-9", "p-su", "Water", "Su", 1, 1000, {}, 1000, std::nullopt, false}};
  d.orders.push_back(cancelled);
  struct Row {
    std::vector<std::string> lines;
    std::int64_t total;
  };
  // Each row gives the chosen line ids and the sum of their line totals. For example, li-1 and
  // li-2 give 60000 plus 5500, which is 65500.
  const Row rows[] = {
      {{}, 0},
      {{"li-1"}, 60000},
      {{"li-1", "li-2"}, 65500},
      {{"li-3"}, 0},                   // voided
      {{"li-2", "li-2"}, 5500},        // chosen twice, counted once
      {{"li-9"}, 1000},                // a cancelled order's line
      {{"LI-1", "li-1 ", "nope"}, 0},  // exact ids only
  };
  for (const auto& r : rows) EXPECT_EQ(d.selected_lines_total(r.lines), r.total) << r.lines.size();
  // A detail with no orders finds no line, so any choice totals 0.
  EXPECT_EQ(BillDetail{}.selected_lines_total(std::vector<std::string>{"li-1"}), 0);

  // Amounts near the limits hold there instead of wrapping.
  d.orders[0].items[0].line_total_minor = INT64_MAX;
  d.orders[0].items[1].line_total_minor = 10;
  EXPECT_EQ(d.selected_lines_total(std::vector<std::string>{"li-1", "li-2"}), INT64_MAX);
  // The same holds downward: INT64_MIN plus -10 stays at INT64_MIN.
  d.orders[0].items[0].line_total_minor = INT64_MIN;
  d.orders[0].items[1].line_total_minor = -10;
  EXPECT_EQ(d.selected_lines_total(std::vector<std::string>{"li-1", "li-2"}), INT64_MIN);
}

TEST(BillDetail, EqualityCoversNestedRecords) {
  const BillDetail a = expected_detail();
  BillDetail b = a;
  EXPECT_EQ(a, b);
  // A one-nanosecond change in the voided payment's time is enough to differ, so equality reaches
  // into optional instants inside payments.
  b.payments[1].voided_at->nanos = 1;
  EXPECT_NE(a, b);
  b = a;
  // Same number, other kind: an amount of 1000 differs from 1000 basis points.
  b.discount->discount = DiscountAmount{1000};
  EXPECT_NE(a, b);
  b = a;
  // A change in the bill part alone also counts.
  b.bill.version = 8;
  EXPECT_NE(a, b);
}

// The smallest payment carries only the required keys, with the system as the actor, a kind that
// needs no further key.
const std::string kPayment =
    R"({"id":"p","method":"CASH","amount_minor":"1000","tip_minor":"0","recorded_by":{"type":"SYSTEM"},)"
    R"("recorded_at":"2025-03-14T18:00:00Z","status":"RECORDED"})";

TEST(Payment, OptionalKeysAbsentOrNull) {
  const Payment absent = text_ok<Payment>(kPayment);
  // Every optional key is given as null, plus an undeclared note that is skipped.
  const Payment nulls = text_ok<Payment>(replaced(
      kPayment, R"("status":"RECORDED")",
      R"("status":"RECORDED","other_label":null,"tendered_minor":null,"change_minor":null,"line_ids":null,)"
      R"("void_reason":null,"voided_at":null,"note":"skipped")"));
  EXPECT_EQ(absent, nulls);
  EXPECT_EQ(absent.other_label, std::nullopt);
  EXPECT_EQ(absent.line_ids, std::nullopt);
  EXPECT_EQ(absent.recorded_by, Actor(ActorSystem{}));
  // An empty line_ids list reads as an empty vector, distinct from an absent one.
  EXPECT_EQ(text_ok<Payment>(replaced(kPayment, R"("status")", R"("line_ids":[],"status")")).line_ids,
            std::vector<std::string>{});
}

TEST(Payment, Failures) {
  // The rows cover a missing required tip, a number inside line_ids, unknown method and status
  // names, and a short array form where 13 values are needed. The last row gives a tendered amount
  // as a number instead of a string.
  const std::pair<std::string, std::string> rows[] = {
      {replaced(kPayment, R"(,"tip_minor":"0")", ""), "missing field `tip_minor` at line 1 column 137"},
      {replaced(kPayment, R"("status")", R"("line_ids":[1],"status")"),
       "invalid type: integer `1`, expected a string at line 1 column 146"},
      {replaced(kPayment, R"("CASH")", R"("CHEQUE")"),
       "unknown variant `CHEQUE`, expected one of `CASH`, `CARD`, `OTHER` at line 1 column 27"},
      {replaced(kPayment, R"("RECORDED")", R"("REFUNDED")"),
       "unknown variant `REFUNDED`, expected `RECORDED` or `VOIDED` at line 1 column 152"},
      {std::string(R"(["p","CASH",null,"1"])"),
       "invalid length 4, expected struct Payment with 13 elements at line 1 column 21"},
      {replaced(kPayment, R"("status")", R"("tendered_minor":500,"status")"),
       "invalid type: integer `500`, expected a string at line 1 column 153"},
  };
  for (const auto& [input, error] : rows) EXPECT_EQ(text_error<Payment>(input), error) << input;
}

TEST(Actor, KindsSkipUndeclaredKeysAndSystemHasNone) {
  // An actor's kind comes from its "type" key, which may come before or after the other keys, or
  // from the first value of an array. Undeclared keys such as name, job or at are skipped.
  const std::pair<std::string_view, Actor> reads[] = {
      {R"({"type":"USER","user_id":"u-1","name":"Ayşe"})", ActorUser{"u-1"}},
      {R"({"user_id":"u-1","type":"USER"})", ActorUser{"u-1"}},
      {R"(["USER","u-1"])", ActorUser{"u-1"}},
      {R"({"type":"GUEST","guest_session_id":"gs-9"})", ActorGuest{"gs-9"}},
      {R"(["DEVICE","dev-1"])", ActorDevice{"dev-1"}},
      {R"({"type":"SYSTEM"})", ActorSystem{}},
      {R"({"type":"SYSTEM","job":"auto-close","at":[1,2]})", ActorSystem{}},
      {R"(["SYSTEM"])", ActorSystem{}},
  };
  // Both readers must agree on every form.
  for (const auto& [input, want] : reads) {
    EXPECT_EQ(text_ok<Actor>(input), want) << input;
    EXPECT_EQ(doc_ok<Actor>(input), want) << input;
  }
  // The failures cover a SYSTEM actor given a further value, and unknown or missing tags. They
  // also cover a kind lacking its id, a second id, an id given as a number, and a bare string
  // where a tagged value is needed.
  const std::pair<std::string_view, std::string_view> failures[] = {
      {R"(["SYSTEM",1])", "invalid length 1, expected 0 elements in sequence at line 1 column 12"},
      {R"({"type":"STAFF"})",
       "unknown variant `STAFF`, expected one of `GUEST`, `USER`, `DEVICE`, `SYSTEM` at line 1 column 15"},
      {R"({"type":"DEVICE"})", "missing field `device_id` at line 1 column 17"},
      {R"({"user_id":"u"})", "missing field `type` at line 1 column 15"},
      {R"(["GUEST"])", "invalid length 0, expected struct variant Actor::Guest with 1 element at line 1 column 9"},
      {R"(["USER"])", "invalid length 0, expected struct variant Actor::User with 1 element at line 1 column 8"},
      {R"(["DEVICE","a","b"])", "invalid length 2, expected 1 element in sequence at line 1 column 18"},
      {R"({"type":"USER","user_id":"a","user_id":"b"})", "duplicate field `user_id` at line 1 column 43"},
      {R"({"type":"USER","user_id":7})", "invalid type: integer `7`, expected a string at line 1 column 27"},
      {R"("USER")", "invalid type: string \"USER\", expected internally tagged enum Actor at line 1 column 6"},
  };
  for (const auto& [input, error] : failures) EXPECT_EQ(text_error<Actor>(input), error) << input;
}

TEST(Discount, ReadsEitherTagPlaceAndForm) {
  // Both tag places and both forms read. Basis points span the u16 range, 0 to 65535, and amounts
  // are signed strings.
  const std::pair<std::string_view, Discount> reads[] = {
      {R"({"type":"PERCENT","basis_points":1000})", DiscountPercent{1000}},
      {R"({"basis_points":1000,"type":"PERCENT"})", DiscountPercent{1000}},
      {R"(["PERCENT",1000])", DiscountPercent{1000}},
      {R"(["AMOUNT","2500"])", DiscountAmount{2500}},
      {R"({"amount_minor":"-50","type":"AMOUNT"})", DiscountAmount{-50}},
      {R"(["PERCENT",0])", DiscountPercent{0}},
      {R"(["PERCENT",65535])", DiscountPercent{65535}},
  };
  for (const auto& [input, want] : reads) {
    EXPECT_EQ(text_ok<Discount>(input), want) << input;
    EXPECT_EQ(doc_ok<Discount>(input), want) << input;
  }
}

TEST(Discount, KindsRefuseUndeclaredKeys) {
  // Unlike actors, a discount kind refuses any key it does not declare, and the tag is
  // case-sensitive. 65536 and -1 fall outside u16, and basis points in other forms, such as 1000.0
  // or "1000", are refused.
  const std::pair<std::string_view, std::string_view> failures[] = {
      {R"({"type":"PERCENT","basis_points":1000,"note":"x"})",
       "unknown field `note`, expected `basis_points` at line 1 column 49"},
      {R"({"type":"AMOUNT","basis_points":1000})",
       "unknown field `basis_points`, expected `amount_minor` at line 1 column 37"},
      {R"({"type":"AMOUNT"})", "missing field `amount_minor` at line 1 column 17"},
      {R"({"basis_points":1000})", "missing field `type` at line 1 column 21"},
      {R"([])", "missing field `type` at line 1 column 2"},
      {R"({"type":"percent"})", "unknown variant `percent`, expected `PERCENT` or `AMOUNT` at line 1 column 17"},
      {R"({"type":1})", "invalid type: integer `1`, expected variant identifier at line 1 column 9"},
      {R"({"type":"PERCENT","type":"PERCENT"})", "duplicate field `type` at line 1 column 24"},
      {R"(["PERCENT",65536])", "invalid value: integer `65536`, expected u16 at line 1 column 17"},
      {R"(["PERCENT",-1])", "invalid value: integer `-1`, expected u16 at line 1 column 14"},
      {R"({"type":"PERCENT","basis_points":1000.0})",
       "invalid type: floating point `1000.0`, expected u16 at line 1 column 40"},
      {R"({"type":"PERCENT","basis_points":"1000"})", "invalid type: string \"1000\", expected u16 at line 1 column 40"},
      {R"(["PERCENT",1,2])", "invalid length 2, expected 1 element in sequence at line 1 column 15"},
      {R"(["PERCENT"])", "invalid length 0, expected struct variant Discount::Percent with 1 element at line 1 column 11"},
      {R"(["AMOUNT"])", "invalid length 0, expected struct variant Discount::Amount with 1 element at line 1 column 10"},
      {R"(["AMOUNT",2500])", "invalid type: integer `2500`, expected a string at line 1 column 15"},
      {"null", "invalid type: null, expected internally tagged enum Discount at line 1 column 4"},
  };
  for (const auto& [input, error] : failures) EXPECT_EQ(text_error<Discount>(input), error) << input;
}

TEST(DiscountInfo, ReadsAndSkipsKeysBesideTheDiscount) {
  const DiscountInfo want{DiscountAmount{1050}, "Telafi", *json::parse_instant("2025-03-14T18:00:00Z")};
  // A key beside the three fields, here note, is skipped.
  EXPECT_EQ(text_ok<DiscountInfo>(
                R"({"note":"x","discount":{"type":"AMOUNT","amount_minor":"1050"},"reason":"Telafi","set_at":"2025-03-14T18:00:00Z"})"),
            want);
  // The array form gives the same record, since its set_at of 21:00 at +03:00 is the same instant
  // as 18:00 UTC.
  EXPECT_EQ(text_ok<DiscountInfo>(R"([["AMOUNT","1050"],"Telafi","2025-03-14T21:00:00+03:00"])"), want);
  // A null discount, a missing reason, a repeated reason and a two-value array are each refused.
  const std::pair<std::string_view, std::string_view> failures[] = {
      {R"({"discount":null,"reason":"r","set_at":"2025-03-14T18:00:00Z"})",
       "invalid type: null, expected internally tagged enum Discount at line 1 column 16"},
      {R"({"discount":["PERCENT",1],"set_at":"2025-03-14T18:00:00Z"})", "missing field `reason` at line 1 column 58"},
      {R"({"reason":"r","reason":"s"})", "duplicate field `reason` at line 1 column 22"},
      {R"([["PERCENT",1],"r"])", "invalid length 2, expected struct DiscountInfo with 3 elements at line 1 column 19"},
  };
  for (const auto& [input, error] : failures) EXPECT_EQ(text_error<DiscountInfo>(input), error) << input;
}

TEST(Discount, WrittenForTheCommandBodyWithSortedKeys) {
  // discount_document builds the body value, and write_compact puts its keys in sorted order, so
  // basis_points precedes type.
  EXPECT_EQ(json::write_compact(discount_document(Discount(DiscountPercent{1000}))),
            R"({"basis_points":1000,"type":"PERCENT"})");
  EXPECT_EQ(json::write_compact(discount_document(Discount(DiscountPercent{1500}))),
            R"({"basis_points":1500,"type":"PERCENT"})");
  EXPECT_EQ(json::write_compact(discount_document(Discount(DiscountAmount{1050}))),
            R"({"amount_minor":"1050","type":"AMOUNT"})");
  // The amount is written as a string, and the most negative int64 appears whole.
  EXPECT_EQ(json::write_compact(discount_document(Discount(DiscountAmount{INT64_MIN}))),
            R"({"amount_minor":"-9223372036854775808","type":"AMOUNT"})");
  // No discount writes as null.
  EXPECT_EQ(json::write_compact(discount_document(std::nullopt)), "null");
  // Inside a body document the discount sorts with the other keys.
  json::Value body = json::Value::object({{"reason", "Müdavim"}, {"discount", discount_document(DiscountPercent{500})}});
  // "discount" sorts before "reason" even though it was given second.
  EXPECT_EQ(json::write_compact(body), R"({"discount":{"basis_points":500,"type":"PERCENT"},"reason":"Müdavim"})");
  // What is written reads back.
  for (const Discount& d : {Discount(DiscountPercent{2500}), Discount(DiscountAmount{-1})}) {
    // Writing then reading gives back the same discount, negative amounts included.
    EXPECT_EQ(text_ok<Discount>(json::write_compact(discount_document(d))), d);
  }
}

TEST(BillEnumerations, WireNamesLabelsAndWriters) {
  EXPECT_EQ(wire_name(BillStatus::Open), "OPEN");
  EXPECT_EQ(wire_name(BillStatus::Void), "VOID");
  // Labels are display texts, distinct from the wire names.
  EXPECT_EQ(label(BillStatus::Open), "Açık");
  EXPECT_EQ(label(BillStatus::Closed), "Kapalı");
  EXPECT_EQ(label(BillStatus::Void), "Birleştirildi");
  const std::pair<PaymentMethod, std::string_view> methods[] = {
      {PaymentMethod::Cash, "Nakit"}, {PaymentMethod::Card, "Kart"}, {PaymentMethod::Other, "Diğer"}};
  for (auto [m, name] : methods) EXPECT_EQ(label(m), name);
  // json::to_text writes the wire name as a quoted JSON string.
  EXPECT_EQ(json::to_text(PaymentMethod::Cash), R"("CASH")");
  EXPECT_EQ(json::to_text(PaymentMethod::Other), R"("OTHER")");
  EXPECT_EQ(wire_name(PaymentStatus::Voided), "VOIDED");
  // The numeric values follow the order the error messages list. VOID comes third after OPEN and
  // CLOSED, giving 2, and VOIDED second after RECORDED, giving 1.
  EXPECT_EQ(static_cast<int>(PaymentStatus::Voided), 1);
  EXPECT_EQ(static_cast<int>(BillStatus::Void), 2);
}

TEST(Payment, AmountWithTipHoldsAtTheLimits) {
  Payment p;
  p.amount_minor = 40000;
  p.tip_minor = 2500;
  EXPECT_EQ(amount_with_tip(p), 42500);
  p.amount_minor = INT64_MAX;
  // Near the top, the sum holds at INT64_MAX instead of wrapping.
  EXPECT_EQ(amount_with_tip(p), INT64_MAX);
  p.amount_minor = INT64_MIN;
  p.tip_minor = -1;
  // At the bottom, INT64_MIN plus a tip of -1 stays at INT64_MIN.
  EXPECT_EQ(amount_with_tip(p), INT64_MIN);
}

}  // namespace
}  // namespace pos_core
