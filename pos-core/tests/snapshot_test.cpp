// The snapshot: a realistic answer read live (parsed document) and from its cache text, the
// cache text itself, the top-level forms and failures, and the business's time zone.

#include "snapshot.hpp"

#include "json/value.hpp"
#include "two_sources.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>

namespace pos_core {
namespace {

using testing::doc_error;
using testing::text_error;

// A working evening: three rooms (given B, A, C), tables in every state, two open bills, three
// active orders, both kinds of guest request, a menu with modifier groups. Keys stand in no
// particular order; some records use the array form; unknown keys are sprinkled in.
const std::string kAnswer = R"json({
  "business_day": "2025-03-14",
  "server_time": "2025-03-14T21:15:00.125+03:00",
  "device": {"id": "dev-1", "name": "Kasa 1", "pin_hash": "$argon2id$v=19$m=19456,t=2,p=1$c2FsdHNhbHQ$aGFzaGhhc2g"},
  "business": {"id": "biz-1", "name": "Kıyı Lokantası", "slug": "kiyi", "timezone": "Europe/Istanbul"},
  "settings": {"confirmation_mode": "FIRST_ORDER", "auto_accept": false, "paused": false, "day_cutoff": "04:00",
               "day_close_mode": {"NOTIFY": null}, "kitchen_ticket": true, "theme": {"accent": "#B44700"}},
  "rooms": [
    {"id": "r-bahce", "name": "Bahçe", "display_order": 2, "plan_width": 12, "plan_height": 8, "is_archived": false,
     "created_at": "2025-01-10T09:00:00Z", "updated_at": "2025-03-01T09:00:00Z"},
    ["r-salon", "Salon", 1, 16, 10, false, "2025-01-10T09:00:00Z", "2025-01-10T09:00:00Z"],
    {"updated_at": "2025-02-01T09:00:00Z", "created_at": "2025-01-10T09:00:00Z", "is_archived": true,
     "plan_height": 4, "plan_width": 6, "display_order": 3, "name": "Teras (kış)", "id": "r-teras"}
  ],
  "tables": [
    {"id": "t-1", "room_id": "r-bahce", "label": "1", "capacity": 4, "shape": "ROUND", "x_half": 2, "y_half": 2,
     "width": 2, "height": 2, "rotation": 0, "ordering_locked": false, "is_archived": false, "state": "FREE"},
    {"id": "t-2", "room_id": "r-bahce", "label": "2", "capacity": 2, "shape": "SQUARE", "x_half": 8, "y_half": 2,
     "width": 1, "height": 1, "rotation": 45, "ordering_locked": false, "is_archived": false, "state": "OCCUPIED",
     "open_bill": {"id": "bill-19", "number": 19, "total_minor": "61000", "pending_orders": 0, "ready_orders": 1}},
    {"id": "t-12", "room_id": "r-bahce", "label": "12", "capacity": 6, "shape": "RECT", "x_half": 12, "y_half": 6,
     "width": 3, "height": 2, "rotation": 0, "ordering_locked": true, "is_archived": false,
     "state": "AWAITING_CONFIRMATION", "open_bill": null},
    ["t-s1", "r-salon", "S1", 4, "RECT", 0, 0, 2, 1, 90, false, false, "READY", ["bill-20", 20, "12500", 1, 2]],
    {"id": "t-s2", "room_id": "r-salon", "label": "S2", "capacity": 8, "shape": "RECT", "x_half": 6, "y_half": 0,
     "width": 4, "height": 2, "rotation": 0, "ordering_locked": false, "is_archived": false, "state": "BILL_REQUESTED",
     "open_bill": null, "qr": {"code": "s2-xyz"}},
    {"id": "t-s3", "room_id": "r-salon", "label": "", "capacity": 2, "shape": "ROUND", "x_half": -2, "y_half": 14,
     "width": 1, "height": 1, "rotation": -90, "ordering_locked": false, "is_archived": true, "state": "LOCKED"},
    {"id": "t-x", "room_id": "r-gone", "label": "Depo", "capacity": 0, "shape": "SQUARE", "x_half": 0, "y_half": 0,
     "width": 1, "height": 1, "rotation": 0, "ordering_locked": false, "is_archived": false, "state": "FREE",
     "open_bill": {"id": "bill-21", "number": 21, "total_minor": "0", "pending_orders": 0, "ready_orders": 0}}
  ],
  "open_bills": [
    {"id": "bill-19", "number": 19, "number_label": "A-19", "status": "OPEN", "business_day": "2025-03-14",
     "table": {"id": "t-2", "label": "2", "room_id": "r-bahce", "room_name": "Bahçe"},
     "opened_at": "2025-03-14T20:30:00+03:00", "closed_at": null, "subtotal_minor": "61000", "discount_minor": "0",
     "total_minor": "61000", "pending_minor": "0", "paid_minor": "0", "tip_minor": "0", "remaining_minor": "61000",
     "change_minor": "0", "pending_orders": 0, "merged_into_bill_id": null, "version": 4},
    ["bill-20", 20, "A-20", "OPEN", "2025-03-14", ["t-s1", "S1", "r-salon", "Salon"], "2025-03-14T18:10:00Z", null,
     "14000", "1500", "12500", "0", "5000", "500", "7500", "0", 1, null, 7]
  ],
  "active_orders": [
    {"id": "ord-1", "number": 41, "number_label": "#41", "bill_id": "bill-19",
     "table": {"id": "t-2", "label": "2", "room_id": "r-bahce", "room_name": "Bahçe"}, "business_day": "2025-03-14",
     "status": "READY", "source": "STAFF", "locale": "tr", "note": null,
     "items": [{"id": "li-1", "product_id": "p-kofte", "name": "Meatballs", "name_tr": "Izgara köfte", "quantity": 2,
                "unit_price_minor": "32000",
                "modifiers": [{"id": "m-aci", "name": "Acılı", "price_delta_minor": "0"},
                              ["m-pilav", "Pilav yerine patates", "-1500"]],
                "line_total_minor": "61000", "note": "az pişmiş", "voided": false}],
     "total_minor": "61000", "version": 3, "created_at": "2025-03-14T20:31:00+03:00",
     "updated_at": "2025-03-14T17:55:00Z"},
    {"id": "ord-2", "number": 42, "number_label": "#42", "bill_id": "",
     "table": {"id": "t-12", "label": "12", "room_id": "r-bahce", "room_name": "Bahçe"}, "business_day": "2025-03-14",
     "status": "PENDING_CONFIRMATION", "source": "GUEST", "locale": "en", "note": "Acele lütfen",
     "items": [["li-2", "p-ayran", "Ayran", "Ayran", 3, "4500", [], "13500", null, false]],
     "total_minor": "13500", "version": 1, "created_at": "2025-03-14T18:12:00Z", "updated_at": "2025-03-14T18:12:00Z"},
    {"id": "ord-3", "number": 43, "number_label": "#43", "bill_id": "bill-20",
     "table": {"id": "t-s1", "label": "S1", "room_id": "r-salon", "room_name": "Salon"}, "business_day": "2025-03-14",
     "status": {"PREPARING": null}, "source": "GUEST", "locale": "tr", "note": null, "items": [],
     "total_minor": "0", "version": 2, "created_at": "2025-03-14T18:13:00Z", "updated_at": "2025-03-14T18:14:00Z"}
  ],
  "guest_requests": [
    {"id": "gr-1", "kind": "CALL_WAITER", "table": {"id": "t-1", "label": "1", "room_id": "r-bahce", "room_name": "Bahçe"},
     "created_at": "2025-03-14T21:10:00+03:00"},
    ["gr-2", {"REQUEST_BILL": null}, ["t-s2", "S2", "r-salon", "Salon"], "2025-03-14T18:09:30Z"]
  ],
  "menu": {
    "locale": "tr",
    "updated_at": "2025-03-10T08:00:00Z",
    "categories": [
      {"id": "c-ana", "name": "Ana yemekler", "products": [
        {"id": "p-kofte", "name": "Izgara köfte", "price_minor": "32000", "sold_out": false, "modifier_groups": [
          {"id": "g-aci", "name": "Acı", "is_required": true, "min_selection": 0, "max_selection": 1, "modifiers": [
            {"id": "m-aci", "name": "Acılı", "price_delta_minor": "0"},
            {"id": "m-acisiz", "name": "Acısız", "price_delta_minor": "0"}]},
          {"id": "g-yan", "name": "Yan", "is_required": false, "min_selection": -1, "max_selection": 2, "modifiers": [
            ["m-pilav", "Pilav yerine patates", "-1500"],
            {"id": "m-salata", "name": "Ek salata", "price_delta_minor": "2500"}]}]},
        {"id": "p-gunun", "name": "Günün yemeği", "sold_out": false, "modifier_groups": []},
        ["p-balik", "Levrek", "45000", true, []]]},
      {"id": "c-icecek", "name": "İçecekler", "products": [
        {"id": "p-ayran", "name": "Ayran", "price_minor": "4500", "sold_out": false, "modifier_groups": []}]},
      {"id": "c-bos", "name": "Yakında", "products": []}
    ]
  },
  "last_event_id": "evt-000981",
  "stats": null
})json";

