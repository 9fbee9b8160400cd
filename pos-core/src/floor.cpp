/*
 * Binds the floor plan's records and enums to their JSON keys and wire names, and maps each table
 * state to what the tables screen shows for it. The enum definitions list their wire names in
 * value order, and wire_name relies on that order to index them by the enum's number. state_styles
 * keeps the same order for TableState. Adding, removing or reordering a state therefore means
 * changing the enum, its name list and the style table together.
 */
#include "floor.hpp"

#include "json/record.hpp"

#include <array>

namespace pos_core {

// Each json::field pairs a JSON key with the member it fills. The keys stay in the snake_case the
// snapshot carries, so renaming a member here leaves the wire format unchanged.
POS_JSON_DEFINE_RECORD(Room, json::record<Room>("struct Room", json::field("id", &Room::id),
                                                json::field("name", &Room::name),
                                                json::field("display_order", &Room::display_order),
                                                json::field("plan_width", &Room::plan_width),
                                                json::field("plan_height", &Room::plan_height),
                                                json::field("is_archived", &Room::is_archived),
                                                json::field("created_at", &Room::created_at),
                                                json::field("updated_at", &Room::updated_at)))

POS_JSON_DEFINE_ENUM(TableShape, "ROUND", "SQUARE", "RECT")
POS_JSON_DEFINE_ENUM(TableState, "FREE", "OCCUPIED", "AWAITING_CONFIRMATION", "READY", "BILL_REQUESTED", "LOCKED")

POS_JSON_DEFINE_RECORD(OpenBillSummary,
                       json::record<OpenBillSummary>("struct OpenBillSummary",
                                                     json::field("id", &OpenBillSummary::id),
                                                     json::field("number", &OpenBillSummary::number),
                                                     json::field<json::Money>("total_minor", &OpenBillSummary::total_minor),
                                                     json::field("pending_orders", &OpenBillSummary::pending_orders),
                                                     json::field("ready_orders", &OpenBillSummary::ready_orders)))

POS_JSON_DEFINE_RECORD(Table, json::record<Table>("struct Table", json::field("id", &Table::id),
                                                  json::field("room_id", &Table::room_id),
                                                  json::field("label", &Table::label),
                                                  json::field("capacity", &Table::capacity),
                                                  json::field("shape", &Table::shape),
                                                  json::field("x_half", &Table::x_half),
                                                  json::field("y_half", &Table::y_half),
                                                  json::field("width", &Table::width),
                                                  json::field("height", &Table::height),
                                                  json::field("rotation", &Table::rotation),
                                                  json::field("ordering_locked", &Table::ordering_locked),
                                                  json::field("is_archived", &Table::is_archived),
                                                  json::field("state", &Table::state),
                                                  json::field("open_bill", &Table::open_bill)))

namespace {

// The label and fill the tables screen uses for one state. Both are views of string literals with
// static storage, so the string_views that label and fill_colour return never dangle.
struct StateStyle {
  std::string_view label;
  std::string_view fill;
};

// In the order of TableState.
constexpr std::array<StateStyle, 6> state_styles = {{
    {"Boş", "#E7E5E4"},
    {"Dolu", "#BFDBFE"},
    {"Onay bekliyor", "#FDE68A"},
    {"Hazır", "#BBF7D0"},
    {"Hesap istendi", "#E9D5FF"},
    {"Kilitli", "#D6D3D1"},
}};

}  // namespace

// The null pointer only selects TableShape's key list through its type. The enum's value is the
// index: Square (1) gives "SQUARE".
std::string_view wire_name(TableShape s) {
  return pos_json_keys(static_cast<const TableShape*>(nullptr))[static_cast<std::size_t>(s)];
}

std::string_view wire_name(TableState s) {
  return pos_json_keys(static_cast<const TableState*>(nullptr))[static_cast<std::size_t>(s)];
}

// at() throws std::out_of_range for a value outside 0 to 5, such as one cast from an unchecked
// integer, instead of reading past the table.
std::string_view label(TableState s) { return state_styles.at(static_cast<std::size_t>(s)).label; }
std::string_view fill_colour(TableState s) { return state_styles.at(static_cast<std::size_t>(s)).fill; }

}  // namespace pos_core
