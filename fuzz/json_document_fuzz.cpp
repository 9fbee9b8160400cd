// Any bytes: the document parse either fails with a positioned error or gives a value whose
// compact text parses back to the same value.
#include "fuzz_check.hpp"
#include "json/value.hpp"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pos_core::json;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = parse_document(text);
  if (!doc) {
    FUZZ_CHECK(doc.error().position.has_value());
    return 0;
  }
  std::string compact = write_compact(*doc);
  auto again = parse_document(compact);
  FUZZ_CHECK(again && *again == *doc);
  FUZZ_CHECK(write_compact(*again) == compact);
  (void)write_pretty(*doc);
  auto held = parse_held(text);
  FUZZ_CHECK(held.has_value());
  return 0;
}
