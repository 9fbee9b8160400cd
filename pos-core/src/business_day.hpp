#pragma once
// A business day as the cloud reports it: its state, its figures and the bills that keep it
// open. Read from the answers of the business-day query and the day close; never written.

#include "bill.hpp"
#include "json/datetime.hpp"
#include "json/read.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pos_core {

enum class BusinessDayStatus : std::uint8_t {
  Open = 0,
  Closed = 1,
};
POS_JSON_ENUM(BusinessDayStatus);

std::string_view wire_name(BusinessDayStatus s);
std::string_view label(BusinessDayStatus s);  // "Açık", "Kapalı"

// Collections by payment method.
struct DayPaymentLine {
  PaymentMethod method = PaymentMethod::Cash;
  std::optional<std::string> label;  // the name of an OTHER method
  std::uint32_t count = 0;
  std::int64_t amount_minor = 0;
  std::int64_t tip_minor = 0;
  bool operator==(const DayPaymentLine&) const = default;
};
POS_JSON_RECORD(DayPaymentLine);

// Sales by product or by category.
struct DaySalesLine {
  std::string name;
  std::uint32_t quantity = 0;
  std::int64_t amount_minor = 0;
  bool operator==(const DaySalesLine&) const = default;
};
POS_JSON_RECORD(DaySalesLine);

// Cancelled orders or voided items by reason.
struct DayReasonLine {
  std::string code;
  std::string label;
  std::uint32_t count = 0;
  std::int64_t amount_minor = 0;
  bool operator==(const DayReasonLine&) const = default;
};
POS_JSON_RECORD(DayReasonLine);

struct DayRoomLine {
  std::string name;
  std::uint32_t bill_count = 0;
  std::int64_t revenue_minor = 0;
  bool operator==(const DayRoomLine&) const = default;
};
POS_JSON_RECORD(DayRoomLine);

struct DayWaiterLine {
  std::optional<std::string> name;  // may be left out of the array form too
  std::uint32_t delivered_orders = 0;
  std::int64_t amount_minor = 0;
  bool operator==(const DayWaiterLine&) const = default;
};
POS_JSON_RECORD(DayWaiterLine);

// A bill that, by the cloud's account, keeps the day open.
struct DayBlockingBill {
  std::string bill_id;
  std::string number_label;
  std::string table_label;
  std::string room_name;
  bool operator==(const DayBlockingBill&) const = default;
};
POS_JSON_RECORD(DayBlockingBill);

struct DaySummary {
  std::int64_t revenue_minor = 0;
  std::int64_t gross_minor = 0;
  std::int64_t discount_minor = 0;
  std::int64_t complimentary_minor = 0;
  std::int64_t collected_minor = 0;
  std::int64_t tips_minor = 0;
  std::uint32_t bill_count = 0;
  std::uint32_t order_count = 0;
  std::int64_t average_bill_minor = 0;
  std::optional<json::Instant> first_opened_at;
  std::optional<json::Instant> last_closed_at;
  std::vector<DayPaymentLine> payments;
  std::vector<DaySalesLine> products;
  std::vector<DaySalesLine> categories;
  std::vector<DayReasonLine> cancelled_orders;
  std::vector<DayReasonLine> voided_items;
  std::vector<DayRoomLine> rooms;
  std::vector<DayWaiterLine> waiters;
  bool operator==(const DaySummary&) const = default;
};
POS_JSON_RECORD(DaySummary);

struct BusinessDay {
  json::Date date;
  BusinessDayStatus status = BusinessDayStatus::Open;
  bool current = false;
  DaySummary summary;
  std::optional<json::Instant> closed_at;
  bool auto_ = false;  // the key "auto": the service closed the day by itself
  std::vector<DayBlockingBill> open_bills;
  std::uint32_t pending_orders = 0;
  bool operator==(const BusinessDay&) const = default;
};
POS_JSON_RECORD(BusinessDay);

}  // namespace pos_core
