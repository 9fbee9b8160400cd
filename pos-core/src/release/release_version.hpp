#pragma once
// Release version numbers: three unsigned 32-bit parts, ordered major, minor, patch.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pos_core::release {

struct Version {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  auto operator<=>(const Version&) const = default;

  // The canonical text, "1.2.3": the name of a release's directory and the text kept in the
  // release state, whatever spelling the cloud used.
  std::string text() const;
};

// Unicode white space trimmed from both ends, then exactly three "."-separated parts, each an
// optional "+" and one or more ASCII digits that fit in 32 bits (leading zeros allowed).
std::optional<Version> parse_version(std::string_view text);

// The canonical text of a version that parses; none otherwise.
std::optional<std::string> canonical_version(std::string_view text);

// The same release: equal triples when both parse, otherwise equal texts.
bool same_version(std::string_view a, std::string_view b);

}  // namespace pos_core::release
