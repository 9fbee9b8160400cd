#include "snapshot.hpp"

#include "json/record.hpp"

#include <fmt/format.h>

namespace pos_core {

POS_JSON_DEFINE_RECORD(Snapshot, json::record<Snapshot>("struct Snapshot",
                                                        json::field("server_time", &Snapshot::server_time),
                                                        json::field("device", &Snapshot::device),
                                                        json::field("business", &Snapshot::business),
                                                        json::field("settings", &Snapshot::settings),
                                                        json::field("business_day", &Snapshot::business_day),
                                                        json::field("rooms", &Snapshot::rooms),
                                                        json::field("tables", &Snapshot::tables),
                                                        json::field("open_bills", &Snapshot::open_bills),
                                                        json::field("active_orders", &Snapshot::active_orders),
                                                        json::field("guest_requests", &Snapshot::guest_requests),
                                                        json::field("menu", &Snapshot::menu),
                                                        json::field("last_event_id", &Snapshot::last_event_id)))

TimeZone Snapshot::time_zone() const noexcept { return business_time_zone(business.timezone); }

json::Result<Snapshot> within_counts(json::Result<Snapshot> read) {
  if (!read) return read;
  const std::size_t tables = read->tables.size();
  if (tables > max_snapshot_tables)
    return json::Error{fmt::format("{} tables, more than the {} a snapshot may hold", tables, max_snapshot_tables),
                       std::nullopt};
  std::size_t products = 0;
  for (const MenuCategory& category : read->menu.categories) products += category.products.size();
  if (products > max_snapshot_products)
    return json::Error{
        fmt::format("{} products, more than the {} a snapshot may hold", products, max_snapshot_products),
        std::nullopt};
  return read;
}

json::Result<Snapshot> Snapshot::deserialize(std::string_view text) {
  return within_counts(json::from_text<Snapshot>(text));
}

// A parsed document already holds its members sorted and once each; the compact writer keeps
// that order.
std::string snapshot_cache_text(const json::Value& document) { return json::write_compact(document); }

namespace {

// The fast reading below keeps its notes on each thread for the next answer, as large as the
// largest answer read there. An answer far beyond any business's (a business's is about a
// megabyte) is read through a parsed document instead, which keeps nothing once it is read:
// the same reading, only slower.
constexpr std::size_t notes_kept_up_to = 16u << 20;

json::Result<SnapshotAnswer> read_snapshot_answer_by_document(std::string_view body) {
  auto document = json::parse_document(body);
  if (!document) return document.error();
  std::string text = snapshot_cache_text(*document);
  auto snapshot = Snapshot::deserialize(*document);
  if (!snapshot) return snapshot.error();
  return SnapshotAnswer{std::move(*snapshot), std::move(text)};
}

}  // namespace

json::Result<SnapshotAnswer> read_snapshot_answer(std::string_view body) {
  if (body.size() > notes_kept_up_to) return read_snapshot_answer_by_document(body);
  // The document is kept as its compact text, which holds each object's members sorted and
  // once: read as text, the snapshot visits them in the document's order and so meets the
  // faults a document shows. Only how a fault is told differs (no position; an over-long
  // array, an enumeration of another kind), so a failure is told by the document itself.
  auto text = json::compact_document(body);
  if (!text) return text.error();
  auto snapshot = json::from_text<Snapshot>(*text);
  if (!snapshot) {
    auto document = json::parse_document(body);
    if (!document) return document.error();
    auto told = json::from_value<Snapshot>(*document);
    if (!told) return told.error();
    snapshot = std::move(told);
  }
  snapshot = within_counts(std::move(snapshot));
  if (!snapshot) return snapshot.error();
  return SnapshotAnswer{std::move(*snapshot), std::move(*text)};
}

}  // namespace pos_core
