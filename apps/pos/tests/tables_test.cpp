// The tables screen's view logic: rooms and their tables, the floor plan's geometry, the
// header's texts, the pending panel's entries, order, ages and actions, and the view model's
// rows and commands.

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/qml_text.hpp"
#include "async/clock.hpp"
#include "controller/controller.hpp"
#include "money.hpp"
#include "platform/platform.hpp"
#include "shell/idle_controller.hpp"
#include "tables/tables.hpp"
#include "tables/tables_model.hpp"
#include "ui/commands.hpp"

namespace {

using namespace pos_app::tables;
using namespace std::chrono_literals;
using pos_app::platform::PlatformKind;
using pos_core::GuestRequest;
using pos_core::GuestRequestKind;
using pos_core::Order;
using pos_core::OrderItem;
using pos_core::OrderStatus;
using pos_core::Room;
using pos_core::Snapshot;
using pos_core::Table;
using pos_core::TableShape;
using pos_core::TableState;
using pos_core::json::Instant;
namespace controller = pos_core::controller;

Room room(std::string id, std::string name, std::int16_t w = 12, std::int16_t h = 8) {
  Room r;
  r.id = std::move(id);
  r.name = std::move(name);
  r.plan_width = w;
  r.plan_height = h;
  return r;
}

Table table(std::string id, std::string room_id, std::string label, TableState state = TableState::Free) {
  Table t;
  t.id = std::move(id);
  t.room_id = std::move(room_id);
  t.label = std::move(label);
  t.state = state;
  t.shape = TableShape::Square;
  t.x_half = 2;
  t.y_half = 2;
  t.width = 2;
  t.height = 2;
  return t;
}

Order order(std::string id, OrderStatus status, Instant created, std::int32_t version = 1) {
  Order o;
  o.id = std::move(id);
  o.number_label = "#" + o.id;
  o.status = status;
  o.created_at = created;
  o.version = version;
  o.table = {"t-" + o.id, "T" + o.id, "r-1", "Salon"};
  o.total_minor = 12345;
  return o;
}

GuestRequest request(std::string id, GuestRequestKind kind, Instant created) {
  GuestRequest r;
  r.id = std::move(id);
  r.kind = kind;
  r.created_at = created;
  r.table = {"t-" + r.id, "R" + r.id, "r-2", "Bahçe"};
  return r;
}

LoadedState loaded(std::shared_ptr<const Snapshot> snapshot, std::optional<std::string> selected) {
  LoadedState l;
  l.snapshot = std::move(snapshot);
  l.selected_room_id = std::move(selected);
  return l;
}

std::vector<std::string> keys(const std::vector<PendingItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.key);
  return out;
}

std::vector<std::string> keys(const std::vector<const PendingItem*>& items) {
  std::vector<std::string> out;
  for (const auto* i : items) out.push_back(i->key);
  return out;
}

// ---- rooms and tables ----

TEST(TablesRooms, SelectedRoomAndItsTablesInSnapshotOrder) {
  auto s = std::make_shared<Snapshot>();
  s->rooms = {room("r-1", "Salon"), room("r-2", "Bahçe"), room("r-2", "Bahçe (eski)")};
  s->tables = {table("a", "r-2", "B1"), table("b", "r-1", "1"), table("c", "r-2", "B2"), table("d", "R-2", "X")};

  struct Case {
    std::optional<std::string> selected;
    const char* room;  // its name; null for none
    std::vector<std::string> tables;
  };
  const std::vector<Case> cases = {
      {std::nullopt, nullptr, {}},
      {"r-9", nullptr, {}},            // a room that is gone
      {"R-1", nullptr, {}},            // ids match exactly
      {"r-1", "Salon", {"b"}},
      {"r-2", "Bahçe", {"a", "c"}},    // the first room of that id; tables in snapshot order
  };
  for (const Case& c : cases) {
    const LoadedState l = loaded(s, c.selected);
    const Room* r = selected_room(l);
    if (c.room) {
      ASSERT_NE(r, nullptr) << c.selected.value_or("-");
      EXPECT_EQ(r->name, c.room);
    } else {
      EXPECT_EQ(r, nullptr) << c.selected.value_or("-");
    }
    std::vector<std::string> ids;
    for (const Table* t : room_tables(l)) ids.push_back(t->id);
    EXPECT_EQ(ids, c.tables) << c.selected.value_or("-");
  }
}

