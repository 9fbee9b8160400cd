// Any bytes as a snapshot answer and as the snapshot cache text: the text and the document
// readings agree; a live answer that reads leaves a cache text that reads back as the same
// snapshot (and as the same document, written the same); the record writer reads back too.

#include "fuzz_check.hpp"
#include "json_fuzz.hpp"
#include "json/value.hpp"
#include "snapshot.hpp"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pos_core;
  const std::string_view body(reinterpret_cast<const char*>(data), size);

  auto from_text = Snapshot::deserialize(body);
  if (!from_text) FUZZ_CHECK(from_text.error().position.has_value());
  auto doc = json::parse_document(body);
  if (!doc) FUZZ_CHECK(doc.error().position.has_value());
  if (from_text && !doc) FUZZ_CHECK(json_fuzz::stricter_in_skipped_values(doc.error()));
  if (from_text && doc) {
    auto from_doc = Snapshot::deserialize(*doc);
    FUZZ_CHECK(from_doc && *from_doc == *from_text);
  }

  auto answer = read_snapshot_answer(body);
  FUZZ_CHECK(bool(answer) == (doc && Snapshot::deserialize(*doc)));
  if (!answer) return 0;
  const std::string& cache = answer->cache_text;
  auto cached = Snapshot::deserialize(cache);
  FUZZ_CHECK(cached && *cached == answer->snapshot);
  auto cached_doc = json::parse_document(cache);
  FUZZ_CHECK(cached_doc && *cached_doc == *doc);
  FUZZ_CHECK(json::write_compact(*cached_doc) == cache);

  auto written = Snapshot::deserialize(json::to_text(answer->snapshot));
  FUZZ_CHECK(written && *written == answer->snapshot);
  return 0;
}
