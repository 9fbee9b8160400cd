/*
 * Simulates the cloud service a till talks to, loaded from a JSON scenario of business, settings,
 * device, rooms with tables, menu, orders, guest requests and releases. Business owns an Impl that
 * keeps the whole model in vectors and serves it over HTTP routes registered on its Server. Every
 * API route takes the one mutex, applies the fault switches (offline, fail, stall, lose) and then
 * runs its handler. Commands go through command(), which checks the bearer token and
 * Idempotency-Key, validates the body fully before changing anything, stores the answer and
 * replays it for a repeated key. Each change is announced by emit(), which numbers the event,
 * keeps it in a bounded history and writes it to open event streams. Control routes and the public
 * Business methods drive the same state and take the same non-recursive mutex, so a public method
 * must never be called while it is held.
 */
#include "fake_business.hpp"

#include <date/date.h>
#include <date/tz.h>
#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

#ifndef FAKE_CLOUD_SCENARIO_DIR
// A scenario name with no directory and no extension is looked up in this directory; a build can
// define another one.
#define FAKE_CLOUD_SCENARIO_DIR "scenarios"
#endif

namespace fake_cloud {

namespace {

using Time = std::chrono::system_clock::time_point;
using Date = date::year_month_day;
using json::Value;

// ---------------------------------------------------------------------------------------------
// Texts of times and dates

std::string instant(Time t) { return date::format("%FT%TZ", std::chrono::floor<std::chrono::milliseconds>(t)); }

// Writes a calendar date as YYYY-MM-DD; instant, above, writes a UTC time floored to milliseconds
// with a trailing Z. Both are the text forms used for every time and date in the wire objects.
std::string date_text(Date d) { return date::format("%F", date::sys_days(d)); }

// Checks the shape first, then the digits, then the calendar. A 30th of February passes both text
// checks but fails d.ok() and yields nullopt, which the day routes answer with 404 instead of
// throwing.
std::optional<Date> parse_date(std::string_view s) {
  // Exactly "YYYY-MM-DD" naming a day of the calendar.
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  // Positions 4 and 7 are the hyphens checked above; every other position must be a digit, so num
  // below only ever sees digit characters.
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
  }
  auto num = [&](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (s[i] - '0');
    return v;
  };
  // The parts are built without range checks, since date::month and date::day accept out-of-range
  // values; it is d.ok() below that rejects a month of 13 or a day of 00.
  Date d{date::year(num(0, 4)), date::month(static_cast<unsigned>(num(5, 2))), date::day(static_cast<unsigned>(num(8, 2)))};
  if (!d.ok()) return std::nullopt;
  return d;
}

// ---------------------------------------------------------------------------------------------
// Refusals: thrown inside a request's handling, answered with an error envelope.

struct Refusal {
  // Refusal is a plain struct, not derived from std::exception, so it is caught only where it is
  // named: command, guarded, load and add_guest_order turn it into an answer or another exception.
  unsigned status;
  std::string code;
  std::string message;
};

// Marked noreturn so a caller may use it as the last step of a branch and then use a pointer
// unchecked, e.g. after `if (!b) refuse(...)`.
[[noreturn]] void refuse(unsigned status, std::string code, std::string message) {
  throw Refusal{status, std::move(code), std::move(message)};
}

// Every fault in the shape of a body becomes 400 VALIDATION_ERROR with the detail appended to a
// fixed prefix; faults against the business's rules use refuse directly with 404, 409 or 422.
[[noreturn]] void invalid(std::string detail) {
  refuse(400, "VALIDATION_ERROR", fmt::format("İstek geçersiz: {}", detail));
}

// Checks an object body: only these keys, the required ones present.
const json::Object& expect_object(const Value& v, std::string_view what, std::initializer_list<std::string_view> required,
                                  std::initializer_list<std::string_view> optional = {}) {
  // Unknown keys are checked before missing ones, so a body with both faults is reported for its
  // unknown key. The members are returned in the order they were parsed, which start_pairing,
  // heartbeat and latest_release inspect to enforce field order.
  if (!v.is_object()) invalid(fmt::format("{} bir nesne olmalı", what));
  const auto& members = std::get<json::Object>(v.v);
  for (const auto& [k, e] : members) {
    const bool known = std::find(required.begin(), required.end(), k) != required.end() ||
                       std::find(optional.begin(), optional.end(), k) != optional.end();
    if (!known) invalid(fmt::format("{} içinde bilinmeyen alan \"{}\"", what, k));
  }
  // A required key that is present passes here even if its value is null; the typed getters below
  // then reject the wrong type.
  for (auto r : required) {
    if (!v.find(r)) invalid(fmt::format("{} içinde \"{}\" yok", what, r));
  }
  return members;
}

// A missing member and a member of another type get the same message. The returned reference
// points into obj and lives only as long as obj does.
const std::string& string_member(const Value& obj, std::string_view key) {
  const Value* v = obj.find(key);
  if (!v || !v->is_string()) invalid(fmt::format("\"{}\" bir metin olmalı", key));
  return std::get<std::string>(v->v);
}

// Absent gives nullopt, but a present member must be a string, so an explicit null is a validation
// error rather than a missing value.
std::optional<std::string> optional_string(const Value& obj, std::string_view key) {
  const Value* v = obj.find(key);
  if (!v) return std::nullopt;
  if (!v->is_string()) invalid(fmt::format("\"{}\" bir metin olmalı", key));
  return std::get<std::string>(v->v);
}

// Only values for which is_int holds pass; an absent member and one of another type get the same
// message.
std::int64_t int_member(const Value& obj, std::string_view key) {
  const Value* v = obj.find(key);
  if (!v || !v->is_int()) invalid(fmt::format("\"{}\" bir tamsayı olmalı", key));
  return std::get<std::int64_t>(v->v);
}

// A money string: optional sign and decimal digits, within 64 bits.
std::optional<std::int64_t> parse_money(std::string_view s) {
  std::size_t i = 0;
  bool negative = false;
  // One leading sign is allowed and a '+' leaves negative false. An empty string or a bare sign
  // then fails the next check, so at least one digit is always needed; there is no decimal point,
  // so "12.50" is refused.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) return std::nullopt;
  // The running value is kept in 128 bits so that multiplying by 10 and the bound check cannot
  // overflow before the value is judged. The bound is 2^63, one past INT64_MAX, so that the most
  // negative int64 can still be read.
  unsigned __int128 v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(s[i] - '0');
    // Stops as soon as the value passes 2^63: "9223372036854775809" fails here, before any further
    // digits are read.
    if (v > (static_cast<unsigned __int128>(1) << 63)) return std::nullopt;
  }
  // 2^63 fits only as a negative value: "-9223372036854775808" becomes INT64_MIN, while the same
  // digits without a sign are refused here.
  if (!negative && v == (static_cast<unsigned __int128>(1) << 63)) return std::nullopt;
  // Negation happens in __int128, where minus 2^63 is representable, before narrowing back to
  // int64.
  return negative ? static_cast<std::int64_t>(-static_cast<__int128>(v)) : static_cast<std::int64_t>(v);
}

// Money crosses the wire as a decimal string of minor units, e.g. "12550" for 125.50. A JSON
// number, or a string like "125.50", is refused with the same message as a missing member.
std::int64_t money_member(const Value& obj, std::string_view key) {
  const Value* v = obj.find(key);
  if (!v || !v->is_string()) invalid(fmt::format("\"{}\" bir para metni olmalı", key));
  auto m = parse_money(std::get<std::string>(v->v));
  if (!m) invalid(fmt::format("\"{}\" bir para metni olmalı", key));
  return *m;
}

// Absent gives nullopt; a member that is present, even as null, must be a valid money string.
std::optional<std::int64_t> optional_money(const Value& obj, std::string_view key) {
  if (!obj.find(key)) return std::nullopt;
  return money_member(obj, key);
}

// Saturates instead of wrapping. When the sum overflows, the sign of b tells the direction:
// INT64_MAX + 1 gives INT64_MAX and INT64_MIN + (−1) gives INT64_MIN.
std::int64_t add_sat(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
  return r;
}
// Saturates toward the sign the true product has: operands of different signs overflow to
// INT64_MIN, operands of the same sign to INT64_MAX. A zero operand never overflows.
std::int64_t mul_sat(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) return ((a < 0) != (b < 0)) ? INT64_MIN : INT64_MAX;
  return r;
}

// ---------------------------------------------------------------------------------------------
// The model

struct Modifier {
  std::string id, name;
  // Change to the unit price when this modifier is chosen, in minor units; a scenario may make it
  // negative, and a missing value is 0.
  std::int64_t delta = 0;
};
struct ModifierGroup {
  std::string id, name;
  bool required = false;
  // max 0 means no upper limit. A required group whose min is below 2 still needs one choice; see
  // make_lines.
  std::int32_t min = 0, max = 0;
  std::vector<Modifier> modifiers;
};
struct Product {
  std::string id, name, name_en;
  // Unset for a product without a price; such a product is refused in orders and is never picked
  // for a random guest order.
  std::optional<std::int64_t> price;
  bool sold_out = false;
  // Ids of modifier groups, in the order the scenario lists them; load refuses an id that names no
  // group.
  std::vector<std::string> groups;
};
struct Category {
  std::string id, name;
  std::vector<Product> products;
};
struct Room {
  std::string id, name;
  std::int32_t display_order = 0;
  std::int32_t plan_width = 12, plan_height = 8;
  bool archived = false;
};
struct Table {
  std::string id, room_id, label;
  std::int32_t capacity = 4;
  std::string shape = "SQUARE";
  std::int32_t x_half = 0, y_half = 0, width = 2, height = 2, rotation = 0;
  // locked makes the table's state LOCKED; archived refuses staff bills, staff orders and moves
  // onto the table. All three flags keep random guest orders away from it.
  bool ordering_locked = false, archived = false, locked = false;
};
struct Line {
  // name is the English name when the product has one and the Turkish name otherwise; name_tr is
  // always the Turkish name and is what the day's product figures show.
  std::string id, product_id, name, name_tr;
  std::int32_t quantity = 1;
  std::int64_t unit_price = 0;
  std::vector<Modifier> modifiers;
  // unit_price × quantity, saturated. Once the line is voided the order total skips it, but the
  // day's figures still list it under voided items.
  std::int64_t line_total = 0;
  std::optional<std::string> note;
  bool voided = false;
  std::string void_code, void_label;
  std::string category;  // the menu category's name, for the day's figures
};
struct Order {
  std::string id;
  // A running number across all days, starting at 1, shown as "#N".
  std::uint32_t number = 0;
  std::string bill_id, table_id;
  Date day;
  std::string status, source, locale = "tr";
  std::optional<std::string> note;
  std::vector<Line> lines;
  // Starts at 1 and rises with each change to the order, including moves and merges; a transition
  // must send the current value.
  std::int32_t version = 1;
  Time created, updated;
  std::string reason_code, reason_label;  // of a rejection or cancellation
};
struct Payment {
  std::string id, method;
  std::optional<std::string> other_label;
  std::int64_t amount = 0, tip = 0;
  std::optional<std::int64_t> tendered, change;
  // Ids of the lines the payment is for, when given; record_payment checks each exists on the
  // bill, but totals do not use them.
  std::optional<std::vector<std::string>> line_ids;
  std::string device_id;
  Time recorded;
  // RECORDED or VOIDED; only RECORDED payments count toward paid, tip and change.
  std::string status = "RECORDED";
  std::optional<std::string> void_reason;
  std::optional<Time> voided_at;
};
struct DiscountSet {
  bool percent = true;
  // With percent set, value is in basis points, so 10000 is 100%; otherwise it is an amount in
  // minor units.
  std::int64_t value = 0;  // basis points or kuruş
  std::string reason;
  Time set_at;
};
struct Bill {
  std::string id;
  // A running number shown as "A-N", starting at 1.
  std::int32_t number = 0;
  // OPEN, CLOSED, or VOID once merged into another bill; VOID bills are left out of the day's
  // figures.
  std::string status = "OPEN";
  Date day;
  std::string table_id;
  Time opened;
  std::optional<Time> closed;
  std::optional<DiscountSet> discount;
  std::vector<Payment> payments;
  // Set by merge_bills on the source bill to the id of the bill it went into.
  std::optional<std::string> merged_into;
  std::int32_t version = 1;
  // Order ids in the order they were added; the orders themselves live in Impl::orders and are
  // found by id.
  std::vector<std::string> orders;
};
struct GuestRequest {
  // kind is CALL_WAITER or REQUEST_BILL; load refuses other kinds.
  std::string id, kind, table_id;
  Time created;
};
struct Pairing {
  std::string device_code, user_code;
  Time expires;
  // PENDING until the control side sets APPROVED, DENIED or EXPIRED; APPROVED becomes ISSUED on
  // the first poll that hands out a token.
  std::string status = "PENDING";
  // Counts every poll of this code, refused ones included; it is shown in state and in pairing().
  unsigned polls = 0;
  std::optional<std::string> token;
};
struct Totals {
  // All in minor units. pending holds the totals of orders awaiting confirmation and stays out of
  // subtotal; total is subtotal less discount, and remaining is total less paid.
  std::int64_t subtotal = 0, discount = 0, total = 0, pending = 0, paid = 0, tip = 0, remaining = 0, change = 0;
  std::uint32_t pending_orders = 0, ready_orders = 0;
};
struct Stored {
  // Method, path and raw body of the first request sent with the key; a later request under the
  // same key must match exactly to be replayed.
  std::string fingerprint;
  unsigned status;
  std::string body;
  std::size_t record;  // index in the command log
};
struct Stream {
  // Shared with the reply, which writes out whatever push() adds; a feed that has ended is dropped
  // from the list on the next push.
  std::shared_ptr<Feed> feed;
};

// Cancelled and rejected orders add nothing to a bill; they appear only in the day's list of
// cancelled orders.
bool counted(const Order& o) { return o.status != "CANCELLED" && o.status != "REJECTED"; }
// Orders still in the kitchen's flow. DELIVERED, CANCELLED and REJECTED are not active. The
// snapshot lists only active orders, and closing a bill turns the active ones into DELIVERED.
bool active(const Order& o) {
  return o.status == "PENDING_CONFIRMATION" || o.status == "NEW" || o.status == "ACCEPTED" || o.status == "PREPARING" ||
         o.status == "READY";
}
// Sum of the totals of non-voided lines, saturated; statuses are not looked at here.
std::int64_t order_total(const Order& o) {
  std::int64_t t = 0;
  for (const auto& l : o.lines) {
    if (!l.voided) t = add_sat(t, l.line_total);
  }
  return t;
}

// The eight statuses that a transition target or a scenario order may name.
const std::set<std::string>& order_statuses() {
  static const std::set<std::string> s{"PENDING_CONFIRMATION", "NEW", "ACCEPTED", "PREPARING", "READY", "DELIVERED",
                                       "CANCELLED", "REJECTED"};
  return s;
}

// Only forward moves: NEW to ACCEPTED or REJECTED is allowed, ACCEPTED back to NEW is not.
// DELIVERED, CANCELLED and REJECTED have no entry, so nothing leaves them. Steps may be skipped,
// e.g. ACCEPTED straight to DELIVERED.
bool transition_allowed(const std::string& from, const std::string& to) {
  static const std::map<std::string, std::set<std::string>> allowed{
      {"PENDING_CONFIRMATION", {"NEW", "REJECTED", "CANCELLED"}},
      {"NEW", {"ACCEPTED", "REJECTED", "CANCELLED"}},
      {"ACCEPTED", {"PREPARING", "READY", "DELIVERED", "CANCELLED"}},
      {"PREPARING", {"READY", "DELIVERED", "CANCELLED"}},
      {"READY", {"DELIVERED", "CANCELLED"}},
  };
  auto it = allowed.find(from);
  return it != allowed.end() && it->second.count(to) > 0;
}

