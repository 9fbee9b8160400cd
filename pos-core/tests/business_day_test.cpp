// The business day with its summary and line records, read from the answers of the
// business-day query and of the day close.

#include "business_day.hpp"

#include "record_test_support.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pos_core {
namespace {

using testing::replaced;
using testing::text_error;
using testing::text_ok;

// A closed day as the day-close command answers it; lines in both forms.
const std::string kDay = R"({
  "date": "2025-03-14",
  "status": "CLOSED",
  "current": false,
  "summary": {
    "revenue_minor": "1254000",
    "gross_minor": "1300000",
    "discount_minor": "46000",
    "complimentary_minor": "12000",
    "collected_minor": "1254000",
    "tips_minor": "31500",
    "bill_count": 38,
    "order_count": 61,
    "average_bill_minor": "33000",
    "first_opened_at": "2025-03-14T11:02:00+03:00",
    "last_closed_at": null,
    "payments": [
      {"method": "CASH", "count": 12, "amount_minor": "402000", "tip_minor": "6500"},
      {"method": "CARD", "label": "POS 2", "count": 24, "amount_minor": "802000", "tip_minor": "25000"},
      ["OTHER", "Yemek kartı", 2, "50000", "0"]
    ],
    "products": [{"name": "Izgara köfte", "quantity": 40, "amount_minor": "1280000"}],
    "categories": [["Ana yemekler", 52, "1010000"], {"name": "İçecekler", "quantity": 80, "amount_minor": "244000"}],
    "cancelled_orders": [{"code": "GUEST_LEFT", "label": "Misafir ayrıldı", "count": 1, "amount_minor": "9000"}],
    "voided_items": [["COMP", "İkram", 3, "12000"]],
    "rooms": [{"name": "Bahçe", "bill_count": 20, "revenue_minor": "700000", "tables": 12}],
    "waiters": [{"name": "Ayşe", "delivered_orders": 30, "amount_minor": "640000"}, [null, 5, "90000"],
                {"delivered_orders": 1, "amount_minor": "0"}]
  },
  "closed_at": "2025-03-15T02:00:00+03:00",
  "auto": true,
  "open_bills": [{"bill_id": "bill-40", "number_label": "A-40", "table_label": "7", "room_name": "Salon"}],
  "pending_orders": 0
})";

// Shorthand for the expected instants. It dereferences the parse result unchecked, so it serves
// only literals that parse.
json::Instant at(std::string_view text) { return *json::parse_instant(text); }

// The record kDay must read into. Both forms of each line read alike: the OTHER payment array
// holds method, label, count, amount and tip, and the category array holds name, quantity and
// amount.
BusinessDay expected_day() {
  BusinessDay d;
  d.date = {2025, 3, 14};
  d.status = BusinessDayStatus::Closed;
  d.current = false;
  DaySummary& s = d.summary;
  s.revenue_minor = 1254000;
  s.gross_minor = 1300000;
  s.discount_minor = 46000;
  s.complimentary_minor = 12000;
  s.collected_minor = 1254000;
  s.tips_minor = 31500;
  s.bill_count = 38;
  s.order_count = 61;
  s.average_bill_minor = 33000;
  // 11:02 at +03:00 is 08:02 UTC.
  s.first_opened_at = at("2025-03-14T08:02:00Z");
  // The cash line has no label key, so its label stays empty.
  s.payments = {{PaymentMethod::Cash, std::nullopt, 12, 402000, 6500},
                {PaymentMethod::Card, "POS 2", 24, 802000, 25000},
                {PaymentMethod::Other, "Yemek kartı", 2, 50000, 0}};
  s.products = {{"Izgara köfte", 40, 1280000}};
  s.categories = {{"Ana yemekler", 52, 1010000}, {"İçecekler", 80, 244000}};
  s.cancelled_orders = {{"GUEST_LEFT", "Misafir ayrıldı", 1, 9000}};
  s.voided_items = {{"COMP", "İkram", 3, 12000}};
  s.rooms = {{"Bahçe", 20, 700000}};
  // The waiter array with null and the object without a name both leave the name empty.
  s.waiters = {{"Ayşe", 30, 640000}, {std::nullopt, 5, 90000}, {std::nullopt, 1, 0}};
  // The close at 02:00 on the 15th at +03:00 is 23:00 UTC on the 14th, the day's own date.
  d.closed_at = at("2025-03-14T23:00:00Z");
  d.auto_ = true;
  d.open_bills = {{"bill-40", "A-40", "7", "Salon"}};
  d.pending_orders = 0;
  return d;
}

