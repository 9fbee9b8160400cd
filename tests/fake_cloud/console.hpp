#pragma once
// The commands a person types to the fake-cloud program, one line each (README.md).

#include "fake_business.hpp"

#include <string>
#include <string_view>

namespace fake_cloud {

extern const char* const console_help;

// Carries out one line on the business and returns what to print (ending in a line feed; the
// help text for a word it does not know, nothing for an empty line). A command the business
// refuses answers "error: …".
std::string console_command(Business& business, std::string_view line);

}  // namespace fake_cloud
