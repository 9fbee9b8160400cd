// Any text through the ticket text helpers: cutting, justifying and wrapping keep to the
// columns asked for and lose no printable character; encoding gives the printer only bytes it
// prints. Input: one byte for the width and the code page, then the text; a NUL in the text
// separates the left and right texts of a row.

#include "fuzz_check.hpp"
#include "printer/escpos.hpp"
#include "utf8.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace escpos = pos_core::escpos;
namespace utf8 = pos_core::utf8;
using pos_core::CodePage;

constexpr char32_t kLira = U'\u20BA';

std::size_t columns(char32_t c) { return c == kLira ? 2 : 1; }
std::size_t columns(std::u32string_view s) {
  std::size_t n = 0;
  for (char32_t c : s) n += columns(c);
  return n;
}

bool white(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::u32string printable(std::u32string_view s) {
  std::u32string out;
  for (char32_t c : s)
    if (!white(c)) out.push_back(c);
  return out;
}

void check_truncate(std::string_view text, std::size_t max) {
  const std::u32string all = utf8::decode(text);
  const std::u32string cut = utf8::decode(escpos::truncate(text, max));
  FUZZ_CHECK(std::u32string_view(all).starts_with(cut));
  FUZZ_CHECK(columns(cut) <= max);
  FUZZ_CHECK(cut.size() == all.size() || columns(cut) + columns(all[cut.size()]) > max);
  FUZZ_CHECK(escpos::display_width(escpos::truncate(text, max)) == columns(cut));
}

void check_justify(std::string_view left, std::string_view right, std::size_t width) {
  const std::u32string l = utf8::decode(left), r = utf8::decode(right);
  const std::u32string row = utf8::decode(escpos::justify(left, right, width));
  if (columns(r) >= width) {
    FUZZ_CHECK(row == utf8::decode(escpos::truncate(right, width)));
    return;
  }
  FUZZ_CHECK(columns(row) == width);
  FUZZ_CHECK(std::u32string_view(row).ends_with(r));
  const std::size_t room = r.empty() ? width : width - columns(r) - 1;
  const std::u32string head = utf8::decode(escpos::truncate(left, room));
  FUZZ_CHECK(std::u32string_view(row).starts_with(head));
  // Between them only the gap of spaces, at least one when there is a right text.
  const std::size_t gap = row.size() - head.size() - r.size();
  FUZZ_CHECK(row.substr(head.size(), gap) == std::u32string(gap, U' '));
  FUZZ_CHECK(r.empty() || gap >= 1);
}

void check_wrap(std::string_view text, std::size_t width) {
  const std::vector<std::string> lines = escpos::word_wrap(text, width);
  FUZZ_CHECK(!lines.empty());
  const std::u32string words = printable(utf8::decode(text));
  std::u32string kept;
  for (const std::string& line : lines) {
    const std::u32string l = utf8::decode(line);
    // A character wider than the whole line still goes out, alone.
    FUZZ_CHECK(columns(l) <= width || l.size() == 1);
    FUZZ_CHECK(l.empty() == (lines.size() == 1 && words.empty()));
    FUZZ_CHECK(l.empty() || (l.front() != U' ' && l.back() != U' '));
    FUZZ_CHECK(l.find(U"  ") == std::u32string::npos);
    for (char32_t c : l) FUZZ_CHECK(c == U' ' || !white(c));
    kept += printable(l);
  }
  FUZZ_CHECK(kept == words);
}

// Bytes a character becomes: printable ASCII and LF as they are, "TL" and "..." for the lira
// sign and the ellipsis, one byte for everything else.
std::size_t encoded_size(char32_t c) {
  if (c == kLira) return 2;
  if (c == U'\u2026') return 3;
  return 1;
}

void check_encode(std::string_view text, CodePage cp) {
  const escpos::Bytes bytes = escpos::encode(text, cp);
  std::size_t expected = 0;
  for (char32_t c : utf8::decode(text)) expected += encoded_size(c);
  FUZZ_CHECK(bytes.size() == expected);
  for (std::uint8_t b : bytes) {
    FUZZ_CHECK(b == 0x0A || (b >= 0x20 && b <= 0x7E) || (cp == CodePage::PC857 && b >= 0x80));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t width = data[0] & 0x3F;  // 0 to 63: the ticket's 24 and 48 and every other
  const CodePage cp = (data[0] & 0x40) ? CodePage::ASCII : CodePage::PC857;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto nul = text.find('\0');
  const std::string_view left = text.substr(0, nul);
  const std::string_view right = nul == std::string_view::npos ? std::string_view{} : text.substr(nul + 1);

  FUZZ_CHECK(escpos::display_width(text) == columns(utf8::decode(text)));
  for (std::size_t w : {width, std::size_t{24}, std::size_t{48}}) {
    check_truncate(text, w);
    check_justify(left, right, w);
    check_wrap(text, w);
  }
  check_encode(text, cp);

  // A ticket lays the same texts out at its own widths without fault.
  const escpos::Bytes ticket = escpos::Ticket(cp)
                                   .line(text)
                                   .row(left, right)
                                   .paragraph(text)
                                   .double_size(true)
                                   .row(left, right)
                                   .paragraph(text)
                                   .separator()
                                   .into_bytes();
  FUZZ_CHECK(!ticket.empty() && ticket.back() == 0x0A);
  return 0;
}