TEST(TablesRooms, TabsAndToggle) {
  EXPECT_EQ(room_tab_name("Bahçe"), "Oda Bahçe");
  LoadedState loaded;
  auto s = std::make_shared<Snapshot>();
  s->rooms = {room("r-1", "Salon"), room("r-2", "Bahçe")};
  loaded.snapshot = s;
  EXPECT_EQ(room_tabs(loaded), (std::vector<RoomTab>{{"r-1", "Salon", "Oda Salon", false},
                                                    {"r-2", "Bahçe", "Oda Bahçe", false}}));
  loaded.selected_room_id = "r-2";
  EXPECT_EQ(room_tabs(loaded)[1].selected, true);
  EXPECT_EQ(room_tabs(loaded)[0].selected, false);
  EXPECT_EQ(toggle_label(true), "Kat planı");
  EXPECT_EQ(toggle_label(false), "Liste");
  EXPECT_EQ(toggle_command(true), Command(Command::SetTablesView{false}));
  EXPECT_EQ(toggle_command(false), Command(Command::SetTablesView{true}));
}

// ---- floor plan ----

TEST(FloorPlan, AvailableAreaFollowsTheWindowOnEveryKind) {
  struct Case {
    Size window;
    Size area;
  };
  const std::vector<Case> cases = {
      {{1280, 800}, {788, 604}},
      {{1280, 720}, {788, 524}},
      {{1920, 1080}, {1428, 884}},
      {{800, 400}, {360, 240}},  // the minimums
      {{0, 0}, {360, 240}},
      {{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()},
       {360, std::numeric_limits<float>::infinity()}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(available_area(c.window), c.area) << c.window.width << "×" << c.window.height;
  }
}

TEST(FloorPlan, ScaleBoxAndTilesWithTheFiguresOfAKioskScreen) {
  const Room r = room("r", "Salon", 12, 8);
  Table t = table("t", "r", "1");
  const std::vector<const Table*> tables = {&t};
  const Plan plan = floor_plan(&r, tables, {800, 600});
  EXPECT_NEAR(plan.scale, 66.6667f, 1e-3);
  EXPECT_NEAR(plan.box.width, 800.0f, 1e-3);
  EXPECT_NEAR(plan.box.height, 533.333f, 1e-3);
  ASSERT_EQ(plan.tiles.size(), 1u);
  const Tile& tile = plan.tiles[0];
  EXPECT_NEAR(tile.x, 70.6667f, 1e-3);
  EXPECT_NEAR(tile.y, 70.6667f, 1e-3);
  EXPECT_NEAR(tile.width, 125.333f, 1e-3);
  EXPECT_NEAR(tile.height, 125.333f, 1e-3);
  EXPECT_NEAR(tile.shown_width(), 125.333f, 1e-3);
  EXPECT_FLOAT_EQ(tile.radius(), 14.0f);
}

TEST(FloorPlan, SmallTilesAreDrawnAtLeast52AndRoundOnesKeepTheirRadius) {
  struct Case {
    std::int16_t width, height;
    TableShape shape;
    float computed_w, computed_h, shown_w, shown_h, radius;
  };
  const std::vector<Case> cases = {
      {1, 1, TableShape::Round, 32, 32, 52, 52, 16},    // the radius of the computed size, not 26
      {1, 1, TableShape::Square, 32, 32, 52, 52, 14},
      {3, 1, TableShape::Rect, 112, 32, 112, 52, 14},
      {3, 2, TableShape::Round, 112, 72, 112, 72, 36},
      {0, 0, TableShape::Round, -8, -8, 52, 52, 0},     // never a negative radius
      {-2, 1, TableShape::Round, -88, 32, 52, 52, 0},
  };
  for (const Case& c : cases) {
    Table t = table("t", "r", "1");
    t.width = c.width;
    t.height = c.height;
    t.shape = c.shape;
    t.x_half = 3;
    t.y_half = -1;
    const Tile tile = floor_tile(t, 40, 20);
    EXPECT_FLOAT_EQ(tile.x, 64);
    EXPECT_FLOAT_EQ(tile.y, -16);
    EXPECT_FLOAT_EQ(tile.width, c.computed_w) << c.width;
    EXPECT_FLOAT_EQ(tile.height, c.computed_h) << c.height;
    EXPECT_FLOAT_EQ(tile.shown_width(), c.shown_w) << c.width;
    EXPECT_FLOAT_EQ(tile.shown_height(), c.shown_h) << c.height;
    EXPECT_FLOAT_EQ(tile.radius(), c.radius) << c.width << "×" << c.height;
  }
}

TEST(FloorPlan, RoomsWithoutAUsableSizeUseTheDefaultPlan) {
  struct Case {
    std::optional<Room> room;
  };
  const std::vector<Case> cases = {
      {std::nullopt}, {room("r", "A", 0, 8)}, {room("r", "A", 12, 0)}, {room("r", "A", -5, -5)}, {room("r", "A", 12, 8)},
  };
  for (const Case& c : cases) {
    const Plan plan = floor_plan(c.room ? &*c.room : nullptr, {}, {788, 604});
    EXPECT_TRUE(std::isfinite(plan.scale));
    EXPECT_FLOAT_EQ(plan.scale, std::min(788.0f / 12, 604.0f / 8));
    EXPECT_FLOAT_EQ(plan.box.width, 12 * plan.scale);
    EXPECT_FLOAT_EQ(plan.box.height, 8 * plan.scale);
  }
  // A real size is taken as it is.
  const Room wide = room("r", "A", 20, 5);
  EXPECT_EQ(plan_size(&wide), (Size{20, 5}));
}

TEST(FloorPlan, TilesAndCardsOnePerTableInOrder) {
  Table a = table("t-a", "r", "1");
  a.x_half = 2;
  a.y_half = 4;
  a.width = 2;
  a.height = 1;
  Table b = table("t-b", "r", "2", TableState::Occupied);
  b.open_bill = pos_core::OpenBillSummary{"b", 3, 123450, 0, 0};
  const std::vector<const Table*> tables = {&b, &a};
  const std::vector<Tile> tiles = floor_plan_tiles(tables, 40, 20);
  ASSERT_EQ(tiles.size(), 2u);
  EXPECT_EQ(tiles[1], floor_tile(a, 40, 20));
  EXPECT_EQ(tiles[1].x, 2 * 20 + 4);
  EXPECT_EQ(tiles[1].width, 2 * 40 - 8);
  EXPECT_EQ(table_cards(tables), (std::vector<TableCard>{{"t-b", "2", TableState::Occupied, "1.234,50 ₺", "Masa 2"},
                                                         {"t-a", "1", TableState::Free, "", "Masa 1"}}));
}

TEST(FloorPlan, NamesAndAmounts) {
  Table t = table("t", "r", "12", TableState::Occupied);
  EXPECT_EQ(tile_name(t), "Masa 12 Dolu");
  EXPECT_EQ(card_name(t), "Masa 12");
  EXPECT_EQ(bill_amount(t), "");
  t.open_bill = pos_core::OpenBillSummary{"b", 3, 123450, 0, 0};
  EXPECT_EQ(bill_amount(t), "1.234,50 ₺");
  t.state = TableState::AwaitingConfirmation;
  EXPECT_EQ(tile_name(t), "Masa 12 Onay bekliyor");
}

// ---- header ----

TEST(TablesHeader, Texts) {
  EXPECT_EQ(device_text("Kasa 1"), "· Kasa 1");
  EXPECT_EQ(business_day_text({2026, 12, 14}), "İş günü 14.12.2026");
  EXPECT_EQ(business_day_text({2027, 1, 5}), "İş günü 05.01.2027");

  Snapshot s;
  s.business.timezone = "Europe/Istanbul";
  const UtcTime at = std::chrono::sys_days(std::chrono::year(2026) / 3 / 1) + 12h + 5min + 30s;
  EXPECT_EQ(clock_text(at, s.time_zone()), "15:05");
  EXPECT_EQ(clock_name("15:05"), "Saat 15:05");
  EXPECT_EQ(update_text("0.2.0"), "Yeni sürüm var: 0.2.0");
}

TEST(TablesHeader, UpdateBannerOnlyOnDesktopsAndOnlyToWebAddresses) {
  EXPECT_FALSE(update_banner_shown(PlatformKind::Kiosk, "0.2.0"));
  EXPECT_FALSE(update_banner_shown(PlatformKind::Linux, std::nullopt));
  EXPECT_TRUE(update_banner_shown(PlatformKind::Linux, "0.2.0"));
  EXPECT_TRUE(update_banner_shown(PlatformKind::Windows, "0.2.0"));
  EXPECT_TRUE(update_banner_shown(PlatformKind::MacOs, "0.2.0"));

  const std::string built_in = std::string(*pos_app::platform::default_server_url(PlatformKind::Linux)) + "/duvo/indir";
  struct Case {
    std::optional<std::string> link;
    std::string opened;
  };
  const std::vector<Case> cases = {
      {"https://example.com/indir", "https://example.com/indir"},
      {"http://10.0.0.2:8080/duvo/indir", "http://10.0.0.2:8080/duvo/indir"},
      {std::nullopt, built_in},
      {"", built_in},
      {"/duvo/indir", built_in},          // relative: not an address a browser is handed
      {"file:///etc/passwd", built_in},
      {"javascript:alert(1)", built_in},
  };
  for (const Case& c : cases) EXPECT_EQ(update_link(PlatformKind::Linux, c.link), c.opened) << c.link.value_or("-");
  EXPECT_EQ(update_link(PlatformKind::Kiosk, std::nullopt), "");
}

// ---- pending panel ----

constexpr Instant at(std::int64_t seconds, std::uint32_t nanos = 0) { return Instant{seconds, nanos}; }

TEST(TablesPending, KindPerOrderStatus) {
  struct Case {
    OrderStatus status;
    std::optional<PendingKind> kind;
  };
  const std::vector<Case> cases = {
      {OrderStatus::PendingConfirmation, PendingKind::AwaitingConfirmation},
      {OrderStatus::New, PendingKind::NewOrder},
      {OrderStatus::Accepted, PendingKind::InKitchen},
      {OrderStatus::Preparing, PendingKind::InKitchen},
      {OrderStatus::Ready, PendingKind::Ready},
      {OrderStatus::Delivered, std::nullopt},
      {OrderStatus::Cancelled, std::nullopt},
      {OrderStatus::Rejected, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto item = pending_from_order(order("7", c.status, at(100)));
    ASSERT_EQ(item.has_value(), c.kind.has_value()) << pos_core::wire_name(c.status);
    if (!item) continue;
    EXPECT_EQ(item->kind, *c.kind);
    EXPECT_EQ(item->key, "o7");
    EXPECT_EQ(item->table_label, "T7");
    EXPECT_EQ(item->room_name, "Salon");
    EXPECT_EQ(item->created_at, at(100));
    EXPECT_TRUE(item->order && !item->request);
  }
  const PendingItem r = pending_from_request(request("9", GuestRequestKind::RequestBill, at(5)));
  EXPECT_EQ(r.key, "r9");
  EXPECT_EQ(r.kind, PendingKind::BillRequested);
  EXPECT_EQ(r.table_label, "R9");
  EXPECT_EQ(r.room_name, "Bahçe");
  EXPECT_TRUE(r.request && !r.order);
  EXPECT_EQ(pending_from_request(request("9", GuestRequestKind::CallWaiter, at(5))).kind, PendingKind::WaiterCalled);
}

TEST(TablesPending, KindStyles) {
  struct Case {
    PendingKind kind;
    const char* label;
    const char* colour;
  };
  const std::vector<Case> cases = {
      {PendingKind::AwaitingConfirmation, "Onay bekliyor", "#B45309"},
      {PendingKind::BillRequested, "Hesap istiyor", "#7E22CE"},
      {PendingKind::WaiterCalled, "Garson çağırıyor", "#1D4ED8"},
      {PendingKind::Ready, "Hazır", "#15803D"},
      {PendingKind::NewOrder, "Yeni sipariş", "#B44700"},
      {PendingKind::InKitchen, "Mutfakta", "#78716C"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(label(c.kind), c.label);
    EXPECT_EQ(colour(c.kind), c.colour);
  }
}

TEST(TablesPending, SortedByKindThenAgeToTheNanosecondAndStable) {
  Snapshot s;
  s.active_orders = {
      order("ready-old", OrderStatus::Ready, at(100)),
      order("await-late", OrderStatus::PendingConfirmation, at(900)),  // kind before age
      order("delivered", OrderStatus::Delivered, at(1)),
      order("new-b", OrderStatus::New, at(500, 2)),
      order("new-a", OrderStatus::New, at(500, 1)),                   // a nanosecond older
      order("tie-1", OrderStatus::Accepted, at(300)),
      order("tie-2", OrderStatus::Preparing, at(300)),                 // equal: snapshot order
      order("await-early", OrderStatus::PendingConfirmation, at(50)),
  };
  s.guest_requests = {
      request("call-new", GuestRequestKind::CallWaiter, at(800)),
      request("call-old", GuestRequestKind::CallWaiter, at(10)),
      request("bill", GuestRequestKind::RequestBill, at(990)),
  };
  const std::vector<PendingItem> items = pending_items(s);
  EXPECT_EQ(keys(items), (std::vector<std::string>{"oawait-early", "oawait-late", "rbill", "rcall-old", "rcall-new",
                                                   "oready-old", "onew-a", "onew-b", "otie-1", "otie-2"}));

  const PendingSplit split = split_pending(items);
  EXPECT_EQ(keys(split.waiting), (std::vector<std::string>{"oawait-early", "oawait-late", "rbill", "rcall-old",
                                                           "rcall-new", "oready-old", "onew-a", "onew-b"}));
  EXPECT_EQ(keys(split.kitchen), (std::vector<std::string>{"otie-1", "otie-2"}));
}

TEST(TablesPending, OnlyKitchenOrdersLeaveTheWaitingListEmpty) {
  Snapshot s;
  s.active_orders = {order("a", OrderStatus::Accepted, at(1)), order("p", OrderStatus::Preparing, at(2))};
  const auto items = pending_items(s);
  const PendingSplit split = split_pending(items);
  EXPECT_TRUE(split.waiting.empty());
  EXPECT_EQ(split.kitchen.size(), 2u);
  EXPECT_EQ(kitchen_heading(split.kitchen.size()), "Mutfakta (2)");
  EXPECT_EQ(waiting_count_name(split.waiting.size()), "Bekleyen sayısı 0");
}

TEST(TablesPending, QuietEmptyHintsAndSending) {
  Snapshot s;
  s.tables = {table("a", "r", "1"), table("b", "r", "2")};
  EXPECT_TRUE(quiet(s));
  EXPECT_EQ(pending_empty_hint(true), "Yeni siparişler ve misafir çağrıları burada görünür.");
  s.tables[1].open_bill = pos_core::OpenBillSummary{"bill", 1, 100, 0, 0};
  EXPECT_FALSE(quiet(s));
  EXPECT_EQ(pending_empty_hint(false), "Onay, yeni sipariş ya da çağrı yok.");

  const PendingItem o = *pending_from_order(order("ord-1", OrderStatus::New, at(1)));
  const PendingItem r = pending_from_request(request("ord-1", GuestRequestKind::CallWaiter, at(1)));
  const std::vector<std::string> in_flight = {"bill-9", "ord-1"};
  EXPECT_TRUE(sending(o, in_flight));
  EXPECT_FALSE(sending(o, std::vector<std::string>{"ord-10", "ord-", "bill-9"}));  // exactly the id
  EXPECT_FALSE(sending(r, in_flight));  // requests are never sent
  EXPECT_EQ(pending_card_name(o), "Yeni sipariş Masa Tord-1");
  EXPECT_EQ(pending_card_name(r), "Garson çağırıyor Masa Rord-1");
}

TEST(TablesPending, AgeText) {
  const UtcTime now = std::chrono::sys_days(std::chrono::year(2026) / 3 / 1) + 10h;
  const std::int64_t s = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  struct Case {
    Instant created;
    const char* text;
  };
  const std::vector<Case> cases = {
      {at(s), "şimdi"},
      {at(s - 59), "şimdi"},
      {at(s - 60, 1), "şimdi"},  // 59.999999999 s: truncated
      {at(s - 60), "1 dk"},
      {at(s - 3599), "59 dk"},
      {at(s - 3600), "1 sa 0 dk"},
      {at(s - 3725), "1 sa 2 dk"},
      {at(s - 7260), "2 sa 1 dk"},
      {at(s + 30), "şimdi"},  // in the future
      {at(s - 86400 * 3 - 61), "72 sa 1 dk"},
      {at(std::numeric_limits<std::int64_t>::min() / 2), "1281023894499929 sa 45 dk"},  // no overflow
      {at(std::numeric_limits<std::int64_t>::max() / 2), "şimdi"},
  };
  for (const Case& c : cases) EXPECT_EQ(age_text(c.created, now), c.text) << c.created.seconds;
}

TEST(TablesPending, OrderLinesSkipVoidedAndListModifiers) {
  Order o = order("1", OrderStatus::New, at(1));
  OrderItem plain;
  plain.name = "Ayran (EN)";
  plain.name_tr = "Ayran";
  plain.quantity = 2;
  OrderItem with = plain;
  with.modifiers = {{"m1", "Acılı", 0}, {"m2", "Büyük", 500}};
  OrderItem voided = plain;
  voided.name_tr = "Kola";
  voided.voided = true;
  OrderItem one;
  one.name_tr = "Adana";
  one.quantity = 1;
  one.modifiers = {{"m3", "Tam", 0}};
  o.items = {plain, voided, with, one};
  EXPECT_EQ(order_lines(o), (std::vector<std::string>{"2 × Ayran", "2 × Ayran (Acılı, Büyük)", "1 × Adana (Tam)"}));

  EXPECT_EQ(note_text(o), "");
  o.note = "Soğansız";
  EXPECT_EQ(note_text(o), "Not: Soğansız");
}

TEST(TablesPending, ActionsPerStatus) {
  struct Row {
    std::string label;
    OrderStatus to;
    bool needs_reason;
  };
  struct Case {
    OrderStatus status;
    std::vector<Row> rows;
  };
  const std::vector<Case> cases = {
      {OrderStatus::PendingConfirmation,
       {{"Onayla", OrderStatus::New, false}, {"Reddet", OrderStatus::Rejected, true}}},
      {OrderStatus::New, {{"Kabul et", OrderStatus::Accepted, false}}},
      {OrderStatus::Accepted, {{"Hazırlanıyor", OrderStatus::Preparing, false}}},
      {OrderStatus::Preparing, {{"Hazır", OrderStatus::Ready, false}}},
      {OrderStatus::Ready, {{"Teslim edildi", OrderStatus::Delivered, false}}},
      {OrderStatus::Delivered, {}},
      {OrderStatus::Cancelled, {}},
      {OrderStatus::Rejected, {}},
  };
  for (const Case& c : cases) {
    const auto actions = order_actions(c.status);
    ASSERT_EQ(actions.size(), c.rows.size()) << pos_core::wire_name(c.status);
    for (std::size_t i = 0; i < actions.size(); ++i) {
      EXPECT_EQ(actions[i].label, c.rows[i].label);
      EXPECT_EQ(actions[i].to, c.rows[i].to);
      EXPECT_EQ(actions[i].needs_reason, c.rows[i].needs_reason);
    }
  }
}

TEST(TablesPending, ActionButtonsNameTheOrder) {
  pos_core::Order o;
  o.number_label = "#12";
  o.status = OrderStatus::PendingConfirmation;
  EXPECT_EQ(order_action_buttons(o),
            (std::vector<ActionButton>{{"Onayla", "Onayla #12", true, OrderStatus::New, false},
                                       {"Reddet", "Reddet #12", false, OrderStatus::Rejected, true}}));
  o.status = OrderStatus::Preparing;
  EXPECT_EQ(order_action_buttons(o), (std::vector<ActionButton>{{"Hazır", "Hazır #12", true, OrderStatus::Ready, false}}));
  o.status = OrderStatus::Delivered;
  EXPECT_TRUE(order_action_buttons(o).empty());
}

TEST(TablesPending, CommandsCarryTheOrdersIdAndVersion) {
  const Order o = order("ord-7", OrderStatus::PendingConfirmation, at(1), 41);
  EXPECT_EQ(action_name(order_actions(o.status)[0], o), "Onayla #ord-7");
  EXPECT_EQ(transition_command(o, OrderStatus::New),
            Command(Command::TransitionOrder{"ord-7", std::nullopt, 41, OrderStatus::New}));
  using pos_core::api::RejectReason;
  EXPECT_EQ(reject_command(o, RejectChoice::NoOneAtTable),
            Command(Command::TransitionOrder{"ord-7", RejectReason{RejectReason::NoOneAtTable{}}, 41,
                                             OrderStatus::Rejected}));
  EXPECT_EQ(reject_command(o, RejectChoice::WrongTable),
            Command(Command::TransitionOrder{"ord-7", RejectReason{RejectReason::WrongTable{}}, 41,
                                             OrderStatus::Rejected}));
  EXPECT_EQ(reject_label(RejectChoice::NoOneAtTable), "Masada kimse yok");
  EXPECT_EQ(reject_label(RejectChoice::WrongTable), "Yanlış masa");
  EXPECT_EQ(reject_name(RejectChoice::NoOneAtTable, o), "Ret: kimse yok #ord-7");
  EXPECT_EQ(reject_name(RejectChoice::WrongTable, o), "Ret: yanlış masa #ord-7");
}

// ---- the view model ----

// The model over a state handed in directly, sending into a real controller's queue.
class TablesModelTest : public ::testing::Test {
 protected:
  struct Model : TablesModel {
    using TablesModel::take;
  };

  TablesModelTest() {
    commands.set_sender(till.ui().sender());
    model.attach(nullptr, &commands);

    auto s = std::make_shared<Snapshot>();
    s->business.name = "Kıyı Ocakbaşı";
    s->business.timezone = "Europe/Istanbul";
    s->device.name = "Kasa 1";
    s->business_day = {2026, 12, 14};
    s->rooms = {room("r-1", "Salon"), room("r-2", "Bahçe")};
    s->tables = {table("t-1", "r-1", "1"), table("t-2", "r-1", "2", TableState::Occupied), table("t-3", "r-2", "B1")};
    s->tables[1].open_bill = pos_core::OpenBillSummary{"b", 1, 123450, 0, 0};
    s->active_orders = {order("await", OrderStatus::PendingConfirmation, at(200), 5),
                        order("kitchen", OrderStatus::Accepted, at(100), 2)};
    snapshot = s;
  }

  void show(std::vector<std::string> in_flight = {}) {
    controller::PosState state;
    controller::LoadedState l;
    l.snapshot = snapshot;
    l.selected_room_id = room_id;
    l.list_view = list_view;
    state.phase = l;
    state.in_flight = std::move(in_flight);
    model.take(state);
  }

  std::vector<controller::Command> received() {
    std::vector<controller::Command> out;
    for (auto& c : till.take_all()) out.push_back(std::move(c));
    return out;
  }

  QVariant role(pos_app::app::KeyedListModel* list, int row, const char* name) {
    const auto roles = list->roleNames();
    for (auto it = roles.begin(); it != roles.end(); ++it) {
      if (it.value() == name) return list->data(list->index(row, 0), it.key());
    }
    ADD_FAILURE() << "no role " << name;
    return {};
  }

  std::vector<std::string> pending_keys() {
    std::vector<std::string> out;
    for (const auto& row : model.pending()->rows()) out.push_back(row.key.toStdString());
    return out;
  }

  int row_of(const char* key) {
    const auto& rows = model.pending()->rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].key == key) return static_cast<int>(i);
    }
    return -1;
  }

  IdleController till;
  pos_app::ui::Commands commands;
  Model model;
  std::shared_ptr<Snapshot> snapshot;
  std::optional<std::string> room_id = "r-1";
  bool list_view = false;
};