// Every object's members in reverse order, recursively: the same answer, written otherwise.
json::Value reversed(json::Value v) {
  // Only object members are reordered. Array elements keep their places, since array-form records
  // are read by position.
  if (v.is_object()) {
    auto& members = v.as_object();
    std::reverse(members.begin(), members.end());
    // Each member's value is moved into the recursive call and assigned back, so nested objects
    // are reversed too.
    for (auto& m : members) m.second = reversed(std::move(m.second));
  } else if (v.is_array()) {
    for (auto& e : v.as_array()) e = reversed(std::move(e));
  }
  return v;
}

json::Value document(std::string_view text) {
  auto d = json::parse_document(text);
  // EXPECT rather than ASSERT, because the helper must return a value. On a parse failure the test
  // is marked failed and a default Value is returned so the caller can go on.
  EXPECT_TRUE(d.has_value()) << (d ? "" : d.error().text());
  return d ? std::move(*d) : json::Value();
}

// The answer with one top-level member replaced (raw JSON) or, with nullopt, removed.
std::string with_member(std::string_view key, std::optional<std::string_view> raw) {
  // erase_if drops every member with that key, duplicates included. emplace_back then appends the
  // replacement last, so the member's position changes as well.
  json::Object members = document(kAnswer).as_object();
  std::erase_if(members, [&](const json::Member& m) { return m.first == key; });
  if (raw) members.emplace_back(std::string(key), document(*raw));
  return json::write_compact(json::Value::object(std::move(members)));
}

