/*
 * Parses, renders and compares three-part release versions. parse_version splits on dots and hands
 * each part to parse_part, and canonical_version and same_version build on it, so "01.+2.3"
 * becomes "1.2.3".
 */
#include "release/release_version.hpp"

#include "utf8.hpp"

#include <fmt/format.h>

namespace pos_core::release {

std::string Version::text() const { return fmt::format("{}.{}.{}", major, minor, patch); }

namespace {

std::optional<std::uint32_t> parse_part(std::string_view part) {
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit value cannot overflow; "4294967296" fails at its
    // last digit.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  text = utf8::trim_white_space(text);
  std::uint32_t parts[3];
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;  // not exactly three parts
    auto part = parse_part(text.substr(0, dot));
    if (!part) return std::nullopt;
    parts[i] = *part;
    text = i < 2 ? text.substr(dot + 1) : std::string_view{};
  }
  return Version{parts[0], parts[1], parts[2]};
}

std::optional<std::string> canonical_version(std::string_view text) {
  if (auto v = parse_version(text)) return v->text();
  return std::nullopt;
}

bool same_version(std::string_view a, std::string_view b) {
  auto va = parse_version(a);
  auto vb = parse_version(b);
  if (va && vb) return *va == *vb;
  // Texts that do not both parse fall back to exact equality, so "1.2.3" and "v1.2.3" differ.
  return a == b;
}

}  // namespace pos_core::release
