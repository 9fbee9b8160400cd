#pragma once
// The whole business state the till shows, as the cloud's snapshot read answers it and as the
// snapshot cache keeps it.

#include "bill.hpp"
#include "business.hpp"
#include "floor.hpp"
#include "json/datetime.hpp"
#include "json/read.hpp"
#include "json/value.hpp"
#include "menu.hpp"
#include "order.hpp"
#include "table_ref.hpp"

#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pos_core {

struct Snapshot;

// The most tables, and menu products, a snapshot may hold: many times what any real business
// has, and low enough that an answer gone wrong cannot take the till's memory. A snapshot with
// more is refused like any other that does not read.
inline constexpr std::size_t max_snapshot_tables = 5000;
inline constexpr std::size_t max_snapshot_products = 10000;

// The snapshot read, or the failure of one beyond those counts.
json::Result<Snapshot> within_counts(json::Result<Snapshot> read);

struct Snapshot {
  json::Instant server_time;
  SnapshotDevice device;
  SnapshotBusiness business;
  Settings settings;
  json::Date business_day;
  std::vector<Room> rooms;
  std::vector<Table> tables;
  std::vector<Bill> open_bills;
  std::vector<Order> active_orders;
  std::vector<GuestRequest> guest_requests;
  Menu menu;
  std::optional<std::string> last_event_id;  // none: the stream starts without one
  bool operator==(const Snapshot&) const = default;

  // The business's zone: the database zone named exactly by business.timezone, Europe/Istanbul
  // when there is none.
  TimeZone time_zone() const noexcept;

  // From the parsed document of the live answer (the last of a repeated key counts).
  template <std::same_as<json::Value> V>
  static json::Result<Snapshot> deserialize(const V& document) {
    return within_counts(json::from_value<Snapshot>(document));
  }
  // From JSON text, the snapshot cache: a repeated key fails.
  static json::Result<Snapshot> deserialize(std::string_view text);
};
POS_JSON_RECORD(Snapshot);

// The text kept in the snapshot cache for a parsed answer: compact, every object's members in
// ascending byte order of their keys, each key once.
std::string snapshot_cache_text(const json::Value& document);

// The live answer read: the body as a document (a key repeated in one object counts once,
// with its last value), its cache text, and the snapshot read from that document, with the
// failures of a document (no position). The document is held as the cache text itself, which
// is made first. Either failure is the reader's, and so is one beyond the counts above; nothing
// is kept.
struct SnapshotAnswer {
  Snapshot snapshot;
  std::string cache_text;
};
json::Result<SnapshotAnswer> read_snapshot_answer(std::string_view body);

}  // namespace pos_core
