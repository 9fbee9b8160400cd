#pragma once
// The device-code pairing and the heartbeat: their request bodies, written from the records
// in declaration order, their answers, and the codes the server answers a poll with.

#include "api/error.hpp"
#include "json/datetime.hpp"
#include "json/read.hpp"

#include <cstdint>
#include <optional>
#include <string>

// The printer's and the network's states that the heartbeat reports (printer/printer.hpp,
// network/network.hpp).
namespace pos_core::printer {
enum class HeartbeatState : std::uint8_t;
}
namespace pos_core::network {
enum class ConnectionKind : std::uint8_t;
struct NetworkStatus;
}  // namespace pos_core::network

namespace pos_core::api {

struct PairingStartRequest {
  std::string device_model;
  std::string app_version;
  bool operator==(const PairingStartRequest&) const = default;
};
POS_JSON_RECORD(PairingStartRequest);

struct PairingTokenRequest {
  std::string device_code;
  bool operator==(const PairingTokenRequest&) const = default;
};
POS_JSON_RECORD(PairingTokenRequest);

struct HeartbeatRequest {
  std::string app_version;
  std::optional<std::string> image_version;       // null when none
  printer::HeartbeatState printer{};              // "NONE", "OK", "ERROR"
  std::optional<network::ConnectionKind> network;  // "ETHERNET", "WIFI", null when not connected
  std::optional<std::uint8_t> wifi_signal;        // null when none
  std::optional<std::string> update_status;       // the key is left out when none
  bool operator==(const HeartbeatRequest&) const = default;
};
POS_JSON_RECORD(HeartbeatRequest);

// The body from the till's state: the Wi-Fi signal only on Wi-Fi, and only when reported.
// `update_status` is the release state's last result, when the till has a releases directory.
HeartbeatRequest make_heartbeat_request(std::string app_version, std::optional<std::string> image_version,
                                        printer::HeartbeatState printer_state, const network::NetworkStatus& net,
                                        std::optional<std::string> update_status);

struct PairingStarted {
  std::string device_code;
  std::string user_code;
  std::string verification_uri;
  std::string verification_uri_complete;  // shown and put in the QR code
  std::uint32_t expires_in = 0;           // seconds from the answer's arrival
  std::uint32_t interval = 0;             // seconds between polls
  bool operator==(const PairingStarted&) const = default;
};
POS_JSON_RECORD(PairingStarted);

struct DeviceBusiness {
  std::string id;
  std::string name;
  std::string slug;
  bool operator==(const DeviceBusiness&) const = default;
};
POS_JSON_RECORD(DeviceBusiness);

struct PairingToken {
  std::string device_id;
  std::string device_token;
  std::string device_name;
  DeviceBusiness business;
  bool operator==(const PairingToken&) const = default;
};
POS_JSON_RECORD(PairingToken);

struct HeartbeatAck {
  json::Instant server_time;
  std::string device_name;
  std::string business_name;
  bool operator==(const HeartbeatAck&) const = default;
};
POS_JSON_RECORD(HeartbeatAck);

// The codes a poll is refused with while pairing goes on or ends.
enum class PairingCode : std::uint8_t {
  Pending = 0,      // "PAIRING_PENDING": not confirmed in the panel yet
  SlowDown = 1,     // "PAIRING_SLOW_DOWN": polling too often
  RateLimited = 2,  // "RATE_LIMITED": treated like SlowDown
  Expired = 3,      // "PAIRING_EXPIRED"
  Denied = 4,       // "PAIRING_DENIED": refused in the panel
};

std::string_view wire_name(PairingCode code);
// The pairing code of a refusal, compared exactly whatever the status; none for every other
// error.
std::optional<PairingCode> pairing_code(const ApiError& error);

}  // namespace pos_core::api
