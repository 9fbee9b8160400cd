#include "printer/escpos.hpp"

#include <algorithm>
#include <array>

#include <date/tz.h>

#include "utf8.hpp"

namespace pos_core::escpos {

namespace {

constexpr char32_t lira = U'\u20BA';

std::size_t char_width(char32_t c) { return c == lira ? 2 : 1; }

std::size_t width_of(std::u32string_view s) {
  std::size_t w = 0;
  for (char32_t c : s) w += char_width(c);
  return w;
}

// How many leading characters fit in `max` columns.
std::size_t fit(std::u32string_view s, std::size_t max) {
  std::size_t w = 0, n = 0;
  for (char32_t c : s) {
    if (w + char_width(c) > max) break;
    w += char_width(c);
    ++n;
  }
  return n;
}

std::u32string_view head(std::u32string_view s, std::size_t max) { return s.substr(0, fit(s, max)); }

std::u32string justify_cp(std::u32string_view left, std::u32string_view right, std::size_t width) {
  const std::size_t rw = width_of(right);
  if (rw >= width) return std::u32string(head(right, width));
  const std::size_t room = right.empty() ? width : width - rw - 1;
  const std::u32string_view l = head(left, room);
  std::u32string out(l);
  out.append(width - rw - width_of(l), U' ');
  out.append(right);
  return out;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::vector<std::u32string> wrap_cp(std::u32string_view text, std::size_t width) {
  std::vector<std::u32string> lines;
  std::u32string current;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_white_space(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_white_space(text[i])) ++i;
    std::u32string_view word = text.substr(start, i - start);
    while (!word.empty()) {
      const std::size_t need = width_of(current) + (current.empty() ? 0 : 1) + width_of(word);
      if (need <= width) {
        if (!current.empty()) current.push_back(U' ');
        current.append(word);
        break;
      }
      if (current.empty()) {
        // Always take at least one character, so a width below a character's own cannot loop.
        const std::size_t n = std::max<std::size_t>(fit(word, width), 1);
        lines.emplace_back(word.substr(0, n));
        word.remove_prefix(n);
        continue;
      }
      lines.push_back(std::move(current));
      current.clear();
    }
  }
  if (!current.empty() || lines.empty()) lines.push_back(std::move(current));
  return lines;
}

struct Mapping {
  char32_t code_point;
  std::string_view pc857;
  std::string_view ascii;
};

// Sorted by code point.
constexpr std::array<Mapping, 44> mappings{{
    {0x00B7, "\xFA", "-"},  {0x00C4, "\x8E", "?"},  {0x00C7, "\x80", "C"},
    {0x00C9, "\x90", "?"},  {0x00D1, "\xA5", "?"},  {0x00D6, "\x99", "O"},
    {0x00D7, "x", "x"},     {0x00DC, "\x9A", "U"},  {0x00E0, "\x85", "a"},
    {0x00E1, "\xA0", "a"},  {0x00E2, "\x83", "a"},  {0x00E4, "\x84", "a"},
    {0x00E7, "\x87", "c"},  {0x00E8, "\x8A", "e"},  {0x00E9, "\x82", "e"},
    {0x00EA, "\x88", "e"},  {0x00EB, "\x89", "e"},  {0x00ED, "\xA1", "i"},
    {0x00EE, "\x8C", "i"},  {0x00EF, "\x8B", "i"},  {0x00F1, "\xA4", "?"},
    {0x00F2, "\x95", "o"},  {0x00F3, "\xA2", "o"},  {0x00F4, "\x93", "o"},
    {0x00F6, "\x94", "o"},  {0x00F9, "\x97", "u"},  {0x00FA, "\xA3", "u"},
    {0x00FB, "\x96", "u"},  {0x00FC, "\x81", "u"},  {0x011E, "\xA6", "G"},
    {0x011F, "\xA7", "g"},  {0x0130, "\x98", "I"},  {0x0131, "\x8D", "i"},
    {0x015E, "\x9E", "S"},  {0x015F, "\x9F", "s"},  {0x2013, "-", "-"},
    {0x2014, "-", "-"},     {0x2018, "'", "'"},     {0x2019, "'", "'"},
    {0x201C, "\"", "\""},   {0x201D, "\"", "\""},   {0x201E, "\"", "\""},
    {0x2026, "...", "..."}, {0x20BA, "TL", "TL"},
}};

static_assert(std::is_sorted(mappings.begin(), mappings.end(),
                             [](const Mapping& a, const Mapping& b) {
                               return a.code_point < b.code_point;
                             }));

void append(Bytes& out, std::string_view s) {
  for (char c : s) out.push_back(static_cast<std::uint8_t>(c));
}

void encode_cp(std::u32string_view text, CodePage code_page, Bytes& out) {
  for (char32_t c : text) {
    if ((c >= 0x20 && c <= 0x7E) || c == 0x0A) {
      out.push_back(static_cast<std::uint8_t>(c));
      continue;
    }
    const auto it = std::lower_bound(mappings.begin(), mappings.end(), c,
                                     [](const Mapping& m, char32_t v) { return m.code_point < v; });
    if (it != mappings.end() && it->code_point == c)
      append(out, code_page == CodePage::PC857 ? it->pc857 : it->ascii);
    else
      out.push_back('?');
  }
}

std::string format_clock(std::chrono::system_clock::time_point at, const date::time_zone* zone,
                         const char* pattern) {
  const auto seconds = date::floor<std::chrono::seconds>(at);
  if (zone == nullptr) return date::format(pattern, seconds);
  return date::format(pattern, date::zoned_time<std::chrono::seconds>(zone, seconds));
}

}  // namespace

Ticket::Ticket(CodePage code_page) : code_page_(code_page) {
  bytes_ = {0x1B, 0x40};
  if (code_page == CodePage::PC857) bytes_.insert(bytes_.end(), {0x1B, 0x74, 0x0D});
}

Ticket& Ticket::align(Align alignment) {
  bytes_.insert(bytes_.end(), {0x1B, 0x61, static_cast<std::uint8_t>(alignment)});
  return *this;
}

Ticket& Ticket::bold(bool on) {
  bytes_.insert(bytes_.end(), {0x1B, 0x45, static_cast<std::uint8_t>(on ? 1 : 0)});
  return *this;
}

Ticket& Ticket::double_size(bool on) {
  bytes_.insert(bytes_.end(), {0x1D, 0x21, static_cast<std::uint8_t>(on ? 0x11 : 0x00)});
  double_ = on;
  return *this;
}

Ticket& Ticket::feed(std::uint8_t lines) {
  bytes_.insert(bytes_.end(), {0x1B, 0x64, lines});
  return *this;
}

Ticket& Ticket::cut() {
  bytes_.insert(bytes_.end(), {0x1D, 0x56, 0x42, 0x03});
  return *this;
}

void Ticket::put_line(std::u32string_view text) {
  encode_cp(head(text, width()), code_page_, bytes_);
  bytes_.push_back(0x0A);
}

Ticket& Ticket::line(std::string_view text) {
  put_line(utf8::decode(text));
  return *this;
}

Ticket& Ticket::row(std::string_view left, std::string_view right) {
  put_line(justify_cp(utf8::decode(left), utf8::decode(right), width()));
  return *this;
}

Ticket& Ticket::separator() {
  put_line(std::u32string(width(), U'-'));
  return *this;
}

Ticket& Ticket::paragraph(std::string_view text) {
  for (const auto& piece : wrap_cp(utf8::decode(text), width())) put_line(piece);
  return *this;
}

std::size_t display_width(std::string_view text) { return width_of(utf8::decode(text)); }

std::string truncate(std::string_view text, std::size_t max_columns) {
  return utf8::encode(head(utf8::decode(text), max_columns));
}

std::string justify(std::string_view left, std::string_view right, std::size_t width) {
  return utf8::encode(justify_cp(utf8::decode(left), utf8::decode(right), width));
}

std::vector<std::string> word_wrap(std::string_view text, std::size_t width) {
  std::vector<std::string> out;
  for (const auto& piece : wrap_cp(utf8::decode(text), width)) out.push_back(utf8::encode(piece));
  return out;
}

Bytes encode(std::string_view text, CodePage code_page) {
  Bytes out;
  encode_cp(utf8::decode(text), code_page, out);
  return out;
}

std::string format_hm(std::chrono::system_clock::time_point at, const date::time_zone* zone) {
  return format_clock(at, zone, "%H:%M");
}

std::string format_hms(std::chrono::system_clock::time_point at, const date::time_zone* zone) {
  return format_clock(at, zone, "%H:%M:%S");
}

Bytes test_page(std::string_view description, CodePage code_page) {
  return Ticket(code_page)
      .align(Align::Centre)
      .bold(true)
      .double_size(true)
      .line("Test sayfası")
      .double_size(false)
      .bold(false)
      .line(description)
      .align(Align::Left)
      .separator()
      .line("Türkçe: ŞĞÜÇÖİ ışğüçöı")
      .line("Sola dayalı")
      .align(Align::Right)
      .line("Sağa dayalı")
      .align(Align::Left)
      .row("Sütun testi", "48")
      .line("01234567890123456789012345678901234567890123456789")
      .feed(3)
      .cut()
      .into_bytes();
}

}  // namespace pos_core::escpos