TEST_F(TablesModelTest, HeaderRoomsAndTables) {
  show();
  EXPECT_EQ(model.business_name(), "Kıyı Ocakbaşı");
  EXPECT_EQ(model.device_text(), "· Kasa 1");
  EXPECT_EQ(model.business_day(), "İş günü 14.12.2026");
  EXPECT_FALSE(model.update_shown());  // the kiosk without a bridge
  EXPECT_EQ(model.network_label(), "Ağ yönetimi yok");  // also before the first network update
  EXPECT_EQ(model.rooms()->count(), 2);
  EXPECT_EQ(role(model.rooms(), 0, "selected").toBool(), true);
  EXPECT_EQ(role(model.rooms(), 1, "selected").toBool(), false);
  EXPECT_EQ(role(model.rooms(), 1, "tabName").toString(), "Oda Bahçe");
  ASSERT_EQ(model.tables()->count(), 2);
  EXPECT_EQ(role(model.tables(), 1, "tileName").toString(), "Masa 2 Dolu");
  EXPECT_EQ(role(model.tables(), 1, "amount").toString(), "1.234,50 ₺");
  EXPECT_FALSE(model.empty());
  EXPECT_EQ(model.toggle_label(), "Liste");

  // 1280 × 800: 788 × 604 for a 12 × 8 plan gives the scale 65.67.
  model.set_screen_width(1280);
  model.set_screen_height(800);
  EXPECT_NEAR(model.plan_width(), 788, 1e-3);
  EXPECT_NEAR(role(model.tables(), 0, "tileX").toDouble(), 2 * 65.6667 / 2 + 4, 1e-3);
  EXPECT_NEAR(role(model.tables(), 0, "tileWidth").toDouble(), 2 * 65.6667 - 8, 1e-3);

  // Another room; then one that is gone: the empty state, whatever the view.
  room_id = "r-2";
  show();
  EXPECT_EQ(model.tables()->count(), 1);
  room_id = "r-9";
  list_view = true;
  show();
  EXPECT_TRUE(model.empty());
  EXPECT_EQ(model.toggle_label(), "Kat planı");
  EXPECT_EQ(role(model.rooms(), 0, "selected").toBool(), false);
}

