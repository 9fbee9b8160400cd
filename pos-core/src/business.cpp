/*
 * Maps the device, business and settings records and the two settings enums to JSON, and gives
 * those enums their wire text and the day-close line. It also resolves the business's time zone
 * through the date library's database: the exact name first, then a link name when the database is
 * built from tz source, then Europe/Istanbul. If the database can't be loaded, the result holds no
 * zone, and TimeZone answers with the Istanbul name and a fixed UTC+3 offset.
 */
#include "business.hpp"

#include "json/record.hpp"

#include <date/tz.h>

#include <algorithm>
#include <array>

namespace pos_core {

POS_JSON_DEFINE_RECORD(SnapshotDevice,
                       json::record<SnapshotDevice>("struct SnapshotDevice", json::field("id", &SnapshotDevice::id),
                                                    json::field("name", &SnapshotDevice::name),
                                                    json::field("pin_hash", &SnapshotDevice::pin_hash)))

POS_JSON_DEFINE_RECORD(SnapshotBusiness,
                       json::record<SnapshotBusiness>("struct SnapshotBusiness",
                                                      json::field("id", &SnapshotBusiness::id),
                                                      json::field("name", &SnapshotBusiness::name),
                                                      json::field("slug", &SnapshotBusiness::slug),
                                                      json::field("timezone", &SnapshotBusiness::timezone)))

POS_JSON_DEFINE_ENUM(ConfirmationMode, "OFF", "FIRST_ORDER", "EVERY_ORDER")
POS_JSON_DEFINE_ENUM(DayCloseMode, "OFF", "NOTIFY", "AUTO")

POS_JSON_DEFINE_RECORD(Settings,
                       json::record<Settings>("struct Settings",
                                              json::field("confirmation_mode", &Settings::confirmation_mode),
                                              json::field("auto_accept", &Settings::auto_accept),
                                              json::field("paused", &Settings::paused),
                                              json::field("day_cutoff", &Settings::day_cutoff),
                                              json::field("day_close_mode", &Settings::day_close_mode),
                                              json::field("kitchen_ticket", &Settings::kitchen_ticket)))

std::string_view wire_name(ConfirmationMode m) {
  // The null pointer only picks this enum's key list, which the enum's number indexes. So
  // FirstOrder (1) gives "FIRST_ORDER", as long as the keys keep enumerator order.
  return pos_json_keys(static_cast<const ConfirmationMode*>(nullptr))[static_cast<std::size_t>(m)];
}

std::string_view wire_name(DayCloseMode m) {
  return pos_json_keys(static_cast<const DayCloseMode*>(nullptr))[static_cast<std::size_t>(m)];
}

namespace {
constexpr std::array<std::string_view, 3> day_close_explanations = {
    "Elle: gün yalnız elle kapatılır.",
    "Bildirim: gün dönümünden 1 saat sonra yöneticilere “Gün kapanışa hazır” iletisi gider.",
    "Otomatik: açık adisyon yoksa gün dönümünden 1 saat sonra kendiliğinden kapanır.",
};
}  // namespace

// The table holds one line per DayCloseMode, in enumerator order. at() throws std::out_of_range
// for a number past Auto instead of reading beyond the three lines.
std::string_view explanation(DayCloseMode m) { return day_close_explanations.at(static_cast<std::size_t>(m)); }

// ---- time zone ---------------------------------------------------------------------------

namespace {

constexpr std::string_view kFallbackName = "Europe/Istanbul";
// 10800 s, used only when no database zone is held or its data can't be read.
constexpr std::chrono::seconds kFallbackOffset{3 * 3600};

// The name is looked up among the names the database holds; it never reaches a file path.
const date::time_zone* find_zone(const date::tzdb& db, std::string_view name) {
  // The system directory also holds "localtime", the machine's own setting: not a zone name.
  if (name == "localtime") return nullptr;
  // lower_bound with this comparison needs the zones and links sorted by name.
  auto by_name = [](const auto& entry, std::string_view n) { return std::string_view(entry.name()) < n; };
  auto z = std::lower_bound(db.zones.begin(), db.zones.end(), name, by_name);
  // Only an exact match is taken: a prefix such as "Europe/Ist" finds nothing.
  if (z != db.zones.end() && z->name() == name) return &*z;
#if !USE_OS_TZDB
  // Built from the tz source files, link names are kept apart from the zones.
  auto l = std::lower_bound(db.links.begin(), db.links.end(), name, by_name);
  // A link leads one step to its target, which is looked up again among the zones. If that target
  // isn't a zone, the result is nullptr.
  if (l != db.links.end() && l->name() == name) {
    std::string_view target = l->target();
    auto t = std::lower_bound(db.zones.begin(), db.zones.end(), target, by_name);
    if (t != db.zones.end() && t->name() == target) return &*t;
  }
#endif
  return nullptr;
}

}  // namespace

TimeZone business_time_zone(std::string_view name) noexcept {
  // get_tzdb may throw when no database can be read. The catch keeps the function noexcept and
  // leads to the fixed fallback.
  try {
    const date::tzdb& db = date::get_tzdb();
    if (const date::time_zone* z = find_zone(db, name)) return TimeZone(z);
    // An unknown name still gets Istanbul's zone from the database, with its own rules, before the
    // fixed offset is used.
    if (const date::time_zone* z = find_zone(db, kFallbackName)) return TimeZone(z);
  } catch (...) {
    // No usable database on this machine: the fixed offset below.
  }
  return TimeZone();
}

std::string_view TimeZone::name() const noexcept {
  if (!zone_) return kFallbackName;
  return zone_->name();
}

std::chrono::seconds TimeZone::utc_offset(std::chrono::sys_seconds at) const noexcept {
  if (!zone_) return kFallbackOffset;
  try {
    // get_info may throw if the zone's data can't be read, and noexcept requires catching it here.
    return zone_->get_info(at).offset;
  } catch (...) {
    // The zone's data could not be loaded after all.
    return kFallbackOffset;
  }
}

std::chrono::nanoseconds TimeZone::local_time_of_day(std::chrono::sys_time<std::chrono::nanoseconds> at) const noexcept {
  using namespace std::chrono;
  // In whole seconds first, so that no moment the clock can hold overflows.
  const sys_seconds whole = floor<seconds>(at);
  // Example: whole at 86000 s past the epoch, with a 10800 s offset, gives local 96800. Then 96800
  // % 86400 = 10400 s, which is 02:53:20.
  const std::int64_t local = whole.time_since_epoch().count() + utc_offset(whole).count();
  std::int64_t sod = local % 86400;
  // % keeps a negative sign before the epoch: local -3600 gives -3600, raised to 82800, which is
  // 23:00.
  if (sod < 0) sod += 86400;
  // at - whole is the sub-second rest, under 1 s, because floor never rounds up.
  return seconds(sod) + (at - whole);
}

}  // namespace pos_core