Snapshot live(std::string_view body) {
  // This is the live path. A failure is recorded and a default Snapshot is returned, which then
  // compares unequal to real readings.
  auto a = read_snapshot_answer(body);
  EXPECT_TRUE(a.has_value()) << (a ? "" : a.error().text());
  return a ? a->snapshot : Snapshot{};
}

TEST(Snapshot, LiveAndCachedReadingsAgree) {
  auto answer = read_snapshot_answer(kAnswer);
  ASSERT_TRUE(answer.has_value()) << answer.error().text();
  const Snapshot& s = answer->snapshot;

  // The cache text written by the live reading must read back to the very same snapshot.
  auto cached = Snapshot::deserialize(answer->cache_text);
  ASSERT_TRUE(cached.has_value()) << cached.error().text();
  EXPECT_EQ(*cached, s);
  // The answer's own text reads alike, and so does the document through the other entry.
  EXPECT_EQ(*Snapshot::deserialize(std::string_view(kAnswer)), s);
  EXPECT_EQ(*Snapshot::deserialize(document(kAnswer)), s);

  // The answer gives 21:15:00.125+03:00. That is 18:15:00 UTC in whole seconds, with the .125 kept
  // as 125000000 nanoseconds.
  EXPECT_EQ(s.server_time.seconds, json::parse_instant("2025-03-14T18:15:00Z")->seconds);
  EXPECT_EQ(s.server_time.nanos, 125000000u);
  EXPECT_EQ(s.device.pin_hash, "$argon2id$v=19$m=19456,t=2,p=1$c2FsdHNhbHQ$aGFzaGhhc2g");
  EXPECT_EQ(s.business.name, "Kıyı Lokantası");
  // day_close_mode arrives in object form ({"NOTIFY": null}) and still reads as Notify. The extra
  // theme member does not stop the read.
  EXPECT_EQ(s.settings, (Settings{ConfirmationMode::FirstOrder, false, false, "04:00", DayCloseMode::Notify, true}));
  EXPECT_EQ(s.business_day, (json::Date{2025, 3, 14}));
  EXPECT_EQ(s.last_event_id, "evt-000981");

  // Lists keep the answer's order.
  ASSERT_EQ(s.rooms.size(), 3u);
  // Rooms stay in answer order, not display_order: r-bahce comes first although its display_order
  // is 2.
  EXPECT_EQ(s.rooms[0].id, "r-bahce");
  EXPECT_EQ(s.rooms[1].name, "Salon");
  EXPECT_EQ(s.rooms[2].name, "Teras (kış)");
  EXPECT_TRUE(s.rooms[2].is_archived);
  // All seven tables are kept, including archived t-s3 and t-x, whose room r-gone is not among the
  // rooms.
  ASSERT_EQ(s.tables.size(), 7u);
  const TableState states[] = {TableState::Free,  TableState::Occupied,      TableState::AwaitingConfirmation,
                               TableState::Ready, TableState::BillRequested, TableState::Locked,
                               TableState::Free};
  for (std::size_t i = 0; i < s.tables.size(); ++i) EXPECT_EQ(s.tables[i].state, states[i]) << i;
  // This is the object-form bill. Its string total "61000" becomes the integer 61000.
  EXPECT_EQ(s.tables[1].open_bill, (OpenBillSummary{"bill-19", 19, 61000, 0, 1}));
  // An explicit null open_bill reads as nullopt.
  EXPECT_EQ(s.tables[2].open_bill, std::nullopt);
  // t-s1 is entirely in array form, with a nested array-form bill ["bill-20", 20, "12500", 1, 2].
  EXPECT_EQ(s.tables[3].open_bill, (OpenBillSummary{"bill-20", 20, 12500, 1, 2}));
  EXPECT_EQ(s.tables[3].rotation, 90);
  // Negative half-grid coordinates are read as given.
  EXPECT_EQ(s.tables[5].x_half, -2);
  EXPECT_EQ(s.tables[6].open_bill->total_minor, 0);

  ASSERT_EQ(s.open_bills.size(), 2u);
  EXPECT_EQ(s.open_bills[0].table.room_name, "Bahçe");
  // In the array-form bill, the discount is the tenth element, "1500".
  EXPECT_EQ(s.open_bills[1].discount_minor, 1500);
  EXPECT_EQ(s.open_bills[1].table.label, "S1");
  ASSERT_EQ(s.active_orders.size(), 3u);
  EXPECT_EQ(s.active_orders[0].status, OrderStatus::Ready);
  // The modifier in array form ["m-pilav", ..., "-1500"] gives a negative price delta.
  EXPECT_EQ(s.active_orders[0].items[0].modifiers[1].price_delta_minor, -1500);
  EXPECT_EQ(s.active_orders[1].status, OrderStatus::PendingConfirmation);
  // A status in object form ({"PREPARING": null}) reads like the plain string form.
  EXPECT_EQ(s.active_orders[2].status, OrderStatus::Preparing);
  ASSERT_EQ(s.guest_requests.size(), 2u);
  EXPECT_EQ(s.guest_requests[0].kind, GuestRequestKind::CallWaiter);
  // 21:10:00+03:00 is compared as 18:10:00 UTC.
  EXPECT_EQ(s.guest_requests[0].created_at.seconds, json::parse_instant("2025-03-14T18:10:00Z")->seconds);
  EXPECT_EQ(s.guest_requests[1].kind, GuestRequestKind::RequestBill);
  EXPECT_EQ(s.guest_requests[1].table.room_name, "Salon");

  ASSERT_EQ(s.menu.categories.size(), 3u);
  const auto& products = s.menu.categories[0].products;
  ASSERT_EQ(products.size(), 3u);
  EXPECT_EQ(products[0].modifier_groups.size(), 2u);
  // A negative min_selection is read as given.
  EXPECT_EQ(products[0].modifier_groups[1].min_selection, -1);
  EXPECT_EQ(products[0].modifier_groups[1].modifiers[0].price_delta_minor, -1500);
  // A product without price_minor reads as nullopt, not 0.
  EXPECT_EQ(products[1].price_minor, std::nullopt);
  EXPECT_TRUE(products[2].sold_out);
  // p-balik is in array form: "45000" becomes 45000 and the fourth element, true, is sold_out.
  EXPECT_EQ(products[2].price_minor, 45000);
  EXPECT_TRUE(s.menu.categories[2].products.empty());
}