// Turkish labels for the fixed codes; any other code, such as OTHER, is used as its own label.
std::string reject_label(const std::string& code) {
  if (code == "NO_ONE_AT_TABLE") return "Masada kimse yok";
  if (code == "WRONG_TABLE") return "Yanlış masa";
  if (code == "CANCELLED") return "İptal edildi";
  return code;
}
std::string void_label(const std::string& code) {
  if (code == "COMPLIMENTARY") return "İkram";
  if (code == "WRONG_ORDER") return "Yanlış sipariş";
  if (code == "CUSTOMER_CHANGED") return "Müşteri vazgeçti";
  return code;
}

}  // namespace

// =============================================================================================

struct Business::Impl {
  BusinessOptions opt;
  // The Business that owns this Impl, set in Business's constructor; control calls the public
  // methods through it when it must release the lock first.
  Business* owner = nullptr;
  // Guards all of the state below. Each API handler, control route and public Business method
  // takes it. It is not recursive, so code holding it must not call a public Business method.
  mutable std::mutex m;
  std::mt19937_64 rng{std::random_device{}()};

  Value business;  // {id, name, slug, timezone}
  Value settings;  // {confirmation_mode, auto_accept, paused, day_cutoff, day_close_mode, kitchen_ticket}
  std::string device_id, device_name;
  std::optional<std::string> pin_hash;
  std::string menu_locale = "tr";
  Time menu_updated;
  Time rooms_created;
  std::vector<Room> rooms;
  std::vector<Table> tables;
  std::vector<Category> categories;
  std::vector<ModifierGroup> groups;
  std::vector<Order> orders;
  std::vector<Bill> bills;
  std::vector<GuestRequest> requests;
  Date today;
  // Frozen records of closed days, keyed by YYYY-MM-DD; the current day is never stored here until
  // close_day moves it in.
  std::map<std::string, Value> closed_days;  // by date text
  // One counter for every fresh id, so ids are unique across kinds: "bill-1", then "ord-2", then
  // "li-3".
  std::uint64_t next_id = 1;
  std::uint32_t next_order_number = 1;
  std::int32_t next_bill_number = 1;

  // Revoked tokens stay listed, so a revoked device answers 403 while an unknown token answers
  // 401.
  std::map<std::string, bool> tokens;  // token → revoked
  std::vector<Pairing> pairings;
  // Number of upcoming pairing polls to answer with 429; each such answer spends one.
  unsigned slow_down = 0;

  // Every idempotency key used, with its stored answer, kept for the life of the business whether
  // the command succeeded or was refused.
  std::map<std::string, Stored> keys;
  std::vector<CommandRecord> command_log;
  std::vector<Heartbeat> beats;

  // Number of the last event given out; event ids are "evt-" and this number. It keeps counting
  // across history.clear().
  std::uint64_t last_event = 0;
  // Holds at most opt.event_history entries; the oldest is dropped first.
  std::deque<std::pair<std::uint64_t, std::string>> history;  // event number, SSE text
  std::vector<Stream> streams;
  bool muted = false;  // open streams are held open and written nothing
  bool withheld = false;  // open streams are written keep-alive comments only

  // fail_left requests are answered with fail_status before their handler runs; lose_left requests
  // are handled and then have their answer dropped. See add_routes.
  unsigned fail_left = 0, fail_status = 503, lose_left = 0;
  bool stalled = false;
  bool offline = false;  // API requests are closed unanswered; the control routes still answer

  std::optional<ReleaseInfo> latest;
  std::map<std::string, std::string> binaries;
  // Served at the public catalogue route; replaced by the scenario's releases.catalog or by
  // set_catalog.
  Value catalog = json::object({{"download_page", "/duvo/indir"}, {"platforms", json::Array{}}});

  // Last, so that it stops (and no handler runs) before the state above goes.
  Server server;

  // Members are initialised in declaration order, so opt is set before server reads its port and
  // TLS settings from it.
  Impl(BusinessOptions o) : opt(std::move(o)), server(ServerOptions{opt.port, opt.tls}) {}

  // A clock in the options replaces the system clock, so pairing expiry and the business day
  // follow the test's time.
  Time now() const { return opt.clock ? opt.clock() : std::chrono::system_clock::now(); }
  // Post-increments the shared counter: if next_id is 7, fresh("ord") gives "ord-7".
  std::string fresh(std::string_view prefix) { return fmt::format("{}-{}", prefix, next_id++); }

  // ---- lookups ----
  Table* table(std::string_view id) {
    // A linear search that returns a pointer into tables, valid until the vector grows or is
    // changed.
    for (auto& t : tables) {
      if (t.id == id) return &t;
    }
    return nullptr;
  }
  // The const overloads reuse the non-const search; nothing is written through the cast.
  const Table* table(std::string_view id) const { return const_cast<Impl*>(this)->table(id); }
  const Room* room(std::string_view id) const {
    for (const auto& r : rooms) {
      if (r.id == id) return &r;
    }
    return nullptr;
  }
  Order* order(std::string_view id) {
    for (auto& o : orders) {
      if (o.id == id) return &o;
    }
    return nullptr;
  }
  const Order* order(std::string_view id) const { return const_cast<Impl*>(this)->order(id); }
  Bill* bill(std::string_view id) {
    for (auto& b : bills) {
      if (b.id == id) return &b;
    }
    return nullptr;
  }
  const Bill* bill(std::string_view id) const { return const_cast<Impl*>(this)->bill(id); }
  // The commands that open, reopen or move a bill refuse when the table already has an open one,
  // so the first OPEN match is the table's bill.
  Bill* open_bill(std::string_view table_id) {
    for (auto& b : bills) {
      if (b.table_id == table_id && b.status == "OPEN") return &b;
    }
    return nullptr;
  }
  const Bill* open_bill(std::string_view table_id) const { return const_cast<Impl*>(this)->open_bill(table_id); }
  // Also reports the product's category through in, which make_lines uses to record the line's
  // category name.
  const Product* product(std::string_view id, const Category** in = nullptr) const {
    for (const auto& c : categories) {
      for (const auto& p : c.products) {
        if (p.id == id) {
          if (in) *in = &c;
          return &p;
        }
      }
    }
    return nullptr;
  }
  const ModifierGroup* group(std::string_view id) const {
    for (const auto& g : groups) {
      if (g.id == id) return &g;
    }
    return nullptr;
  }
  // Falls back to a fixed zone when the business value has no string timezone.
  std::string timezone() const {
    const Value* tz = business.find("timezone");
    return tz && tz->is_string() ? std::get<std::string>(tz->v) : "Europe/Istanbul";
  }
  // Missing or wrongly typed settings read as false here and as empty text in setting_text below.
  bool setting_bool(std::string_view key) const {
    const Value* v = settings.find(key);
    return v && v->is_bool() && std::get<bool>(v->v);
  }
  std::string setting_text(std::string_view key) const {
    const Value* v = settings.find(key);
    return v && v->is_string() ? std::get<std::string>(v->v) : std::string();
  }

  // The business day that the clock is in: the local date in the business's zone, less the
  // day's cut-off.
  Date day_by_clock() const {
    // The cut-off is read only in exact HH:MM form; anything else means midnight. "04:00" gives
    // 240 minutes, so 02:30 local time still belongs to the previous date's business day.
    std::chrono::minutes cutoff{0};
    const std::string c = setting_text("day_cutoff");
    if (c.size() == 5 && c[2] == ':') cutoff = std::chrono::minutes(std::atoi(c.substr(0, 2).c_str()) * 60 + std::atoi(c.substr(3).c_str()));
    const auto t = std::chrono::floor<std::chrono::seconds>(now());
    date::local_seconds local;
    // A zone that the time-zone database cannot find throws; the clock's time is then used as
    // local time, i.e. as UTC.
    try {
      local = date::locate_zone(timezone())->to_local(t);
    } catch (const std::exception&) {
      local = date::local_seconds(t.time_since_epoch());
    }
    // Subtracting the cut-off before flooring to days moves early-morning times back one date.
    return Date(date::floor<date::days>(local - cutoff));
  }

  // ---- totals ----
  Totals totals(const Bill& b) const {
    // Orders missing from the store are skipped. Cancelled and rejected orders count nowhere in
    // the totals.
    Totals t;
    for (const auto& oid : b.orders) {
      const Order* o = order(oid);
      if (!o || !counted(*o)) continue;
      const std::int64_t ot = order_total(*o);
      // Orders awaiting confirmation go into pending rather than subtotal, so they are neither
      // discounted nor owed until confirmed.
      if (o->status == "PENDING_CONFIRMATION") {
        t.pending = add_sat(t.pending, ot);
        ++t.pending_orders;
        continue;
      }
      if (o->status == "READY") ++t.ready_orders;
      t.subtotal = add_sat(t.subtotal, ot);
    }
    if (b.discount) {
      // A percent discount rounds half up: a subtotal of 12345 at 1000 basis points gives (12 345
      // 000 + 5000) / 10000 = 1235. The product is taken in 128 bits so it cannot overflow.
      __int128 d = b.discount->percent ? (static_cast<__int128>(t.subtotal) * b.discount->value + 5000) / 10000
                                       : static_cast<__int128>(b.discount->value);
      // The discount is held between 0 and the subtotal: an amount of 8000 on a subtotal of 5000
      // gives 5000 and a total of 0, and a negative subtotal gives no discount.
      d = std::clamp<__int128>(d, 0, std::max<std::int64_t>(t.subtotal, 0));
      t.discount = static_cast<std::int64_t>(d);
    }
    t.total = t.subtotal - t.discount;
    // Voided payments are left out. change is summed only from payments that recorded one, i.e.
    // those sent with a tendered amount.
    for (const auto& p : b.payments) {
      if (p.status != "RECORDED") continue;
      t.paid = add_sat(t.paid, p.amount);
      t.tip = add_sat(t.tip, p.tip);
      if (p.change) t.change = add_sat(t.change, *p.change);
    }
    // Saturated subtraction of the recorded payments from the discounted total.
    t.remaining = add_sat(t.total, -t.paid);
    return t;
  }

  // ---- the wire forms, written here from the business's own model ----
  Value table_ref(std::string_view table_id) const {
    // An unknown table id still yields an object, with empty label and room fields, so an order or
    // bill on such a table can be written.
    const Table* t = table(table_id);
    const Room* r = t ? room(t->room_id) : nullptr;
    return json::object({{"id", std::string(table_id)},
                         {"label", t ? t->label : std::string()},
                         {"room_id", t ? t->room_id : std::string()},
                         {"room_name", r ? r->name : std::string()}});
  }

  // Builds the wire object of one line; money fields end in _minor and are written through
  // json::money, and note is null when unset.
  Value line_json(const Line& l) const {
    json::Array mods;
    for (const auto& m : l.modifiers) {
      mods.push_back(json::object({{"id", m.id}, {"name", m.name}, {"price_delta_minor", json::money(m.delta)}}));
    }
    return json::object({{"id", l.id},
                         {"product_id", l.product_id},
                         {"name", l.name},
                         {"name_tr", l.name_tr},
                         {"quantity", l.quantity},
                         {"unit_price_minor", json::money(l.unit_price)},
                         {"modifiers", std::move(mods)},
                         {"line_total_minor", json::money(l.line_total)},
                         {"note", l.note},
                         {"voided", l.voided}});
  }

  // number_label and total_minor are derived on each write, not stored with the order.
  Value order_json(const Order& o) const {
    json::Array items;
    for (const auto& l : o.lines) items.push_back(line_json(l));
    return json::object({{"id", o.id},
                         {"number", o.number},
                         {"number_label", fmt::format("#{}", o.number)},
                         {"bill_id", o.bill_id},
                         {"table", table_ref(o.table_id)},
                         {"business_day", date_text(o.day)},
                         {"status", o.status},
                         {"source", o.source},
                         {"locale", o.locale},
                         {"note", o.note},
                         {"items", std::move(items)},
                         {"total_minor", json::money(order_total(o))},
                         {"version", o.version},
                         {"created_at", instant(o.created)},
                         {"updated_at", instant(o.updated)}});
  }

  // Every total is recomputed from the bill's orders and payments on each call; closed_at is null
  // while the bill is open.
  Value bill_json(const Bill& b) const {
    const Totals t = totals(b);
    return json::object({{"id", b.id},
                         {"number", b.number},
                         {"number_label", fmt::format("A-{}", b.number)},
                         {"status", b.status},
                         {"business_day", date_text(b.day)},
                         {"table", table_ref(b.table_id)},
                         {"opened_at", instant(b.opened)},
                         {"closed_at", b.closed ? Value(instant(*b.closed)) : Value()},
                         {"subtotal_minor", json::money(t.subtotal)},
                         {"discount_minor", json::money(t.discount)},
                         {"total_minor", json::money(t.total)},
                         {"pending_minor", json::money(t.pending)},
                         {"paid_minor", json::money(t.paid)},
                         {"tip_minor", json::money(t.tip)},
                         {"remaining_minor", json::money(t.remaining)},
                         {"change_minor", json::money(t.change)},
                         {"pending_orders", t.pending_orders},
                         {"merged_into_bill_id", b.merged_into},
                         {"version", b.version}});
  }

  // line_ids stays null when the payment named no lines and becomes an array otherwise, so the two
  // cases can be told apart.
  Value payment_json(const Payment& p) const {
    Value line_ids;
    if (p.line_ids) {
      json::Array ids;
      for (const auto& id : *p.line_ids) ids.push_back(id);
      line_ids = Value(std::move(ids));
    }
    return json::object({{"id", p.id},
                         {"method", p.method},
                         {"other_label", p.other_label},
                         {"amount_minor", json::money(p.amount)},
                         {"tip_minor", json::money(p.tip)},
                         {"tendered_minor", p.tendered ? json::money(*p.tendered) : Value()},
                         {"change_minor", p.change ? json::money(*p.change) : Value()},
                         {"line_ids", std::move(line_ids)},
                         {"recorded_by", json::object({{"type", "DEVICE"}, {"device_id", p.device_id}})},
                         {"recorded_at", instant(p.recorded)},
                         {"status", p.status},
                         {"void_reason", p.void_reason},
                         {"voided_at", p.voided_at ? Value(instant(*p.voided_at)) : Value()}});
  }

  // The detail form adds the full orders and payments, and the discount as it was set, with reason
  // and time, or null; bill_json alone carries only the computed discount amount.
  Value bill_detail_json(const Bill& b) const {
    Value v = bill_json(b);
    json::Array os;
    for (const auto& oid : b.orders) {
      if (const Order* o = order(oid)) os.push_back(order_json(*o));
    }
    json::Array ps;
    for (const auto& p : b.payments) ps.push_back(payment_json(p));
    v.set("orders", std::move(os));
    v.set("payments", std::move(ps));
    if (b.discount) {
      Value d = b.discount->percent ? json::object({{"type", "PERCENT"}, {"basis_points", b.discount->value}})
                                    : json::object({{"type", "AMOUNT"}, {"amount_minor", json::money(b.discount->value)}});
      v.set("discount", json::object({{"discount", std::move(d)},
                                      {"reason", b.discount->reason},
                                      {"set_at", instant(b.discount->set_at)}}));
    } else {
      v.set("discount", nullptr);
    }
    return v;
  }

  // Precedence is LOCKED, then AWAITING_CONFIRMATION, BILL_REQUESTED, READY, OCCUPIED, FREE: a
  // table with a pending order and a bill request reads AWAITING_CONFIRMATION.
  std::string table_state(const Table& t) const {
    if (t.locked) return "LOCKED";
    const Bill* b = open_bill(t.id);
    bool pending = false, ready = false;
    if (b) {
      for (const auto& oid : b->orders) {
        const Order* o = order(oid);
        if (!o) continue;
        pending = pending || o->status == "PENDING_CONFIRMATION";
        ready = ready || o->status == "READY";
      }
    }
    if (pending) return "AWAITING_CONFIRMATION";
    // A bill request counts even without an open bill; a waiter call does not change the state.
    for (const auto& r : requests) {
      if (r.table_id == t.id && r.kind == "REQUEST_BILL") return "BILL_REQUESTED";
    }
    if (ready) return "READY";
    return b ? "OCCUPIED" : "FREE";
  }

