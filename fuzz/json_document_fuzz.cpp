// Any bytes: the document parse either fails with a positioned error or gives a value whose
// compact text parses back to the same value.
#include "json/value.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pos_core::json;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = parse_document(text);
  if (!doc) {
    if (!doc.error().position) std::abort();
    return 0;
  }
  std::string compact = write_compact(*doc);
  auto again = parse_document(compact);
  if (!again || !(*again == *doc)) std::abort();
  if (write_compact(*again) != compact) std::abort();
  (void)write_pretty(*doc);
  auto held = parse_held(text);
  if (!held) std::abort();
  return 0;
}