TEST(Snapshot, CacheTextIsCompactSortedAndIndependentOfLayout) {
  auto answer = read_snapshot_answer(kAnswer);
  ASSERT_TRUE(answer.has_value());
  const std::string& text = answer->cache_text;
  // Sorted and each key once: held (document order) and parsed (sorted) agree.
  auto held = json::parse_held(text);
  ASSERT_TRUE(held.has_value());
  // Had the text repeated a key or left one out of order, the held and the parsed values would
  // differ.
  EXPECT_EQ(*held, document(text));
  // Compact means no line breaks and no space after a colon.
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.find("\": "), std::string::npos);
  // "active_orders" sorts first among the top-level keys, and `{"active_orders":` is exactly 17
  // characters.
  EXPECT_EQ(text.substr(0, 17), R"({"active_orders":)");
  // stats sorts between settings and tables and keeps its null value.
  EXPECT_NE(text.find(R"("stats":null,"tables":[)"), std::string::npos);  // unknown keys are kept in the text
  EXPECT_NE(text.find(R"("name":"Kıyı Lokantası")"), std::string::npos);

  // The same answer pretty-printed with every object reversed gives the same text, and the
  // cache text read as an answer gives itself back.
  std::string other = json::write_pretty(reversed(*json::parse_held(kAnswer)));
  // Guards against comparing a text with itself.
  ASSERT_NE(other, kAnswer);
  auto again = read_snapshot_answer(other);
  ASSERT_TRUE(again.has_value()) << again.error().text();
  EXPECT_EQ(again->cache_text, text);
  EXPECT_EQ(again->snapshot, answer->snapshot);
  // Reading the cache text as an answer returns it unchanged.
  EXPECT_EQ(read_snapshot_answer(text)->cache_text, text);
  // The document entry writes the same cache text from the reversed layout.
  EXPECT_EQ(snapshot_cache_text(document(other)), text);
}

TEST(Snapshot, RepeatedKeyCountsOnceLiveAndFailsInText) {
  // A first, different "menu" before the real one.
  std::string twice = R"({"menu":{"locale":"en","updated_at":"2020-01-01T00:00:00Z","categories":[]},)" + kAnswer.substr(1);
  auto answer = read_snapshot_answer(twice);
  ASSERT_TRUE(answer.has_value()) << answer.error().text();
  // The live reading keeps the later menu: "tr", not the first one's "en".
  EXPECT_EQ(answer->snapshot.menu.locale, "tr");
  EXPECT_EQ(answer->snapshot, live(kAnswer));
  std::size_t menus = 0;
  // Counts the occurrences of "menu": in the cache text. ++at moves past each match so the search
  // goes on.
  for (std::size_t at = 0; (at = answer->cache_text.find("\"menu\":", at)) != std::string::npos; ++at) ++menus;
  EXPECT_EQ(menus, 1u);
  // The text reading refuses the repeated key. Only the first 23 characters are compared, because
  // a position follows.
  EXPECT_EQ(text_error<Snapshot>(twice).substr(0, 23), "duplicate field `menu` ");
}

