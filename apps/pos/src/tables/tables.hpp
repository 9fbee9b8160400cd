#pragma once
// What the tables screen derives from the published state: the selected room and its tables,
// the floor plan's geometry, the texts of the header, tiles and cards, and the pending-work
// panel's entries, their order, ages and actions. Pure: no Qt, no clock of its own.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "api/commands.hpp"
#include "business.hpp"
#include "controller/command.hpp"
#include "controller/state.hpp"
#include "floor.hpp"
#include "json/datetime.hpp"
#include "order.hpp"
#include "platform/platform_kind.hpp"
#include "snapshot.hpp"
#include "table_ref.hpp"

namespace pos_app::tables {

using pos_core::controller::Command;
using pos_core::controller::LoadedState;
using pos_core::controller::UtcTime;

// ---- rooms and tables ----

// The first room whose id is the selected id; null when none is selected or none matches.
const pos_core::Room* selected_room(const LoadedState& loaded);
// The tables of the selected room in snapshot order; empty when no room is selected.
std::vector<const pos_core::Table*> room_tables(const LoadedState& loaded);

// "Oda {}": a room tab's accessible name.
std::string room_tab_name(std::string_view room_name);

struct RoomTab {
  std::string id;
  std::string name;
  std::string accessible_name;  // "Oda {}"
  bool selected = false;
  bool operator==(const RoomTab&) const = default;
};
// One tab per room of the snapshot, in snapshot order; selected exactly for the selected room.
std::vector<RoomTab> room_tabs(const LoadedState& loaded);
// The view toggle offers the other view: "Kat planı" while the list is shown, else "Liste".
std::string_view toggle_label(bool list_view);
// The toggle's command: the other view.
Command toggle_command(bool list_view);

inline constexpr std::string_view empty_room_title = "Bu odada masa yok";
inline constexpr std::string_view empty_room_hint = "Masalar panelde “Masalar” sayfasından eklenir.";

// ---- floor plan ----

struct Size {
  float width = 0;
  float height = 0;
  bool operator==(const Size&) const = default;
};

// What surrounds the plan on the screen, in pixels.
inline constexpr float header_height = 72;
inline constexpr float panel_width = 440;
inline constexpr float column_padding = 24;
inline constexpr float tab_row_height = 52;
inline constexpr float tab_row_gap = 20;
inline constexpr float min_tile_side = 52;
inline constexpr float square_tile_radius = 14;
inline constexpr Size min_plan_area{360, 240};
// The plan of a room without a usable size, in grid units.
inline constexpr Size default_plan_size{12, 8};

// The space for the plan in a window of this size: the window less the header, the panel, the
// column's padding, the tab row with its gap and 4 px, at least 360 × 240. The same on every
// kind: a fixed kiosk area would run past the column on small screens.
Size available_area(Size window);

// The selected room's plan size in grid units; 12 × 8 without a room, or when either side is
// zero or less (a scale from it would be infinite or negative).
Size plan_size(const pos_core::Room* room);

struct Tile {
  float x = 0, y = 0;           // left and top edge from the plan's top-left corner
  float width = 0, height = 0;  // as computed from the grid
  bool round = false;
  // What is drawn: at least 52 × 52; round tiles take half the smaller computed side (never
  // below 0), the others 14.
  float shown_width() const;
  float shown_height() const;
  float radius() const;
  bool operator==(const Tile&) const = default;
};

Tile floor_tile(const pos_core::Table& table, float scale, float half_scale);
// One tile per table, in the tables' order.
std::vector<Tile> floor_plan_tiles(std::span<const pos_core::Table* const> tables, float scale, float half_scale);

struct Plan {
  float scale = 0;
  Size box;                 // the plan's white box
  std::vector<Tile> tiles;  // one per table, in the tables' order
  bool operator==(const Plan&) const = default;
};

Plan floor_plan(const pos_core::Room* room, std::span<const pos_core::Table* const> tables, Size available);

// "Masa {} {}" with the label and the state's name (a tile); "Masa {}" (a card).
std::string tile_name(const pos_core::Table& table);
std::string card_name(const pos_core::Table& table);
// The open bill's total as shown; "" without an open bill.
std::string bill_amount(const pos_core::Table& table);

// A card of the table list.
struct TableCard {
  std::string id;
  std::string label;
  pos_core::TableState state = pos_core::TableState::Free;
  std::string amount;  // bill_amount
  std::string name;    // card_name
  bool operator==(const TableCard&) const = default;
};
// One card per table, in the tables' order.
std::vector<TableCard> table_cards(std::span<const pos_core::Table* const> tables);

// ---- header ----

// "· {}" with the device's name.
std::string device_text(std::string_view device_name);
// "İş günü {}" with the day as dd.mm.yyyy.
std::string business_day_text(const pos_core::json::Date& day);
// "%H:%M" of the instant in the business's zone, and the clock's accessible name "Saat {}".
std::string clock_text(UtcTime now, const pos_core::TimeZone& zone);
std::string clock_name(std::string_view clock_text);

// The update banner: desktop kinds only, while a newer release is published.
bool update_banner_shown(platform::PlatformKind kind, const std::optional<std::string>& available_release);
// "Yeni sürüm var: {}".
std::string update_text(std::string_view version);
// Where the banner leads: the published download page when it is an http:// or https://
// address, else the built-in panel's "/duvo/indir" ("" on the kiosk, which has no panel).
std::string update_link(platform::PlatformKind kind, const std::optional<std::string>& available_link);

// ---- pending-work panel ----

// Both the kind of an entry and its first sort key.
enum class PendingKind : std::uint8_t {
  AwaitingConfirmation = 0,
  BillRequested = 1,
  WaiterCalled = 2,
  Ready = 3,
  NewOrder = 4,
  InKitchen = 5,
};

// The badge of a kind: "Onay bekliyor", "#B45309", …
std::string_view label(PendingKind kind);
std::string_view colour(PendingKind kind);

struct PendingItem {
  std::string key;  // "o{order id}" or "r{request id}"
  std::string table_label;
  std::string room_name;
  std::optional<pos_core::Order> order;           // order entries
  std::optional<pos_core::GuestRequest> request;  // guest-request entries
  pos_core::json::Instant created_at;
  PendingKind kind = PendingKind::AwaitingConfirmation;
  bool operator==(const PendingItem&) const = default;
};

// An entry for an order awaiting confirmation, new, accepted, preparing or ready; none otherwise.
std::optional<PendingItem> pending_from_order(const pos_core::Order& order);
PendingItem pending_from_request(const pos_core::GuestRequest& request);

// Every room's entries: the active orders', then the guest requests', sorted stably by kind,
// then by creation time (oldest first, to the nanosecond).
std::vector<PendingItem> pending_items(const pos_core::Snapshot& snapshot);

struct PendingSplit {
  std::vector<const PendingItem*> waiting;  // every kind but InKitchen, in the input order
  std::vector<const PendingItem*> kitchen;  // InKitchen, in the input order
};
PendingSplit split_pending(std::span<const PendingItem> items);

// No table of the snapshot has an open bill.
bool quiet(const pos_core::Snapshot& snapshot);
// The entry's order is being sent: its id is one of the keys in flight.
bool sending(const PendingItem& item, std::span<const std::string> in_flight);

// "şimdi" below a minute (and for a time in the future), "{} dk" below an hour, "{} sa {} dk".
std::string age_text(const pos_core::json::Instant& created_at, UtcTime now);

// One text per line not voided: "{quantity} × {name}" and " ({modifier}, …)" when it has any.
std::vector<std::string> order_lines(const pos_core::Order& order);

// "{} Masa {}" with the kind's label and the table's label.
std::string pending_card_name(const PendingItem& item);
// "Bekleyen sayısı {}".
std::string waiting_count_name(std::size_t waiting);
// "Mutfakta ({})".
std::string kitchen_heading(std::size_t in_kitchen);
inline constexpr std::string_view pending_empty_title = "Bekleyen iş yok";
// The empty state's hint: nothing open at all, or open tables without waiting work.
std::string_view pending_empty_hint(bool quiet);
// "Not: {}"; "" for an order without a note.
std::string note_text(const pos_core::Order& order);

struct OrderAction {
  std::string_view label;
  pos_core::OrderStatus to;
  bool needs_reason = false;
};

// The buttons of an order in this status, in the order shown; none past READY.
std::span<const OrderAction> order_actions(pos_core::OrderStatus status);
// "{} {}" with the action's label and the order's number label.
std::string action_name(const OrderAction& action, const pos_core::Order& order);

struct ActionButton {
  std::string label;
  std::string name;  // action_name
  bool primary = false;  // every action but the one that asks for a reason
  pos_core::OrderStatus to = pos_core::OrderStatus::New;
  bool needs_reason = false;
  bool operator==(const ActionButton&) const = default;
};
// The card's buttons for the order's status, in the order shown.
std::vector<ActionButton> order_action_buttons(const pos_core::Order& order);

// The transition of the order as shown on its card (its id and version).
Command transition_command(const pos_core::Order& order, pos_core::OrderStatus to,
                           std::optional<pos_core::api::RejectReason> reason = std::nullopt);

enum class RejectChoice : std::uint8_t { NoOneAtTable = 0, WrongTable = 1 };
// The rejection with the reason; the picker's buttons and their accessible names
// ("Ret: kimse yok {}", "Ret: yanlış masa {}").
Command reject_command(const pos_core::Order& order, RejectChoice choice);
std::string_view reject_label(RejectChoice choice);
std::string reject_name(RejectChoice choice, const pos_core::Order& order);

}  // namespace pos_app::tables