  // A group is written in full under every product that names it, so a group shared by two
  // products appears twice; unknown group ids are skipped.
  Value menu_json() const {
    json::Array cats;
    for (const auto& c : categories) {
      json::Array prods;
      for (const auto& p : c.products) {
        json::Array gs;
        for (const auto& gid : p.groups) {
          const ModifierGroup* g = group(gid);
          if (!g) continue;
          json::Array mods;
          for (const auto& m : g->modifiers) {
            mods.push_back(json::object({{"id", m.id}, {"name", m.name}, {"price_delta_minor", json::money(m.delta)}}));
          }
          gs.push_back(json::object({{"id", g->id},
                                     {"name", g->name},
                                     {"is_required", g->required},
                                     {"min_selection", g->min},
                                     {"max_selection", g->max},
                                     {"modifiers", std::move(mods)}}));
        }
        prods.push_back(json::object({{"id", p.id},
                                      {"name", p.name},
                                      {"price_minor", p.price ? json::money(*p.price) : Value()},
                                      {"sold_out", p.sold_out},
                                      {"modifier_groups", std::move(gs)}}));
      }
      cats.push_back(json::object({{"id", c.id}, {"name", c.name}, {"products", std::move(prods)}}));
    }
    return json::object({{"locale", menu_locale}, {"updated_at", instant(menu_updated)}, {"categories", std::move(cats)}});
  }

  Value request_json(const GuestRequest& r) const {
    return json::object(
        {{"id", r.id}, {"kind", r.kind}, {"table", table_ref(r.table_id)}, {"created_at", instant(r.created)}});
  }

  // Holds what a till needs now: every table with its state, only OPEN bills, only active orders
  // on open bills, all guest requests, the menu, and the last event id so a stream can resume from
  // this state.
  Value snapshot_json() const {
    json::Array rs, ts, bs, os, gs;
    for (const auto& r : rooms) {
      // Every room reports the same fixed creation time, thirty days before load, as both
      // created_at and updated_at.
      rs.push_back(json::object({{"id", r.id},
                                 {"name", r.name},
                                 {"display_order", r.display_order},
                                 {"plan_width", r.plan_width},
                                 {"plan_height", r.plan_height},
                                 {"is_archived", r.archived},
                                 {"created_at", instant(rooms_created)},
                                 {"updated_at", instant(rooms_created)}}));
    }
    for (const auto& t : tables) {
      // Stays null for a table with no open bill; otherwise a short summary with the total and the
      // counts of pending and ready orders.
      Value summary;
      if (const Bill* b = open_bill(t.id)) {
        const Totals tot = totals(*b);
        summary = json::object({{"id", b->id},
                                {"number", b->number},
                                {"total_minor", json::money(tot.total)},
                                {"pending_orders", tot.pending_orders},
                                {"ready_orders", tot.ready_orders}});
      }
      ts.push_back(json::object({{"id", t.id},
                                 {"room_id", t.room_id},
                                 {"label", t.label},
                                 {"capacity", t.capacity},
                                 {"shape", t.shape},
                                 {"x_half", t.x_half},
                                 {"y_half", t.y_half},
                                 {"width", t.width},
                                 {"height", t.height},
                                 {"rotation", t.rotation},
                                 {"ordering_locked", t.ordering_locked},
                                 {"is_archived", t.archived},
                                 {"state", table_state(t)},
                                 {"open_bill", std::move(summary)}}));
    }
    for (const auto& b : bills) {
      if (b.status == "OPEN") bs.push_back(bill_json(b));
    }
    for (const auto& o : orders) {
      const Bill* b = bill(o.bill_id);
      // An active order whose bill is closed or missing is left out.
      if (active(o) && b && b->status == "OPEN") os.push_back(order_json(o));
    }
    for (const auto& r : requests) gs.push_back(request_json(r));
    // last_event_id is null only while no event has been emitted; load always emits one, so it is
    // set from construction on.
    return json::object({{"server_time", instant(now())},
                         {"device", json::object({{"id", device_id}, {"name", device_name}, {"pin_hash", pin_hash}})},
                         {"business", business},
                         {"settings", settings},
                         {"business_day", date_text(today)},
                         {"rooms", std::move(rs)},
                         {"tables", std::move(ts)},
                         {"open_bills", std::move(bs)},
                         {"active_orders", std::move(os)},
                         {"guest_requests", std::move(gs)},
                         {"menu", menu_json()},
                         {"last_event_id", last_event ? Value(fmt::format("evt-{}", last_event)) : Value()}});
  }

  // The figures of one day from its bills.
  Value summary_json(Date d) const {
    // Figures for the day d built from its bills, grouped into payments, products, categories,
    // cancellations, voids and rooms.
    Totals sum;
    std::int64_t complimentary = 0;
    std::uint32_t bill_count = 0, order_count = 0;
    std::optional<Time> first_opened, last_closed;
    struct Pay {
      std::string method;
      std::optional<std::string> label;
      std::uint32_t count = 0;
      std::int64_t amount = 0, tip = 0;
    };
    std::vector<Pay> pays;
    struct Sales {
      std::string key, name;
      std::uint32_t quantity = 0;
      std::int64_t amount = 0;
    };
    std::vector<Sales> products, cats;
    struct Reason {
      std::string code, label;
      std::uint32_t count = 0;
      std::int64_t amount = 0;
    };
    std::vector<Reason> cancelled, voided;
    struct RoomLine {
      std::string name;
      std::uint32_t bills = 0;
      std::int64_t revenue = 0;
    };
    std::vector<RoomLine> room_lines;
    // Adds to the entry with the same key or appends a new one, so entries keep first-seen order;
    // a negative quantity adds 0 to the count.
    auto sales = [](std::vector<Sales>& list, const std::string& key, const std::string& name, std::int64_t q,
                    std::int64_t a) {
      auto it = std::find_if(list.begin(), list.end(), [&](const Sales& s) { return s.key == key; });
      if (it == list.end()) it = list.insert(list.end(), Sales{key, name});
      it->quantity += static_cast<std::uint32_t>(std::max<std::int64_t>(q, 0));
      it->amount = add_sat(it->amount, a);
    };
    // Groups by code and label together, so two OTHER reasons with different texts stay on
    // separate lines.
    auto reason = [](std::vector<Reason>& list, const std::string& code, const std::string& label, std::int64_t a) {
      auto it = std::find_if(list.begin(), list.end(),
                             [&](const Reason& r) { return r.code == code && r.label == label; });
      if (it == list.end()) it = list.insert(list.end(), Reason{code, label});
      ++it->count;
      it->amount = add_sat(it->amount, a);
    };
    // Every bill of the day that is not VOID counts, open ones included, with their totals as they
    // stand.
    for (const auto& b : bills) {
      if (b.day != d || b.status == "VOID") continue;
      const Totals t = totals(b);
      ++bill_count;
      sum.subtotal = add_sat(sum.subtotal, t.subtotal);
      sum.discount = add_sat(sum.discount, t.discount);
      sum.total = add_sat(sum.total, t.total);
      sum.paid = add_sat(sum.paid, t.paid);
      sum.tip = add_sat(sum.tip, t.tip);
      if (!first_opened || b.opened < *first_opened) first_opened = b.opened;
      // last_closed is the latest closing time among the day's bills; open bills leave it alone.
      if (b.closed && (!last_closed || *b.closed > *last_closed)) last_closed = b.closed;
      const Table* tb = table(b.table_id);
      const Room* rm = tb ? room(tb->room_id) : nullptr;
      const std::string room_name = rm ? rm->name : std::string();
      // Bills are grouped by room name; a bill whose table or room is unknown goes under an empty
      // name.
      auto rit = std::find_if(room_lines.begin(), room_lines.end(), [&](const RoomLine& r) { return r.name == room_name; });
      if (rit == room_lines.end()) rit = room_lines.insert(room_lines.end(), RoomLine{room_name});
      ++rit->bills;
      rit->revenue = add_sat(rit->revenue, t.total);
      for (const auto& p : b.payments) {
        if (p.status != "RECORDED") continue;
        // Only OTHER payments are split by label; a label on a CASH or CARD payment is ignored
        // here.
        std::optional<std::string> label = p.method == "OTHER" ? p.other_label : std::nullopt;
        auto it = std::find_if(pays.begin(), pays.end(), [&](const Pay& x) { return x.method == p.method && x.label == label; });
        if (it == pays.end()) it = pays.insert(pays.end(), Pay{p.method, label});
        ++it->count;
        it->amount = add_sat(it->amount, p.amount);
        it->tip = add_sat(it->tip, p.tip);
      }
      for (const auto& oid : b.orders) {
        const Order* o = order(oid);
        if (!o) continue;
        // A cancelled or rejected order goes to the cancelled list with its full order total and
        // adds nothing else.
        if (!counted(*o)) {
          reason(cancelled, o->reason_code, o->reason_label, order_total(*o));
          continue;
        }
        // Orders still awaiting confirmation are neither counted nor sold.
        if (o->status == "PENDING_CONFIRMATION") continue;
        ++order_count;
        for (const auto& l : o->lines) {
          // A voided line is listed under its reason; complimentary ones are also added to
          // complimentary_minor, so those amounts appear in both places.
          if (l.voided) {
            reason(voided, l.void_code, l.void_label, l.line_total);
            if (l.void_code == "COMPLIMENTARY") complimentary = add_sat(complimentary, l.line_total);
            continue;
          }
          // Products are keyed by id but named by their Turkish name; categories are keyed and
          // named by the category's name.
          sales(products, l.product_id, l.name_tr, l.quantity, l.line_total);
          sales(cats, l.category, l.category, l.quantity, l.line_total);
        }
      }
    }
    json::Array pay_lines, product_lines, category_lines, cancelled_lines, voided_lines, rooms_out;
    for (const auto& p : pays) {
      pay_lines.push_back(json::object({{"method", p.method},
                                        {"label", p.label},
                                        {"count", p.count},
                                        {"amount_minor", json::money(p.amount)},
                                        {"tip_minor", json::money(p.tip)}}));
    }
    for (const auto& s : products) {
      product_lines.push_back(json::object({{"name", s.name}, {"quantity", s.quantity}, {"amount_minor", json::money(s.amount)}}));
    }
    // Categories in menu order.
    for (const auto& c : categories) {
      // Sales recorded for a category name that is no longer in the menu are not written.
      for (const auto& s : cats) {
        if (s.key == c.name) {
          category_lines.push_back(
              json::object({{"name", s.name}, {"quantity", s.quantity}, {"amount_minor", json::money(s.amount)}}));
        }
      }
    }
    for (const auto& r : cancelled) {
      cancelled_lines.push_back(json::object(
          {{"code", r.code}, {"label", r.label}, {"count", r.count}, {"amount_minor", json::money(r.amount)}}));
    }
    for (const auto& r : voided) {
      voided_lines.push_back(json::object(
          {{"code", r.code}, {"label", r.label}, {"count", r.count}, {"amount_minor", json::money(r.amount)}}));
    }
    for (const auto& r : room_lines) {
      rooms_out.push_back(
          json::object({{"name", r.name}, {"bill_count", r.bills}, {"revenue_minor", json::money(r.revenue)}}));
    }
    // average_bill_minor is truncating integer division: 10001 over 2 bills gives 5000, and it is
    // 0 when there are no bills. waiters is always an empty array.
    return json::object({{"revenue_minor", json::money(sum.total)},
                         {"gross_minor", json::money(sum.subtotal)},
                         {"discount_minor", json::money(sum.discount)},
                         {"complimentary_minor", json::money(complimentary)},
                         {"collected_minor", json::money(sum.paid)},
                         {"tips_minor", json::money(sum.tip)},
                         {"bill_count", bill_count},
                         {"order_count", order_count},
                         {"average_bill_minor", json::money(bill_count ? sum.total / bill_count : 0)},
                         {"first_opened_at", first_opened ? Value(instant(*first_opened)) : Value()},
                         {"last_closed_at", last_closed ? Value(instant(*last_closed)) : Value()},
                         {"payments", std::move(pay_lines)},
                         {"products", std::move(product_lines)},
                         {"categories", std::move(category_lines)},
                         {"cancelled_orders", std::move(cancelled_lines)},
                         {"voided_items", std::move(voided_lines)},
                         {"rooms", std::move(rooms_out)},
                         {"waiters", json::Array{}}});
  }

  // The current day as it stands. Bills still open on it are listed as blocking and their pending
  // orders are summed; close_day refuses while either is non-zero.
  Value open_day_json() const {
    json::Array blocking;
    std::uint32_t pending = 0;
    for (const auto& b : bills) {
      if (b.day != today || b.status != "OPEN") continue;
      const Table* t = table(b.table_id);
      const Room* r = t ? room(t->room_id) : nullptr;
      blocking.push_back(json::object({{"bill_id", b.id},
                                       {"number_label", fmt::format("A-{}", b.number)},
                                       {"table_label", t ? t->label : std::string()},
                                       {"room_name", r ? r->name : std::string()}}));
      pending += totals(b).pending_orders;
    }
    return json::object({{"date", date_text(today)},
                         {"status", "OPEN"},
                         {"current", true},
                         {"summary", summary_json(today)},
                         {"closed_at", nullptr},
                         {"auto", false},
                         {"open_bills", std::move(blocking)},
                         {"pending_orders", pending}});
  }

  // The current day is built live; earlier days come from closed_days. A well-formed date that is
  // neither gives nullopt, which the route answers with 404.
  std::optional<Value> day_json(std::string_view date) const {
    auto d = parse_date(date);
    if (!d) return std::nullopt;
    if (*d == today) return open_day_json();
    auto it = closed_days.find(std::string(date));
    if (it == closed_days.end()) return std::nullopt;
    return it->second;
  }

  // ---- events ----
  // Sends an event to every open stream and keeps it for streams resumed later.
  std::string emit(std::string_view type, std::optional<std::string> room_id, Value data) {
    // The counter rises before the id is made, so the first event ever is evt-1.
    ++last_event;
    const std::string id = fmt::format("evt-{}", last_event);
    Value envelope = json::object(
        {{"id", id}, {"type", std::string(type)}, {"version", 1}, {"room_id", room_id}, {"data", std::move(data)}});
    // Server-sent-events framing: an id line, one data line holding the compact envelope, and a
    // blank line to end the event.
    std::string text = fmt::format("id: {}\ndata: {}\n\n", id, json::write(envelope));
    history.emplace_back(last_event, text);
    while (history.size() > opt.event_history) history.pop_front();
    // Kept in history before pushing, so a stream that cannot get it now, being muted or withheld,
    // may still receive it later on resume.
    push_all(text);
    return id;
  }
  // What carries the business: an event or a resync.
  void push_all(const std::string& text) {
    // Withheld streams get neither events nor resyncs; keep-alive comments still reach them
    // through push_comment.
    if (withheld) return;
    push_comment(text);
  }
  // Text that reaches a stream whose events are withheld: a keep-alive comment.
  void push_comment(const std::string& text) {
    // Ended streams are dropped before the mute check, so the list is pruned even while muted.
    std::erase_if(streams, [](const Stream& s) { return s.feed->ended(); });
    // Muted streams get nothing at all, keep-alives included.
    if (muted) return;
    for (auto& s : streams) s.feed->push(text);
  }
  // nullopt for an unknown table, which makes the envelope's room_id null.
  std::optional<std::string> room_of(std::string_view table_id) const {
    const Table* t = table(table_id);
    if (!t) return std::nullopt;
    return t->room_id;
  }
  void emit_order(std::string_view type, const Order& o) {
    emit(type, room_of(o.table_id), json::object({{"order_id", o.id}, {"bill_id", o.bill_id}, {"table_id", o.table_id}}));
  }
  void emit_bill(std::string_view type, const Bill& b) {
    emit(type, room_of(b.table_id), json::object({{"bill_id", b.id}, {"table_id", b.table_id}}));
  }