TEST(Snapshot, LastEventId) {
  // An absent member and a null one both give nullopt, while an empty string is kept as "".
  EXPECT_EQ(live(with_member("last_event_id", std::nullopt)).last_event_id, std::nullopt);
  EXPECT_EQ(live(with_member("last_event_id", "null")).last_event_id, std::nullopt);
  EXPECT_EQ(live(with_member("last_event_id", R"("")")).last_event_id, "");
  // The cached reading of an absent id equals the live reading of a null one.
  EXPECT_EQ(*Snapshot::deserialize(with_member("last_event_id", std::nullopt)),
            live(with_member("last_event_id", "null")));
  std::string number = with_member("last_event_id", "981");
  EXPECT_EQ(doc_error<Snapshot>(number), "invalid type: integer `981`, expected a string");
  // Only a prefix is compared, because the text path adds position details after the message.
  EXPECT_EQ(text_error<Snapshot>(number).substr(0, 44), "invalid type: integer `981`, expected a stri");
}

TEST(Snapshot, ArrayFormHoldsExactlyTwelve) {
  // In declaration order.
  const std::string_view order[] = {"server_time", "device",        "business",       "settings",
                                    "business_day", "rooms",        "tables",         "open_bills",
                                    "active_orders", "guest_requests", "menu",        "last_event_id"};
  json::Value doc = document(kAnswer);
  json::Array elements;
  // Each key exists in kAnswer, so find is dereferenced directly. stats is absent from the list,
  // since the array form has no place for it.
  for (auto k : order) elements.push_back(*doc.find(k));
  // Builds the array form from the first n elements, with an optional extra null at the end.
  auto text = [&](std::size_t n, bool extra) {
    json::Array a(elements.begin(), elements.begin() + static_cast<std::ptrdiff_t>(n));
    if (extra) a.push_back(json::Value(nullptr));
    return json::write_compact(json::Value(std::move(a)));
  };
  EXPECT_EQ(live(text(12, false)), live(kAnswer));
  EXPECT_EQ(*Snapshot::deserialize(text(12, false)), live(kAnswer));
  // Eleven fail even though the missing element is the optional one; thirteen fail.
  EXPECT_EQ(doc_error<Snapshot>(text(11, false)), "invalid length 11, expected struct Snapshot with 12 elements");
  EXPECT_EQ(text_error<Snapshot>(text(11, false)).substr(0, 60),
            "invalid length 11, expected struct Snapshot with 12 elements");
  // With thirteen elements the two paths give different messages: the document reports the length,
  // while the text stops at the extra element as trailing characters.
  EXPECT_EQ(doc_error<Snapshot>(text(12, true)), "invalid length 13, expected fewer elements in array");
  EXPECT_EQ(text_error<Snapshot>(text(12, true)).substr(0, 20), "trailing characters ");
}

TEST(Snapshot, EveryFaultFailsTheWhole) {
  const struct {
    std::string input;
    std::string_view error;  // from the document; from text the same text starts the failure
  } cases[] = {
      {with_member("server_time", std::nullopt), "missing field `server_time`"},
      {with_member("business_day", R"("14-03-2025")"), "trailing input"},
      {with_member("business_day", R"("2025-02-30")"), "input is out of range"},
      {with_member("menu", std::nullopt), "missing field `menu`"},
      {with_member("rooms", "null"), "invalid type: null, expected a sequence"},
      {with_member("tables", R"([{"id":"t"}])"), "missing field `room_id`"},
      {with_member("active_orders", R"([{"id":"o"}])"), "missing field `number`"},
      {with_member("guest_requests", R"([["g","call_waiter",["t","1","r","R"],"2025-03-14T18:00:00Z"]])"),
       "unknown variant `call_waiter`, expected `CALL_WAITER` or `REQUEST_BILL`"},
      {with_member("settings",
                   R"({"confirmation_mode":"OFF","auto_accept":false,"paused":false,"day_cutoff":"04:00",)"
                   R"("day_close_mode":"OFF","kitchen_ticket":"true"})"),
       "invalid type: string \"true\", expected a boolean"},
      {with_member("device", R"(["d","Kasa"])"), "invalid length 2, expected struct SnapshotDevice with 3 elements"},
      {"null", "invalid type: null, expected struct Snapshot"},
      {R"("snapshot")", "invalid type: string \"snapshot\", expected struct Snapshot"},
      {"12", "invalid type: integer `12`, expected struct Snapshot"},
      {"true", "invalid type: boolean `true`, expected struct Snapshot"},
  };
  // The live and document readings must give the exact message. The text reading must start with
  // it and add a position.
  for (const auto& c : cases) {
    auto a = read_snapshot_answer(c.input);
    ASSERT_FALSE(a.has_value()) << c.error;
    EXPECT_EQ(a.error().text(), c.error);
    EXPECT_EQ(doc_error<Snapshot>(c.input), c.error);
    std::string t = text_error<Snapshot>(c.input);
    EXPECT_EQ(t.substr(0, c.error.size()), c.error);
    EXPECT_NE(t.find(" at line 1 column "), std::string::npos) << t;
  }
  // One bad order among good ones.
  json::Value doc = document(kAnswer);
  // The first real order stays valid, and one order with number -1 is appended. That single bad
  // record fails the whole answer.
  std::string bad_order = with_member(
      "active_orders",
      "[" + json::write_compact(doc.find("active_orders")->as_array()[0]) + R"(,{"id":"o","number":-1}])");
  EXPECT_EQ(read_snapshot_answer(bad_order).error().text(), "invalid value: integer `-1`, expected u32");

  // A body that is no JSON fails before any record is read.
  EXPECT_EQ(read_snapshot_answer(R"({"menu":)").error().text(), "EOF while parsing a value at line 1 column 8");
  // A stray "x" after the whole answer is refused. The message is compared only up to its
  // position.
  EXPECT_EQ(read_snapshot_answer(kAnswer + "x").error().text().substr(0, 20), "trailing characters ");
}

