/*
 * Builds one snapshot JSON text by appending fmt-formatted pieces to a single string, section by
 * section in a fixed order: server time, device, business, settings, rooms, tables, open bills,
 * active orders, guest requests, menu and last event id. Each value is either a fixed string or
 * derived from loop indexes and the constants below, so each call yields the same text. The object
 * table_ref builds is embedded in open bills, orders and guest requests, and the odd tables that
 * carry an open-bill summary are the same ones listed in open_bills.
 */
#pragma once
// The large business the benchmarks read and show: 8 rooms, 200 tables (every second one with an
// open bill), 300 active orders of three lines, 20 guest requests, and a menu of 2 000 products
// in 40 categories, each with two modifier groups. About 2 MB of snapshot text.

#include <fmt/format.h>

#include <string>

namespace bench {

// Each array's length matches the modulus that indexes it: kStates by t % 6, kStatuses by o % 5,
// kNames by a value % 8.
inline const char* const kStates[] = {"FREE", "OCCUPIED", "AWAITING_CONFIRMATION", "READY", "BILL_REQUESTED", "LOCKED"};
inline const char* const kStatuses[] = {"PENDING_CONFIRMATION", "NEW", "ACCEPTED", "PREPARING", "READY"};
inline const char* const kNames[] = {"Çay", "Türk kahvesi", "Sütlaç", "Izgara köfte", "Şiş kebap", "Gözleme", "Ayran", "Künefe"};
inline constexpr int kRooms = 8;
inline constexpr int kTables = 200;
inline constexpr int kOrders = 300;
inline constexpr int kCategories = 40;
inline constexpr int kProductsPerCategory = 50;

// Table t sits in room t % 8 and is labelled t + 1; for t = 9 that is room r-1, "Salon 2", label
// "10".
inline std::string table_ref(int t) {
  return fmt::format(R"({{"id":"t-{}","label":"{}","room_id":"r-{}","room_name":"Salon {}"}})", t, t + 1, t % kRooms,
                     t % kRooms + 1);
}

// Snapshot text as the cloud answers it; table t stands in room t % 8, 25 to a room, in a
// 5 × 5 grid of its 24 × 16 plan.
inline std::string large_business_text() {
  std::string s;
  // Reserved above the roughly 2 MB built, so the appends below do not regrow the string.
  s.reserve(2'500'000);
  s += R"({"server_time":"2025-03-14T21:15:00.125+03:00",)";
  s += R"("device":{"id":"dev-1","name":"Kasa 1","pin_hash":"$argon2id$v=19$m=19456,t=2,p=1$c2FsdHNhbHQ$aGFzaGhhc2g"},)";
  s += R"("business":{"id":"biz-1","name":"Kıyı Lokantası","slug":"kiyi","timezone":"Europe/Istanbul"},)";
  s += R"("settings":{"confirmation_mode":"FIRST_ORDER","auto_accept":false,"paused":false,"day_cutoff":"04:00",)"
       R"("day_close_mode":"NOTIFY","kitchen_ticket":true},"business_day":"2025-03-14","rooms":[)";
  for (int r = 0; r < kRooms; ++r) {
    if (r) s += ',';
    s += fmt::format(R"({{"id":"r-{}","name":"Salon {}","display_order":{},"plan_width":24,"plan_height":16,)"
                     R"("is_archived":false,"created_at":"2025-01-10T09:00:00Z","updated_at":"2025-03-01T09:00:00Z"}})",
                     r, r + 1, r);
  }
  s += R"(],"tables":[)";
  for (int t = 0; t < kTables; ++t) {
    if (t) s += ',';
    // place is the table's index within its room, 0 to 24; x_half = (place % 5)·9 + 2 and y_half =
    // (place / 5)·6 + 1, so t = 50 (room 2, place 6) lands at 11, 7. Every third table from 0 is
    // ROUND, the rest RECT.
    const int place = t / kRooms;
    s += fmt::format(R"({{"id":"t-{}","room_id":"r-{}","label":"{}","capacity":4,"shape":"{}","x_half":{},)"
                     R"("y_half":{},"width":3,"height":2,"rotation":0,"ordering_locked":false,"is_archived":false,)"
                     R"("state":"{}","open_bill":)",
                     t, t % kRooms, t + 1, t % 3 ? "RECT" : "ROUND", (place % 5) * 9 + 2, (place / 5) * 6 + 1,
                     kStates[t % 6]);
    // Odd tables get a bill summary whose doubled closing braces end both the bill and the table
    // object; even tables end with null.
    if (t % 2) {
      s += fmt::format(R"({{"id":"bill-{}","number":{},"total_minor":"{}","pending_orders":1,"ready_orders":0}}}})", t,
                       t, 1000 + t * 137);
    } else {
      s += "null}";
    }
  }
  s += R"(],"open_bills":[)";
  for (int b = 0; b < kTables / 2; ++b) {
    if (b) s += ',';
    // Bill b belongs to the odd table 2b + 1 and matches that table's open_bill summary in id,
    // number and total; b = 4 gives bill-9 with total "2233".
    const int t = b * 2 + 1;
    s += fmt::format(R"({{"id":"bill-{}","number":{},"number_label":"A-{}","status":"OPEN","business_day":"2025-03-14",)"
                     R"("table":{},"opened_at":"2025-03-14T19:{:02}:00+03:00","closed_at":null,"subtotal_minor":"{}",)"
                     R"("discount_minor":"0","total_minor":"{}","pending_minor":"0","paid_minor":"0","tip_minor":"0",)"
                     R"("remaining_minor":"{}","change_minor":"0","pending_orders":1,"merged_into_bill_id":null,"version":3}})",
                     t, t, t, table_ref(t), b % 60, 1000 + t * 137, 1000 + t * 137, 1000 + t * 137);
  }
  s += R"(],"active_orders":[)";
  for (int o = 0; o < kOrders; ++o) {
    if (o) s += ',';
    // Orders spread over the tables by 7·o % 200; order 30 goes to table 10.
    const int t = (o * 7) % kTables;
    s += fmt::format(R"({{"id":"ord-{:06}","number":{},"number_label":"#{}","bill_id":"bill-{}","table":{},)"
                     R"("business_day":"2025-03-14","status":"{}","source":"GUEST","locale":"tr","note":{},"items":[)",
                     o, o + 1, o + 1, t, table_ref(t), kStatuses[o % 5], o % 4 == 0 ? "\"Acele lütfen\"" : "null");
    for (int i = 0; i < 3; ++i) {
      if (i) s += ',';
      s += fmt::format(R"({{"id":"li-{}-{}","product_id":"p-{}","name":"{}","name_tr":"{}","quantity":{},)"
                       R"("unit_price_minor":"{}","modifiers":[{{"id":"m-{}-0","name":"Şekersiz","price_delta_minor":"0"}},)"
                       R"({{"id":"m-{}-1","name":"Büyük boy","price_delta_minor":"750"}}],"line_total_minor":"{}",)"
                       R"("note":{},"voided":false}})",
                       o, i, (o + i) % 2000, kNames[(o + i) % 8], kNames[(o + i) % 8], 1 + i, 2500 + i, i, i,
                       (2500 + i) * (1 + i), i == 2 ? "\"az şekerli, sıcak\"" : "null");
    }
    // Order o was created at 18:(o % 60):(o / 60), so order 125 reads 18:05:02Z; version cycles
    // from 1 to 5.
    s += fmt::format(R"(],"total_minor":"{}","version":{},"created_at":"2025-03-14T18:{:02}:{:02}Z",)"
                     R"("updated_at":"2025-03-14T18:{:02}:30.250Z"}})",
                     7500 + o, 1 + o % 5, o % 60, o / 60, o % 60);
  }
  s += R"(],"guest_requests":[)";
  // Twenty requests on tables 0, 3, … 57, alternating CALL_WAITER and REQUEST_BILL.
  for (int g = 0; g < 20; ++g) {
    if (g) s += ',';
    s += fmt::format(R"({{"id":"gr-{}","kind":"{}","table":{},"created_at":"2025-03-14T18:{:02}:00Z"}})", g,
                     g % 2 ? "REQUEST_BILL" : "CALL_WAITER", table_ref(g * 3), g);
  }
  s += R"(],"menu":{"locale":"tr","updated_at":"2025-03-10T08:00:00Z","categories":[)";
  for (int c = 0; c < kCategories; ++c) {
    if (c) s += ',';
    s += fmt::format(R"({{"id":"c-{}","name":"Kategori {}","products":[)", c, c + 1);
    for (int p = 0; p < kProductsPerCategory; ++p) {
      if (p) s += ',';
      const int id = c * kProductsPerCategory + p;
      // Product ids run from 0 to 1999 as c·50 + p; those with id % 17 == 0 have a null price, the
      // others a quoted 1500 + 10·id, and those with id % 13 == 0 are sold out.
      s += fmt::format(R"({{"id":"p-{}","name":"{} {}","price_minor":{},"sold_out":{},"modifier_groups":[)", id,
                       kNames[id % 8], id, id % 17 ? fmt::format("\"{}\"", 1500 + id * 10) : std::string("null"),
                       id % 13 == 0 ? "true" : "false");
      for (int g = 0; g < 2; ++g) {
        if (g) s += ',';
        // Group 0, Boy, is required with exactly one choice; group 1, Ekstralar, allows zero to
        // three.
        s += fmt::format(R"({{"id":"g-{}-{}","name":"{}","is_required":{},"min_selection":{},"max_selection":{},)"
                         R"("modifiers":[)",
                         id, g, g ? "Ekstralar" : "Boy", g ? "false" : "true", g ? 0 : 1, g ? 3 : 1);
        for (int m = 0; m < 3; ++m) {
          if (m) s += ',';
          // The three modifiers' price deltas are -250, 0 and 250.
          s += fmt::format(R"({{"id":"m-{}-{}-{}","name":"{} {}","price_delta_minor":"{}"}})", id, g, m,
                           g ? "Ek peynir" : "Büyük boy", m + 1, m * 250 - 250);
        }
        s += "]}";
      }
      s += "]}";
    }
    s += "]}";
  }
  s += R"(]},"last_event_id":"evt-000981"})";
  return s;
}

}  // namespace bench