  // ---- orders ----
  // The lines of an order from what was asked; throws a Refusal (422) naming the fault.
  std::vector<Line> make_lines(const json::Array& items) {
    // An order needs at least one item. A Refusal from any item stops the whole order, so no line
    // ids are kept from a refused order even though fresh() may already have used some numbers.
    if (items.empty()) refuse(422, "ORDER_EMPTY", "Sipariş boş olamaz.");
    std::vector<Line> lines;
    for (const auto& item : items) {
      // Each item must have product_id and quantity and may have modifier_ids and note; shape
      // faults are found before the product is looked up.
      expect_object(item, "sipariş kalemi", {"product_id", "quantity"}, {"modifier_ids", "note"});
      const std::string& pid = string_member(item, "product_id");
      const std::int64_t q = int_member(item, "quantity");
      std::vector<std::string> chosen;
      if (const Value* mids = item.find("modifier_ids")) {
        if (!mids->is_array()) invalid("\"modifier_ids\" bir dizi olmalı");
        // An empty modifier_ids array is refused, the field must be left out instead; load drops
        // empty arrays before calling here.
        if (mids->as_array().empty()) invalid("boş \"modifier_ids\" gönderilmez");
        for (const auto& id : mids->as_array()) {
          if (!id.is_string()) invalid("\"modifier_ids\" metinlerden oluşmalı");
          chosen.push_back(std::get<std::string>(id.v));
        }
      }
      const Category* cat = nullptr;
      const Product* p = product(pid, &cat);
      // Refusals come in this order: unknown product, sold out, unpriced, then quantity outside
      // 1..255; an unknown product with quantity 0 is reported as not found.
      if (!p) refuse(422, "PRODUCT_NOT_FOUND", fmt::format("Ürün bulunamadı: {}", pid));
      if (p->sold_out) refuse(422, "PRODUCT_SOLD_OUT", fmt::format("{} tükendi.", p->name));
      if (!p->price) refuse(422, "PRODUCT_UNPRICED", fmt::format("{} için fiyat tanımlı değil.", p->name));
      if (q < 1 || q > 255) refuse(422, "INVALID_QUANTITY", "Adet 1 ile 255 arasında olmalı.");
      Line l;
      l.id = fresh("li");
      l.product_id = p->id;
      l.name = p->name_en.empty() ? p->name : p->name_en;
      l.name_tr = p->name;
      l.quantity = static_cast<std::int32_t>(q);
      l.note = optional_string(item, "note");
      l.category = cat->name;
      std::int64_t unit = *p->price;
      // matched ties each chosen modifier to one group and one count, so an id listed twice adds
      // its delta once, and an id in two groups counts only in the first.
      std::set<std::string> matched;
      for (const auto& gid : p->groups) {
        const ModifierGroup* g = group(gid);
        if (!g) continue;
        std::int32_t count = 0;
        for (const auto& mod : g->modifiers) {
          if (std::find(chosen.begin(), chosen.end(), mod.id) == chosen.end() || matched.count(mod.id)) continue;
          matched.insert(mod.id);
          ++count;
          unit = add_sat(unit, mod.delta);
          l.modifiers.push_back(mod);
        }
        // A required group needs at least one choice even when its min is 0 or 1; a larger min
        // stands as given. Required with min 0 needs 1; not required with min 2 needs 2; not
        // required with min 0 needs none.
        const std::int32_t min = (g->required && g->min < 2) ? 1 : g->min;
        if (count < min) {
          refuse(422, "MODIFIER_SELECTION",
                 min == 1 ? fmt::format("“{}” için bir seçim yapın.", g->name)
                          : fmt::format("“{}” için en az {} seçim yapın.", g->name, min));
        }
        // max 0 means no upper limit.
        if (g->max > 0 && count > g->max) {
          refuse(422, "MODIFIER_SELECTION", fmt::format("“{}” için en çok {} seçim yapılabilir.", g->name, g->max));
        }
      }
      // Any chosen id that matched no group of this product is refused, after the group counts
      // have passed.
      for (const auto& id : chosen) {
        if (!matched.count(id)) refuse(422, "MODIFIER_NOT_FOUND", fmt::format("Seçenek bu ürüne ait değil: {}", id));
      }
      l.unit_price = unit;
      // Price 4500 with one +500 modifier and quantity 2 gives unit 5000 and a line total of
      // 10000.
      l.line_total = mul_sat(unit, l.quantity);
      lines.push_back(std::move(l));
    }
    return lines;
  }

  // Returns a reference to the new last element, which any later push_back on bills can
  // invalidate. The bill's day is the current business day, not the clock's date.
  Bill& new_bill(std::string_view table_id) {
    Bill b;
    b.id = fresh("bill");
    b.number = next_bill_number++;
    b.day = today;
    b.table_id = std::string(table_id);
    b.opened = now();
    bills.push_back(std::move(b));
    return bills.back();
  }

  // Adds an order to the table's open bill, opening one when there is none.
  Order& place_order(std::string_view table_id, std::vector<Line> lines, std::string source, std::string status,
                     std::optional<std::string> note, std::string locale, Time created) {
    // Reuses the table's open bill or opens one whose opened time is the order's time, so scenario
    // orders placed in the past open bills in the past.
    Bill* b = open_bill(table_id);
    bool opened = false;
    if (!b) {
      b = &new_bill(table_id);
      b->opened = created;
      opened = true;
    }
    Order o;
    o.id = fresh("ord");
    o.number = next_order_number++;
    o.bill_id = b->id;
    o.table_id = std::string(table_id);
    // The order's day is the current business day even when created lies in the past.
    o.day = today;
    o.status = std::move(status);
    o.source = std::move(source);
    o.locale = std::move(locale);
    o.note = std::move(note);
    o.lines = std::move(lines);
    o.created = o.updated = created;
    b->orders.push_back(o.id);
    ++b->version;
    orders.push_back(std::move(o));
    // bill.opened is emitted before order.created, so a listener sees the bill before the order on
    // it.
    if (opened) emit_bill("bill.opened", *b);
    emit_order("order.created", orders.back());
    // The reference is to the last element of orders and stays valid only until the next order is
    // pushed.
    return orders.back();
  }

  // A staff action on a table answers its waiter call.
  void waiter_answered(std::string_view table_id) {
    // Ids are gathered first because resolve erases from requests, which would break a loop over
    // it. Bill requests are left in place.
    std::vector<std::string> gone;
    for (const auto& r : requests) {
      if (r.table_id == table_id && r.kind == "CALL_WAITER") gone.push_back(r.id);
    }
    for (const auto& id : gone) resolve(id);
  }
  // Copies the request before erasing it so the event can still name its table; false for an
  // unknown id, with no event.
  bool resolve(std::string_view id) {
    auto it = std::find_if(requests.begin(), requests.end(), [&](const GuestRequest& r) { return r.id == id; });
    if (it == requests.end()) return false;
    GuestRequest r = *it;
    requests.erase(it);
    emit("guest_request.resolved", room_of(r.table_id), json::object({{"request_id", r.id}, {"table_id", r.table_id}}));
    return true;
  }

  // auto_accept wins over the mode. FIRST_ORDER asks for confirmation only while the table has no
  // open bill, so later orders on that bill arrive NEW; any other mode gives NEW.
  std::string guest_status(std::string_view table_id) const {
    if (setting_bool("auto_accept")) return "ACCEPTED";
    const std::string mode = setting_text("confirmation_mode");
    if (mode == "EVERY_ORDER") return "PENDING_CONFIRMATION";
    if (mode == "FIRST_ORDER" && !open_bill(table_id)) return "PENDING_CONFIRMATION";
    return "NEW";
  }

  // ---- the remote commands; each validates all before it changes anything ----
  Bill& open_bill_checked(std::string_view id) {
    // 404 for an unknown bill, 409 for one that is closed or void.
    Bill* b = bill(id);
    if (!b) refuse(404, "BILL_NOT_FOUND", "Adisyon bulunamadı.");
    if (b->status != "OPEN") refuse(409, "BILL_NOT_OPEN", "Adisyon açık değil.");
    return *b;
  }

  // Checks run in order: body shape, known target status, order exists, reason fits the target,
  // version matches, move allowed, bill open. Only when all pass does it change the order, bump
  // both versions and emit order.updated.
  Value transition(const RecordedRequest& req, const Value& body) {
    expect_object(body, "gövde", {"to", "version"}, {"reason"});
    const std::string& to = string_member(body, "to");
    const std::int64_t version = int_member(body, "version");
    if (!order_statuses().count(to)) invalid(fmt::format("bilinmeyen durum \"{}\"", to));
    // params hold the route's {} parts in order; here the order id.
    Order* o = order(req.params.at(0));
    if (!o) refuse(404, "ORDER_NOT_FOUND", "Sipariş bulunamadı.");
    std::string code, label;
    // A reason is accepted only with REJECTED, and REJECTED must have one. OTHER needs a text,
    // which becomes the label; the two fixed codes forbid text and take their Turkish labels.
    if (const Value* reason = body.find("reason")) {
      if (to != "REJECTED") invalid("\"reason\" yalnız reddederken gönderilir");
      expect_object(*reason, "\"reason\"", {"type"}, {"text"});
      code = string_member(*reason, "type");
      if (code == "OTHER") {
        const Value* text = reason->find("text");
        if (!text || !text->is_string()) invalid("\"OTHER\" gerekçesinin \"text\" alanı olmalı");
        label = std::get<std::string>(text->v);
      } else if (code == "NO_ONE_AT_TABLE" || code == "WRONG_TABLE") {
        if (reason->find("text")) invalid("\"text\" yalnız \"OTHER\" gerekçesinde olur");
        label = reject_label(code);
      } else {
        invalid(fmt::format("bilinmeyen gerekçe \"{}\"", code));
      }
    } else if (to == "REJECTED") {
      refuse(422, "REASON_REQUIRED", "Reddetmek için bir gerekçe seçin.");
    }
    // A stale version answers 409 even when the move itself would be allowed.
    if (version != o->version) refuse(409, "VERSION_CONFLICT", "Sipariş başka bir yerde değişti; yeniden deneyin.");
    if (!transition_allowed(o->status, to)) {
      refuse(409, "INVALID_TRANSITION", fmt::format("Sipariş {} durumundan {} durumuna geçemez.", o->status, to));
    }
    if (Bill* b = bill(o->bill_id); !b || b->status != "OPEN") refuse(409, "BILL_NOT_OPEN", "Adisyon açık değil.");
    o->status = to;
    if (to == "REJECTED") {
      o->reason_code = code;
      o->reason_label = label;
    } else if (to == "CANCELLED") {
      o->reason_code = "CANCELLED";
      o->reason_label = reject_label("CANCELLED");
    }
    ++o->version;
    o->updated = now();
    // The bill is looked up again because b existed only inside the if statement above, which has
    // shown that it exists.
    ++bill(o->bill_id)->version;
    emit_order("order.updated", *o);
    return order_json(*o);
  }

  // Opening a bill counts as a staff action at the table: after bill.opened is emitted, the
  // table's waiter calls are resolved.
  Value open_bill_command(const RecordedRequest&, const Value& body) {
    expect_object(body, "gövde", {"table_id"});
    const std::string& tid = string_member(body, "table_id");
    const Table* t = table(tid);
    if (!t) refuse(404, "TABLE_NOT_FOUND", "Masa bulunamadı.");
    if (t->archived) refuse(422, "TABLE_ARCHIVED", "Bu masa arşivde.");
    if (open_bill(tid)) refuse(409, "TABLE_HAS_OPEN_BILL", "Bu masada zaten açık bir adisyon var.");
    Bill& b = new_bill(tid);
    emit_bill("bill.opened", b);
    waiter_answered(tid);
    // Reads the bill back by id rather than through the reference b, which stays in use across
    // waiter_answered.
    return bill_detail_json(*bill(b.id));
  }

  // Staff orders skip confirmation: they are placed ACCEPTED with source STAFF and locale tr
  // unless given, and open a bill when the table has none.
  Value create_order(const RecordedRequest&, const Value& body) {
    expect_object(body, "gövde", {"items", "table_id"}, {"locale", "note"});
    const std::string& tid = string_member(body, "table_id");
    const Value* items = body.find("items");
    // items is required by expect_object above, so find cannot return null here.
    if (!items->is_array()) invalid("\"items\" bir dizi olmalı");
    auto locale = optional_string(body, "locale");
    auto note = optional_string(body, "note");
    const Table* t = table(tid);
    if (!t) refuse(404, "TABLE_NOT_FOUND", "Masa bulunamadı.");
    if (t->archived) refuse(422, "TABLE_ARCHIVED", "Bu masa arşivde.");
    auto lines = make_lines(items->as_array());
    Order& o = place_order(tid, std::move(lines), "STAFF", "ACCEPTED", std::move(note), locale.value_or("tr"), now());
    // The id is kept so the order is read back by id once waiter_answered has run.
    const std::string id = o.id;
    waiter_answered(tid);
    return order_json(*order(id));
  }

  // Shape checks first, then the bill must be open, then the amount rules against the bill's
  // current totals, then the line ids; nothing is stored until all pass.
  Value record_payment(const RecordedRequest& req, const Value& body) {
    expect_object(body, "gövde", {"amount_minor", "method"}, {"line_ids", "other_label", "tendered_minor", "tip_minor"});
    const std::string& method = string_member(body, "method");
    if (method != "CASH" && method != "CARD" && method != "OTHER") invalid(fmt::format("bilinmeyen ödeme yolu \"{}\"", method));
    const std::int64_t amount = money_member(body, "amount_minor");
    const auto tip = optional_money(body, "tip_minor");
    const auto tendered = optional_money(body, "tendered_minor");
    auto other = optional_string(body, "other_label");
    std::optional<std::vector<std::string>> line_ids;
    if (const Value* ids = body.find("line_ids")) {
      if (!ids->is_array()) invalid("\"line_ids\" bir dizi olmalı");
      line_ids.emplace();
      for (const auto& id : ids->as_array()) {
        if (!id.is_string()) invalid("\"line_ids\" metinlerden oluşmalı");
        line_ids->push_back(std::get<std::string>(id.v));
      }
    }
    Bill& b = open_bill_checked(req.params.at(0));
    const Totals t = totals(b);
    // amount must be from 1 to remaining; a tip may be 0 or more and is not limited by remaining.
    if (amount <= 0) refuse(422, "INVALID_AMOUNT", "Ödeme tutarı sıfırdan büyük olmalı.");
    if (tip && *tip < 0) refuse(422, "INVALID_AMOUNT", "Bahşiş eksi olamaz.");
    if (amount > t.remaining) refuse(422, "PAYMENT_EXCEEDS_REMAINING", "Ödeme kalan tutarı aşıyor.");
    const std::int64_t due = add_sat(amount, tip.value_or(0));
    // tendered must cover amount plus tip. Amount 15000, tip 1000 and tendered 20000 give due
    // 16000 and change 4000.
    if (tendered && *tendered < due) refuse(422, "TENDERED_TOO_LOW", "Verilen tutar ödenecek tutardan az.");
    if (line_ids) {
      for (const auto& id : *line_ids) {
        bool found = false;
        for (const auto& oid : b.orders) {
          const Order* o = order(oid);
          if (!o) continue;
          // A line id passes when it names a non-voided line of any order on this bill, whatever
          // that order's status.
          for (const auto& l : o->lines) found = found || (l.id == id && !l.voided);
        }
        if (!found) refuse(422, "LINE_NOT_FOUND", fmt::format("Kalem bu adisyonda yok: {}", id));
      }
    }
    Payment p;
    p.id = fresh("pay");
    p.method = method;
    p.other_label = std::move(other);
    p.amount = amount;
    p.tip = tip.value_or(0);
    p.tendered = tendered;
    if (tendered) p.change = *tendered - due;
    p.line_ids = std::move(line_ids);
    p.device_id = device_id;
    p.recorded = now();
    b.payments.push_back(std::move(p));
    ++b.version;
    emit_bill("bill.payment_recorded", b);
    waiter_answered(b.table_id);
    return bill_detail_json(b);
  }

