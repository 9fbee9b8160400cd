/*
 * Ties the order enums to their JSON wire strings and Turkish labels through row tables, and
 * describes how each order record reads from JSON. Each record lists its JSON keys in order, with
 * the member that each key fills. Every amount field (price deltas, unit prices, line totals, the
 * order total) goes through json::Money rather than being read as a plain integer. The keys here
 * must match the cloud's JSON exactly, because the till only reads these records and never writes
 * them.
 */
#include "order.hpp"

#include "enum_rows.hpp"

namespace pos_core {

// Each row gives a status's wire string, then its label for the order card, for example ACCEPTED
// with Kabul edildi. The rows run in the same order as the enumerators, from PendingConfirmation 0
// to Rejected 7, and that order is the one screens compare by.
#define ORDER_STATUS_ROWS(ROW)                  \
  ROW("PENDING_CONFIRMATION", "Onay bekliyor") \
  ROW("NEW", "Yeni")                           \
  ROW("ACCEPTED", "Kabul edildi")              \
  ROW("PREPARING", "Hazırlanıyor")             \
  ROW("READY", "Hazır")                        \
  ROW("DELIVERED", "Teslim edildi")            \
  ROW("CANCELLED", "İptal")                    \
  ROW("REJECTED", "Reddedildi")
// The last argument names the final enumerator, Rejected, just as Staff, the last OrderSource, is
// named for the source rows below.
POS_DEFINE_ENUM_ROWS(OrderStatus, ORDER_STATUS_ROWS, OrderStatus::Rejected)

#define ORDER_SOURCE_ROWS(ROW) \
  ROW("GUEST", "Misafir")      \
  ROW("STAFF", "Duvo / garson")
POS_DEFINE_ENUM_ROWS(OrderSource, ORDER_SOURCE_ROWS, OrderSource::Staff)

POS_JSON_DEFINE_RECORD(ModifierCopy,
                       json::record<ModifierCopy>("struct ModifierCopy", json::field("id", &ModifierCopy::id),
                                                  json::field("name", &ModifierCopy::name),
                                                  json::field<json::Money>("price_delta_minor",
                                                                           &ModifierCopy::price_delta_minor)))

POS_JSON_DEFINE_RECORD(OrderItem,
                       json::record<OrderItem>("struct OrderItem", json::field("id", &OrderItem::id),
                                               json::field("product_id", &OrderItem::product_id),
                                               json::field("name", &OrderItem::name),
                                               json::field("name_tr", &OrderItem::name_tr),
                                               json::field("quantity", &OrderItem::quantity),
                                               json::field<json::Money>("unit_price_minor", &OrderItem::unit_price_minor),
                                               json::field("modifiers", &OrderItem::modifiers),
                                               json::field<json::Money>("line_total_minor", &OrderItem::line_total_minor),
                                               json::field("note", &OrderItem::note),
                                               json::field("voided", &OrderItem::voided)))

POS_JSON_DEFINE_RECORD(Order, json::record<Order>("struct Order", json::field("id", &Order::id),
                                                  json::field("number", &Order::number),
                                                  json::field("number_label", &Order::number_label),
                                                  json::field("bill_id", &Order::bill_id),
                                                  json::field("table", &Order::table),
                                                  json::field("business_day", &Order::business_day),
                                                  json::field("status", &Order::status),
                                                  json::field("source", &Order::source),
                                                  json::field("locale", &Order::locale),
                                                  json::field("note", &Order::note),
                                                  json::field("items", &Order::items),
                                                  json::field<json::Money>("total_minor", &Order::total_minor),
                                                  json::field("version", &Order::version),
                                                  json::field("created_at", &Order::created_at),
                                                  json::field("updated_at", &Order::updated_at)))

}  // namespace pos_core
