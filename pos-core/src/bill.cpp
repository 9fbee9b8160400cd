/*
 * Defines how bill, payment, discount and actor data are read and written as JSON, and adds two
 * money sums. Three enums get string tables through POS_DEFINE_ENUM_ROWS. Records map member
 * pointers to keys. Discount and Actor are internally tagged unions that choose their kind by a
 * "type" key. BillDetail embeds the Bill mapping and adds its orders, payments and discount.
 * Amount members go through the json::Money codec, and optional amounts through
 * json::Optional<json::Money>. Both sums add with money::saturating_add.
 */
#include "bill.hpp"

#include "enum_rows.hpp"
#include "money.hpp"

#include <algorithm>

namespace pos_core {

// Each table is an X-macro: POS_DEFINE_ENUM_ROWS is handed the ROW list, and each ROW gives an
// upper-case string and a second string.
#define BILL_STATUS_ROWS(ROW) \
  ROW("OPEN", "Açık")         \
  ROW("CLOSED", "Kapalı")     \
  ROW("VOID", "Birleştirildi")
// The last argument names an enumerator of the same enum, as in the other two tables.
POS_DEFINE_ENUM_ROWS(BillStatus, BILL_STATUS_ROWS, BillStatus::Void)

#define PAYMENT_METHOD_ROWS(ROW) \
  ROW("CASH", "Nakit")           \
  ROW("CARD", "Kart")            \
  ROW("OTHER", "Diğer")
POS_DEFINE_ENUM_ROWS(PaymentMethod, PAYMENT_METHOD_ROWS, PaymentMethod::Other)

#define PAYMENT_STATUS_ROWS(ROW) \
  ROW("RECORDED", "")            \
  ROW("VOIDED", "iptal")
POS_DEFINE_ENUM_ROWS(PaymentStatus, PAYMENT_STATUS_ROWS, PaymentStatus::Voided)

// The two kinds refuse keys they do not declare.
POS_JSON_DEFINE_TAGGED(
    Discount,
    json::tagged<Discount>(
        "internally tagged enum Discount", "type",
        json::kind("PERCENT", json::record<DiscountPercent>("struct variant Discount::Percent",
                                                            json::field("basis_points", &DiscountPercent::basis_points))
                                  .refuse_unknown_keys()),
        json::kind("AMOUNT",
                   json::record<DiscountAmount>("struct variant Discount::Amount",
                                                json::field<json::Money>("amount_minor", &DiscountAmount::amount_minor))
                       .refuse_unknown_keys())))

json::Value discount_document(const std::optional<Discount>& discount) {
  // No discount is written as JSON null. Otherwise the text from the tagged mapping is parsed
  // back, so a percent discount becomes a document whose members are "basis_points" and then
  // "type", in key order.
  if (!discount) return json::Value(nullptr);
  // Parsing the written text gives a document, whose members are sorted by key.
  return *json::parse_document(json::to_text(*discount));
}

// The keys are written as named here, and each member's own type decides how its value is encoded.
POS_JSON_DEFINE_RECORD(DiscountInfo,
                       json::record<DiscountInfo>("struct DiscountInfo", json::field("discount", &DiscountInfo::discount),
                                                  json::field("reason", &DiscountInfo::reason),
                                                  json::field("set_at", &DiscountInfo::set_at)))

// Unlike a discount, the kinds of an actor skip keys they do not declare.
POS_JSON_DEFINE_TAGGED(
    Actor, json::tagged<Actor>(
               "internally tagged enum Actor", "type",
               json::kind("GUEST", json::record<ActorGuest>("struct variant Actor::Guest",
                                                            json::field("guest_session_id", &ActorGuest::guest_session_id))),
               json::kind("USER", json::record<ActorUser>("struct variant Actor::User",
                                                          json::field("user_id", &ActorUser::user_id))),
               json::kind("DEVICE", json::record<ActorDevice>("struct variant Actor::Device",
                                                              json::field("device_id", &ActorDevice::device_id))),
               json::unit_kind<ActorSystem>("SYSTEM")))

POS_JSON_DEFINE_RECORD(
    Payment,
    json::record<Payment>("struct Payment", json::field("id", &Payment::id), json::field("method", &Payment::method),
                          json::field("other_label", &Payment::other_label),
                          json::field<json::Money>("amount_minor", &Payment::amount_minor),
                          json::field<json::Money>("tip_minor", &Payment::tip_minor),
                          json::field<json::Optional<json::Money>>("tendered_minor", &Payment::tendered_minor),
                          json::field<json::Optional<json::Money>>("change_minor", &Payment::change_minor),
                          json::field("line_ids", &Payment::line_ids), json::field("recorded_by", &Payment::recorded_by),
                          json::field("recorded_at", &Payment::recorded_at), json::field("status", &Payment::status),
                          json::field("void_reason", &Payment::void_reason),
                          json::field("voided_at", &Payment::voided_at)))

std::int64_t amount_with_tip(const Payment& p) noexcept { return money::saturating_add(p.amount_minor, p.tip_minor); }

// Eight totals (subtotal, discount, total, pending, paid, tip, remaining and change) use
// json::Money; every other member uses the codec of its own type.
POS_JSON_DEFINE_RECORD(
    Bill, json::record<Bill>("struct Bill", json::field("id", &Bill::id), json::field("number", &Bill::number),
                             json::field("number_label", &Bill::number_label), json::field("status", &Bill::status),
                             json::field("business_day", &Bill::business_day), json::field("table", &Bill::table),
                             json::field("opened_at", &Bill::opened_at), json::field("closed_at", &Bill::closed_at),
                             json::field<json::Money>("subtotal_minor", &Bill::subtotal_minor),
                             json::field<json::Money>("discount_minor", &Bill::discount_minor),
                             json::field<json::Money>("total_minor", &Bill::total_minor),
                             json::field<json::Money>("pending_minor", &Bill::pending_minor),
                             json::field<json::Money>("paid_minor", &Bill::paid_minor),
                             json::field<json::Money>("tip_minor", &Bill::tip_minor),
                             json::field<json::Money>("remaining_minor", &Bill::remaining_minor),
                             json::field<json::Money>("change_minor", &Bill::change_minor),
                             json::field("pending_orders", &Bill::pending_orders),
                             json::field("merged_into_bill_id", &Bill::merged_into_bill_id),
                             json::field("version", &Bill::version)))

POS_JSON_DEFINE_EMBEDDING(BillDetail, json::embedding<BillDetail>("struct BillDetail", &BillDetail::bill,
                                                                  json::field("orders", &BillDetail::orders),
                                                                  json::field("payments", &BillDetail::payments),
                                                                  json::field("discount", &BillDetail::discount)))

std::int64_t BillDetail::selected_lines_total(std::span<const std::string> line_ids) const {
  // Sums the line totals of every item whose id is listed, across all orders of the bill.
  std::int64_t sum = 0;
  for (const Order& order : orders) {
    for (const OrderItem& item : order.items) {
      // A voided item never counts, even when its id is listed.
      if (item.voided) continue;
      // Only presence is checked: an id listed twice counts once, and each search scans the whole
      // span. For example, with ids {a, b} and items a=500, b voided at 300, and c=200, the sum is
      // 500.
      if (std::find(line_ids.begin(), line_ids.end(), item.id) != line_ids.end()) {
        // Amounts are added through money::saturating_add, in the same way as amount_with_tip.
        sum = money::saturating_add(sum, item.line_total_minor);
      }
    }
  }
  // An empty span or ids that match no line give 0.
  return sum;
}

}  // namespace pos_core