  // params are the bill id and the payment id. Only payments on an open bill can be voided; the
  // payment stays listed with its reason and time and stops counting toward paid.
  Value void_payment(const RecordedRequest& req, const Value& body) {
    expect_object(body, "gövde", {"reason"});
    const std::string& reason = string_member(body, "reason");
    Bill& b = open_bill_checked(req.params.at(0));
    auto it = std::find_if(b.payments.begin(), b.payments.end(), [&](const Payment& p) { return p.id == req.params.at(1); });
    if (it == b.payments.end()) refuse(404, "PAYMENT_NOT_FOUND", "Ödeme bulunamadı.");
    if (it->status != "RECORDED") refuse(409, "PAYMENT_ALREADY_VOIDED", "Bu ödeme zaten iptal edildi.");
    if (reason.empty()) refuse(422, "REASON_REQUIRED", "İptal için bir gerekçe yazın.");
    it->status = "VOIDED";
    it->void_reason = reason;
    it->voided_at = now();
    ++b.version;
    emit_bill("bill.payment_voided", b);
    return bill_detail_json(b);
  }

  // A null discount clears it; otherwise a PERCENT of 1 to 10000 basis points or a positive AMOUNT
  // replaces any earlier discount.
  Value set_discount(const RecordedRequest& req, const Value& body) {
    expect_object(body, "gövde", {"discount"}, {"reason"});
    auto reason = optional_string(body, "reason");
    const Value& d = *body.find("discount");
    std::optional<DiscountSet> next;
    if (!d.is_null()) {
      if (!d.is_object()) invalid("\"discount\" bir nesne ya da null olmalı");
      const std::string& type = string_member(d, "type");
      DiscountSet s;
      if (type == "PERCENT") {
        expect_object(d, "\"discount\"", {"basis_points", "type"});
        s.percent = true;
        s.value = int_member(d, "basis_points");
        // Values outside 0..65535 are malformed and answer 400; values in range but 0 or above
        // 10000 are refused by rule with 422.
        if (s.value < 0 || s.value > 65535) invalid("\"basis_points\" 0 ile 65535 arasında olmalı");
        if (s.value == 0 || s.value > 10000) refuse(422, "INVALID_DISCOUNT", "İndirim yüzdesi %0,01 ile %100 arasında olmalı.");
      } else if (type == "AMOUNT") {
        expect_object(d, "\"discount\"", {"amount_minor", "type"});
        s.percent = false;
        s.value = money_member(d, "amount_minor");
        if (s.value <= 0) refuse(422, "INVALID_DISCOUNT", "İndirim tutarı sıfırdan büyük olmalı.");
      } else {
        invalid(fmt::format("bilinmeyen indirim türü \"{}\"", type));
      }
      s.reason = reason.value_or("");
      s.set_at = now();
      next = s;
    }
    // The bill is checked only after the body, so a malformed body on a closed bill answers 400
    // rather than 409.
    Bill& b = open_bill_checked(req.params.at(0));
    b.discount = next;
    ++b.version;
    emit_bill("bill.discount_set", b);
    return bill_detail_json(b);
  }

  // The reason is checked first: OTHER needs a text as its label, the three fixed codes forbid
  // text and take their Turkish labels.
  Value void_line(const RecordedRequest& req, const Value& body) {
    expect_object(body, "gövde", {"reason"});
    const Value& reason = *body.find("reason");
    expect_object(reason, "\"reason\"", {"type"}, {"text"});
    const std::string& code = string_member(reason, "type");
    std::string label;
    if (code == "OTHER") {
      const Value* text = reason.find("text");
      if (!text || !text->is_string()) invalid("\"OTHER\" gerekçesinin \"text\" alanı olmalı");
      label = std::get<std::string>(text->v);
    } else if (code == "COMPLIMENTARY" || code == "WRONG_ORDER" || code == "CUSTOMER_CHANGED") {
      if (reason.find("text")) invalid("\"text\" yalnız \"OTHER\" gerekçesinde olur");
      label = void_label(code);
    } else {
      invalid(fmt::format("bilinmeyen gerekçe \"{}\"", code));
    }
    Bill& b = open_bill_checked(req.params.at(0));
    Line* line = nullptr;
    Order* owner = nullptr;
    // The line is searched across every order of the bill, whatever the order's status; a second
    // order holding the same id would win.
    for (const auto& oid : b.orders) {
      Order* o = order(oid);
      if (!o) continue;
      for (auto& l : o->lines) {
        if (l.id == req.params.at(1)) {
          line = &l;
          owner = o;
        }
      }
    }
    if (!line) refuse(404, "LINE_NOT_FOUND", "Kalem bulunamadı.");
    if (line->voided) refuse(409, "LINE_ALREADY_VOIDED", "Bu kalem zaten ikram ya da iptal.");
    line->voided = true;
    line->void_code = code;
    line->void_label = label;
    // Voiding bumps the order's and the bill's versions and emits order.updated, then
    // bill.line_voided.
    ++owner->version;
    owner->updated = now();
    ++b.version;
    emit_order("order.updated", *owner);
    emit_bill("bill.line_voided", b);
    return bill_detail_json(b);
  }

  // Closing needs no orders awaiting confirmation and remaining exactly 0.
  Value close_bill(const RecordedRequest& req, const Value& body) {
    expect_object(body, "gövde", {});
    Bill& b = open_bill_checked(req.params.at(0));
    const Totals t = totals(b);
    if (t.pending_orders > 0) refuse(409, "BILL_HAS_PENDING_ORDERS", "Onay bekleyen siparişler varken adisyon kapatılamaz.");
    if (t.remaining != 0) refuse(409, "BILL_NOT_SETTLED", "Adisyonda ödenmemiş tutar var.");
    const Time at = now();
    b.status = "CLOSED";
    b.closed = at;
    ++b.version;
    // What is still with the kitchen is served by the time the bill is paid.
    for (const auto& oid : b.orders) {
      Order* o = order(oid);
      if (o && active(*o)) {
        o->status = "DELIVERED";
        ++o->version;
        o->updated = at;
      }
    }
    // Every guest request of the table is resolved, bill requests included, but only after
    // bill.closed has been sent.
    std::vector<std::string> answered;
    for (const auto& r : requests) {
      if (r.table_id == b.table_id) answered.push_back(r.id);
    }
    emit_bill("bill.closed", b);
    for (const auto& id : answered) resolve(id);
    return bill_detail_json(b);
  }

  // Only a CLOSED bill of the current business day whose table has no other open bill can be
  // reopened; its orders keep the DELIVERED status that closing gave them.
  Value reopen_bill(const RecordedRequest& req, const Value& body) {
    expect_object(body, "gövde", {"reason"});
    const std::string& reason = string_member(body, "reason");
    Bill* b = bill(req.params.at(0));
    if (!b) refuse(404, "BILL_NOT_FOUND", "Adisyon bulunamadı.");
    if (b->status != "CLOSED") refuse(409, "BILL_NOT_CLOSED", "Yalnız kapalı bir adisyon yeniden açılabilir.");
    if (b->day != today) refuse(409, "BUSINESS_DAY_CLOSED", "Adisyonun iş günü kapandı.");
    if (open_bill(b->table_id)) refuse(409, "TABLE_HAS_OPEN_BILL", "Bu masada zaten açık bir adisyon var.");
    if (reason.empty()) refuse(422, "REASON_REQUIRED", "Yeniden açmak için bir gerekçe yazın.");
    b->status = "OPEN";
    b->closed.reset();
    ++b->version;
    emit_bill("bill.reopened", *b);
    return bill_detail_json(*b);
  }

  // Orders follow the bill to the new table and each gets a new version; the bill.moved event
  // carries the target table's room.
  Value move_bill(const RecordedRequest& req, const Value& body) {
    expect_object(body, "gövde", {"table_id"});
    const std::string& tid = string_member(body, "table_id");
    Bill& b = open_bill_checked(req.params.at(0));
    const Table* t = table(tid);
    if (!t) refuse(404, "TABLE_NOT_FOUND", "Masa bulunamadı.");
    if (tid == b.table_id) refuse(422, "SAME_TABLE", "Adisyon zaten bu masada.");
    if (t->archived) refuse(422, "TABLE_ARCHIVED", "Bu masa arşivde.");
    if (open_bill(tid)) refuse(409, "TABLE_HAS_OPEN_BILL", "Hedef masada açık bir adisyon var.");
    const std::string from = b.table_id;
    b.table_id = tid;
    ++b.version;
    const Time at = now();
    for (const auto& oid : b.orders) {
      if (Order* o = order(oid)) {
        o->table_id = tid;
        ++o->version;
        o->updated = at;
      }
    }
    emit("bill.moved", room_of(tid), json::object({{"bill_id", b.id}, {"from_table_id", from}, {"table_id", tid}}));
    return bill_detail_json(b);
  }

  // The target must be open and the source a different open bill. Orders and payments move to the
  // target, whose own discount now applies to the combined subtotal; the source's discount is
  // dropped and it becomes VOID with merged_into set, so it leaves the day's figures.
  Value merge_bills(const RecordedRequest& req, const Value& body) {
    expect_object(body, "gövde", {"source_bill_id"});
    const std::string& sid = string_member(body, "source_bill_id");
    Bill& target = open_bill_checked(req.params.at(0));
    if (sid == target.id) refuse(422, "SAME_BILL", "Bir adisyon kendisiyle birleştirilemez.");
    Bill* source = bill(sid);
    if (!source) refuse(404, "BILL_NOT_FOUND", "Birleştirilecek adisyon bulunamadı.");
    if (source->status != "OPEN") refuse(409, "BILL_NOT_OPEN", "Birleştirilecek adisyon açık değil.");
    const Time at = now();
    for (const auto& oid : source->orders) {
      if (Order* o = order(oid)) {
        o->bill_id = target.id;
        o->table_id = target.table_id;
        ++o->version;
        o->updated = at;
      }
      target.orders.push_back(oid);
    }
    for (auto& p : source->payments) target.payments.push_back(std::move(p));
    source->orders.clear();
    source->payments.clear();
    source->discount.reset();
    source->status = "VOID";
    source->merged_into = target.id;
    source->closed = at;
    ++source->version;
    ++target.version;
    emit("bill.merged", room_of(target.table_id), json::object({{"bill_id", target.id}, {"source_bill_id", sid}}));
    return bill_detail_json(target);
  }

  // Refusals in order: malformed date 404, already closed 409, not the current day 404, open bills
  // 409, pending orders 409.
  Value close_day(const RecordedRequest& req, const Value& body) {
    expect_object(body, "gövde", {});
    auto d = parse_date(req.params.at(0));
    if (!d) refuse(404, "BUSINESS_DAY_NOT_FOUND", "İş günü bulunamadı.");
    if (closed_days.count(date_text(*d))) refuse(409, "BUSINESS_DAY_CLOSED", "Bu iş günü zaten kapandı.");
    if (*d != today) refuse(404, "BUSINESS_DAY_NOT_FOUND", "İş günü bulunamadı.");
    Value open = open_day_json();
    if (!open.find("open_bills")->as_array().empty()) {
      refuse(409, "BUSINESS_DAY_HAS_OPEN_BILLS", "Açık adisyonlar varken iş günü kapatılamaz.");
    }
    if (open.find("pending_orders")->as_int() > 0) {
      refuse(409, "BUSINESS_DAY_HAS_PENDING_ORDERS", "Onay bekleyen siparişler varken iş günü kapatılamaz.");
    }
    // The record copies the day's summary at this moment; it is not recomputed later, even if
    // bills of that day change.
    Value closed = json::object({{"date", date_text(today)},
                                 {"status", "CLOSED"},
                                 {"current", false},
                                 {"summary", summary_json(today)},
                                 {"closed_at", instant(now())},
                                 {"auto", false},
                                 {"open_bills", json::Array{}},
                                 {"pending_orders", 0}});
    closed_days[date_text(today)] = closed;
    // The current day moves on by one calendar day whatever the clock says; business_day.closed is
    // then emitted with no room.
    today = Date(date::sys_days(today) + date::days(1));
    emit("business_day.closed", std::nullopt, json::object({{"date", closed.find("date")->as_string()}}));
    return closed;
  }

  // ---- requests ----
  std::optional<Reply> check_token(const RecordedRequest& req) const {
    // Only "Bearer <token>" with a known token passes. A revoked token answers 403 and anything
    // else 401; nullopt means carry on.
    auto auth = req.header("Authorization");
    if (auth && auth->rfind("Bearer ", 0) == 0) {
      auto it = tokens.find(auth->substr(7));
      if (it != tokens.end()) {
        if (it->second) return Reply::envelope(403, "DEVICE_REVOKED", "Bu cihazın erişimi kaldırıldı.");
        return std::nullopt;
      }
    }
    return Reply::envelope(401, "DEVICE_UNAUTHORIZED", "Cihaz yetkisiz.");
  }

  // The Content-Type must be exactly application/json, so one with a charset parameter is refused
  // with 415; a parse error becomes 400.
  static Value json_body(const RecordedRequest& req) {
    if (req.header("Content-Type") != "application/json") {
      refuse(415, "UNSUPPORTED_MEDIA_TYPE", "Gövde application/json olmalı.");
    }
    try {
      return json::parse(req.body);
    } catch (const json::ParseError& e) {
      invalid(fmt::format("JSON okunamadı ({})", e.what()));
    }
  }

  // A read: the token, the body "{}".
  static void empty_body(const Value& body) {
    // Reads take an empty JSON object as their body; anything else answers 400.
    if (!body.is_object() || !body.as_object().empty()) invalid("bu okumanın gövdesi {} olmalı");
  }

  using Command = Value (Impl::*)(const RecordedRequest&, const Value&);

  // Runs one remote command with its success status, guarded by token and idempotency key.
  Reply command(const RecordedRequest& req, Command fn, unsigned success) {
    // The token is checked before the key, so a revoked device gets 403 even for a key it used
    // before.
    if (auto refused = check_token(req)) return *refused;
    const auto key = req.header("Idempotency-Key");
    if (!key || key->empty()) return Reply::envelope(400, "IDEMPOTENCY_KEY_REQUIRED", "Idempotency-Key başlığı gerekli.");
    // The fingerprint is method, path and raw body, so a replay must match byte for byte; the same
    // JSON written differently under the same key answers 422.
    const std::string fingerprint = fmt::format("{} {}\n{}", req.method, req.path, req.body);
    if (auto it = keys.find(*key); it != keys.end()) {
      if (it->second.fingerprint != fingerprint) {
        return Reply::envelope(422, "IDEMPOTENCY_KEY_REUSED", "Bu anahtar başka bir istekle kullanıldı.");
      }
      // A replay returns the stored status and body, refusals included, without running the
      // command again, and counts itself in the log.
      ++command_log[it->second.record].replays;
      return Reply::json(it->second.status, it->second.body);
    }
    Reply reply;
    try {
      Value body = json_body(req);
      // Body keys must be in sorted order, checked before the command runs.
      if (!json::keys_sorted(body)) invalid("gövdenin alanları anahtar sırasında değil");
      // Refusals and type errors from the command are stored under the key like successes; any
      // other exception leaves the command unrecorded.
      reply = Reply::json(success, json::write((this->*fn)(req, body)));
    } catch (const Refusal& r) {
      reply = Reply::envelope(r.status, r.code, r.message);
    } catch (const json::TypeError& e) {
      reply = Reply::envelope(400, "VALIDATION_ERROR", fmt::format("İstek geçersiz: {}", e.what()));
    }
    command_log.push_back(CommandRecord{*key, req.method, req.path, reply.status, 0});
    keys[*key] = Stored{fingerprint, reply.status, reply.body, command_log.size() - 1};
    return reply;
  }

  // Turns Refusals and json type errors into envelopes for the routes that are not idempotent
  // commands.
  template <class F>
  Reply guarded(const RecordedRequest& req, F&& f) {
    try {
      return f();
    } catch (const Refusal& r) {
      return Reply::envelope(r.status, r.code, r.message);
    } catch (const json::TypeError& e) {
      return Reply::envelope(400, "VALIDATION_ERROR", fmt::format("İstek geçersiz: {}", e.what()));
    }
  }

