#pragma once
// The till's device, the business it serves and the business settings, as every snapshot
// carries them; and the business's time zone.

#include "json/read.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace date {
class time_zone;
}

namespace pos_core {

struct SnapshotDevice {
  std::string id;
  std::string name;
  std::optional<std::string> pin_hash;  // PHC string; none: the till has no PIN
  bool operator==(const SnapshotDevice&) const = default;
};
POS_JSON_RECORD(SnapshotDevice);

struct SnapshotBusiness {
  std::string id;
  std::string name;
  std::string slug;
  std::string timezone;  // an IANA name as sent; resolved by business_time_zone
  bool operator==(const SnapshotBusiness&) const = default;
};
POS_JSON_RECORD(SnapshotBusiness);

enum class ConfirmationMode : std::uint8_t {
  Off = 0,
  FirstOrder = 1,
  EveryOrder = 2,
};
POS_JSON_ENUM(ConfirmationMode);

enum class DayCloseMode : std::uint8_t {
  Off = 0,
  Notify = 1,
  Auto = 2,
};
POS_JSON_ENUM(DayCloseMode);

std::string_view wire_name(ConfirmationMode m);
std::string_view wire_name(DayCloseMode m);
// The explanatory line of the day-close screen.
std::string_view explanation(DayCloseMode m);

struct Settings {
  ConfirmationMode confirmation_mode = ConfirmationMode::Off;
  bool auto_accept = false;
  bool paused = false;
  std::string day_cutoff;  // "%H:%M" local time, not checked when read
  DayCloseMode day_close_mode = DayCloseMode::Off;
  bool kitchen_ticket = false;
  bool operator==(const Settings&) const = default;
};
POS_JSON_RECORD(Settings);

// A zone of the IANA database, or a fixed UTC+3 when the database itself cannot be loaded.
// Cheap to copy; two values are equal when they name the same zone.
class TimeZone {
 public:
  TimeZone() = default;  // the fixed fallback
  explicit TimeZone(const date::time_zone* zone) : zone_(zone) {}

  // The database's zone, or nullptr for the fixed fallback.
  const date::time_zone* zone() const noexcept { return zone_; }
  // The zone's name in the database ("Europe/Istanbul" for the fixed fallback).
  std::string_view name() const noexcept;

  // Local time minus UTC at the given moment.
  std::chrono::seconds utc_offset(std::chrono::sys_seconds at) const noexcept;
  // Time since local midnight at the given moment, 0 to 24 h.
  std::chrono::nanoseconds local_time_of_day(std::chrono::sys_time<std::chrono::nanoseconds> at) const noexcept;

  bool operator==(const TimeZone&) const = default;

 private:
  const date::time_zone* zone_ = nullptr;
};

// The zone whose database name (link names included) is exactly `name`; Europe/Istanbul when
// there is none. Never fails.
TimeZone business_time_zone(std::string_view name) noexcept;

}  // namespace pos_core
