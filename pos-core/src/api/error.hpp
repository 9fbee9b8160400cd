#pragma once
// The error of every cloud call, with its texts for the log and for staff.

#include "json/read.hpp"

#include <boost/assert/source_location.hpp>

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace pos_core::api {

struct ApiError {
  // The call produced no usable answer: transport failure, time-out, unreadable body,
  // gateway status 502-504, or a request that failed to build.
  struct Network {
    std::string text;
    bool operator==(const Network&) const = default;
  };
  // The cloud refused the call and said why in an error envelope.
  struct Api {
    std::string code;
    std::string message;
    std::uint16_t status = 0;
    bool operator==(const Api&) const = default;
  };
  // The answer arrived but is not what was expected.
  struct Decode {
    std::string text;
    bool operator==(const Decode&) const = default;
  };

  std::variant<Network, Api, Decode> value;

  static ApiError network(std::string text) { return {Network{std::move(text)}}; }
  static ApiError api(std::uint16_t status, std::string code, std::string message) {
    return {Api{std::move(code), std::move(message), status}};
  }
  static ApiError decode(std::string text) { return {Decode{std::move(text)}}; }

  bool is_network() const { return std::holds_alternative<Network>(value); }
  bool is_decode() const { return std::holds_alternative<Decode>(value); }
  // The refusal, when the error is one.
  const Api* as_api() const { return std::get_if<Api>(&value); }

  // The display form for the log: "network: {}", "{} {}: {}", "decode: {}".
  std::string text() const;
  // The text for staff.
  std::string user_message() const;
  // The text for the pairing screen.
  std::string pairing_message() const;

  bool operator==(const ApiError&) const = default;
};

std::ostream& operator<<(std::ostream& os, const ApiError& e);

// Needed by boost::system::result<T, ApiError>::value(); only reached by a caller that
// asks for the value of a failed result.
[[noreturn]] void throw_exception_from_error(const ApiError& e, const boost::source_location& loc);

// The body of a refused call.
struct ErrorBody {
  std::string code;
  std::string message;
  bool operator==(const ErrorBody&) const = default;
};
struct ErrorEnvelope {
  ErrorBody error;
  bool operator==(const ErrorEnvelope&) const = default;
};
POS_JSON_RECORD(ErrorBody);
POS_JSON_RECORD(ErrorEnvelope);

// The envelope read from the JSON text of a body; none when the body is no envelope.
std::optional<ErrorEnvelope> read_error_envelope(std::string_view body);

// The error of a JSON call refused with `status` (not 2xx, not a gateway status):
// ApiError::Api from its envelope, else Decode "status {} without envelope".
ApiError refusal(unsigned status, std::string_view body);

// The registered reason phrase of an HTTP status, "<unknown status code>" for others.
std::string_view reason_phrase(unsigned status);
// The status in decimal, a space and its reason phrase: "504 Gateway Timeout".
std::string status_text(unsigned status);

}  // namespace pos_core::api
