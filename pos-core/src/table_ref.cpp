/*
 * Defines the JSON records for a table reference and a guest request, and the pending panel's
 * colour and rank for each guest-request kind. The kind's rows, with its wire name and label, come
 * from one macro list. The colour array is indexed by the enum's value, so it must follow the
 * enum's order.
 */
#include "table_ref.hpp"

#include "enum_rows.hpp"

#include <array>

namespace pos_core {

// Each json::field pairs a JSON key with the member it reads and writes.
POS_JSON_DEFINE_RECORD(TableRef,
                       json::record<TableRef>("struct TableRef", json::field("id", &TableRef::id),
                                              json::field("label", &TableRef::label),
                                              json::field("room_id", &TableRef::room_id),
                                              json::field("room_name", &TableRef::room_name)))

#define GUEST_REQUEST_KIND_ROWS(ROW) \
  ROW("CALL_WAITER", "Garson çağırıyor") \
  ROW("REQUEST_BILL", "Hesap istiyor")
POS_DEFINE_ENUM_ROWS(GuestRequestKind, GUEST_REQUEST_KIND_ROWS, GuestRequestKind::RequestBill)

namespace {
// In the order of GuestRequestKind.
constexpr std::array<std::string_view, 2> guest_request_colours = {"#1D4ED8", "#7E22CE"};
}  // namespace

// The enum's underlying value is the index. at() throws std::out_of_range for a value beyond the
// two entries instead of reading past the array.
std::string_view colour(GuestRequestKind k) { return guest_request_colours.at(static_cast<std::size_t>(k)); }

// CallWaiter (0) gives 2 and RequestBill (1) gives 1, so a bill request sorts ahead of a waiter
// call.
std::uint8_t pending_rank(GuestRequestKind k) {
  return static_cast<std::uint8_t>(2 - static_cast<int>(k));
}

// The table is a nested TableRef record, and created_at uses json::Instant's own form.
POS_JSON_DEFINE_RECORD(GuestRequest,
                       json::record<GuestRequest>("struct GuestRequest", json::field("id", &GuestRequest::id),
                                                  json::field("kind", &GuestRequest::kind),
                                                  json::field("table", &GuestRequest::table),
                                                  json::field("created_at", &GuestRequest::created_at)))

}  // namespace pos_core
