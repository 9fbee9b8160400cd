/*
 * Binds the business-day types to the JSON keys of the cloud's business-day and day-close answers.
 * The status enum takes its wire names and labels from the row table below. Each record lists its
 * keys in its header's member order, and every minor-unit amount, averages included, is bound
 * through json::Money rather than as a plain integer. The records nest: a BusinessDay holds one
 * DaySummary and its blocking bills, and the summary holds vectors of payment, sales, reason, room
 * and waiter lines. BusinessDay's member auto_ is bound to the key "auto".
 */
#include "business_day.hpp"

#include "enum_rows.hpp"

namespace pos_core {

// Each ROW pairs a wire name with the label the screens show, one row per enumerator and in
// enumerator order: the first belongs to Open (0), the second to Closed (1). A new status needs
// its row at the place its number gives.
#define BUSINESS_DAY_STATUS_ROWS(ROW) \
  ROW("OPEN", "Açık")                 \
  ROW("CLOSED", "Kapalı")
// The rows are expanded here for BusinessDayStatus. Closed, its last enumerator, is the value this
// call names besides the table.
POS_DEFINE_ENUM_ROWS(BusinessDayStatus, BUSINESS_DAY_STATUS_ROWS, BusinessDayStatus::Closed)

POS_JSON_DEFINE_RECORD(DayPaymentLine,
                       json::record<DayPaymentLine>("struct DayPaymentLine", json::field("method", &DayPaymentLine::method),
                                                    json::field("label", &DayPaymentLine::label),
                                                    json::field("count", &DayPaymentLine::count),
                                                    json::field<json::Money>("amount_minor", &DayPaymentLine::amount_minor),
                                                    json::field<json::Money>("tip_minor", &DayPaymentLine::tip_minor)))

POS_JSON_DEFINE_RECORD(DaySalesLine,
                       json::record<DaySalesLine>("struct DaySalesLine", json::field("name", &DaySalesLine::name),
                                                  json::field("quantity", &DaySalesLine::quantity),
                                                  json::field<json::Money>("amount_minor", &DaySalesLine::amount_minor)))

POS_JSON_DEFINE_RECORD(DayReasonLine,
                       json::record<DayReasonLine>("struct DayReasonLine", json::field("code", &DayReasonLine::code),
                                                   json::field("label", &DayReasonLine::label),
                                                   json::field("count", &DayReasonLine::count),
                                                   json::field<json::Money>("amount_minor", &DayReasonLine::amount_minor)))

POS_JSON_DEFINE_RECORD(DayRoomLine,
                       json::record<DayRoomLine>("struct DayRoomLine", json::field("name", &DayRoomLine::name),
                                                 json::field("bill_count", &DayRoomLine::bill_count),
                                                 json::field<json::Money>("revenue_minor", &DayRoomLine::revenue_minor)))

// The cloud may leave the waiter's name out of the array form as well.
POS_JSON_DEFINE_RECORD(DayWaiterLine,
                       json::record<DayWaiterLine>("struct DayWaiterLine",
                                                   json::field("name", &DayWaiterLine::name).default_in_array(),
                                                   json::field("delivered_orders", &DayWaiterLine::delivered_orders),
                                                   json::field<json::Money>("amount_minor", &DayWaiterLine::amount_minor)))

POS_JSON_DEFINE_RECORD(DayBlockingBill,
                       json::record<DayBlockingBill>("struct DayBlockingBill",
                                                     json::field("bill_id", &DayBlockingBill::bill_id),
                                                     json::field("number_label", &DayBlockingBill::number_label),
                                                     json::field("table_label", &DayBlockingBill::table_label),
                                                     json::field("room_name", &DayBlockingBill::room_name)))

POS_JSON_DEFINE_RECORD(
    DaySummary,
    json::record<DaySummary>("struct DaySummary", json::field<json::Money>("revenue_minor", &DaySummary::revenue_minor),
                             json::field<json::Money>("gross_minor", &DaySummary::gross_minor),
                             json::field<json::Money>("discount_minor", &DaySummary::discount_minor),
                             json::field<json::Money>("complimentary_minor", &DaySummary::complimentary_minor),
                             json::field<json::Money>("collected_minor", &DaySummary::collected_minor),
                             json::field<json::Money>("tips_minor", &DaySummary::tips_minor),
                             json::field("bill_count", &DaySummary::bill_count),
                             json::field("order_count", &DaySummary::order_count),
                             json::field<json::Money>("average_bill_minor", &DaySummary::average_bill_minor),
                             json::field("first_opened_at", &DaySummary::first_opened_at),
                             json::field("last_closed_at", &DaySummary::last_closed_at),
                             json::field("payments", &DaySummary::payments),
                             json::field("products", &DaySummary::products),
                             json::field("categories", &DaySummary::categories),
                             json::field("cancelled_orders", &DaySummary::cancelled_orders),
                             json::field("voided_items", &DaySummary::voided_items),
                             json::field("rooms", &DaySummary::rooms), json::field("waiters", &DaySummary::waiters)))

POS_JSON_DEFINE_RECORD(BusinessDay,
                       json::record<BusinessDay>("struct BusinessDay", json::field("date", &BusinessDay::date),
                                                 json::field("status", &BusinessDay::status),
                                                 json::field("current", &BusinessDay::current),
                                                 json::field("summary", &BusinessDay::summary),
                                                 json::field("closed_at", &BusinessDay::closed_at),
                                                 json::field("auto", &BusinessDay::auto_),
                                                 json::field("open_bills", &BusinessDay::open_bills),
                                                 json::field("pending_orders", &BusinessDay::pending_orders)))

}  // namespace pos_core
