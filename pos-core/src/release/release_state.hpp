#pragma once
// The release state of the kiosk, kept in "state.json" in the releases directory: the
// confirmed version, the version on trial, the versions given up and the last roll-back.

#include "json/read.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pos_core {

// A staged version installed for the next start and not yet confirmed.
struct Pending {
  std::string version;
  std::uint32_t attempts = 0;  // starts already begun with it
  bool operator==(const Pending&) const = default;
};
POS_JSON_RECORD(Pending);

struct ReleaseState {
  std::optional<std::string> current;
  std::optional<std::string> previous;
  std::optional<Pending> pending;
  std::vector<std::string> failed;
  std::optional<std::string> last_result;  // "{} açılmadı; {} dönüldü"
  bool operator==(const ReleaseState&) const = default;

  // The file's text. Every key may be absent (the default's value), a short array form too;
  // whatever else fails, with the reader's failure.
  static json::Result<ReleaseState> deserialize(std::string_view text);
  // The file's text: two-space indentation, every key written, no line feed at the end. The
  // one writer of the file.
  std::string serialize() const;
};
POS_JSON_RECORD(ReleaseState);

}  // namespace pos_core