  // The body must be exactly device_model then app_version, both strings, and the request must
  // carry no Authorization header.
  Reply start_pairing(const RecordedRequest& req) {
    return guarded(req, [&] {
      if (req.header("Authorization")) invalid("eşleştirme isteği Authorization taşımaz");
      Value body = json_body(req);
      const auto& members = expect_object(body, "gövde", {"device_model", "app_version"});
      if (members[0].first != "device_model") invalid("alanlar device_model, app_version sırasında olmalı");
      string_member(body, "device_model");
      string_member(body, "app_version");
      static constexpr std::string_view letters = "ABCDEFGHJKLMNPQRSTUVWXYZ";
      std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
      std::uniform_int_distribution<int> digit(0, 9);
      Pairing p;
      for (int i = 0; i < 4; ++i) p.user_code += letters[pick(rng)];
      p.user_code += '-';
      for (int i = 0; i < 4; ++i) p.user_code += static_cast<char>('0' + digit(rng));
      // device_code is "dc-" followed by 16 hex digits from the generator.
      p.device_code = fmt::format("dc-{:016x}", rng());
      p.expires = now() + std::chrono::seconds(opt.pairing_expires_in);
      const std::string uri = server.base_url() + "/pair";
      Value answer = json::object({{"device_code", p.device_code},
                                   {"user_code", p.user_code},
                                   {"verification_uri", uri},
                                   {"verification_uri_complete", uri + "?code=" + p.user_code},
                                   {"expires_in", opt.pairing_expires_in},
                                   {"interval", opt.pairing_interval}});
      pairings.push_back(std::move(p));
      return Reply::json(200, json::write(answer));
    });
  }

  // "tok-" followed by 32 hex digits, registered as not revoked.
  std::string new_token() {
    std::string t = fmt::format("tok-{:016x}{:016x}", rng(), rng());
    tokens[t] = false;
    return t;
  }

  Value paired_answer(const std::string& token) const {
    return json::object({{"device_id", device_id},
                         {"device_token", token},
                         {"device_name", device_name},
                         {"business", json::object({{"id", business.find("id")->as_string()},
                                                    {"name", business.find("name")->as_string()},
                                                    {"slug", business.find("slug")->as_string()}})}});
  }

  // Checks run in order: unknown code 404; already issued returns the same token again; a pending
  // code past its time is stored as EXPIRED; expired 410; denied 403; a pending slow-down 429;
  // still pending 400; otherwise the code is approved and a token is issued.
  Reply poll_pairing(const RecordedRequest& req) {
    return guarded(req, [&] {
      if (req.header("Authorization")) invalid("eşleştirme isteği Authorization taşımaz");
      Value body = json_body(req);
      expect_object(body, "gövde", {"device_code"});
      const std::string& code = string_member(body, "device_code");
      auto it = std::find_if(pairings.begin(), pairings.end(), [&](const Pairing& p) { return p.device_code == code; });
      if (it == pairings.end()) return Reply::envelope(404, "PAIRING_NOT_FOUND", "Eşleştirme kodu bulunamadı.");
      ++it->polls;
      if (it->status == "ISSUED") return Reply::json(200, json::write(paired_answer(*it->token)));
      if (it->status == "PENDING" && now() >= it->expires) it->status = "EXPIRED";
      if (it->status == "EXPIRED") return Reply::envelope(410, "PAIRING_EXPIRED", "Kodun süresi doldu.");
      if (it->status == "DENIED") return Reply::envelope(403, "PAIRING_DENIED", "Eşleştirme reddedildi.");
      // A slow-down is spent by any poll that reaches this point, pending or approved alike.
      if (slow_down > 0) {
        --slow_down;
        return Reply::envelope(429, "PAIRING_SLOW_DOWN", "Daha seyrek sorun.");
      }
      if (it->status == "PENDING") return Reply::envelope(400, "PAIRING_PENDING", "Kod henüz onaylanmadı.");
      // Approved: the token, once; later polls of the same code get it again.
      it->token = new_token();
      it->status = "ISSUED";
      return Reply::json(200, json::write(paired_answer(*it->token)));
    });
  }

  // Fields must come in the fixed order below, update_status optional and last; wifi_signal, from
  // 0 to 255, is allowed only when network is WIFI. Accepted beats are kept with their raw text
  // and parsed body.
  Reply heartbeat(const RecordedRequest& req) {
    if (auto refused = check_token(req)) return *refused;
    return guarded(req, [&] {
      Value body = json_body(req);
      const auto& members = expect_object(body, "gövde", {"app_version", "image_version", "printer", "network", "wifi_signal"},
                                          {"update_status"});
      static const std::vector<std::string> order{"app_version", "image_version", "printer", "network", "wifi_signal",
                                                  "update_status"};
      // expect_object has limited the keys to these six and required the first five, so comparing
      // position by position enforces exactly this order.
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].first != order[i]) invalid("kalp atışı alanları sırasında değil");
      }
      string_member(body, "app_version");
      const Value& image = *body.find("image_version");
      if (!image.is_null() && !image.is_string()) invalid("\"image_version\" metin ya da null olmalı");
      const std::string& printer = string_member(body, "printer");
      if (printer != "NONE" && printer != "OK" && printer != "ERROR") invalid("\"printer\" NONE, OK ya da ERROR olmalı");
      const Value& network = *body.find("network");
      if (!network.is_null() && !(network.is_string() && (network.as_string() == "ETHERNET" || network.as_string() == "WIFI"))) {
        invalid("\"network\" ETHERNET, WIFI ya da null olmalı");
      }
      const Value& signal = *body.find("wifi_signal");
      if (!signal.is_null() && !(signal.is_int() && signal.as_int() >= 0 && signal.as_int() <= 255)) {
        invalid("\"wifi_signal\" 0-255 ya da null olmalı");
      }
      if (!signal.is_null() && !(network.is_string() && network.as_string() == "WIFI")) {
        invalid("\"wifi_signal\" yalnız Wi-Fi'da gönderilir");
      }
      if (body.find("update_status")) string_member(body, "update_status");
      beats.push_back(Heartbeat{now(), req.body, body});
      Value ack = json::object({{"server_time", instant(now())},
                                {"device_name", device_name},
                                {"business_name", business.find("name")->as_string()}});
      return Reply::json(200, json::write(ack));
    });
  }

  // Reads run on the QUERY routes: token first, then the body must be {}, then the answer is
  // built.
  Reply read(const RecordedRequest& req, const std::function<Reply()>& answer) {
    if (auto refused = check_token(req)) return *refused;
    return guarded(req, [&] {
      empty_body(json_body(req));
      return answer();
    });
  }

  // The body must be exactly channel, then current_version, with channel STABLE; release is null
  // when no latest release is set.
  Reply latest_release(const RecordedRequest& req) {
    if (auto refused = check_token(req)) return *refused;
    return guarded(req, [&] {
      Value body = json_body(req);
      const auto& members = expect_object(body, "gövde", {"channel", "current_version"});
      if (members[0].first != "channel") invalid("alanlar channel, current_version sırasında olmalı");
      if (string_member(body, "channel") != "STABLE") invalid("bilinmeyen kanal");
      string_member(body, "current_version");
      Value release;
      if (latest) {
        release = json::object({{"id", latest->id},
                                {"version", latest->version},
                                {"size", latest->size},
                                {"sha256", latest->sha256},
                                {"signature", latest->signature},
                                {"notes", latest->notes}});
      }
      return Reply::json(200, json::write(json::object({{"release", std::move(release)}})));
    });
  }

  // Answers the stored bytes as application/octet-stream with no body checks, or 404 for an
  // unknown id.
  Reply release_binary(const RecordedRequest& req) {
    if (auto refused = check_token(req)) return *refused;
    auto it = binaries.find(req.params.at(0));
    if (it == binaries.end()) return Reply::envelope(404, "RELEASE_NOT_FOUND", "Sürüm bulunamadı.");
    Reply r;
    r.headers = {{"Content-Type", "application/octet-stream"}};
    r.body = it->second;
    return r;
  }

  // The Accept header must be exactly text/event-stream; otherwise 406 before any stream opens.
  Reply events(const RecordedRequest& req) {
    if (auto refused = check_token(req)) return *refused;
    if (req.header("Accept") != "text/event-stream") {
      return Reply::envelope(406, "NOT_ACCEPTABLE", "Olay akışı text/event-stream ister.");
    }
    auto feed = std::make_shared<Feed>();
    // Without Last-Event-ID the stream starts empty and gets only events from now on.
    if (auto last = req.header("Last-Event-ID")) {
      // Resume after that event when it is still known; otherwise the till must fetch anew.
      const std::string latest_id = fmt::format("evt-{}", last_event);
      auto it = std::find_if(history.begin(), history.end(),
                             [&](const auto& e) { return fmt::format("evt-{}", e.first) == *last; });
      // Cases in order: the newest event's id means nothing was missed; muted or withheld streams
      // get no catch-up; a known id gets every later event from history in one push; an unknown or
      // trimmed id gets a resync event.
      if (last_event > 0 && *last == latest_id) {
        // Nothing missed.
      } else if (muted || withheld) {
        // Silent: not even what was missed.
      } else if (it != history.end()) {
        std::string missed;
        for (++it; it != history.end(); ++it) missed += it->second;
        feed->push(std::move(missed));
      } else {
        feed->push("event: resync\ndata: {}\n\n");
      }
    }
    // Registered after any catch-up was pushed, so new events come after the missed ones.
    streams.push_back(Stream{feed});
    return Reply::live_stream(feed);
  }

  // Marks every token revoked, then sends a closed event to each stream and closes it. The event
  // takes a number but is not kept in history, and it is written even while streams are muted or
  // withheld.
  void revoke() {
    for (auto& [t, revoked] : tokens) revoked = true;
    ++last_event;
    const std::string id = fmt::format("evt-{}", last_event);
    const std::string closed = fmt::format(
        "event: closed\ndata: {}\n\n",
        json::write(json::object(
            {{"id", id}, {"type", "device.revoked"}, {"version", 1}, {"data", json::object({{"reason", "REVOKED"}})}})));
    for (auto& s : streams) {
      s.feed->push(closed);
      s.feed->close();
    }
    streams.clear();
  }

  // The control view: every bill in detail, the heartbeats, the command log with replay counts,
  // closed days, the latest pairing only, token counts and the number of streams not yet ended.
  Value state_json() const {
    json::Array bs, gs, hs, cs, ds;
    for (const auto& b : bills) bs.push_back(bill_detail_json(b));
    for (const auto& r : requests) gs.push_back(request_json(r));
    for (const auto& h : beats) hs.push_back(json::object({{"received_at", instant(h.at)}, {"body", h.fields}}));
    for (const auto& c : command_log) {
      cs.push_back(json::object({{"idempotency_key", c.key},
                                 {"method", c.method},
                                 {"path", c.path},
                                 {"status", c.status},
                                 {"replays", c.replays}}));
    }
    for (const auto& [d, day] : closed_days) ds.push_back(day);
    Value pairing;
    if (!pairings.empty()) {
      const auto& p = pairings.back();
      pairing = json::object({{"user_code", p.user_code}, {"status", p.status}, {"polls", p.polls}});
    }
    std::size_t valid = 0, revoked = 0;
    for (const auto& [t, r] : tokens) (r ? revoked : valid) += 1;
    std::size_t open = 0;
    for (const auto& s : streams) open += s.feed->ended() ? 0 : 1;
    return json::object({{"business_day", date_text(today)},
                         {"closed_days", std::move(ds)},
                         {"bills", std::move(bs)},
                         {"guest_requests", std::move(gs)},
                         {"heartbeats", std::move(hs)},
                         {"commands", std::move(cs)},
                         {"pairing", std::move(pairing)},
                         {"tokens", json::object({{"valid", valid}, {"revoked", revoked}})},
                         {"last_event_id", last_event ? Value(fmt::format("evt-{}", last_event)) : Value()},
                         {"open_streams", open}});
  }

  // An empty code means the latest pairing; otherwise the first pairing with that user code.
  Pairing* find_pairing(std::string_view user_code) {
    if (pairings.empty()) return nullptr;
    if (user_code.empty()) return &pairings.back();
    for (auto& p : pairings) {
      if (p.user_code == user_code) return &p;
    }
    return nullptr;
  }

  void load(const Value& scenario);
  void add_routes();
  Reply control(const RecordedRequest& req);
};

// =============================================================================================
// The scenario

namespace {

// Scenario errors are std::runtime_error with a "scenario:" prefix naming where they arose, unlike
// the Refusals of the API.
std::string text_of(const Value& obj, std::string_view key, std::string_view where) {
  const Value* v = obj.find(key);
  if (!v || !v->is_string()) throw std::runtime_error(fmt::format("scenario: {}: \"{}\" must be a string", where, key));
  return std::get<std::string>(v->v);
}
// text_or, int_or and bool_or fall back quietly on a missing or wrongly typed value.
std::string text_or(const Value& obj, std::string_view key, std::string fallback) {
  const Value* v = obj.find(key);
  return v && v->is_string() ? std::get<std::string>(v->v) : fallback;
}
std::int64_t int_or(const Value& obj, std::string_view key, std::int64_t fallback) {
  const Value* v = obj.find(key);
  return v && v->is_int() ? std::get<std::int64_t>(v->v) : fallback;
}
bool bool_or(const Value& obj, std::string_view key, bool fallback) {
  const Value* v = obj.find(key);
  return v && v->is_bool() ? std::get<bool>(v->v) : fallback;
}
// Money in a scenario: a number of kuruş or a money string.
std::optional<std::int64_t> money_of(const Value& obj, std::string_view key, std::string_view where) {
  // Absent or null gives no value; an integer is taken as is; a string must parse with
  // parse_money; anything else throws.
  const Value* v = obj.find(key);
  if (!v || v->is_null()) return std::nullopt;
  if (v->is_int()) return v->as_int();
  if (v->is_string()) {
    if (auto m = parse_money(v->as_string())) return m;
  }
  throw std::runtime_error(fmt::format("scenario: {}: \"{}\" must be kuruş", where, key));
}
// Absent or null gives a shared empty array; any other non-array throws.
const json::Array& array_or_empty(const Value& obj, std::string_view key) {
  static const json::Array none;
  const Value* v = obj.find(key);
  if (!v || v->is_null()) return none;
  if (!v->is_array()) throw std::runtime_error(fmt::format("scenario: \"{}\" must be an array", key));
  return std::get<json::Array>(v->v);
}

}  // namespace