// The live reading as the document path makes it: the body parsed whole, the cache text
// written from the document, the snapshot read from the document.
json::Result<SnapshotAnswer> by_document(std::string_view body) {
  // The body is parsed once, and both the cache text and the snapshot come from that same
  // document.
  auto doc = json::parse_document(body);
  if (!doc) return doc.error();
  // The cache text is written before deserialising, so it exists even when the snapshot read then
  // fails and only the error is returned.
  std::string text = snapshot_cache_text(*doc);
  auto s = Snapshot::deserialize(*doc);
  if (!s) return s.error();
  return SnapshotAnswer{std::move(*s), std::move(text)};
}

void expect_as_by_document(std::string_view body) {
  auto got = read_snapshot_answer(body);
  auto want = by_document(body);
  // When the two sides disagree, exactly one has failed, and its error is printed: want's if got
  // succeeded, otherwise got's.
  ASSERT_EQ(got.has_value(), want.has_value()) << (got ? want.error().text() : got.error().text()) << "\n  in: " << body;
  if (!want) {
    // Errors are compared whole, not just by their text.
    EXPECT_EQ(got.error(), want.error()) << body;
    return;
  }
  EXPECT_EQ(got->cache_text, want->cache_text) << body;
  // Compared with == so that a mismatch reports only the body.
  EXPECT_TRUE(got->snapshot == want->snapshot) << body;
}

// The live reading keeps no document of its own: its snapshot, cache text and failures are
// those of the document path, for the fixture and for two thousand answers spoilt at random
// (a value replaced, a member dropped or written twice, an element added or dropped), written
// compactly, indented, or with the objects reversed.
TEST(Snapshot, LiveReadingIsTheDocumentsReading) {
  expect_as_by_document(kAnswer);
  expect_as_by_document(json::write_pretty(reversed(*json::parse_held(kAnswer))));
  expect_as_by_document(R"({"menu":{"locale":"en","updated_at":"2020-01-01T00:00:00Z","categories":[]},)" +
                        kAnswer.substr(1));

  // Replacement values cover every JSON type: the largest uint64, negative zero, an impossible
  // date, strings shaped like enum values and dates, and object-form variants, including one with
  // two keys and one with a repeated key "b".
  const json::Value pool[] = {
      json::Value(nullptr), json::Value(true), json::Value(5), json::Value(-1), json::Value(1.5), json::Value(-0.0),
      json::Value(std::uint64_t{18446744073709551615u}), json::Value("x"), json::Value(""), json::Value("OPEN"),
      json::Value("READY"), json::Value("12345"), json::Value("2025-02-30"), json::Value("2025-03-14T18:00:00Z"),
      json::Value("tab\there \"q\" \u00e7"), json::Value(json::Array{}), json::Value(json::Object{}),
      json::Value(json::Array{json::Value(1), json::Value("a")}),
      json::Value(json::Object{{"READY", json::Value(nullptr)}}),
      json::Value(json::Object{{"READY", json::Value(nullptr)}, {"NEW", json::Value(nullptr)}}),
      json::Value(json::Object{{"b", json::Value(1)}, {"a", json::Value(2)}, {"b", json::Value(3)}}),
  };
  // parse_held keeps order and duplicates, so edits start from the answer exactly as written.
  const json::Value original = *json::parse_held(kAnswer);
  // The fixed seed makes all 2000 rounds repeat exactly, so the failure bounds below stay stable.
  std::mt19937 rng(16);
  int failures = 0;
  for (int round = 0; round < 2000; ++round) {
    json::Value v = original;
    // The n-th node in preorder, of every node but the root.
    std::vector<json::Value*> nodes;
    // A generic lambda that passes itself as self to recurse. It stores pointers into v in
    // preorder.
    auto collect = [&](auto& self, json::Value& node) -> void {
      nodes.push_back(&node);
      if (node.is_array()) {
        for (auto& e : node.as_array()) self(self, e);
      } else if (node.is_object()) {
        for (auto& m : node.as_object()) self(self, m.second);
      }
    };
    collect(collect, v);
    // Each round applies one or two edits.
    for (int edits = 1 + static_cast<int>(rng() % 2); edits > 0; --edits) {
      // Index 0 is the root and is skipped, so the top-level object is never replaced whole. The
      // root has members, so nodes.size() - 1 is at least 1.
      json::Value& node = *nodes[1 + rng() % (nodes.size() - 1)];
      // 0 replaces the node with a pool value, 1 drops a random member, 2 repeats a random
      // member's key with a pool value at a random place, 3 appends to an array, and the rest drop
      // an array's last element.
      switch (rng() % 5) {
        case 0: node = pool[rng() % std::size(pool)]; break;
        case 1:
          if (node.is_object() && !node.as_object().empty()) {
            auto& o = node.as_object();
            o.erase(o.begin() + static_cast<std::ptrdiff_t>(rng() % o.size()));
          }
          break;
        case 2:
          if (node.is_object() && !node.as_object().empty()) {
            auto& o = node.as_object();
            // The member is copied, not moved, so the original stays and the key now appears
            // twice. Any of size()+1 positions can take the copy, including the end.
            json::Member m = o[rng() % o.size()];
            m.second = pool[rng() % std::size(pool)];
            o.insert(o.begin() + static_cast<std::ptrdiff_t>(rng() % (o.size() + 1)), std::move(m));
          }
          break;
        case 3:
          if (node.is_array()) node.as_array().push_back(pool[rng() % std::size(pool)]);
          break;
        default:
          if (node.is_array() && !node.as_array().empty()) node.as_array().pop_back();
      }
      // An edit can reallocate vectors or replace a subtree, leaving the stored pointers dangling,
      // so the nodes are collected again before the next edit.
      nodes.clear();
      collect(collect, v);
    }
    std::string body;
    // Rounds rotate among compact, indented, and compact with objects reversed.
    switch (round % 3) {
      case 0: body = json::write_compact(v); break;
      case 1: body = json::write_pretty(v); break;
      default: body = json::write_compact(reversed(v));
    }
    // Any failure in this round reports the round number.
    SCOPED_TRACE(round);
    expect_as_by_document(body);
    // The bool adds 1 for each answer that fails to read.
    failures += !read_snapshot_answer(body).has_value();
  }
  // Most spoilt answers fail, some still read.
  EXPECT_GT(failures, 400);
  EXPECT_LT(failures, 1900);
}

