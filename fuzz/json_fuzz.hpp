#pragma once
// Where a record read from text may accept what the document parse of the same text refuses.

#include "json/error.hpp"

#include <string_view>

namespace json_fuzz {

// The text reader skips an undeclared key's value by its syntax alone: it limits no nesting
// there, converts no number and checks no UTF-8. The document parse does all three. Any other
// refusal of a text that a record read is a fault of one of the two.
inline bool stricter_in_skipped_values(const pos_core::json::Error& e) {
  const std::string_view m = e.message;
  return m == "recursion limit exceeded" || m == "number out of range" || m == "invalid unicode code point";
}

}  // namespace json_fuzz
