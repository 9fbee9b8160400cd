/*
 * Turns the controller's loaded state and snapshot into what the tables screen shows, with no Qt
 * and no clock of its own. Room tabs, room tables and the floor plan are derived from the selected
 * room id. The plan fits the room's grid into the free window area and places one tile per table.
 * Pending-work entries are built from active orders and guest requests, sorted, and split into
 * waiting and kitchen lists. Per-status order actions come from one constant table, and they feed
 * the card buttons and the transition or rejection commands.
 */
#include "tables/tables.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>

#include "money.hpp"
#include "platform/platform.hpp"
#include "printer/escpos.hpp"

namespace pos_app::tables {

using pos_core::GuestRequest;
using pos_core::Order;
using pos_core::OrderStatus;
using pos_core::Room;
using pos_core::Table;

// ---- rooms and tables ----

const Room* selected_room(const LoadedState& loaded) {
  // Both a selected id and a snapshot are needed; otherwise there is nothing to search. The scan
  // returns the first room with a matching id.
  if (!loaded.selected_room_id || !loaded.snapshot) return nullptr;
  for (const Room& room : loaded.snapshot->rooms) {
    if (room.id == *loaded.selected_room_id) return &room;
  }
  return nullptr;
}

std::vector<const Table*> room_tables(const LoadedState& loaded) {
  std::vector<const Table*> out;
  // Tables are kept in snapshot order, and only those whose room_id equals the selected id are
  // included.
  if (!loaded.selected_room_id || !loaded.snapshot) return out;
  for (const Table& table : loaded.snapshot->tables) {
    if (table.room_id == *loaded.selected_room_id) out.push_back(&table);
  }
  return out;
}

std::string room_tab_name(std::string_view room_name) { return fmt::format("Oda {}", room_name); }

std::vector<RoomTab> room_tabs(const LoadedState& loaded) {
  std::vector<RoomTab> tabs;
  if (!loaded.snapshot) return tabs;
  tabs.reserve(loaded.snapshot->rooms.size());
  for (const pos_core::Room& room : loaded.snapshot->rooms) {
    const bool selected = loaded.selected_room_id && *loaded.selected_room_id == room.id;
    tabs.push_back(RoomTab{room.id, room.name, room_tab_name(room.name), selected});
  }
  return tabs;
}

std::string_view toggle_label(bool list_view) { return list_view ? "Kat planı" : "Liste"; }

Command toggle_command(bool list_view) { return Command::SetTablesView{!list_view}; }

// ---- floor plan ----

Size available_area(Size window) {
  // For example, a 1280 × 800 window gives 1280 − 440 − 48 − 4 = 788 px of width and 800 − 72 − 48
  // − 52 − 20 − 4 = 604 px of height.
  const float width = window.width - panel_width - 2 * column_padding - 4;
  const float height = window.height - header_height - 2 * column_padding - tab_row_height - tab_row_gap - 4;
  // fmax also turns a NaN window into the minimum.
  return {std::fmax(width, min_plan_area.width), std::fmax(height, min_plan_area.height)};
}

Size plan_size(const Room* room) {
  // A zero or negative side would make the scale in floor_plan infinite or negative, so the
  // default grid is used instead.
  if (room == nullptr || room->plan_width <= 0 || room->plan_height <= 0) return default_plan_size;
  return {static_cast<float>(room->plan_width), static_cast<float>(room->plan_height)};
}

float Tile::shown_width() const { return std::fmax(width, min_tile_side); }
float Tile::shown_height() const { return std::fmax(height, min_tile_side); }
// Square tiles always get the fixed radius. A round tile's computed side can go negative after the
// 8 px inset, so its radius is clamped at 0.
float Tile::radius() const {
  if (!round) return square_tile_radius;
  return std::fmax(std::fmin(width, height) * 0.5f, 0.0f);
}

// Positions are in half grid units and sizes in whole units. Each tile is inset 4 px on every
// side, which leaves 8 px between touching neighbours. With scale 60 and x_half 3, x = 3 × 30 + 4
// = 94; a width of 2 becomes 2 × 60 − 8 = 112.
Tile floor_tile(const Table& table, float scale, float half_scale) {
  Tile tile;
  tile.x = static_cast<float>(table.x_half) * half_scale + 4;
  tile.y = static_cast<float>(table.y_half) * half_scale + 4;
  tile.width = static_cast<float>(table.width) * scale - 8;
  tile.height = static_cast<float>(table.height) * scale - 8;
  tile.round = table.shape == pos_core::TableShape::Round;
  return tile;
}

Plan floor_plan(const Room* room, std::span<const Table* const> tables, Size available) {
  const Size plan = plan_size(room);
  Plan out;
  // The smaller ratio makes the whole plan fit both ways. With 788 × 604 available and a 12 × 8
  // plan, the scale is min(65.67, 75.5) = 65.67, so the box is 788 × 525.3.
  out.scale = std::min(available.width / plan.width, available.height / plan.height);
  out.box = {plan.width * out.scale, plan.height * out.scale};
  // Half of the scale converts half-unit coordinates to pixels.
  const float half = out.scale * 0.5f;
  out.tiles = floor_plan_tiles(tables, out.scale, half);
  return out;
}

std::vector<Tile> floor_plan_tiles(std::span<const Table* const> tables, float scale, float half_scale) {
  std::vector<Tile> tiles;
  tiles.reserve(tables.size());
  for (const Table* table : tables) tiles.push_back(floor_tile(*table, scale, half_scale));
  return tiles;
}

std::vector<TableCard> table_cards(std::span<const Table* const> tables) {
  std::vector<TableCard> cards;
  cards.reserve(tables.size());
  for (const Table* table : tables) {
    // Each card takes its id, label and state from the same table, so cards line up index for
    // index with the tiles.
    cards.push_back(TableCard{table->id, table->label, table->state, bill_amount(*table), card_name(*table)});
  }
  return cards;
}

std::string tile_name(const Table& table) {
  return fmt::format("Masa {} {}", table.label, pos_core::label(table.state));
}

std::string card_name(const Table& table) { return fmt::format("Masa {}", table.label); }

std::string bill_amount(const Table& table) {
  // Without an open bill the amount is an empty string, so the card shows no total.
  return table.open_bill ? pos_core::money::format_minor(table.open_bill->total_minor) : std::string();
}

// ---- header ----

std::string device_text(std::string_view device_name) { return fmt::format("· {}", device_name); }

std::string business_day_text(const pos_core::json::Date& day) {
  return fmt::format("İş günü {:02}.{:02}.{:04}", day.day, day.month, day.year);
}

std::string clock_text(UtcTime now, const pos_core::TimeZone& zone) {
  return pos_core::escpos::format_hm(now, zone);
}

std::string clock_name(std::string_view clock_text) { return fmt::format("Saat {}", clock_text); }

bool update_banner_shown(platform::PlatformKind kind, const std::optional<std::string>& available_release) {
  return platform::is_desktop(kind) && available_release.has_value();
}

std::string update_text(std::string_view version) { return fmt::format("Yeni sürüm var: {}", version); }

std::string update_link(platform::PlatformKind kind, const std::optional<std::string>& available_link) {
  // The catalogue is outside input: anything but a web address goes to the built-in page.
  if (available_link && !available_link->empty() && platform::openable_url(*available_link)) return *available_link;
  const auto panel = platform::default_server_url(kind);
  // When no default server URL exists for this kind, the result is empty.
  return panel ? fmt::format("{}/duvo/indir", *panel) : std::string();
}

// ---- pending-work panel ----

std::string_view label(PendingKind kind) {
  switch (kind) {
    case PendingKind::AwaitingConfirmation: return "Onay bekliyor";
    case PendingKind::BillRequested: return pos_core::label(pos_core::GuestRequestKind::RequestBill);
    case PendingKind::WaiterCalled: return pos_core::label(pos_core::GuestRequestKind::CallWaiter);
    case PendingKind::Ready: return "Hazır";
    case PendingKind::NewOrder: return "Yeni sipariş";
    case PendingKind::InKitchen: return "Mutfakta";
  }
  // This is reached only by a value outside the enumerators; it returns an empty view.
  return {};
}

std::string_view colour(PendingKind kind) {
  switch (kind) {
    case PendingKind::AwaitingConfirmation: return "#B45309";
    case PendingKind::BillRequested: return pos_core::colour(pos_core::GuestRequestKind::RequestBill);
    case PendingKind::WaiterCalled: return pos_core::colour(pos_core::GuestRequestKind::CallWaiter);
    case PendingKind::Ready: return "#15803D";
    case PendingKind::NewOrder: return "#B44700";
    case PendingKind::InKitchen: return "#78716C";
  }
  return {};
}

namespace {

// Delivered, Cancelled and Rejected orders produce no entry, so they leave the panel.
std::optional<PendingKind> order_kind(OrderStatus status) {
  switch (status) {
    case OrderStatus::PendingConfirmation: return PendingKind::AwaitingConfirmation;
    case OrderStatus::New: return PendingKind::NewOrder;
    case OrderStatus::Accepted:
    case OrderStatus::Preparing: return PendingKind::InKitchen;
    case OrderStatus::Ready: return PendingKind::Ready;
    case OrderStatus::Delivered:
    case OrderStatus::Cancelled:
    case OrderStatus::Rejected: break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<PendingItem> pending_from_order(const Order& order) {
  const auto kind = order_kind(order.status);
  if (!kind) return std::nullopt;
  PendingItem item;
  // The "o" and "r" prefixes keep an order's key and a request's key distinct even when their ids
  // are equal.
  item.key = "o" + order.id;
  item.table_label = order.table.label;
  item.room_name = order.table.room_name;
  item.created_at = order.created_at;
  item.kind = *kind;
  item.order = order;
  return item;
}

PendingItem pending_from_request(const GuestRequest& request) {
  PendingItem item;
  item.key = "r" + request.id;
  item.table_label = request.table.label;
  item.room_name = request.table.room_name;
  item.created_at = request.created_at;
  // The rank from pos_core is used directly as the PendingKind number, so a request's kind is
  // whichever enumerator has that value.
  item.kind = static_cast<PendingKind>(pos_core::pending_rank(request.kind));
  item.request = request;
  return item;
}

std::vector<PendingItem> pending_items(const pos_core::Snapshot& snapshot) {
  std::vector<PendingItem> items;
  items.reserve(snapshot.active_orders.size() + snapshot.guest_requests.size());
  // Orders are appended before requests. When two entries have the same kind and the same time,
  // the stable sort keeps this order.
  for (const Order& order : snapshot.active_orders) {
    if (auto item = pending_from_order(order)) items.push_back(std::move(*item));
  }
  for (const GuestRequest& request : snapshot.guest_requests) items.push_back(pending_from_request(request));
  // Lower kinds come first, so entries awaiting confirmation head the list. Within a kind the
  // oldest comes first, comparing seconds and nanoseconds through Instant's ordering.
  std::stable_sort(items.begin(), items.end(), [](const PendingItem& a, const PendingItem& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    return a.created_at < b.created_at;
  });
  return items;
}

PendingSplit split_pending(std::span<const PendingItem> items) {
  PendingSplit split;
  for (const PendingItem& item : items) {
    (item.kind == PendingKind::InKitchen ? split.kitchen : split.waiting).push_back(&item);
  }
  return split;
}

bool quiet(const pos_core::Snapshot& snapshot) {
  // A snapshot with no tables at all also counts as quiet.
  return std::none_of(snapshot.tables.begin(), snapshot.tables.end(),
                      [](const Table& t) { return t.open_bill.has_value(); });
}

bool sending(const PendingItem& item, std::span<const std::string> in_flight) {
  // Guest-request entries never count as sending. Orders are matched by order id, not by the entry
  // key.
  if (!item.order) return false;
  return std::find(in_flight.begin(), in_flight.end(), item.order->id) != in_flight.end();
}

std::string age_text(const pos_core::json::Instant& created_at, UtcTime now) {
  // In 128 bits: a created_at far from now must not overflow the nanoseconds.
  const auto now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  // Seconds × 10⁹ can exceed 64 bits for a far-off created_at, but it fits in 128.
  const __int128 diff = static_cast<__int128>(now_ns) -
                        (static_cast<__int128>(created_at.seconds) * 1'000'000'000 + created_at.nanos);
  // Truncation toward zero makes a 59.9 s age count as 59. A created_at in the future gives a
  // negative value, which falls into "şimdi".
  const __int128 elapsed = diff / 1'000'000'000;  // truncated toward zero
  if (elapsed < 60) return "şimdi";
  // The value is capped before narrowing, so a huge age cannot overflow int64.
  const __int128 capped = std::min<__int128>(elapsed, std::numeric_limits<std::int64_t>::max());
  const auto minutes = static_cast<std::int64_t>(capped) / 60;
  if (elapsed < 3600) return fmt::format("{} dk", minutes);
  // For example, 3725 s gives 62 minutes, shown as "1 sa 2 dk"; 125 s would have returned "2 dk"
  // above.
  return fmt::format("{} sa {} dk", minutes / 60, minutes % 60);
}

std::vector<std::string> order_lines(const Order& order) {
  std::vector<std::string> lines;
  for (const auto& item : order.items) {
    // Voided lines are left out entirely.
    if (item.voided) continue;
    std::string suffix;
    if (!item.modifiers.empty()) {
      suffix = " (";
      for (std::size_t i = 0; i < item.modifiers.size(); ++i) {
        if (i > 0) suffix += ", ";
        suffix += item.modifiers[i].name;
      }
      suffix += ")";
    }
    // For example, quantity 2, name "Ayran" and modifiers A and B give "2 × Ayran (A, B)"; a line
    // without modifiers has no parentheses.
    lines.push_back(fmt::format("{} × {}{}", item.quantity, item.name_tr, suffix));
  }
  return lines;
}

std::string pending_card_name(const PendingItem& item) {
  return fmt::format("{} Masa {}", label(item.kind), item.table_label);
}

std::string waiting_count_name(std::size_t waiting) { return fmt::format("Bekleyen sayısı {}", waiting); }

std::string kitchen_heading(std::size_t in_kitchen) { return fmt::format("Mutfakta ({})", in_kitchen); }

std::string_view pending_empty_hint(bool quiet) {
  return quiet ? "Yeni siparişler ve misafir çağrıları burada görünür." : "Onay, yeni sipariş ya da çağrı yok.";
}

std::string note_text(const Order& order) {
  return order.note ? fmt::format("Not: {}", *order.note) : std::string();
}

namespace {

// Grouped by the current status, in the order shown.
constexpr std::array<std::pair<OrderStatus, OrderAction>, 6> action_table = {{
    {OrderStatus::PendingConfirmation, {"Onayla", OrderStatus::New, false}},
    {OrderStatus::PendingConfirmation, {"Reddet", OrderStatus::Rejected, true}},
    {OrderStatus::New, {"Kabul et", OrderStatus::Accepted, false}},
    {OrderStatus::Accepted, {"Hazırlanıyor", OrderStatus::Preparing, false}},
    {OrderStatus::Preparing, {"Hazır", OrderStatus::Ready, false}},
    {OrderStatus::Ready, {"Teslim edildi", OrderStatus::Delivered, false}},
}};

// Holds only the actions, copied at compile time, so order_actions can return a span over them.
// Index i here matches row i of action_table.
constexpr auto action_rows = [] {
  std::array<OrderAction, action_table.size()> rows{};
  for (std::size_t i = 0; i < action_table.size(); ++i) rows[i] = action_table[i].second;
  return rows;
}();

}  // namespace

// This relies on each status's rows being contiguous. The first loop finds the group's start and
// the second its end. A status with no rows leaves first at the table size, so the subspan is
// empty.
std::span<const OrderAction> order_actions(OrderStatus status) {
  std::size_t first = 0;
  while (first < action_table.size() && action_table[first].first != status) ++first;
  std::size_t end = first;
  while (end < action_table.size() && action_table[end].first == status) ++end;
  return std::span<const OrderAction>(action_rows).subspan(first, end - first);
}

std::vector<ActionButton> order_action_buttons(const Order& order) {
  std::vector<ActionButton> buttons;
  for (const OrderAction& action : order_actions(order.status)) {
    // primary is the negation of needs_reason, so only the rejection button is secondary.
    buttons.push_back(ActionButton{std::string(action.label), action_name(action, order), !action.needs_reason,
                                   action.to, action.needs_reason});
  }
  return buttons;
}

std::string action_name(const OrderAction& action, const Order& order) {
  return fmt::format("{} {}", action.label, order.number_label);
}

Command transition_command(const Order& order, OrderStatus to, std::optional<pos_core::api::RejectReason> reason) {
  // The order's version travels with the command alongside its id and the target status.
  return Command::TransitionOrder{order.id, std::move(reason), order.version, to};
}

Command reject_command(const Order& order, RejectChoice choice) {
  pos_core::api::RejectReason reason;
  // Any choice other than NoOneAtTable becomes WrongTable.
  if (choice == RejectChoice::NoOneAtTable) reason.value = pos_core::api::RejectReason::NoOneAtTable{};
  else reason.value = pos_core::api::RejectReason::WrongTable{};
  return transition_command(order, OrderStatus::Rejected, std::move(reason));
}

std::string_view reject_label(RejectChoice choice) {
  return choice == RejectChoice::NoOneAtTable ? "Masada kimse yok" : "Yanlış masa";
}

std::string reject_name(RejectChoice choice, const Order& order) {
  if (choice == RejectChoice::NoOneAtTable) return fmt::format("Ret: kimse yok {}", order.number_label);
  return fmt::format("Ret: yanlış masa {}", order.number_label);
}

}  // namespace pos_app::tables
