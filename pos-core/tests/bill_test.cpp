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
const std::string kBill = "{" + kBillKeys + "}";

Bill expected_bill() {
  Bill b;
  b.id = "bill-19";
  b.number = 19;
  b.number_label = "A-19";
  b.status = BillStatus::Open;
  b.business_day = {2025, 3, 14};
  b.table = {"t-12", "12", "r-bahce", "Bahçe"};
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

TEST(Bill, ReadsFromSnapshotAndCache) {
  const Bill want = expected_bill();
  EXPECT_EQ(doc_ok<Bill>(kBill), want);
  EXPECT_EQ(text_ok<Bill>(kBill), want);
  const std::string array =
      R"(["bill-19",19,"A-19","OPEN","2025-03-14",["t-12","12","r-bahce","Bahçe"],"2025-03-14T17:41:00Z",null,)"
      R"("65500","6550","58950","0","40000","2000","18950","0",1,null,7])";
  EXPECT_EQ(doc_ok<Bill>(array), want);
  EXPECT_EQ(text_ok<Bill>(array), want);
}

}  // namespace
}  // namespace pos_core
