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

// What a guest asks for; the pending panel ranks by the index.
enum class GuestRequestKind : std::uint8_t {
  CallWaiter = 0,
  RequestBill = 1,
};
POS_JSON_ENUM(GuestRequestKind);

std::string_view wire_name(GuestRequestKind k);
std::string_view label(GuestRequestKind k);  // "Garson çağırıyor", "Hesap istiyor"

struct GuestRequest {
  std::string id;
  GuestRequestKind kind = GuestRequestKind::CallWaiter;
  TableRef table;
  json::Instant created_at;
  bool operator==(const GuestRequest&) const = default;
};
POS_JSON_RECORD(GuestRequest);

}  // namespace pos_core
