/*
 * Decodes, encodes, validates, counts and trims UTF-8 under one strict rule set: no overlong
 * forms, no surrogates, nothing above U+10FFFF. next is the single decoder that decode, count and
 * trim_white_space step through; an ill-formed sequence yields U+FFFD. valid repeats next's
 * byte-range checks in a faster loop that skips ASCII eight bytes at a time. append and encode go
 * the other way and replace values that cannot be encoded.
 */
#include "utf8.hpp"

#include <cstdint>
#include <cstring>

#include "json/datetime.hpp"

namespace pos_core::utf8 {

namespace {

// Inclusive range test on a byte.
bool in(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

// Eight bytes none of which has its high bit set.
bool eight_ascii_bytes(const unsigned char* p) {
  // memcpy reads the eight bytes whatever their alignment, without reading the char buffer through
  // a uint64_t pointer.
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  // 0x80 in every byte lane tests all eight high bits at once.
  return (word & 0x8080808080808080u) == 0;
}

}  // namespace

// Reads text[0], so callers pass a non-empty text; every caller in this file loops on !empty.
// Example: E2 82 AC decodes to U+20AC with length 3. E2 82 followed by end of text gives U+FFFD
// with length 2. E2 41 gives U+FFFD with length 1, leaving the 41 for the next step.
Step next(std::string_view text) noexcept {
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) return {b0, 1, true};

  std::size_t need = 0;
  char32_t cp = 0;
  // Allowed range of the second byte; later bytes are always 80..BF.
  unsigned char lo = 0x80, hi = 0xBF;
  // C0, C1 and F5..FF, and any stray continuation byte 80..BF, fall through to the else branch as
  // a one-byte error.
  if (in(b0, 0xC2, 0xDF)) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (in(b0, 0xE0, 0xEF)) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (in(b0, 0xF0, 0xF4)) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // no overlong forms
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return {replacement, 1, false};
  }

  for (std::size_t i = 1; i <= need; ++i) {
    // The sequence is cut short. The i bytes read so far form the maximal well-formed prefix.
    if (i >= text.size()) return {replacement, i, false};
    const auto b = static_cast<unsigned char>(text[i]);
    const bool ok = i == 1 ? in(b, lo, hi) : in(b, 0x80, 0xBF);
    // The offending byte is not counted in the length, so the next step starts on it.
    if (!ok) return {replacement, i, false};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, need + 1, true};
}

std::u32string decode(std::string_view text) {
  std::u32string out;
  // Each code point takes at least one byte, so the byte count bounds the result's size.
  out.reserve(text.size());
  while (!text.empty()) {
    const Step s = next(text);
    out.push_back(s.code_point);
    text.remove_prefix(s.length);
  }
  return out;
}

void append(std::string& out, char32_t cp) {
  // Replaced before encoding, so the output is always well-formed UTF-8.
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = replacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string encode(std::u32string_view code_points) {
  std::string out;
  // A lower bound: each code point writes at least one byte.
  out.reserve(code_points.size());
  for (char32_t cp : code_points) append(out, cp);
  return out;
}

bool valid(std::string_view text) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* e = p + text.size();
  while (p < e) {
    // The fast path needs eight readable bytes. Fewer than eight at the end, or any non-ASCII byte
    // among them, drops to the byte-by-byte checks.
    if (e - p >= 8 && eight_ascii_bytes(p)) {
      p += 8;
      continue;
    }
    const unsigned char c = *p;
    if (c < 0x80) {
      // The ASCII bytes up to the next sequence, without the word test each time.
      do {
        ++p;
      } while (p < e && *p < 0x80);
      continue;
    }
    if (in(c, 0xC2, 0xDF)) {
      // Two bytes, as most of the non-ASCII letters of a Turkish name are.
      if (e - p < 2 || (p[1] & 0xC0) != 0x80) return false;
      p += 2;
      continue;
    }
    int n;
    unsigned char lo = 0x80, hi = 0xBF;
    if (in(c, 0xE0, 0xEF)) {
      n = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (in(c, 0xF0, 0xF4)) {
      n = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    // A sequence of n continuation bytes needs n+1 bytes left, so exactly n left is already too
    // short.
    if (e - p <= n) return false;
    if (!in(p[1], lo, hi)) return false;
    for (int i = 2; i <= n; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
    }
    p += n + 1;
  }
  return true;
}

// Steps with next exactly as decode does, so an ill-formed run counts as as many U+FFFD as decode
// would emit.
std::size_t count(std::string_view text) noexcept {
  std::size_t n = 0;
  while (!text.empty()) {
    text.remove_prefix(next(text).length);
    ++n;
  }
  return n;
}

// The front trim stops at the first ill-formed or non-white code point. At the back, the loop
// steps back over at most three continuation bytes to a possible lead byte and decodes from there.
// It removes that code point only when it decodes validly as white space and reaches exactly to
// the end. Any other tail, such as a stray continuation byte, stops the trim and stays in the
// result.
std::string_view trim_white_space(std::string_view text) noexcept {
  while (!text.empty()) {
    const Step step = next(text);
    if (!step.valid || !json::is_unicode_white_space(step.code_point)) break;
    text.remove_prefix(step.length);
  }
  while (!text.empty()) {
    // Back over continuation bytes to the start of the last code point.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const Step step = next(text.substr(start));
    if (!step.valid || step.length != text.size() - start || !json::is_unicode_white_space(step.code_point)) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

}  // namespace pos_core::utf8