TEST(Snapshot, CacheTextSurroundings) {
  const std::string text = read_snapshot_answer(kAnswer)->cache_text;
  // Leading and trailing space, tab, CR and LF are accepted around the cache text.
  EXPECT_TRUE(Snapshot::deserialize(text + "\n").has_value());
  EXPECT_TRUE(Snapshot::deserialize(" \t\r\n" + text + "\r\n").has_value());
  EXPECT_EQ(Snapshot::deserialize(text + "x").error().message, "trailing characters");
  // A form feed is not JSON whitespace, so it counts as trailing characters.
  EXPECT_EQ(Snapshot::deserialize(text + "\f").error().message, "trailing characters");
  // Dropping the final '}' leaves the object unfinished. message holds the text without the
  // position.
  EXPECT_EQ(Snapshot::deserialize(text.substr(0, text.size() - 1)).error().message, "EOF while parsing an object");
}

TEST(Snapshot, EmptyListsAndEquality) {
  // Empty room and table lists read as empty.
  Snapshot empty = live(with_member("rooms", "[]"));
  EXPECT_TRUE(empty.rooms.empty());
  Snapshot bare = live(with_member("tables", "[]"));
  EXPECT_TRUE(bare.tables.empty());

  Snapshot a = live(kAnswer);
  // Only server_time differs, by one second. Copying it back restores equality.
  Snapshot b = live(with_member("server_time", R"("2025-03-14T18:15:01Z")"));
  EXPECT_NE(a, b);
  b.server_time = a.server_time;
  EXPECT_EQ(a, b);
  Snapshot c = a;
  // A change deep inside a modifier name must break equality, so == reaches nested menu data.
  c.menu.categories[0].products[0].modifier_groups[0].modifiers[1].name = "Az acılı";
  EXPECT_NE(a, c);
}

// `n` tables copied from the fixture's first, each with an id of its own.
std::string many_tables_json(std::size_t n) {
  // Starts from t-1, the fixture's first table, which is in object form.
  const json::Value first = document(kAnswer).find("tables")->as_array()[0];
  json::Array tables;
  for (std::size_t i = 0; i < n; ++i) {
    json::Value t = first;
    // Replaces only the id member, giving ids t-0 to t-(n-1).
    for (auto& m : t.as_object())
      if (m.first == "id") m.second = json::Value("t-" + std::to_string(i));
    tables.push_back(std::move(t));
  }
  return json::write_compact(json::Value(std::move(tables)));
}