// Order matters: business and settings first, since day_by_clock reads the timezone and cut-off;
// groups before categories, since products must name existing groups; tables before the orders and
// requests that name them.
void Business::Impl::load(const Value& s) {
  if (!s.is_object()) throw std::runtime_error("scenario: not a JSON object");
  const Time t0 = now();
  const Value* biz = s.find("business");
  if (!biz) throw std::runtime_error("scenario: no \"business\"");
  business = json::object({{"id", text_of(*biz, "id", "business")},
                           {"name", text_of(*biz, "name", "business")},
                           {"slug", text_or(*biz, "slug", "isletme")},
                           {"timezone", text_or(*biz, "timezone", "Europe/Istanbul")}});
  const Value none = json::object({});
  // A missing section reads as an empty object, so every default below applies.
  const Value& st = s.find("settings") ? *s.find("settings") : none;
  settings = json::object({{"confirmation_mode", text_or(st, "confirmation_mode", "FIRST_ORDER")},
                           {"auto_accept", bool_or(st, "auto_accept", false)},
                           {"paused", bool_or(st, "paused", false)},
                           {"day_cutoff", text_or(st, "day_cutoff", "04:00")},
                           {"day_close_mode", text_or(st, "day_close_mode", "OFF")},
                           {"kitchen_ticket", bool_or(st, "kitchen_ticket", true)}});
  const Value& dev = s.find("device") ? *s.find("device") : none;
  device_id = text_or(dev, "id", "dev-1");
  device_name = text_or(dev, "name", "Kasa 1");
  if (const Value* h = dev.find("pin_hash"); h && h->is_string()) pin_hash = h->as_string();

  // A fixed business_day in the scenario replaces the day the clock would give.
  if (const Value* d = s.find("business_day"); d && d->is_string()) {
    auto parsed = parse_date(d->as_string());
    if (!parsed) throw std::runtime_error("scenario: \"business_day\" must be YYYY-MM-DD");
    today = *parsed;
  } else {
    today = day_by_clock();
  }
  rooms_created = t0 - std::chrono::hours(24 * 30);

  int room_order = 0;
  for (const auto& r : array_or_empty(s, "rooms")) {
    Room room;
    room.id = text_of(r, "id", "room");
    room.name = text_of(r, "name", room.id);
    // room_order counts every room, so a room without display_order gets its position in the list.
    room.display_order = static_cast<std::int32_t>(int_or(r, "display_order", room_order++));
    room.plan_width = static_cast<std::int32_t>(int_or(r, "plan_width", 12));
    room.plan_height = static_cast<std::int32_t>(int_or(r, "plan_height", 8));
    room.archived = bool_or(r, "is_archived", false);
    for (const auto& t : array_or_empty(r, "tables")) {
      Table table;
      table.id = text_of(t, "id", room.id);
      table.room_id = room.id;
      table.label = text_of(t, "label", table.id);
      table.capacity = static_cast<std::int32_t>(int_or(t, "capacity", 4));
      table.shape = text_or(t, "shape", "SQUARE");
      table.x_half = static_cast<std::int32_t>(int_or(t, "x_half", 0));
      table.y_half = static_cast<std::int32_t>(int_or(t, "y_half", 0));
      table.width = static_cast<std::int32_t>(int_or(t, "width", 2));
      table.height = static_cast<std::int32_t>(int_or(t, "height", 2));
      table.rotation = static_cast<std::int32_t>(int_or(t, "rotation", 0));
      table.ordering_locked = bool_or(t, "ordering_locked", false);
      table.archived = bool_or(t, "is_archived", false);
      table.locked = bool_or(t, "locked", false);
      // Table ids must be unique across all rooms, not just within one.
      if (this->table(table.id)) throw std::runtime_error(fmt::format("scenario: table {} given twice", table.id));
      tables.push_back(std::move(table));
    }
    rooms.push_back(std::move(room));
  }

  const Value& menu = s.find("menu") ? *s.find("menu") : none;
  menu_locale = text_or(menu, "locale", "tr");
  menu_updated = t0 - std::chrono::hours(24);
  for (const auto& g : array_or_empty(menu, "modifier_groups")) {
    ModifierGroup group;
    group.id = text_of(g, "id", "modifier group");
    group.name = text_of(g, "name", group.id);
    group.required = bool_or(g, "is_required", false);
    group.min = static_cast<std::int32_t>(int_or(g, "min_selection", 0));
    group.max = static_cast<std::int32_t>(int_or(g, "max_selection", 0));
    for (const auto& m : array_or_empty(g, "modifiers")) {
      Modifier mod;
      mod.id = text_of(m, "id", group.id);
      mod.name = text_of(m, "name", mod.id);
      mod.delta = money_of(m, "price_delta_minor", mod.id).value_or(0);
      group.modifiers.push_back(std::move(mod));
    }
    groups.push_back(std::move(group));
  }
  for (const auto& c : array_or_empty(menu, "categories")) {
    Category cat;
    cat.id = text_of(c, "id", "category");
    cat.name = text_of(c, "name", cat.id);
    for (const auto& p : array_or_empty(c, "products")) {
      Product prod;
      prod.id = text_of(p, "id", cat.id);
      prod.name = text_of(p, "name", prod.id);
      prod.name_en = text_or(p, "name_en", "");
      prod.price = money_of(p, "price_minor", prod.id);
      prod.sold_out = bool_or(p, "sold_out", false);
      for (const auto& g : array_or_empty(p, "modifier_groups")) {
        if (!g.is_string() || !group(g.as_string())) {
          throw std::runtime_error(fmt::format("scenario: product {}: unknown modifier group", prod.id));
        }
        prod.groups.push_back(g.as_string());
      }
      cat.products.push_back(std::move(prod));
    }
    categories.push_back(std::move(cat));
  }

  for (const auto& o : array_or_empty(s, "orders")) {
    const std::string tid = text_of(o, "table_id", "order");
    if (!table(tid)) throw std::runtime_error(fmt::format("scenario: order on unknown table {}", tid));
    json::Array items;
    for (const auto& item : array_or_empty(o, "items")) {
      // Each item is rewritten as an API item so make_lines applies the same rules as a live
      // order; empty modifier_ids are left out because make_lines refuses them.
      Value it = json::object({{"product_id", text_of(item, "product_id", "order item")},
                               {"quantity", int_or(item, "quantity", 1)}});
      if (const Value* mids = item.find("modifier_ids"); mids && mids->is_array() && !mids->as_array().empty()) {
        it.set("modifier_ids", *mids);
      }
      if (const Value* note = item.find("note"); note && note->is_string()) it.set("note", *note);
      items.push_back(std::move(it));
    }
    std::vector<Line> lines;
    try {
      lines = make_lines(items);
    } catch (const Refusal& r) {
      // A Refusal becomes a scenario error naming the table.
      throw std::runtime_error(fmt::format("scenario: order on table {}: {}", tid, r.message));
    }
    const std::string status = text_or(o, "status", "ACCEPTED");
    if (!order_statuses().count(status)) throw std::runtime_error(fmt::format("scenario: unknown status {}", status));
    // Created minutes_ago before load, 10 by default; guest requests below default to 2.
    const Time at = t0 - std::chrono::minutes(int_or(o, "minutes_ago", 10));
    std::optional<std::string> note;
    if (const Value* n = o.find("note"); n && n->is_string()) note = n->as_string();
    // Scenario orders default to source GUEST and status ACCEPTED and always use locale tr; each
    // emits its events like a live order.
    place_order(tid, std::move(lines), text_or(o, "source", "GUEST"), status, std::move(note), "tr", at);
  }
  for (const auto& r : array_or_empty(s, "guest_requests")) {
    GuestRequest g;
    g.id = fresh("gr");
    g.kind = text_of(r, "kind", "guest request");
    if (g.kind != "CALL_WAITER" && g.kind != "REQUEST_BILL") throw std::runtime_error("scenario: unknown guest request kind");
    g.table_id = text_of(r, "table_id", "guest request");
    if (!table(g.table_id)) throw std::runtime_error(fmt::format("scenario: guest request on unknown table {}", g.table_id));
    g.created = t0 - std::chrono::minutes(int_or(r, "minutes_ago", 2));
    requests.push_back(std::move(g));
  }

  if (const Value* rel = s.find("releases")) {
    if (const Value* l = rel->find("latest"); l && l->is_object()) {
      // Release id and version are required; size defaults to 0, hash and signature to empty text,
      // notes to none.
      latest = ReleaseInfo{text_of(*l, "id", "release"), text_of(*l, "version", "release"), int_or(*l, "size", 0),
                           text_or(*l, "sha256", ""), text_or(*l, "signature", ""), std::nullopt};
      if (const Value* n = l->find("notes"); n && n->is_string()) latest->notes = n->as_string();
    }
    if (const Value* c = rel->find("catalog"); c && c->is_object()) catalog = *c;
  }
  // The snapshot carries an event id from the start, so that a till resumes its stream from the
  // state it was given; the loading's event is kept, so that a stream resumed from it after a
  // change gets that change and not "resync".
  history.clear();
  // After this, history holds only business.loaded, whatever the orders above emitted: with two
  // orders on free tables they used evt-1 to evt-4 and this event is evt-5.
  emit("business.loaded", std::nullopt, json::object({}));
}

// =============================================================================================
// Routes

namespace {
constexpr std::string_view api = "/api/v1";

std::string route(std::string_view path) { return fmt::format("{}{}", api, path); }

// The form field or JSON member "code" of a control request, when there is one.
std::string user_code_of(const RecordedRequest& req) {
  // A form body "code=…" from the pairing page gives its value as written, without decoding; a
  // JSON body gives user_code; anything else gives empty text, which find_pairing takes to mean
  // the latest pairing.
  if (req.body.empty()) return {};
  if (req.body.rfind("code=", 0) == 0) return req.body.substr(5);
  try {
    Value v = json::parse(req.body);
    if (const Value* c = v.find("user_code"); c && c->is_string()) return c->as_string();
  } catch (const json::ParseError&) {
  }
  return {};
}
}  // namespace

// Registers the API routes, the public catalogue and pairing page, and the control routes on the
// server.
void Business::Impl::add_routes() {
  // Every API route passes the faults that the control surface sets.
  auto api_route = [this](std::string method, std::string path, std::function<Reply(const RecordedRequest&)> h) {
    // Each API request takes the lock, then the faults apply in priority: offline gives no answer,
    // fail_left gives the fail_status envelope, stall keeps the request unanswered, and only then
    // does the handler run. A lost answer has still changed state; only its reply is dropped.
    server.on(method, route(path), [this, h = std::move(h)](const RecordedRequest& req) {
      Reply reply;
      bool lose = false;
      {
        std::lock_guard lock(m);
        if (offline) {
          reply.no_answer = true;
        } else if (fail_left > 0) {
          --fail_left;
          reply = Reply::envelope(fail_status, "UNAVAILABLE", "Hizmet geçici olarak kullanılamıyor.");
        } else if (stalled) {
          reply.silent = true;
        } else {
          if (lose_left > 0) {
            --lose_left;
            lose = true;
          }
          reply = h(req);
        }
      }
      // For a lost answer that opened an event stream, the feed is closed as well.
      if (lose) {
        reply.no_answer = true;
        if (reply.feed) reply.feed->close(true);
      }
      // Logging happens after the lock is released.
      if (opt.log) {
        const std::string outcome = reply.silent ? "(stalled)"
                                    : lose       ? "(answer lost)"
                                    : reply.no_answer ? "(offline)"
                                                      : std::to_string(reply.status);
        opt.log(fmt::format("{} {} {}", req.method, req.target, outcome));
      }
      return reply;
    });
  };
  // Commands answer 200 on success unless given another status; the two creating routes use 201.
  auto cmd = [&](std::string method, std::string path, Command fn, unsigned success = 200) {
    api_route(std::move(method), std::move(path),
              [this, fn, success](const RecordedRequest& req) { return command(req, fn, success); });
  };

  api_route("POST", "/pos/pairing", [this](const RecordedRequest& r) { return start_pairing(r); });
  api_route("POST", "/pos/pairing/token", [this](const RecordedRequest& r) { return poll_pairing(r); });
  api_route("POST", "/pos/heartbeat", [this](const RecordedRequest& r) { return heartbeat(r); });
  // QUERY routes are the reads; their bodies must be {}.
  api_route("QUERY", "/pos/snapshot", [this](const RecordedRequest& r) {
    return read(r, [this] { return Reply::json(200, json::write(snapshot_json())); });
  });
  api_route("QUERY", "/pos/bills/{}", [this](const RecordedRequest& r) {
    return read(r, [&] {
      const Bill* b = bill(r.params.at(0));
      if (!b) return Reply::envelope(404, "BILL_NOT_FOUND", "Adisyon bulunamadı.");
      return Reply::json(200, json::write(bill_detail_json(*b)));
    });
  });
  api_route("QUERY", "/pos/business-days/{}", [this](const RecordedRequest& r) {
    return read(r, [&] {
      auto day = day_json(r.params.at(0));
      if (!day) return Reply::envelope(404, "BUSINESS_DAY_NOT_FOUND", "İş günü bulunamadı.");
      return Reply::json(200, json::write(*day));
    });
  });
  api_route("QUERY", "/pos/releases/latest", [this](const RecordedRequest& r) { return latest_release(r); });
  api_route("GET", "/pos/releases/{}/binary", [this](const RecordedRequest& r) { return release_binary(r); });
  api_route("QUERY", "/pos/events", [this](const RecordedRequest& r) { return events(r); });

  // Each {} in a path becomes one entry of params, in order.
  cmd("POST", "/pos/orders/{}/transitions", &Impl::transition);
  cmd("POST", "/pos/bills", &Impl::open_bill_command, 201);
  cmd("POST", "/pos/orders", &Impl::create_order, 201);
  cmd("POST", "/pos/bills/{}/payments", &Impl::record_payment);
  cmd("POST", "/pos/bills/{}/payments/{}/void", &Impl::void_payment);
  cmd("PUT", "/pos/bills/{}/discount", &Impl::set_discount);
  cmd("POST", "/pos/bills/{}/lines/{}/void", &Impl::void_line);
  cmd("POST", "/pos/bills/{}/close", &Impl::close_bill);
  cmd("POST", "/pos/bills/{}/reopen", &Impl::reopen_bill);
  cmd("POST", "/pos/bills/{}/move", &Impl::move_bill);
  cmd("POST", "/pos/bills/{}/merge", &Impl::merge_bills);
  cmd("POST", "/pos/business-days/{}/close", &Impl::close_day);

  // Outside the API: the public catalogue, and the page the pairing link opens.
  server.on("GET", "/duvo/latest.json", [this](const RecordedRequest&) {
    // Neither the token nor the fault switches apply here; only the lock is taken.
    std::lock_guard lock(m);
    return Reply::json(200, json::write(catalog));
  });
  // The page shows the code and posts it as a form field to the control routes that approve or
  // deny it.
  server.on("GET", "/pair", [this](const RecordedRequest& req) {
    std::string code;
    if (auto q = req.target.find("?code="); q != std::string::npos) code = req.target.substr(q + 6);
    // Only letters, digits and hyphens of the code are kept, since it is written unquoted into the
    // form's attribute and into the page text.
    std::string safe;
    for (char c : code) {
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') safe += c;
    }
    return Reply::html(200, fmt::format(
                                "<!doctype html><meta charset=utf-8><title>Duvo eşleştirme</title>"
                                "<h1>Kasa eşleştirme</h1><p>Kod: <b>{0}</b></p>"
                                "<form method=post action=/_control/pairing/approve><input type=hidden name=code value={0}>"
                                "<button>Onayla</button></form>"
                                "<form method=post action=/_control/pairing/deny><input type=hidden name=code value={0}>"
                                "<button>Reddet</button></form>",
                                safe));
  });

  // Control routes are registered straight on the server, so the fault switches never apply to
  // them.
  for (const char* method : {"GET", "POST"}) {
    server.on(method, "/_control/{}", [this](const RecordedRequest& r) { return control(r); });
    server.on(method, "/_control/{}/{}", [this](const RecordedRequest& r) { return control(r); });
  }
}

