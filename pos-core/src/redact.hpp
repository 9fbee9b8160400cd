#pragma once
// Server addresses as the log may show them: never with the user name and password that an
// address can carry before its host ("https://user:password@host").

#include <string>
#include <string_view>

namespace pos_core {

// The address with everything between the scheme's "://" (or the start, when there is none
// before it) and the last "@" replaced by "***"; unchanged when it holds no "@". Read as text,
// not parsed, so that an address too malformed to parse is covered as well; a path that holds
// an "@" loses a little more than the user information, never less.
std::string without_user_info(std::string_view address);

// `text` with every occurrence of `address` replaced by without_user_info(address): an error
// text that quotes the address it refused.
std::string with_address_redacted(std::string_view text, std::string_view address);

}  // namespace pos_core
