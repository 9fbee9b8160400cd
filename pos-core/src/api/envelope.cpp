#include "api/error.hpp"

#include <fmt/format.h>

namespace pos_core::api {

std::optional<ErrorEnvelope> read_error_envelope(std::string_view body) {
  (void)body;
  return std::nullopt;  // TODO(json): read with pos_core::json once it lands
}

ApiError refusal(unsigned status, std::string_view body) {
  if (auto env = read_error_envelope(body)) {
    return ApiError::api(static_cast<std::uint16_t>(status), std::move(env->error.code),
                         std::move(env->error.message));
  }
  return ApiError::decode(fmt::format("status {} without envelope", status_text(status)));
}

}  // namespace pos_core::api