TEST(BusinessDay, ReadsTheAnswerEndToEnd) {
  EXPECT_EQ(text_ok<BusinessDay>(kDay), expected_day());
  // The array form: eight values, null in the fifth place for a day without closed_at.
  const std::string array = R"(["2025-03-14","OPEN",true,)"
                            R"(["0","0","0","0","0","0",0,0,"0",null,null,[],[],[],[],[],[],[]],null,false,[],3])";
  // The summary's eighteen values are all zeros, nulls and empty lists, and they read equal to a
  // default DaySummary.
  BusinessDay d = text_ok<BusinessDay>(array);
  EXPECT_EQ(d.status, BusinessDayStatus::Open);
  EXPECT_EQ(d.closed_at, std::nullopt);
  EXPECT_EQ(d.pending_orders, 3u);
  EXPECT_EQ(d.summary, DaySummary{});
}

TEST(BusinessDay, OptionalKeysAndTheWaiterDefault) {
  EXPECT_EQ(text_ok<BusinessDay>(replaced(kDay, R"("closed_at": "2025-03-15T02:00:00+03:00",)", "")).closed_at,
            std::nullopt);
  // An explicit null closed_at reads the same as a missing one.
  EXPECT_EQ(text_ok<BusinessDay>(replaced(kDay, R"("2025-03-15T02:00:00+03:00")", "null")).closed_at, std::nullopt);
  // Only the waiter's name may be left out of the array form, and only from the start.
  EXPECT_EQ(text_ok<DayWaiterLine>(R"({"delivered_orders":2,"amount_minor":"1"})"),
            (DayWaiterLine{std::nullopt, 2, 1}));
  // An empty waiter array reports length 1, counting the name that may be left out. An empty room
  // array reports 0.
  EXPECT_EQ(text_error<DayWaiterLine>("[]"), "invalid length 1, expected struct DayWaiterLine with 3 elements at line 1 column 2");
  EXPECT_EQ(text_error<DayRoomLine>("[]"), "invalid length 0, expected struct DayRoomLine with 3 elements at line 1 column 2");
  EXPECT_EQ(text_error<DayRoomLine>(R"(["Bahçe",2])"),
            "invalid length 2, expected struct DayRoomLine with 3 elements at line 1 column 12");
  EXPECT_EQ(text_ok<DayRoomLine>(R"(["Bahçe",2,"100"])"), (DayRoomLine{"Bahçe", 2, 100}));
  // Every other optional key keeps its place in the array form.
  EXPECT_EQ(text_error<DayPaymentLine>(R"(["CASH",1,"100","0"])"),
            "invalid type: integer `1`, expected a string at line 1 column 9");
}

