#pragma once
// An order of a table as the cloud records it, with its lines and their chosen modifiers.
// Read only: the cloud computes every amount, the till writes none of these records.

#include "json/datetime.hpp"
#include "json/read.hpp"
#include "table_ref.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pos_core {

// Declaration order is part of the meaning: screens and the kitchen-ticket rule compare by it.
enum class OrderStatus : std::uint8_t {
  PendingConfirmation = 0,
  New = 1,
  Accepted = 2,
  Preparing = 3,
  Ready = 4,
  Delivered = 5,
  Cancelled = 6,
  Rejected = 7,
};
POS_JSON_ENUM(OrderStatus);

std::string_view wire_name(OrderStatus s);  // "ACCEPTED"; json::to_text gives the JSON string
std::string_view label(OrderStatus s);      // the order card's status, "Kabul edildi"

enum class OrderSource : std::uint8_t {
  Guest = 0,
  Staff = 1,
};
POS_JSON_ENUM(OrderSource);

std::string_view wire_name(OrderSource s);
std::string_view label(OrderSource s);  // "Misafir", "Duvo / garson"

// A modifier chosen for a line, copied into the order.
struct ModifierCopy {
  std::string id;
  std::string name;
  std::int64_t price_delta_minor = 0;
  bool operator==(const ModifierCopy&) const = default;
};
POS_JSON_RECORD(ModifierCopy);

struct OrderItem {
  std::string id;
  std::string product_id;
  std::string name;
  std::string name_tr;  // the name staff see
  std::int16_t quantity = 0;
  std::int64_t unit_price_minor = 0;
  std::vector<ModifierCopy> modifiers;
  std::int64_t line_total_minor = 0;
  std::optional<std::string> note;  // kept exactly as sent; "" is a present, empty note
  bool voided = false;
  bool operator==(const OrderItem&) const = default;
};
POS_JSON_RECORD(OrderItem);

struct Order {
  std::string id;
  std::uint32_t number = 0;
  std::string number_label;
  std::string bill_id;
  TableRef table;
  json::Date business_day;
  OrderStatus status = OrderStatus::PendingConfirmation;
  OrderSource source = OrderSource::Guest;
  std::string locale;
  std::optional<std::string> note;
  std::vector<OrderItem> items;
  std::int64_t total_minor = 0;
  std::int32_t version = 0;  // sent back unchanged with every transition
  json::Instant created_at;
  json::Instant updated_at;
  bool operator==(const Order&) const = default;
};
POS_JSON_RECORD(Order);

}  // namespace pos_core