// The control surface for a person or another process; see README.md.
Reply Business::Impl::control(const RecordedRequest& req) {
  // ok answers 200 with {"ok": true} unless given a value; bad answers 400 with the code CONTROL.
  auto ok = [](Value v = json::object({{"ok", true}})) { return Reply::json(200, json::write(v)); };
  auto bad = [](std::string message) { return Reply::envelope(400, "CONTROL", message); };
  Value body;
  // Only a body starting with '{' is parsed as JSON; form bodies from the pairing page stay text
  // and body stays null.
  if (!req.body.empty() && req.body.front() == '{') {
    try {
      body = json::parse(req.body);
    } catch (const json::ParseError& e) {
      return bad(e.what());
    }
  }
  // count falls back when the member is missing, not an integer, or negative.
  auto count = [&](unsigned fallback) {
    const Value* c = body.find("count");
    return c && c->is_int() && c->as_int() >= 0 ? static_cast<unsigned>(c->as_int()) : fallback;
  };
  // Uses table_id from the body, otherwise a random table, or empty text when there are no tables,
  // which the public method then refuses.
  auto table_id = [&]() -> std::string {
    const Value* t = body.find("table_id");
    if (t && t->is_string()) return t->as_string();
    std::uniform_int_distribution<std::size_t> pick(0, tables.empty() ? 0 : tables.size() - 1);
    return tables.empty() ? std::string() : tables[pick(rng)].id;
  };
  const std::string path = req.path.substr(std::string_view("/_control/").size());
  const bool post = req.method == "POST";

  // The lock is taken here, after body parsing, and released early by the routes that call public
  // Business methods.
  std::unique_lock lock(m);
  try {
    if (req.method == "GET" && path == "state") return ok(state_json());
    if (req.method == "GET" && path == "snapshot") return ok(snapshot_json());
    if (!post) return Reply::envelope(405, "CONTROL", "use POST");
    if (path == "pairing/approve" || path == "pairing/deny" || path == "pairing/expire") {
      Pairing* p = find_pairing(user_code_of(req));
      if (!p || p->status != "PENDING") return bad("no pending pairing code");
      if (path == "pairing/approve") p->status = "APPROVED";
      else if (path == "pairing/deny") p->status = "DENIED";
      else p->status = "EXPIRED";
      // A request from the pairing page's form gets a small HTML page; JSON callers get {"ok":
      // true}.
      if (req.body.rfind("code=", 0) == 0) return Reply::html(200, "<!doctype html><meta charset=utf-8><p>Tamam.</p>");
      return ok();
    }
    if (path == "pairing/slow-down") {
      slow_down += count(1);
      return ok();
    }
    // With items, a full guest order is built from the body; without them, a random order, on
    // table_id when given. The lock is dropped first because the public methods lock the same
    // non-recursive mutex.
    if (path == "guest-orders") {
      lock.unlock();
      GuestOrder order;
      if (body.find("items")) {
        order.table_id = text_of(body, "table_id", "guest order");
        for (const auto& item : array_or_empty(body, "items")) {
          GuestItem gi;
          gi.product_id = text_of(item, "product_id", "guest item");
          gi.quantity = static_cast<int>(int_or(item, "quantity", 1));
          for (const auto& id : array_or_empty(item, "modifier_ids")) gi.modifier_ids.push_back(id.as_string("modifier id"));
          if (const Value* n = item.find("note"); n && n->is_string()) gi.note = n->as_string();
          order.items.push_back(std::move(gi));
        }
        if (const Value* n = body.find("note"); n && n->is_string()) order.note = n->as_string();
      }
      // Taken by the public methods, which lock on their own.
      const Value* t = body.find("table_id");
      const std::string tid = t && t->is_string() ? t->as_string() : std::string();
      return ok(json::object(
          {{"order_id", order.items.empty() ? owner->add_random_guest_order(tid) : owner->add_guest_order(order)}}));
    }
    if (path == "waiter-calls" || path == "bill-requests") {
      // The table is picked while still locked, since picking reads tables.
      const std::string tid = table_id();
      lock.unlock();
      const std::string id = path == "waiter-calls" ? owner->add_waiter_call(tid) : owner->add_bill_request(tid);
      return ok(json::object({{"request_id", id}}));
    }
    if (path == "guest-requests/resolve") {
      const Value* id = body.find("request_id");
      if (!id || !id->is_string()) return bad("request_id is required");
      return resolve(id->as_string()) ? ok() : bad("no such guest request");
    }
    if (path == "revoke") {
      revoke();
      return ok();
    }
    // count defaults to 1 and the status to 503.
    if (path == "fail") {
      fail_left = count(1);
      const Value* st = body.find("status");
      fail_status = st && st->is_int() ? static_cast<unsigned>(st->as_int()) : 503;
      return ok();
    }
    if (path == "lose") {
      lose_left = count(1);
      return ok();
    }
    if (path == "stall" || path == "unstall") {
      stalled = path == "stall";
      return ok();
    }
    // offline and drop close every connection once this answer has been sent, the control
    // connection too; online only clears the switch.
    if (path == "drop" || path == "offline" || path == "online") {
      if (path != "drop") offline = path == "offline";
      Reply r = ok();
      // After this answer has gone out: the control connection is dropped with the rest.
      if (path != "online") r.then = [this] { server.drop_connections(); };
      return r;
    }
    if (path == "events/resync") {
      // Resync goes through push_all, so withheld and muted streams do not get it.
      push_all("event: resync\ndata: {}\n\n");
      return ok();
    }
    if (path == "events/mute" || path == "events/unmute") {
      muted = path == "events/mute";
      return ok();
    }
    if (path == "events/withhold" || path == "events/unwithhold") {
      withheld = path == "events/withhold";
      return ok();
    }
    // With history empty, any resume with an id other than the newest ends in a resync.
    if (path == "events/forget") {
      history.clear();
      return ok();
    }
  } catch (const std::exception& e) {
    return bad(e.what());
  }
  return Reply::envelope(404, "CONTROL", "no such control route");
}

// =============================================================================================

Business::Business(const json::Value& scenario, BusinessOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {
  // owner is set before loading, and the scenario is loaded under the lock before any route is
  // registered.
  impl_->owner = this;
  {
    std::lock_guard lock(impl_->m);
    impl_->load(scenario);
  }
  impl_->add_routes();
}

Business::~Business() = default;

// "demo" becomes demo.json in the scenario directory; "demo.json" or "x/demo" are used as given.
std::filesystem::path Business::scenario_file(std::string_view name_or_path) {
  std::filesystem::path p(name_or_path);
  if (p.has_extension() || p.has_parent_path()) return p;
  return std::filesystem::path(FAKE_CLOUD_SCENARIO_DIR) / (std::string(name_or_path) + ".json");
}

// The file is read whole and parsed; read and parse failures become runtime_error naming the file.
json::Value Business::load_scenario(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error(fmt::format("scenario {} cannot be read", file.string()));
  std::stringstream text;
  text << in.rdbuf();
  try {
    return json::parse(text.str());
  } catch (const json::ParseError& e) {
    throw std::runtime_error(fmt::format("scenario {}: {}", file.string(), e.what()));
  }
}

json::Value Business::demo() { return load_scenario(scenario_file("demo")); }

Server& Business::server() { return impl_->server; }
std::string Business::base_url() const { return impl_->server.base_url(); }

// Reports a pending code past its time as EXPIRED without storing that; poll_pairing is what
// stores it.
std::optional<PairingInfo> Business::pairing() const {
  std::lock_guard lock(impl_->m);
  if (impl_->pairings.empty()) return std::nullopt;
  const auto& p = impl_->pairings.back();
  std::string status = p.status;
  if (status == "PENDING" && impl_->now() >= p.expires) status = "EXPIRED";
  return PairingInfo{p.device_code, p.user_code, status, p.polls};
}

namespace {
// Only a PENDING pairing changes; an empty code means the latest pairing.
bool set_pairing(Business::Impl& impl, std::string_view user_code, const char* status) {
  std::lock_guard lock(impl.m);
  auto* p = impl.find_pairing(user_code);
  if (!p || p->status != "PENDING") return false;
  p->status = status;
  return true;
}
}  // namespace

bool Business::approve_pairing(std::string_view user_code) { return set_pairing(*impl_, user_code, "APPROVED"); }
bool Business::deny_pairing(std::string_view user_code) { return set_pairing(*impl_, user_code, "DENIED"); }
bool Business::expire_pairing(std::string_view user_code) { return set_pairing(*impl_, user_code, "EXPIRED"); }

void Business::slow_down_polls(unsigned count) {
  std::lock_guard lock(impl_->m);
  impl_->slow_down += count;
}

std::string Business::issue_token() {
  std::lock_guard lock(impl_->m);
  return impl_->new_token();
}

void Business::revoke_device() {
  std::lock_guard lock(impl_->m);
  impl_->revoke();
}

// Goes through make_lines like a staff order, but its status follows guest_status and rule
// refusals become std::invalid_argument; only the table's existence is checked.
std::string Business::add_guest_order(const GuestOrder& order) {
  std::lock_guard lock(impl_->m);
  const Table* t = impl_->table(order.table_id);
  if (!t) throw std::invalid_argument(fmt::format("no table {}", order.table_id));
  json::Array items;
  for (const auto& gi : order.items) {
    Value item = json::object({{"product_id", gi.product_id}, {"quantity", gi.quantity}});
    if (!gi.modifier_ids.empty()) {
      json::Array ids;
      for (const auto& id : gi.modifier_ids) ids.push_back(id);
      item.set("modifier_ids", std::move(ids));
    }
    if (gi.note) item.set("note", *gi.note);
    items.push_back(std::move(item));
  }
  std::vector<Line> lines;
  try {
    lines = impl_->make_lines(items);
  } catch (const Refusal& r) {
    throw std::invalid_argument(r.message);
  }
  const std::string status = impl_->guest_status(order.table_id);
  return impl_->place_order(order.table_id, std::move(lines), "GUEST", status, order.note, order.locale, impl_->now()).id;
}

// Choices are made under the lock, which is released before add_guest_order takes it again.
std::string Business::add_random_guest_order(std::string_view table_id) {
  GuestOrder order;
  {
    std::lock_guard lock(impl_->m);
    auto& rng = impl_->rng;
    std::vector<const Table*> tables;
    for (const auto& t : impl_->tables) {
      // Only tables neither archived, locked nor ordering-locked, and only priced products not
      // sold out, are candidates.
      if (!t.archived && !t.locked && !t.ordering_locked) tables.push_back(&t);
    }
    std::vector<const Product*> products;
    for (const auto& c : impl_->categories) {
      for (const auto& p : c.products) {
        if (p.price && !p.sold_out) products.push_back(&p);
      }
    }
    if (tables.empty() || products.empty()) throw std::invalid_argument("no table or no product to order");
    // A given table_id is used as given, not checked against the candidate list.
    order.table_id = table_id.empty() ? tables[std::uniform_int_distribution<std::size_t>(0, tables.size() - 1)(rng)]->id
                                      : std::string(table_id);
    // One to three items, each with quantity 1 or 2.
    const int n = std::uniform_int_distribution<int>(1, 3)(rng);
    for (int i = 0; i < n; ++i) {
      const Product* p = products[std::uniform_int_distribution<std::size_t>(0, products.size() - 1)(rng)];
      GuestItem item{p->id, std::uniform_int_distribution<int>(1, 2)(rng), {}, std::nullopt};
      // Enough choices for every group's minimum, the first modifiers of each.
      for (const auto& gid : p->groups) {
        const ModifierGroup* g = impl_->group(gid);
        if (!g) continue;
        // Same minimum rule as make_lines, met by taking the first modifiers of each group.
        const std::int32_t min = (g->required && g->min < 2) ? 1 : g->min;
        for (std::int32_t k = 0; k < min && k < static_cast<std::int32_t>(g->modifiers.size()); ++k) {
          item.modifier_ids.push_back(g->modifiers[static_cast<std::size_t>(k)].id);
        }
      }
      order.items.push_back(std::move(item));
    }
  }
  return add_guest_order(order);
}

namespace {
// Checks the table, stores the request and emits guest_request.created with the table's room.
std::string add_request(Business::Impl& impl, std::string_view table_id, const char* kind) {
  std::lock_guard lock(impl.m);
  if (!impl.table(table_id)) throw std::invalid_argument(fmt::format("no table {}", table_id));
  GuestRequest r;
  r.id = impl.fresh("gr");
  r.kind = kind;
  r.table_id = std::string(table_id);
  r.created = impl.now();
  impl.requests.push_back(r);
  impl.emit("guest_request.created", impl.room_of(table_id),
            json::object({{"request_id", r.id}, {"kind", r.kind}, {"table_id", r.table_id}}));
  return r.id;
}
}  // namespace

std::string Business::add_waiter_call(std::string_view table_id) { return add_request(*impl_, table_id, "CALL_WAITER"); }
std::string Business::add_bill_request(std::string_view table_id) { return add_request(*impl_, table_id, "REQUEST_BILL"); }

bool Business::resolve_guest_request(std::string_view id) {
  std::lock_guard lock(impl_->m);
  return impl_->resolve(id);
}

void Business::fail_next(unsigned count, unsigned status) {
  std::lock_guard lock(impl_->m);
  impl_->fail_left = count;
  impl_->fail_status = status;
}

void Business::lose_next_answers(unsigned count) {
  std::lock_guard lock(impl_->m);
  impl_->lose_left = count;
}

void Business::stall(bool on) {
  std::lock_guard lock(impl_->m);
  impl_->stalled = on;
}

// Takes no lock, since it touches only the server.
void Business::drop_connections() { impl_->server.drop_connections(); }

// The switch is set under the lock; connections are dropped after the lock is released.
void Business::set_offline(bool on) {
  {
    std::lock_guard lock(impl_->m);
    impl_->offline = on;
  }
  if (on) impl_->server.drop_connections();
}

std::string Business::emit_event(std::string_view type) {
  std::lock_guard lock(impl_->m);
  return impl_->emit(type, std::nullopt, json::object({}));
}

void Business::resync_streams() {
  std::lock_guard lock(impl_->m);
  impl_->push_all("event: resync\ndata: {}\n\n");
}

void Business::mute_streams(bool on) {
  std::lock_guard lock(impl_->m);
  impl_->muted = on;
}

void Business::withhold_events(bool on) {
  std::lock_guard lock(impl_->m);
  impl_->withheld = on;
}

// Goes through push_comment, so withheld streams still get it while muted ones do not.
void Business::keep_alive() {
  std::lock_guard lock(impl_->m);
  impl_->push_comment(": keep-alive\n\n");
}

void Business::forget_events() {
  std::lock_guard lock(impl_->m);
  impl_->history.clear();
}

std::string Business::last_event_id() const {
  std::lock_guard lock(impl_->m);
  return impl_->last_event ? fmt::format("evt-{}", impl_->last_event) : std::string();
}

// Counts feeds that report attached, which may differ from the state view's count of feeds not yet
// ended.
std::size_t Business::open_streams() const {
  std::lock_guard lock(impl_->m);
  std::size_t n = 0;
  for (const auto& s : impl_->streams) n += s.feed->attached() ? 1 : 0;
  return n;
}

void Business::set_latest_release(std::optional<ReleaseInfo> release) {
  std::lock_guard lock(impl_->m);
  impl_->latest = std::move(release);
}

void Business::set_release_binary(std::string id, std::string bytes) {
  std::lock_guard lock(impl_->m);
  impl_->binaries[std::move(id)] = std::move(bytes);
}

void Business::set_catalog(json::Value catalog) {
  std::lock_guard lock(impl_->m);
  impl_->catalog = std::move(catalog);
}

json::Value Business::state() const {
  std::lock_guard lock(impl_->m);
  return impl_->state_json();
}

json::Value Business::snapshot() const {
  std::lock_guard lock(impl_->m);
  return impl_->snapshot_json();
}

std::optional<json::Value> Business::bill(std::string_view id) const {
  std::lock_guard lock(impl_->m);
  const Bill* b = impl_->bill(id);
  if (!b) return std::nullopt;
  return impl_->bill_detail_json(*b);
}

std::optional<json::Value> Business::order(std::string_view id) const {
  std::lock_guard lock(impl_->m);
  const Order* o = impl_->order(id);
  if (!o) return std::nullopt;
  return impl_->order_json(*o);
}

std::optional<json::Value> Business::business_day(std::string_view date) const {
  std::lock_guard lock(impl_->m);
  return impl_->day_json(date);
}

std::string Business::current_business_day() const {
  std::lock_guard lock(impl_->m);
  return date_text(impl_->today);
}

std::optional<std::string> Business::open_bill_of(std::string_view table_id) const {
  std::lock_guard lock(impl_->m);
  const Bill* b = impl_->open_bill(table_id);
  if (!b) return std::nullopt;
  return b->id;
}

// Copies are returned so the caller reads them without holding the lock.
std::vector<Heartbeat> Business::heartbeats() const {
  std::lock_guard lock(impl_->m);
  return impl_->beats;
}

std::vector<CommandRecord> Business::commands() const {
  std::lock_guard lock(impl_->m);
  return impl_->command_log;
}

}  // namespace fake_cloud