TEST(BusinessDay, Failures) {
  struct Row {
    std::string_view from;
    std::string_view to;
    std::string_view error;
  };
  // Each row replaces one fragment of kDay and names the error with its line and column in the
  // multi-line text. Replacing the payments array's opening with null and a key p keeps the text
  // valid: the old array moves under the undeclared p and is skipped, so the fault is the null.
  const Row rows[] = {
      {R"("closed_at": "2025-03-15T02:00:00+03:00",)", R"("closed_at": null, "closed_at": null,)",
       "duplicate field `closed_at` at line 30 column 32"},
      {R"(  "auto": true,)", "", "missing field `auto` at line 34 column 1"},
      {R"("pending_orders": 0)", R"("pending_orders": 4294967296)",
       "invalid value: integer `4294967296`, expected u32 at line 33 column 30"},
      {R"("pending_orders": 0)", R"("pending_orders": -1)", "invalid value: integer `-1`, expected u32 at line 33 column 22"},
      {R"("pending_orders": 0)", R"("pending_orders": 2.5)",
       "invalid type: floating point `2.5`, expected u32 at line 33 column 23"},
      {R"("pending_orders": 0)", R"("pending_orders": "3")", "invalid type: string \"3\", expected u32 at line 33 column 23"},
      {R"("date": "2025-03-14")", R"("date": 20250101)",
       "invalid type: integer `20250101`, expected a formatted date string at line 2 column 18"},
      {R"("status": "CLOSED")", R"("status": "ARCHIVED")",
       "unknown variant `ARCHIVED`, expected `OPEN` or `CLOSED` at line 3 column 22"},
      {R"("payments": [)", R"("payments": null, "p": [)",
       "invalid type: null, expected a sequence at line 17 column 20"},
      {R"("payments": [)", R"("p": [)", "missing field `payments` at line 29 column 3"},
      {R"({"method": "CASH", )", R"({"method": "CHEQUE", )",
       "unknown variant `CHEQUE`, expected one of `CASH`, `CARD`, `OTHER` at line 18 column 25"},
      {R"("bill_count": 38)", R"("bill_count": true)", "invalid type: boolean `true`, expected u32 at line 12 column 22"},
      {R"(["COMP", "İkram", 3, "12000"])", R"(["COMP", "İkram", 3])",
       "invalid length 3, expected struct DayReasonLine with 4 elements at line 25 column 42"},
      {R"("table_label": "7", )", "", "missing field `table_label` at line 32 column 85"},
      {R"("tips_minor": "31500")", R"("tips_minor": 31500)",
       "invalid type: integer `31500`, expected a string at line 11 column 23"},
  };
  for (const auto& r : rows) EXPECT_EQ(text_error<BusinessDay>(replaced(kDay, r.from, r.to)), r.error) << r.to;
  // A lone status misses date first, reported at the object's end, column 17.
  EXPECT_EQ(text_error<BusinessDay>(R"({"status":"OPEN"})"), "missing field `date` at line 1 column 17");
  EXPECT_EQ(text_error<BusinessDay>("[]"), "invalid length 0, expected struct BusinessDay with 8 elements at line 1 column 2");
  EXPECT_EQ(text_error<BusinessDay>(kDay + "\n[]"), "trailing characters at line 35 column 1");
  // The u32 maximum still reads.
  EXPECT_EQ(text_ok<BusinessDay>(replaced(kDay, R"("pending_orders": 0)", R"("pending_orders": 4294967295)")).pending_orders,
            4294967295u);
}

TEST(BusinessDay, EqualityCoversEveryField) {
  const BusinessDay a = expected_day();
  BusinessDay b = a;
  EXPECT_EQ(a, b);
  b.current = true;  // nothing shows it, yet the screen must redraw
  EXPECT_NE(a, b);
  b = a;
  // A name now present, where the expected line has none, makes the records differ.
  b.summary.waiters[1].name = "";
  EXPECT_NE(a, b);
  b = a;
  // One minor unit in a nested payment line is enough to differ.
  b.summary.payments[0].tip_minor += 1;
  EXPECT_NE(a, b);
}

TEST(BusinessDayStatus, WireNamesAndLabels) {
  EXPECT_EQ(wire_name(BusinessDayStatus::Open), "OPEN");
  EXPECT_EQ(wire_name(BusinessDayStatus::Closed), "CLOSED");
  // The labels are display texts, separate from the wire names above.
  EXPECT_EQ(label(BusinessDayStatus::Open), "Açık");
  EXPECT_EQ(label(BusinessDayStatus::Closed), "Kapalı");
}

}  // namespace
}  // namespace pos_core
