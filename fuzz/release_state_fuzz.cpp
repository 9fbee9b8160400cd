// Any bytes as the release state file: a state that reads is written as text that reads back as
// the same state and is written again byte for byte the same.

#include "fuzz_check.hpp"
#include "json/value.hpp"
#include "release/release_state.hpp"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using pos_core::ReleaseState;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto state = ReleaseState::deserialize(text);
  if (!state) {
    FUZZ_CHECK(state.error().position.has_value());
    return 0;
  }
  const std::string file = state->serialize();
  FUZZ_CHECK(file.starts_with("{\n") && file.ends_with("\n}"));
  auto again = ReleaseState::deserialize(file);
  FUZZ_CHECK(again && *again == *state);
  FUZZ_CHECK(again->serialize() == file);
  // Every key is written, so the file is a plain document of the five keys.
  auto doc = pos_core::json::parse_document(file);
  FUZZ_CHECK(doc && doc->is_object() && doc->as_object().size() == 5);
  return 0;
}