// A menu of `n` products in three categories (the count is the sum over them).
std::string many_products_menu_json(std::size_t n) {
  std::string categories;
  for (std::size_t c = 0; c < 3; ++c) {
    std::string products;
    // Product p goes to category p % 3. For n = 10: category 0 gets 0, 3, 6, 9, category 1 gets 1,
    // 4, 7 and category 2 gets 2, 5, 8, so 4+3+3 = 10.
    for (std::size_t p = c; p < n; p += 3) {
      if (!products.empty()) products += ',';
      products += R"({"id":"p-)" + std::to_string(p) + R"(","name":"Çay","price_minor":"1500","sold_out":false,)"
                  R"("modifier_groups":[]})";
    }
    // Commas go only between categories. The three categories are always written, even when n < 3
    // leaves some of them empty.
    if (c > 0) categories += ',';
    categories += R"({"id":"c-)" + std::to_string(c) + R"(","name":"K","products":[)" + products + "]}";
  }
  return R"({"locale":"tr","updated_at":"2025-03-10T08:00:00Z","categories":[)" + categories + "]}";
}

// More tables or products than any business has are refused like any unreadable snapshot, live,
// from the cache text and from a document; up to the limit they read.
TEST(Snapshot, CountsBeyondAnyBusinessAreRefused) {
  const struct {
    std::string input;
    std::optional<std::string_view> error;
  } cases[] = {
      {with_member("tables", many_tables_json(max_snapshot_tables)), std::nullopt},
      {with_member("tables", many_tables_json(max_snapshot_tables + 1)), "5001 tables, more than the 5000 a snapshot may hold"},
      {with_member("menu", many_products_menu_json(max_snapshot_products)), std::nullopt},
      {with_member("menu", many_products_menu_json(max_snapshot_products + 1)),
       "10001 products, more than the 10000 a snapshot may hold"},
  };
  // Each case is read three ways: live, from text and from a parsed document. Exactly at the limit
  // all three read. One over, all three fail with the same message.
  for (const auto& c : cases) {
    const auto live_read = read_snapshot_answer(c.input);
    // The std::string_view argument selects the text overload of deserialize.
    const auto cached = Snapshot::deserialize(std::string_view(c.input));
    const auto from_document = Snapshot::deserialize(document(c.input));
    if (!c.error) {
      ASSERT_TRUE(live_read.has_value()) << live_read.error().text();
      EXPECT_TRUE(cached.has_value());
      EXPECT_TRUE(from_document.has_value());
      continue;
    }
    ASSERT_FALSE(live_read.has_value()) << *c.error;
    EXPECT_EQ(live_read.error().text(), *c.error);
    ASSERT_FALSE(cached.has_value()) << *c.error;
    EXPECT_EQ(cached.error().text(), *c.error);
    ASSERT_FALSE(from_document.has_value()) << *c.error;
    EXPECT_EQ(from_document.error().text(), *c.error);
  }
}

// An answer far larger than any business's reads as any other: the same snapshot, cache text
// and failures as the document gives.
TEST(Snapshot, AnOutsizedAnswerReadsAsAnyOther) {
  // 17u << 20 makes a name of 17,825,792 'x' characters.
  const std::string business = R"({"id":"biz-1","name":")" + std::string(17u << 20, 'x') +
                               R"(","slug":"kiyi","timezone":"Europe/Istanbul"})";
  const std::string outsized = with_member("business", business);
  const auto read = read_snapshot_answer(outsized);
  ASSERT_TRUE(read.has_value()) << read.error().text();
  // The whole name is kept, with no truncation.
  EXPECT_EQ(read->snapshot.business.name.size(), 17u << 20);
  expect_as_by_document(outsized);
  // The same outsized answer, now with 5001 tables, must fail identically on both paths.
  json::Value spoilt = document(outsized);
  for (auto& m : spoilt.as_object())
    if (m.first == "tables") m.second = document(many_tables_json(max_snapshot_tables + 1));
  expect_as_by_document(json::write_compact(spoilt));
  EXPECT_FALSE(read_snapshot_answer(json::write_compact(spoilt)).has_value());
}

TEST(Snapshot, TimeZoneOfTheBusiness) {
  // Sets the time zone name on a copy of the live snapshot and asks for its zone.
  auto zone_of = [](std::string_view name) {
    Snapshot s = live(kAnswer);
    s.business.timezone = std::string(name);
    return s.time_zone();
  };
  EXPECT_EQ(zone_of("Europe/Berlin").name(), "Europe/Berlin");
  // Zone names are matched with their case. Lower case, empty and unknown names all give
  // Europe/Istanbul.
  EXPECT_EQ(zone_of("europe/berlin").name(), "Europe/Istanbul");
  EXPECT_EQ(zone_of("").name(), "Europe/Istanbul");
  EXPECT_EQ(zone_of("Atlantis/Capital").name(), "Europe/Istanbul");
  // "Turkey" resolves the same way business_time_zone resolves it, and yields a real zone.
  EXPECT_EQ(zone_of("Turkey"), business_time_zone("Turkey"));
  EXPECT_NE(zone_of("Turkey").zone(), nullptr);
  // The fixture's own timezone is used as given.
  EXPECT_EQ(live(kAnswer).time_zone().name(), "Europe/Istanbul");
}

}  // namespace
}  // namespace pos_core
