/*
 * Turns the body of a refused JSON call into an ApiError. When the body parses as an error
 * envelope, {"error":{"code":…,"message":…}}, the result is an Api error with the status, code and
 * message. Any other body gives a Decode error naming the status.
 */
#include "api/error.hpp"

#include "json/record.hpp"

#include <fmt/format.h>

namespace pos_core::api {

POS_JSON_DEFINE_RECORD(ErrorBody, json::record<ErrorBody>("struct ErrorBody", json::field("code", &ErrorBody::code),
                                                          json::field("message", &ErrorBody::message)))
POS_JSON_DEFINE_RECORD(ErrorEnvelope,
                       json::record<ErrorEnvelope>("struct ErrorEnvelope", json::field("error", &ErrorEnvelope::error)))

std::optional<ErrorEnvelope> read_error_envelope(std::string_view body) {
  auto env = json::from_text<ErrorEnvelope>(body);
  if (!env) return std::nullopt;
  return std::move(*env);
}

ApiError refusal(unsigned status, std::string_view body) {
  if (auto env = read_error_envelope(body)) {
    return ApiError::api(static_cast<std::uint16_t>(status), std::move(env->error.code),
                         std::move(env->error.message));
  }
  // For example, a 409 with a plain-text body becomes Decode "status 409 Conflict without
  // envelope".
  return ApiError::decode(fmt::format("status {} without envelope", status_text(status)));
}

}  // namespace pos_core::api
