#include "release/release_version.hpp"

#include "json/datetime.hpp"
#include "utf8.hpp"

#include <fmt/format.h>

namespace pos_core::release {

std::string Version::text() const { return fmt::format("{}.{}.{}", major, minor, patch); }

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const utf8::Step step = utf8::next(text);
    if (!step.valid || !json::is_unicode_white_space(step.code_point)) break;
    text.remove_prefix(step.length);
  }
  while (!text.empty()) {
    // Back over continuation bytes to the start of the last code point.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const utf8::Step step = utf8::next(text.substr(start));
    if (!step.valid || step.length != text.size() - start || !json::is_unicode_white_space(step.code_point)) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

namespace {

std::optional<std::uint32_t> parse_part(std::string_view part) {
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  text = trim_white_space(text);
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
  return a == b;
}

}  // namespace pos_core::release
