#pragma once
// A table with its room, as orders, bills and guest requests carry it, and a guest's call.

#include "json/datetime.hpp"
#include "json/read.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace pos_core {

struct TableRef {
  std::string id;
  std::string label;
  std::string room_id;
  std::string room_name;
  bool operator==(const TableRef&) const = default;
};
POS_JSON_RECORD(TableRef);

// What a guest asks for.
enum class GuestRequestKind : std::uint8_t {
  CallWaiter = 0,
  RequestBill = 1,
};
POS_JSON_ENUM(GuestRequestKind);

std::string_view wire_name(GuestRequestKind k);
// How the pending panel shows a call: its label ("Garson çağırıyor", "Hesap istiyor"), its
// badge colour ("#1D4ED8", "#7E22CE") and its rank among the panel's entries, 2 minus the
// index: a bill request (1) comes before a waiter call (2), both between the orders awaiting
// confirmation (0) and the ready ones (3).
std::string_view label(GuestRequestKind k);
std::string_view colour(GuestRequestKind k);
std::uint8_t pending_rank(GuestRequestKind k);

struct GuestRequest {
  std::string id;
  GuestRequestKind kind = GuestRequestKind::CallWaiter;
  TableRef table;
  json::Instant created_at;
  bool operator==(const GuestRequest&) const = default;
};
POS_JSON_RECORD(GuestRequest);

}  // namespace pos_core