// A cloud that sends a 50 MB business name or a long note: the screen is handed a few hundred
// characters of the name and a few thousand of the note; the snapshot keeps them whole.
TEST_F(TablesModelTest, CloudTextsReachTheScreenCut) {
  auto big = std::make_shared<Snapshot>(*snapshot);
  big->business.name = std::string(50u << 20, 'K');
  big->rooms[0].name = std::string(100'000, 'S');
  big->active_orders[0].note = std::string(1u << 20, 'n');
  snapshot = big;
  show();
  EXPECT_EQ(model.business_name().size(), static_cast<qsizetype>(pos_app::app::name_bound));
  EXPECT_TRUE(model.business_name().endsWith(QChar(0x2026)));
  EXPECT_EQ(role(model.rooms(), 0, "name").toString().size(), static_cast<qsizetype>(pos_app::app::name_bound));
  EXPECT_LE(role(model.pending(), 0, "note").toString().size(), static_cast<qsizetype>(pos_app::app::text_bound));
  EXPECT_EQ(snapshot->business.name.size(), 50u << 20);
  EXPECT_EQ(snapshot->active_orders[0].note->size(), 1u << 20);
}

TEST_F(TablesModelTest, PressesSendTheirCommands) {
  show();
  model.openTable("t-2");
  model.selectRoom("r-2");
  model.toggleView();
  model.openDayClose();
  model.openSettings();
  model.openNetwork();
  EXPECT_EQ(received(), (std::vector<controller::Command>{
                            Command::OpenTable{"t-2"}, Command::SelectRoom{"r-2"}, Command::SetTablesView{true},
                            Command::OpenDayClose{}, Command::OpenSettings{}, Command::OpenNetwork{}}));
}

TEST_F(TablesModelTest, PendingRowsActionsAndTheRejectPicker) {
  show();
  EXPECT_EQ(pending_keys(), (std::vector<std::string>{"oawait", "#kitchen", "okitchen"}));
  EXPECT_EQ(model.waiting_count(), 1);
  EXPECT_EQ(role(model.pending(), 1, "heading").toString(), "Mutfakta (1)");
  // A row without a delegate is read through the model by its row and role name.
  EXPECT_EQ(model.pending()->valueAt(2, "cardName"), role(model.pending(), 2, "cardName"));
  EXPECT_EQ(model.pending()->valueAt(2, "key").toString(), "okitchen");
  EXPECT_FALSE(model.pending()->valueAt(3, "cardName").isValid());
  EXPECT_FALSE(model.pending()->valueAt(0, "noSuchRole").isValid());
  const QVariantList actions = role(model.pending(), 0, "actions").toList();
  ASSERT_EQ(actions.size(), 2);
  EXPECT_EQ(actions[0].toMap()["name"].toString(), "Onayla #await");
  EXPECT_EQ(actions[0].toMap()["primary"].toBool(), true);
  EXPECT_EQ(actions[1].toMap()["primary"].toBool(), false);

  // "Reddet" opens the picker and sends nothing; the reason goes with the card's version.
  model.pressAction("oawait", 1);
  EXPECT_TRUE(received().empty());
  EXPECT_TRUE(role(model.pending(), 0, "pickerOpen").toBool());
  model.reject("oawait", 1);
  using pos_core::api::RejectReason;
  EXPECT_EQ(received(), (std::vector<controller::Command>{Command::TransitionOrder{
                            "await", RejectReason{RejectReason::WrongTable{}}, 5, OrderStatus::Rejected}}));

  // While its key is in flight the card says so; an update of another order keeps the picker.
  show({"await"});
  EXPECT_TRUE(role(model.pending(), 0, "sending").toBool());
  auto next = std::make_shared<Snapshot>(*snapshot);
  next->active_orders[1].status = OrderStatus::Preparing;
  next->active_orders[1].version = 3;
  snapshot = next;
  show();
  EXPECT_FALSE(role(model.pending(), 0, "sending").toBool());
  EXPECT_TRUE(role(model.pending(), 0, "pickerOpen").toBool());
  model.pressAction("okitchen", 0);
  EXPECT_EQ(received(), (std::vector<controller::Command>{
                            Command::TransitionOrder{"kitchen", std::nullopt, 3, OrderStatus::Ready}}));

  // "Vazgeç" closes it; "Onayla" sends NEW with the version shown.
  model.closePicker("oawait");
  EXPECT_FALSE(role(model.pending(), 0, "pickerOpen").toBool());
  model.pressAction("oawait", 0);
  model.pressAction("oawait", 2);     // no such button
  model.pressAction("rnothing", 0);   // no such card
  EXPECT_EQ(received(), (std::vector<controller::Command>{
                            Command::TransitionOrder{"await", std::nullopt, 5, OrderStatus::New}}));
}

TEST_F(TablesModelTest, AnUpdateOfOneOrderChangesOnlyItsCard) {
  show();
  int changed_rows = 0;
  int changed_row = -1;
  QObject::connect(model.pending(), &QAbstractItemModel::dataChanged, [&](const QModelIndex& from, const QModelIndex&) {
    ++changed_rows;
    changed_row = from.row();
  });
  auto next = std::make_shared<Snapshot>(*snapshot);
  next->active_orders[1].note = "Acele";
  next->active_orders[1].total_minor = 500;
  next->active_orders[1].version = 3;
  snapshot = next;
  show();
  EXPECT_EQ(changed_rows, 1);
  EXPECT_EQ(changed_row, row_of("okitchen"));
  EXPECT_EQ(role(model.pending(), row_of("okitchen"), "note").toString(), "Not: Acele");
  EXPECT_EQ(role(model.pending(), row_of("okitchen"), "total").toString(),
            QString::fromStdString(pos_core::money::format_minor(500)));
  EXPECT_EQ(role(model.pending(), row_of("oawait"), "note").toString(), "");

  // The same content in a new snapshot changes nothing; the version alone goes to the commands.
  next = std::make_shared<Snapshot>(*snapshot);
  next->active_orders[1].version = 4;
  snapshot = next;
  changed_rows = 0;
  show();
  EXPECT_EQ(changed_rows, 0);
  model.pressAction("okitchen", 0);
  EXPECT_EQ(received(), (std::vector<controller::Command>{
                            Command::TransitionOrder{"kitchen", std::nullopt, 4, OrderStatus::Preparing}}));
}

TEST_F(TablesModelTest, APickerGoesWithItsCardAndWithTheStatusThatOffersIt) {
  show();
  model.pressAction("oawait", 1);
  // Confirmed elsewhere: the card stays (a new order) but offers no rejection any more.
  auto next = std::make_shared<Snapshot>(*snapshot);
  next->active_orders[0].status = OrderStatus::New;
  snapshot = next;
  show();
  EXPECT_EQ(role(model.pending(), row_of("oawait"), "pickerOpen").toBool(), false);
  model.pressAction("oawait", 0);
  EXPECT_EQ(received(), (std::vector<controller::Command>{
                            Command::TransitionOrder{"await", std::nullopt, 5, OrderStatus::Accepted}}));

  // Gone and back: the card starts afresh.
  next = std::make_shared<Snapshot>(*snapshot);
  next->active_orders[0].status = OrderStatus::PendingConfirmation;
  snapshot = next;
  show();
  model.pressAction("oawait", 1);
  auto gone = std::make_shared<Snapshot>(*snapshot);
  gone->active_orders.erase(gone->active_orders.begin());
  snapshot = gone;
  show();
  EXPECT_EQ(pending_keys(), (std::vector<std::string>{"#empty", "#kitchen", "okitchen"}));
  EXPECT_EQ(role(model.pending(), 0, "hint").toString(), "Onay, yeni sipariş ya da çağrı yok.");
  snapshot = next;
  show();
  EXPECT_FALSE(role(model.pending(), row_of("oawait"), "pickerOpen").toBool());
}

}  // namespace
