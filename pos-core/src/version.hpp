#pragma once
#include <string_view>

namespace pos_core {

// The till's own version, sent in the User-Agent and the heartbeat.
inline constexpr std::string_view app_version = "0.1.0";
inline constexpr std::string_view user_agent = "tarnwick-qr-pos/0.1.0";

// The name of the application as it appears in directories and the log.
std::string_view app_name();

}  // namespace pos_core
