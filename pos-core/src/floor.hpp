#pragma once
// The floor plan as every snapshot carries it: rooms, tables with their state, and the summary
// of a table's open bill.

#include "json/datetime.hpp"
#include "json/read.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pos_core {

struct Room {
  std::string id;
  std::string name;
  std::int32_t display_order = 0;
  std::int16_t plan_width = 0;   // grid units
  std::int16_t plan_height = 0;  // grid units
  bool is_archived = false;
  json::Instant created_at;
  json::Instant updated_at;
  bool operator==(const Room&) const = default;
};
POS_JSON_RECORD(Room);

enum class TableShape : std::uint8_t {
  Round = 0,
  Square = 1,
  Rect = 2,
};
POS_JSON_ENUM(TableShape);

enum class TableState : std::uint8_t {
  Free = 0,
  Occupied = 1,
  AwaitingConfirmation = 2,
  Ready = 3,
  BillRequested = 4,
  Locked = 5,
};
POS_JSON_ENUM(TableState);

std::string_view wire_name(TableShape s);
std::string_view wire_name(TableState s);
// What the tables screen shows for a state: its name ("Boş") and opaque fill ("#E7E5E4").
std::string_view label(TableState s);
std::string_view fill_colour(TableState s);

struct OpenBillSummary {
  std::string id;
  std::int32_t number = 0;
  std::int64_t total_minor = 0;
  std::uint32_t pending_orders = 0;
  std::uint32_t ready_orders = 0;
  bool operator==(const OpenBillSummary&) const = default;
};
POS_JSON_RECORD(OpenBillSummary);

struct Table {
  std::string id;
  std::string room_id;
  std::string label;
  std::int16_t capacity = 0;
  TableShape shape = TableShape::Round;
  std::int32_t x_half = 0;  // left edge, half grid units
  std::int32_t y_half = 0;  // top edge, half grid units
  std::int16_t width = 0;   // grid units
  std::int16_t height = 0;  // grid units
  std::int16_t rotation = 0;
  bool ordering_locked = false;
  bool is_archived = false;
  TableState state = TableState::Free;
  std::optional<OpenBillSummary> open_bill;  // none: no open bill
  bool operator==(const Table&) const = default;
};
POS_JSON_RECORD(Table);

}  // namespace pos_core
