/*
 * Defines the JSON records for device-code pairing and the heartbeat, and the three ApiClient
 * calls that post them. Most records come from POS_JSON_DEFINE_RECORD. HeartbeatRequest has
 * hand-written hooks: reads use the full declaration, while writes pick one of two declarations so
 * that an absent update_status is dropped instead of written as null. Local codecs cover the
 * heartbeat's printer state, connection kind and one-byte signal. A refused poll is mapped back to
 * a PairingCode through a code table whose order matches the enum's values.
 */
#include "api/pairing.hpp"

#include "api/client.hpp"
#include "json/record.hpp"
#include "network/network.hpp"
#include "printer/printer.hpp"

#include <array>

namespace pos_core::api {

namespace {

// Field types of the heartbeat that the record module has no codec for.

struct PrinterStateCodec {
  using type = printer::HeartbeatState;
  // The reader returns an index into this array and casts it straight to the enum, so each state's
  // name must sit at its enum value. The array is built once, on the first call.
  static std::span<const std::string_view> names() {
    static const std::array<std::string_view, 3> n = {wire_name(type::None), wire_name(type::Ok),
                                                      wire_name(type::Error)};
    return n;
  }
  static std::string_view expected() { return "string or map"; }
  static type read_text(json::TextReader& r) { return static_cast<type>(json::detail::read_enum_text(r, names())); }
  static type read_value(const json::Value& v, json::Source src) {
    return static_cast<type>(json::detail::read_enum_value(v, src, names()));
  }
  static void write(json::Writer& w, type v) { w.string(wire_name(v)); }
};

// Reading casts the matched index to the enum, so "ETHERNET" and "WIFI" must sit at their enum
// values. Writing indexes the same table, and at() throws std::out_of_range for a value past its
// end.
struct ConnectionKindCodec {
  using type = network::ConnectionKind;
  static constexpr std::array<std::string_view, 2> kNames = {"ETHERNET", "WIFI"};
  static std::string_view expected() { return "string or map"; }
  static type read_text(json::TextReader& r) { return static_cast<type>(json::detail::read_enum_text(r, kNames)); }
  static type read_value(const json::Value& v, json::Source src) {
    return static_cast<type>(json::detail::read_enum_value(v, src, kNames));
  }
  static void write(json::Writer& w, type v) { w.string(kNames.at(static_cast<std::size_t>(v))); }
};

// Reads through the 16-bit integer codec and then narrows. So 300 fails as an invalid "u8" instead
// of wrapping to 44.
struct U8 {
  using type = std::uint8_t;
  using Wide = json::Int<std::uint16_t>;
  static constexpr std::string_view expected() { return "u8"; }
  static type narrow(std::uint16_t v) {
    if (v > 255) json::detail::throw_invalid_value(fmt::format("integer `{}`", v), expected());
    return static_cast<type>(v);
  }
  static type read_text(json::TextReader& r) {
    std::uint16_t v = Wide::read_text(r);
    try {
      return narrow(v);
    } catch (json::Error& e) {
      // narrow raises its error without the text reader, so the error goes through r.fix before it
      // is rethrown. read_value has no reader and lets narrow's error pass unchanged.
      r.fix(e);
      throw;
    }
  }
  static type read_value(const json::Value& v, json::Source src) { return narrow(Wide::read_value(v, src)); }
  static void write(json::Writer& w, type v) { w.uinteger(v); }
};

// Each field is declared once, here, so the two heartbeat declarations share the same keys and
// codecs and differ only by the last field.
constexpr auto heartbeat_field_app = json::field("app_version", &HeartbeatRequest::app_version);
constexpr auto heartbeat_field_image = json::field("image_version", &HeartbeatRequest::image_version);
constexpr auto heartbeat_field_printer = json::field<PrinterStateCodec>("printer", &HeartbeatRequest::printer);
constexpr auto heartbeat_field_network =
    json::field<json::Optional<ConnectionKindCodec>>("network", &HeartbeatRequest::network);
constexpr auto heartbeat_field_signal = json::field<json::Optional<U8>>("wifi_signal", &HeartbeatRequest::wifi_signal);
constexpr auto heartbeat_field_update = json::field("update_status", &HeartbeatRequest::update_status);

// Every field; read by this one.
const auto& heartbeat_decl() {
  // Built once on first use. It serves every read, the expected text and the key list, and every
  // write whose update_status is set.
  static const auto decl =
      json::record<HeartbeatRequest>("struct HeartbeatRequest", heartbeat_field_app, heartbeat_field_image,
                                     heartbeat_field_printer, heartbeat_field_network, heartbeat_field_signal,
                                     heartbeat_field_update);
  return decl;
}

// Without update_status: the record writer writes an absent value as null, but this key is
// left out instead.
const auto& heartbeat_decl_without_update() {
  static const auto decl = json::record<HeartbeatRequest>("struct HeartbeatRequest", heartbeat_field_app,
                                                          heartbeat_field_image, heartbeat_field_printer,
                                                          heartbeat_field_network, heartbeat_field_signal);
  return decl;
}

}  // namespace

POS_JSON_DEFINE_RECORD(PairingStartRequest,
                       json::record<PairingStartRequest>("struct PairingStartRequest",
                                                         json::field("device_model", &PairingStartRequest::device_model),
                                                         json::field("app_version", &PairingStartRequest::app_version)))

POS_JSON_DEFINE_RECORD(PairingTokenRequest,
                       json::record<PairingTokenRequest>("struct PairingTokenRequest",
                                                         json::field("device_code", &PairingTokenRequest::device_code)))

// The hooks of HeartbeatRequest, spelled out for its two writing declarations.
HeartbeatRequest pos_json_read_text(json::detail::TextReader& r, const HeartbeatRequest*) {
  // Reading always uses the full declaration. The write-side choice below has no effect on what is
  // accepted.
  return json::detail::read_record_text<HeartbeatRequest>(r, heartbeat_decl());
}
HeartbeatRequest pos_json_read_value(const json::Value& v, json::Source s, const HeartbeatRequest*) {
  return json::detail::read_record_value<HeartbeatRequest>(v, s, heartbeat_decl());
}
void pos_json_write(json::Writer& w, const HeartbeatRequest& v) {
  // With an update_status the body has six keys; without one it has five. In both cases an absent
  // image_version, network or wifi_signal is still written as null.
  if (v.update_status) {
    json::detail::write_record(w, v, heartbeat_decl());
  } else {
    json::detail::write_record(w, v, heartbeat_decl_without_update());
  }
}
std::string_view pos_json_expected(const HeartbeatRequest*) { return heartbeat_decl().expected; }
std::span<const std::string_view> pos_json_keys(const HeartbeatRequest*) {
  // Computed once from the full declaration, so update_status is listed even though some writes
  // leave it out.
  static const auto keys = heartbeat_decl().keys();
  return keys;
}

POS_JSON_DEFINE_RECORD(PairingStarted,
                       json::record<PairingStarted>(
                           "struct PairingStarted", json::field("device_code", &PairingStarted::device_code),
                           json::field("user_code", &PairingStarted::user_code),
                           json::field("verification_uri", &PairingStarted::verification_uri),
                           json::field("verification_uri_complete", &PairingStarted::verification_uri_complete),
                           json::field("expires_in", &PairingStarted::expires_in),
                           json::field("interval", &PairingStarted::interval)))

POS_JSON_DEFINE_RECORD(DeviceBusiness,
                       json::record<DeviceBusiness>("struct DeviceBusiness", json::field("id", &DeviceBusiness::id),
                                                    json::field("name", &DeviceBusiness::name),
                                                    json::field("slug", &DeviceBusiness::slug)))

POS_JSON_DEFINE_RECORD(PairingToken,
                       json::record<PairingToken>("struct PairingToken", json::field("device_id", &PairingToken::device_id),
                                                  json::field("device_token", &PairingToken::device_token),
                                                  json::field("device_name", &PairingToken::device_name),
                                                  json::field("business", &PairingToken::business)))

POS_JSON_DEFINE_RECORD(HeartbeatAck,
                       json::record<HeartbeatAck>("struct HeartbeatAck",
                                                  json::field("server_time", &HeartbeatAck::server_time),
                                                  json::field("device_name", &HeartbeatAck::device_name),
                                                  json::field("business_name", &HeartbeatAck::business_name)))

HeartbeatRequest make_heartbeat_request(std::string app_version, std::optional<std::string> image_version,
                                        printer::HeartbeatState printer_state, const network::NetworkStatus& net,
                                        std::optional<std::string> update_status) {
  HeartbeatRequest r;
  r.app_version = std::move(app_version);
  r.image_version = std::move(image_version);
  r.printer = printer_state;
  r.network = net.kind;
  // On Ethernet, or with no connection, wifi_signal stays none and the body carries null for it.
  if (net.kind == network::ConnectionKind::Wifi) r.wifi_signal = net.signal;
  r.update_status = std::move(update_status);
  return r;
}

namespace {
// Position equals the PairingCode value, 0 to 4. wire_name indexes this table, and pairing_code
// searches it to turn a code back into the enum.
constexpr std::array<std::string_view, 5> kPairingCodes = {"PAIRING_PENDING", "PAIRING_SLOW_DOWN", "RATE_LIMITED",
                                                           "PAIRING_EXPIRED", "PAIRING_DENIED"};
}

// at() throws std::out_of_range for a value outside 0 to 4.
std::string_view wire_name(PairingCode code) { return kPairingCodes.at(static_cast<std::size_t>(code)); }

// Only Api errors count; the HTTP status is ignored. The match is exact and case-sensitive:
// "RATE_LIMITED" gives index 2, RateLimited, while "rate_limited" or a Network error gives none.
std::optional<PairingCode> pairing_code(const ApiError& error) {
  const auto* api = error.as_api();
  if (!api) return std::nullopt;
  for (std::size_t i = 0; i < kPairingCodes.size(); ++i) {
    if (api->code == kPairingCodes[i]) return static_cast<PairingCode>(i);
  }
  return std::nullopt;
}

boost::asio::awaitable<Result<PairingStarted>> ApiClient::start_pairing(std::string_view device_model,
                                                                        std::string_view app_version) const {
  PairingStartRequest body{std::string(device_model), std::string(app_version)};
  // Sent without a device token, since the device has none before pairing completes.
  return send<PairingStarted>(request(Method::Post, "/pos/pairing", std::nullopt, json::to_text(body)));
}

boost::asio::awaitable<Result<PairingToken>> ApiClient::poll_pairing(std::string_view device_code) const {
  PairingTokenRequest body{std::string(device_code)};
  // While pairing goes on, this call is refused, and pairing_code turns the refusal into a
  // PairingCode.
  return send<PairingToken>(request(Method::Post, "/pos/pairing/token", std::nullopt, json::to_text(body)));
}

boost::asio::awaitable<Result<HeartbeatAck>> ApiClient::heartbeat(std::string_view device_token,
                                                                  const HeartbeatRequest& body) const {
  // Of the three pairing and heartbeat calls, only this one passes a device token.
  return send<HeartbeatAck>(request(Method::Post, "/pos/heartbeat", device_token, json::to_text(body)));
}

}  // namespace pos_core::api
