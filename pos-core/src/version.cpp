/*
 * Returns the application's fixed name as a string view.
 */
#include "version.hpp"

namespace pos_core {

std::string_view app_name() { return "tarnwick-qr-pos"; }

}  // namespace pos_core
