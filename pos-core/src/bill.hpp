#pragma once
// A table's bill as the cloud keeps it, its payments and discount, and the bill detail that
// answers the bill query and every bill command. Read only, except the discount, which the
// set-discount command carries.

#include "json/datetime.hpp"
#include "json/read.hpp"
#include "json/value.hpp"
#include "order.hpp"
#include "table_ref.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pos_core {

enum class BillStatus : std::uint8_t {
  Open = 0,
  Closed = 1,
  Void = 2,  // merged into another bill; the bill screen calls it "Birleştirildi"
};
POS_JSON_ENUM(BillStatus);

std::string_view wire_name(BillStatus s);
std::string_view label(BillStatus s);  // "Açık", "Kapalı", "Birleştirildi"

enum class PaymentMethod : std::uint8_t {
  Cash = 0,
  Card = 1,
  Other = 2,
};
POS_JSON_ENUM(PaymentMethod);

std::string_view wire_name(PaymentMethod m);  // "CASH"; json::to_text gives the JSON string
std::string_view label(PaymentMethod m);      // "Nakit", "Kart", "Diğer"

enum class PaymentStatus : std::uint8_t {
  Recorded = 0,
  Voided = 1,
};
POS_JSON_ENUM(PaymentStatus);

std::string_view wire_name(PaymentStatus s);
std::string_view label(PaymentStatus s);  // "" for a standing payment, "iptal" for a cancelled one

// A discount on the whole bill. The till never computes its amount: the bill's
// discount_minor is the cloud's.
struct DiscountPercent {
  std::uint16_t basis_points = 0;  // 1000 is 10 %
  bool operator==(const DiscountPercent&) const = default;
};
struct DiscountAmount {
  std::int64_t amount_minor = 0;
  bool operator==(const DiscountAmount&) const = default;
};
using Discount = std::variant<DiscountPercent, DiscountAmount>;
POS_JSON_RECORD(Discount);

// The body value of the set-discount command: {"basis_points":1500,"type":"PERCENT"},
// {"amount_minor":"1050","type":"AMOUNT"}, or null to remove the discount. Keys sorted.
json::Value discount_document(const std::optional<Discount>& discount);

struct DiscountInfo {
  Discount discount;
  std::string reason;
  json::Instant set_at;
  bool operator==(const DiscountInfo&) const = default;
};
POS_JSON_RECORD(DiscountInfo);

// Who did something.
struct ActorGuest {
  std::string guest_session_id;
  bool operator==(const ActorGuest&) const = default;
};
struct ActorUser {
  std::string user_id;
  bool operator==(const ActorUser&) const = default;
};
struct ActorDevice {
  std::string device_id;
  bool operator==(const ActorDevice&) const = default;
};
struct ActorSystem {
  bool operator==(const ActorSystem&) const = default;
};
using Actor = std::variant<ActorGuest, ActorUser, ActorDevice, ActorSystem>;
POS_JSON_RECORD(Actor);

struct Payment {
  std::string id;
  PaymentMethod method = PaymentMethod::Cash;
  std::optional<std::string> other_label;  // shown instead of the method's label
  std::int64_t amount_minor = 0;           // without the tip
  std::int64_t tip_minor = 0;
  std::optional<std::int64_t> tendered_minor;
  std::optional<std::int64_t> change_minor;
  std::optional<std::vector<std::string>> line_ids;
  Actor recorded_by;
  json::Instant recorded_at;
  PaymentStatus status = PaymentStatus::Recorded;
  std::optional<std::string> void_reason;
  std::optional<json::Instant> voided_at;
  bool operator==(const Payment&) const = default;
};
POS_JSON_RECORD(Payment);

// The amount a payment row shows: amount and tip, held at the int64 limits.
std::int64_t amount_with_tip(const Payment& p) noexcept;

struct Bill {
  std::string id;
  std::int32_t number = 0;
  std::string number_label;
  BillStatus status = BillStatus::Open;
  json::Date business_day;
  TableRef table;
  json::Instant opened_at;
  std::optional<json::Instant> closed_at;
  std::int64_t subtotal_minor = 0;
  std::int64_t discount_minor = 0;
  std::int64_t total_minor = 0;
  std::int64_t pending_minor = 0;
  std::int64_t paid_minor = 0;
  std::int64_t tip_minor = 0;
  std::int64_t remaining_minor = 0;
  std::int64_t change_minor = 0;
  std::uint32_t pending_orders = 0;
  std::optional<std::string> merged_into_bill_id;
  std::int32_t version = 0;
  bool operator==(const Bill&) const = default;
};
POS_JSON_RECORD(Bill);

// A bill with its orders, payments and discount. On the wire the bill's keys stand beside
// the three others in one object; no array form.
struct BillDetail {
  Bill bill;
  std::vector<Order> orders;
  std::vector<Payment> payments;  // cancelled ones included
  std::optional<DiscountInfo> discount;

  // The sum of line_total_minor of the chosen lines of every order that are not voided,
  // each line once; held at the int64 limits.
  std::int64_t selected_lines_total(std::span<const std::string> line_ids) const;

  bool operator==(const BillDetail&) const = default;
};
POS_JSON_RECORD(BillDetail);

}  // namespace pos_core
