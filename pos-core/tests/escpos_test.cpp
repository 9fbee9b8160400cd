/*
 * Checks the ESC/POS ticket builder and its text helpers byte for byte: printer commands, column
 * counting, cutting, justifying and wrapping text, encoding to the PC857 and ASCII code pages,
 * clock texts, and the kitchen, information and day-summary tickets built from orders, bills and
 * snapshots. Most tests compare a whole expected byte string, or only the bytes a ticket gained
 * since a recorded size. Expected ticket texts are assembled from shared command constants and row
 * helpers, so a change to one command or gap shows up in every ticket test. The PC857 table is
 * also checked against glibc's IBM857 converter in both directions.
 */
#include "printer/escpos.hpp"

#include <iconv.h>

#include <date/tz.h>
#include <gtest/gtest.h>

#include "utf8.hpp"

namespace ep = pos_core::escpos;
using pos_core::CodePage;
using namespace std::chrono;
using namespace std::string_literals;

namespace {

// Copies the byte vector into a std::string so EXPECT_EQ can compare it with string literals and
// print both sides on failure.
std::string str(const ep::Bytes& b) { return std::string(b.begin(), b.end()); }

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// The bytes a ticket gained since `before`.
std::string tail(const ep::Ticket& t, std::size_t before) {
  // Skips the `before` bytes already in the ticket, so a check sees only the output of the step
  // just run.
  return std::string(t.bytes().begin() + static_cast<std::ptrdiff_t>(before), t.bytes().end());
}

}  // namespace

TEST(Escpos, NewTicketSelectsCodeTableOnlyForPc857) {
  // A new ticket always starts with the initialise sequence; only PC857 adds the code-table
  // selection after it, and ASCII needs none.
  EXPECT_EQ(str(ep::Ticket(CodePage::PC857).into_bytes()), "\x1b\x40\x1b\x74\x0d");
  EXPECT_EQ(str(ep::Ticket(CodePage::ASCII).into_bytes()), "\x1b\x40");
}

TEST(Escpos, BuilderCommands) {
  // One ticket is shared by every step, so size and alignment set by one step carry into the next
  // and the step order matters.
  ep::Ticket t(CodePage::ASCII);
  struct Step {
    std::function<void(ep::Ticket&)> op;
    std::string bytes;
  };
  // The trailing `s` literals keep their embedded zero bytes, which a plain const char* would cut
  // off. The two `row` steps show the shared state: after double_size(true) the width is 24, so 24
  // - 6 ("Toplam") - 8 ("12,00 TL") gives 10 spaces, and after double_size(false) 48 - 6 - 8 gives
  // 34.
  const Step steps[] = {
      {[](ep::Ticket& t) { t.align(ep::Align::Left); }, "\x1b\x61\x00"s},
      {[](ep::Ticket& t) { t.align(ep::Align::Centre); }, "\x1b\x61\x01"},
      {[](ep::Ticket& t) { t.align(ep::Align::Right); }, "\x1b\x61\x02"},
      {[](ep::Ticket& t) { t.bold(true); }, "\x1b\x45\x01"},
      {[](ep::Ticket& t) { t.bold(false); }, "\x1b\x45\x00"s},
      {[](ep::Ticket& t) { t.double_size(true); }, "\x1d\x21\x11"},
      {[](ep::Ticket& t) { t.double_size(false); }, "\x1d\x21\x00"s},
      {[](ep::Ticket& t) { t.feed(1); }, "\x1b\x64\x01"},
      {[](ep::Ticket& t) { t.feed(3); }, "\x1b\x64\x03"},
      {[](ep::Ticket& t) { t.cut(); }, "\x1d\x56\x42\x03"},
      {[](ep::Ticket& t) { t.line(""); }, "\n"},
      {[](ep::Ticket& t) { t.separator(); }, repeat("-", 48) + "\n"},
      {[](ep::Ticket& t) { t.double_size(true).separator(); }, "\x1d\x21\x11" + repeat("-", 24) + "\n"},
      {[](ep::Ticket& t) { t.row("Toplam", "12,00 ₺"); }, "Toplam" + repeat(" ", 10) + "12,00 TL\n"},
      {[](ep::Ticket& t) { t.double_size(false).row("Toplam", "12,00 ₺"); },
       "\x1d\x21\x00"s + "Toplam" + repeat(" ", 34) + "12,00 TL\n"},
      {[](ep::Ticket& t) { t.paragraph(""); }, "\n"},
  };
  for (const auto& s : steps) {
    // The size is taken before each step so tail() returns just that step's bytes.
    const std::size_t before = t.bytes().size();
    s.op(t);
    EXPECT_EQ(tail(t, before), s.bytes);
  }
}

TEST(Escpos, LineIsCutToTheWidthOfTheMoment) {
  ep::Ticket t(CodePage::PC857);
  std::size_t before = t.bytes().size();
  // The lira sign prints as "TL" and counts two columns, so 30 signs (60 columns) are cut to 24
  // signs to fit 48 columns.
  t.line(repeat("₺", 30));
  EXPECT_EQ(tail(t, before), repeat("TL", 24) + "\n");
  // Double size halves the width to 24, so the same text is now cut after 12 signs.
  t.double_size(true);
  before = t.bytes().size();
  t.line(repeat("₺", 30));
  EXPECT_EQ(tail(t, before), repeat("TL", 12) + "\n");
  EXPECT_EQ(t.width(), 24u);
  before = t.bytes().size();
  // In PC857 each "ş" is the single byte 0x9f and one column, so 24 of the 30 letters fit.
  t.line(repeat("ş", 30));
  EXPECT_EQ(tail(t, before), repeat("\x9f", 24) + "\n");
}

TEST(Escpos, DisplayWidthAndTruncate) {
  EXPECT_EQ(ep::display_width(""), 0u);
  EXPECT_EQ(ep::display_width("Şiş"), 3u);
  // The text has 9 one-column characters, and the lira sign adds 2, which gives 11.
  EXPECT_EQ(ep::display_width("1.250,00 ₺"), 11u);
  EXPECT_EQ(ep::display_width("a\xff" "b"), 3u);  // one U+FFFD

  struct Case {
    std::string text;
    std::size_t max;
    std::string expected;
  };
  // truncate never splits a character. "abc₺" with max 4 drops the two-column sign and keeps only
  // "abc", while max 5 keeps it whole.
  const Case cases[] = {
      {"abc₺", 4, "abc"},       {"abc₺", 5, "abc₺"}, {"abc₺", 3, "abc"},
      {"abc₺", 0, ""},          {"", 5, ""},         {"ığüşöç", 4, "ığüş"},
      {"a\xe2\x82" "b", 2, "a\xef\xbf\xbd"},  // a cut-off sequence is one character
  };
  for (const auto& c : cases) EXPECT_EQ(ep::truncate(c.text, c.max), c.expected) << c.text;
}

TEST(Escpos, Justify) {
  struct Case {
    std::string left, right;
    std::size_t width;
    std::string expected;
  };
  // Twelve columns, so 48 - 12 - 5 leaves 31 spaces before "09:05".
  const std::string twelve = "Sipariş A-12";  // 12 columns
  // A right part at least as wide as the line is cut to the width and the left part is dropped.
  // Otherwise one space of gap is kept, so an 11-column amount leaves 48 - 11 - 1 = 36 columns for
  // the left text.
  const Case cases[] = {
      {twelve, "09:05", 48, twelve + repeat(" ", 31) + "09:05"},
      {"", "48", 48, repeat(" ", 46) + "48"},
      {"Ara toplam", "", 48, "Ara toplam" + repeat(" ", 38)},
      {"x", repeat("r", 48), 48, repeat("r", 48)},
      {"x", repeat("r", 60), 48, repeat("r", 48)},
      // The amount takes 11 columns (the lira sign counts two), leaving 36 for the left part.
      {repeat("L", 50), "1.250,00 ₺", 48, repeat("L", 36) + " 1.250,00 ₺"},
      {repeat("L", 50), "", 48, repeat("L", 48)},
      // A lira sign that would overrun the left part is dropped whole.
      {repeat("L", 35) + "₺", "1.250,00 ₺", 48, repeat("L", 35) + "  1.250,00 ₺"},
  };
  for (const auto& c : cases) {
    const std::string got = ep::justify(c.left, c.right, c.width);
    EXPECT_EQ(got, c.expected) << c.left << " | " << c.right;
    // The total width is only checked when the right part is narrower than the line, the case in
    // which the left text and padding are expected to fill out the width exactly.
    if (ep::display_width(c.right) < c.width) {
      EXPECT_EQ(ep::display_width(got), c.width);
    }
  }
  // A right part of 47 columns leaves no room for the left text, only the gap.
  EXPECT_EQ(ep::justify("xyz", repeat("r", 47), 48), " " + repeat("r", 47));
}

TEST(Escpos, WordWrap) {
  using V = std::vector<std::string>;
  // Thirty letters, longer than the 24-column width, so the word has to be split.
  const std::string word30 = "abcdefghijklmnopqrstuvwxyzABCD";
  struct Case {
    std::string text;
    std::size_t width;
    V expected;
  };
  // White space, including tabs, newlines, U+00A0 and U+3000, collapses to single spaces, and
  // leading space is dropped. Empty or all-space input still gives one empty line. "aaaa bbbb"
  // fits width 9 exactly but not width 8. A split word's tail is joined with the next word ("ABCD
  // ek").
  const Case cases[] = {
      {"", 24, V{""}},
      {"   ", 24, V{""}},
      {"2 x Adana kebap acılı", 24, V{"2 x Adana kebap acılı"}},
      {word30 + " ek", 24, V{word30.substr(0, 24), word30.substr(24) + " ek"}},
      {"  + Acılı,\tBüyük\n\nNOT:\u00a0x\u3000y", 24, V{"+ Acılı, Büyük NOT: x y"}},
      {"aaaa bbbb cccc", 9, V{"aaaa bbbb", "cccc"}},
      {"aaaa bbbb cccc", 8, V{"aaaa", "bbbb", "cccc"}},
      // Exactly full lines, and the lira sign's two columns.
      {repeat("a", 24) + " " + repeat("b", 24), 24, V{repeat("a", 24), repeat("b", 24)}},
      {repeat("₺", 13), 24, V{repeat("₺", 12), "₺"}},
      {"a" + repeat("₺", 12), 24, V{"a" + repeat("₺", 11), "₺"}},
      // U+200B is not white space.
      {"a\u200bb c", 3, V{"a\u200bb", "c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ep::word_wrap(c.text, c.width), c.expected) << c.text;
  // Widths too narrow for a character still make progress.
  EXPECT_EQ(ep::word_wrap("₺₺", 1), (V{"₺", "₺"}));
  // With width 0 or 1, each line still takes at least one character, so wrapping always ends.
  EXPECT_EQ(ep::word_wrap("ab", 0), (V{"a", "b"}));
}

TEST(Escpos, WordWrapBreaksLongWordsIntoFullLines) {
  // A note typed without spaces: every piece but the last fills the line, the last is joined by
  // the next word; the lira sign's two columns are kept as the word is cut.
  struct Case {
    std::string text;
    std::size_t width;
    std::size_t full_lines;
    std::string full_line;
    std::string last_line;
  };
  // 100 000 / 48 gives 2083 full lines (99 984 letters), and the 16 left over take " son". 48 ×
  // 500 divides evenly, so there is no last line. 30 005 signs at 12 per line give 2500 full lines
  // and 5 signs that join " x".
  const Case cases[] = {
      {repeat("a", 100'000) + " son", 48, 2083, repeat("a", 48), repeat("a", 16) + " son"},
      {repeat("a", 48 * 500), 48, 500, repeat("a", 48), ""},
      {repeat("₺", 30'005) + " x", 24, 2500, repeat("₺", 12), repeat("₺", 5) + " x"},
  };
  for (const auto& c : cases) {
    const auto lines = ep::word_wrap(c.text, c.width);
    // A non-empty last line adds one line to the full ones.
    ASSERT_EQ(lines.size(), c.full_lines + (c.last_line.empty() ? 0 : 1)) << c.full_line;
    for (std::size_t i = 0; i < c.full_lines; ++i) ASSERT_EQ(lines[i], c.full_line) << i;
    if (!c.last_line.empty()) {
      EXPECT_EQ(lines.back(), c.last_line);
    }
  }
  // A first line one column short of full (a lira sign does not fit in the last column); the
  // rest of the word then fills whole lines again.
  const auto lira = ep::word_wrap("a" + repeat("₺", 11 + 12 * 999 + 11) + " x", 24);
  // One short first line ("a" plus 11 signs is 23 columns), 999 full lines of 12 signs, then 11
  // signs plus " x" is 24 columns. That makes 1 + 999 + 1 = 1001 lines.
  ASSERT_EQ(lira.size(), 1001u);
  EXPECT_EQ(lira[0], "a" + repeat("₺", 11));
  for (std::size_t i = 1; i < 1000; ++i) ASSERT_EQ(lira[i], repeat("₺", 12)) << i;
  EXPECT_EQ(lira.back(), repeat("₺", 11) + " x");
  // A paragraph prints the same pieces.
  ep::Ticket t(CodePage::ASCII);
  const std::size_t before = t.bytes().size();
  t.paragraph(repeat("b", 100) + " c");
  // 100 letters at width 48 print as 48, 48 and the remaining 4 joined with " c".
  EXPECT_EQ(tail(t, before), repeat("b", 48) + "\n" + repeat("b", 48) + "\n" + "bbbb c\n");
}

TEST(Escpos, ParagraphReflowsWords) {
  ep::Ticket t(CodePage::ASCII);
  // Double size makes the width 24 for both paragraphs.
  t.double_size(true);
  const std::size_t before = t.bytes().size();
  t.paragraph("  + Acılı, Büyük");
  // "1 x Cok uzun bir urun" is 21 columns; adding " adi" would make 25, so the wrap falls there.
  // In ASCII the Turkish letters come out without their marks.
  t.paragraph("1 x Çok uzun bir ürün adı ki satıra sığmaz");
  EXPECT_EQ(tail(t, before), "+ Acili, Buyuk\n1 x Cok uzun bir urun\nadi ki satira sigmaz\n");
}

TEST(Escpos, Encode) {
  struct Case {
    std::string text;
    std::string pc857, ascii;
  };
  // Each control byte except "\n", including tab and "\r", becomes "?". A two-byte C1 control
  // becomes one "?". Each byte of an ill-formed or surrogate sequence becomes its own "?". Letters
  // with no mapping also become "?". The lira sign becomes "TL" in both code pages.
  const Case cases[] = {
      {"Şiş × 2", "\x9e\x69\x9f\x20\x78\x20\x32", "Sis x 2"},
      {"Ññú", "\xa5\xa4\xa3", "??u"},
      {"a\tb", "a?b", "a?b"},
      {"€£•―ìãåæøß", "??????????", "??????????"},
      {"x\ny\rz", "x\ny?z", "x\ny?z"},
      {"\x1b@\x1d" "V\x7f", "?@?V?", "?@?V?"},     // no command reaches the printer
      {"\xc2\x9b" "0m", "?0m", "?0m"},            // C1 controls
      {"bad\xff\xc0\xaf" "end", "bad???end", "bad???end"},  // ill-formed UTF-8
      {"\xed\xa0\x80", "???", "???"},             // an encoded surrogate
      {"–—‘’“”„…₺·", "--''\"\"\"...TL\xfa", "--''\"\"\"...TL-"},
      {"ÄÉäàáâèéêëíîïòóôùúû", "\x8e\x90\x84\x85\xa0\x83\x8a\x82\x88\x89\xa1\x8c\x8b\x95\xa2\x93\x97\xa3\x96",
       "??aaaaeeeeiiiooouuu"},
      {"~ !}", "~ !}", "~ !}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(str(ep::encode(c.text, CodePage::PC857)), c.pc857) << c.text;
    EXPECT_EQ(str(ep::encode(c.text, CodePage::ASCII)), c.ascii) << c.text;
  }
}

TEST(Escpos, TurkishLettersInBothCodePages) {
  struct Case {
    const char* letter;
    unsigned char pc857;
    char ascii;
  };
  const Case cases[] = {
      {"Ç", 0x80, 'C'}, {"ç", 0x87, 'c'}, {"Ğ", 0xA6, 'G'}, {"ğ", 0xA7, 'g'},
      {"İ", 0x98, 'I'}, {"ı", 0x8D, 'i'}, {"Ö", 0x99, 'O'}, {"ö", 0x94, 'o'},
      {"Ş", 0x9E, 'S'}, {"ş", 0x9F, 's'}, {"Ü", 0x9A, 'U'}, {"ü", 0x81, 'u'},
      {"I", 'I', 'I'},  {"i", 'i', 'i'},  {"â", 0x83, 'a'}, {"î", 0x8C, 'i'},
      {"û", 0x96, 'u'},
  };
  for (const auto& c : cases) {
    // Every letter in the table encodes to exactly one byte in each code page.
    EXPECT_EQ(ep::encode(c.letter, CodePage::PC857), ep::Bytes{c.pc857}) << c.letter;
    EXPECT_EQ(ep::encode(c.letter, CodePage::ASCII), ep::Bytes{static_cast<std::uint8_t>(c.ascii)})
        << c.letter;
  }
}

// glibc's IBM857 converter is an independent record of the code page.
TEST(Escpos, CodePage857AgreesWithIconv) {
  iconv_t to857 = iconv_open("IBM857", "UTF-8");
  iconv_t from857 = iconv_open("UTF-8", "IBM857");
  ASSERT_NE(to857, reinterpret_cast<iconv_t>(-1));
  ASSERT_NE(from857, reinterpret_cast<iconv_t>(-1));

  auto convert = [](iconv_t cd, const std::string& in) {
    std::string input = in;
    char out[16] = {};
    char* ip = input.data();
    char* op = out;
    std::size_t il = input.size(), ol = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) return std::string("<none>");
    return std::string(out, static_cast<std::size_t>(op - out));
  };

  int high = 0;
  // Walks the Basic Multilingual Plane from U+0080, skipping the surrogate range that UTF-8 cannot
  // hold.
  for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string text;
    pos_core::utf8::append(text, cp);
    const ep::Bytes mine = ep::encode(text, CodePage::PC857);
    if (mine.size() != 1 || mine[0] < 0x80) continue;
    ++high;
    EXPECT_EQ(convert(to857, text), str(mine)) << "U+" << std::hex << static_cast<unsigned>(cp);
    EXPECT_EQ(convert(from857, str(mine)), text) << "byte " << std::hex << unsigned{mine[0]};
  }
  // The count is fixed, so a mapping added to or lost from the table fails the test even if iconv
  // agrees with the rest.
  EXPECT_EQ(high, 34);
  iconv_close(to857);
  iconv_close(from857);
}

TEST(Escpos, ClockTexts) {
  const auto* istanbul = date::locate_zone("Europe/Istanbul");
  const auto* berlin = date::locate_zone("Europe/Berlin");
  const sys_days day = sys_days{std::chrono::year{2024} / 3 / 31};
  struct Case {
    system_clock::time_point at;
    const date::time_zone* zone;
    const char* hm;
    const char* hms;
  };
  // 21:30 UTC in Istanbul (UTC+3) is 00:30 the next day. The 999 ms are cut off, not rounded, so
  // 09:05:07 stays. In Berlin 00:59:59 UTC is 01:59:59 at UTC+1, and 01:00 UTC is 03:00 at UTC+2.
  // 500 ms before the epoch is 23:59:59.5 UTC, which floors to 02:59:59 at UTC+3.
  const Case cases[] = {
      {day + 21h + 30min, istanbul, "00:30", "00:30:00"},
      {day + 6h + 5min + 7s + 999ms, istanbul, "09:05", "09:05:07"},
      // Berlin's clocks go forward at 01:00 UTC that day.
      {day + 59min + 59s, berlin, "01:59", "01:59:59"},
      {day + 1h, berlin, "03:00", "03:00:00"},
      // No zone database: the fixed UTC+3 fallback.
      {day + 6h + 5min + 7s, nullptr, "09:05", "09:05:07"},
      {system_clock::time_point{} - 500ms, nullptr, "02:59", "02:59:59"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ep::format_hm(c.at, c.zone), c.hm);
    EXPECT_EQ(ep::format_hms(c.at, c.zone), c.hms);
    // Wrapping the zone pointer in a TimeZone must give the same text as passing the pointer.
    EXPECT_EQ(ep::format_hms(c.at, pos_core::TimeZone(c.zone)), c.hms);
  }
  EXPECT_EQ(ep::format_hm(day + 1h, pos_core::business_time_zone("Europe/Berlin")), "03:00");
  // An unknown zone name gives the same 00:30 as the UTC+3 cases above.
  EXPECT_EQ(ep::format_hm(day + 21h + 30min, pos_core::business_time_zone("Mars/Olympus")), "00:30");
}

TEST(Escpos, TestPage) {
  const std::string expected =
      "\x1b\x40\x1b\x74\x0d"                  // new, code table 13
      "\x1b\x61\x01" "\x1b\x45\x01" "\x1d\x21\x11"
      "Test sayfas\x8d\n"
      "\x1d\x21\x00"s "\x1b\x45\x00"s
      "A\xa7 yaz\x8d" "c\x8ds\x8d 192.168.1.100:9100\n"
      "\x1b\x61\x00"s + repeat("-", 48) + "\n"
      "T\x81rk\x87" "e: \x9e\xa6\x9a\x80\x99\x98 \x8d\x9f\xa7\x81\x87\x94\x8d\n"
      "Sola dayal\x8d\n"
      "\x1b\x61\x02" "Sa\xa7" "a dayal\x8d\n"
      "\x1b\x61\x00"s + "S\x81tun testi" + repeat(" ", 35) + "48\n" +
      "012345678901234567890123456789012345678901234567\n"
      "\x1b\x64\x03" "\x1d\x56\x42\x03";
  // The whole PC857 page is compared byte for byte: a centred bold double-size title, the given
  // text, dashes, all twelve Turkish letters, left, right and row alignment, a 48-digit ruler,
  // then feed and cut.
  EXPECT_EQ(str(ep::test_page("Ağ yazıcısı 192.168.1.100:9100", CodePage::PC857)), expected);

  // Only parts of the ASCII page are checked: the start without a code-table selection and the
  // transliterated texts.
  const std::string ascii = str(ep::test_page("Yazıcı yok", CodePage::ASCII));
  EXPECT_EQ(ascii.substr(0, 2), "\x1b\x40");
  EXPECT_NE(ascii.find("\x1b\x45\x00"s + "Yazici yok\n"), std::string::npos);
  EXPECT_NE(ascii.find("\nTurkce: SGUCOI isgucoi\n"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Kitchen and information tickets

namespace {

using pos_core::BillDetail;
using pos_core::DiscountInfo;
using pos_core::Order;
using pos_core::OrderItem;
using pos_core::Payment;
using pos_core::PaymentMethod;

// These match the builder command bytes checked in BuilderCommands, so the ticket expectations
// below are built from the same sequences.
const std::string init = "\x1b\x40";
const std::string centre = "\x1b\x61\x01";
const std::string left = "\x1b\x61\x00"s;
const std::string bold_on = "\x1b\x45\x01";
const std::string bold_off = "\x1b\x45\x00"s;
const std::string double_on = "\x1d\x21\x11";
const std::string double_off = "\x1d\x21\x00"s;
const std::string feed1 = "\x1b\x64\x01";
// Three lines of feed followed by the cut, the end of every ticket here.
const std::string finish = "\x1b\x64\x03" "\x1d\x56\x42\x03";
const std::string dashes = repeat("-", 48) + "\n";

// A printed row: the left text, `gap` spaces, the right text.
std::string row(std::string_view l, std::size_t gap, std::string_view r) {
  // The gap is given explicitly, so each expectation fixes its own padding.
  return std::string(l) + std::string(gap, ' ') + std::string(r) + "\n";
}

OrderItem item(std::int16_t quantity, std::string name, std::vector<std::string> modifiers = {},
               std::optional<std::string> note = std::nullopt, bool voided = false,
               std::int64_t total = 0) {
  OrderItem i;
  i.quantity = quantity;
  i.name_tr = std::move(name);
  // Each modifier gets an id of "m-" plus its name and a price of zero.
  for (auto& m : modifiers) i.modifiers.push_back({"m-" + m, m, 0});
  i.note = std::move(note);
  i.voided = voided;
  i.line_total_minor = total;
  return i;
}

Order order(std::vector<OrderItem> items, std::optional<std::string> note = std::nullopt) {
  Order o;
  o.id = "o1";
  o.number_label = "A-12";
  o.table = {"t4", "4", "r1", "Bahçe"};
  o.items = std::move(items);
  o.note = std::move(note);
  return o;
}

// A local time, so the ticket functions that take it print it as is without any zone conversion.
const date::local_seconds nine_oh_five = date::local_days{date::year{2024} / 3 / 31} + 9h + 5min;

Payment payment(PaymentMethod method, std::int64_t amount, std::int64_t tip = 0,
                std::optional<std::int64_t> change = std::nullopt,
                std::optional<std::string> label = std::nullopt, bool voided = false) {
  Payment p;
  p.method = method;
  p.amount_minor = amount;
  p.tip_minor = tip;
  p.change_minor = change;
  p.other_label = std::move(label);
  // Only the voided flag is set here; every other payment is Recorded.
  p.status = voided ? pos_core::PaymentStatus::Voided : pos_core::PaymentStatus::Recorded;
  return p;
}

BillDetail bill() {
  BillDetail d;
  d.bill.number_label = "#7";
  d.bill.table = {"t4", "4", "r1", "Bahçe"};
  d.bill.status = pos_core::BillStatus::Open;
  // 25000 is the two active lines (20000 + 5000); the voided Ayran's 3000 is not counted.
  d.bill.subtotal_minor = 25000;
  d.bill.total_minor = 25000;
  d.bill.remaining_minor = 25000;
  d.orders = {order({item(2, "Adana kebap", {"Acılı"}, std::nullopt, false, 20000),
                     item(1, "Ayran", {}, std::nullopt, true, 3000)}),
              order({item(1, "Künefe", {}, std::nullopt, false, 5000)})};
  return d;
}

// Voided lines print after the active ones as "(ikram/iptal)" at 0,00 TL, so Ayran from the first
// order follows Künefe from the second. Modifiers print indented under their item, and Turkish
// letters are transliterated for ASCII.
const std::string info_head =
    init + centre + bold_on + double_on + "Lezzet Duragi\n" + double_off + bold_off +
    "Bilgi fisi\n" + left + feed1 + row("Masa 4 - Bahce", 32, "#7") +
    row("Tarih", 27, "31.03.2024 09:05") + dashes + row("2 x Adana kebap", 24, "200,00 TL") +
    "  + Acili\n" + row("1 x Kunefe", 30, "50,00 TL") + row("1 x Ayran (ikram/iptal)", 18, "0,00 TL") +
    dashes + row("Ara toplam", 29, "250,00 TL");
const std::string info_foot =
    feed1 + centre + bold_on + "BILGI FISIDIR - MALI DEGERI YOKTUR\n" + bold_off + finish;

}  // namespace

TEST(EscposKitchen, PrintsTheOrderForTheKitchen) {
  const Order o = order(
      {item(2, "Adana kebap", {"Acılı", "Büyük"}, "az pişmiş"), item(1, "Ayran", {"Buzlu"}, "x", true),
       item(1, "Çok uzun bir ürün adı ki satıra sığmaz", {}, "  \t "), item(3, "Su", {}, "soğuk\nolsun")},
      "Hızlı lütfen");
  const std::string expected =
      init + centre + bold_on + double_on + "Masa 4\n" + double_off + "Bahce\n" + bold_off + left +
      row("Siparis A-12", 31, "09:05") + dashes + double_on +
      "2 x Adana kebap\n"
      "+ Acili, Buyuk\n"
      "NOT: az pismis\n"
      "1 x Cok uzun bir urun\n"
      "adi ki satira sigmaz\n"
      "3 x Su\n"
      "NOT: soguk olsun\n" +
      double_off + dashes + double_on + "NOT: Hizli lutfen\n" + double_off + finish;
  EXPECT_EQ(str(ep::kitchen_ticket(o, nine_oh_five, CodePage::ASCII)), expected);

  const std::string pc857 = str(ep::kitchen_ticket(o, nine_oh_five, CodePage::PC857));
  EXPECT_EQ(pc857.substr(0, 5), "\x1b\x40\x1b\x74\x0d");
  // In PC857 "ç" stays as its single byte instead of being transliterated.
  EXPECT_NE(pc857.find(double_off + "Bah\x87" "e\n"), std::string::npos);
}

TEST(EscposKitchen, BlankNotesAndVoidedItemsPrintNothing) {
  // A negative quantity prints with its sign. An empty item note and an order note of spaces print
  // nothing.
  const Order o = order({item(1, "Ayran", {}, std::nullopt, true), item(-1, "Su", {}, "")}, "   ");
  const std::string expected = init + centre + bold_on + double_on + "Masa 4\n" + double_off +
                               "Bahce\n" + bold_off + left + row("Siparis A-12", 31, "09:05") +
                               dashes + double_on + "-1 x Su\n" + double_off + finish;
  EXPECT_EQ(str(ep::kitchen_ticket(o, nine_oh_five, CodePage::ASCII)), expected);

  const Order all_voided = order({item(1, "Ayran", {}, std::nullopt, true)});
  // With every item voided, the double-size block is still opened and closed around nothing.
  EXPECT_EQ(str(ep::kitchen_ticket(all_voided, nine_oh_five, CodePage::ASCII)),
            init + centre + bold_on + double_on + "Masa 4\n" + double_off + "Bahce\n" + bold_off +
                left + row("Siparis A-12", 31, "09:05") + dashes + double_on + double_off + finish);
}

TEST(EscposInformation, ClosedBillWithDiscountAndPayments) {
  BillDetail d = bill();
  d.bill.status = pos_core::BillStatus::Closed;
  d.bill.discount_minor = 2500;
  d.bill.total_minor = 22500;
  d.bill.remaining_minor = 0;
  // 1250 basis points print as %12,5 next to the 25,00 TL taken off.
  d.discount = DiscountInfo{pos_core::DiscountPercent{1250}, "Sadakat", {}};
  // The cash payment prints its tip and change as indented rows. The voided card payment prints
  // nothing. The last payment prints its own label instead of the method name, and its zero tip
  // and change add no rows. A closed bill ends with "Kalan" and the closing line.
  d.payments = {payment(PaymentMethod::Cash, 20000, 1000, 500),
                payment(PaymentMethod::Card, 2500, 300, 100, std::nullopt, true),
                payment(PaymentMethod::Card, 2500, 0, 0, "Yemek kartı")};
  const std::string expected =
      info_head + row("Indirim %12,5 (Sadakat)", 16, "-25,00 TL") + bold_on +
      row("TOPLAM", 33, "225,00 TL") + bold_off + dashes + row("Nakit", 34, "200,00 TL") +
      row("  Bahsis", 32, "10,00 TL") + row("  Para ustu", 30, "5,00 TL") +
      row("Yemek karti", 29, "25,00 TL") + row("Kalan", 36, "0,00 TL") + "Adisyon kapandi.\n" +
      info_foot;
  EXPECT_EQ(str(ep::information_ticket("Lezzet Durağı", d, nine_oh_five, CodePage::ASCII)), expected);
}

TEST(EscposInformation, OpenBillWithoutPaymentsEndsWithTheTotal) {
  BillDetail d = bill();
  // With only a voided payment and a zero discount, the ticket has neither a payment block nor a
  // discount row and ends at the total.
  d.payments = {payment(PaymentMethod::Cash, 100, 10, 5, std::nullopt, true)};  // voided only
  d.discount = DiscountInfo{pos_core::DiscountAmount{0}, "Sadakat", {}};  // and no discount amount
  const std::string expected =
      info_head + bold_on + row("TOPLAM", 33, "250,00 TL") + bold_off + info_foot;
  EXPECT_EQ(str(ep::information_ticket("Lezzet Durağı", d, nine_oh_five, CodePage::ASCII)), expected);

  // A positive discount without its record; no snapshot, so an empty header line.
  d.discount.reset();
  d.bill.discount_minor = 100;
  const std::string t = str(ep::information_ticket("", d, nine_oh_five, CodePage::ASCII));
  // Init (2) + centre (3) + bold (3) + double (3) + the newline is 12 bytes, so an empty business
  // name leaves an empty title line.
  EXPECT_EQ(t.substr(0, 12), init + centre + bold_on + double_on + "\n");
  EXPECT_NE(t.find(row("Indirim", 33, "-1,00 TL")), std::string::npos);
}

TEST(EscposInformation, DiscountLabel) {
  EXPECT_EQ(ep::discount_label(std::nullopt), "İndirim");
  EXPECT_EQ(ep::discount_label(DiscountInfo{pos_core::DiscountAmount{500}, "Komşu", {}}),
            "İndirim (Komşu)");
  struct Case {
    std::uint16_t basis_points;
    const char* label;
  };
  // The basis points are shown as percent with a comma and no trailing zeros, for example 1205 as
  // 12,05 and 50 as 0,5, up to the uint16 maximum 65535 as 655,35. An amount discount shows only
  // the reason.
  const Case cases[] = {{1000, "İndirim %10 (r)"},    {1250, "İndirim %12,5 (r)"},
                        {1205, "İndirim %12,05 (r)"}, {50, "İndirim %0,5 (r)"},
                        {0, "İndirim %0 (r)"},         {10000, "İndirim %100 (r)"},
                        {65535, "İndirim %655,35 (r)"}, {1, "İndirim %0,01 (r)"}};
  for (const auto& c : cases)
    EXPECT_EQ(ep::discount_label(DiscountInfo{pos_core::DiscountPercent{c.basis_points}, "r", {}}),
              c.label);
}

TEST(EscposInformation, Selections) {
  const BillDetail d = bill();
  // Voided items are gathered across all orders of the bill.
  const auto voided = ep::voided_lines(d.orders);
  ASSERT_EQ(voided.size(), 1u);
  EXPECT_EQ(voided[0].name_tr, "Ayran");
  const std::vector<Payment> ps = {payment(PaymentMethod::Cash, 1),
                                   payment(PaymentMethod::Card, 2, 0, {}, {}, true),
                                   payment(PaymentMethod::Other, 3)};
  // Voided payments are dropped and the rest keep their order, so the Other payment of 3 is
  // second.
  const auto active = ep::active_payments(ps);
  ASSERT_EQ(active.size(), 2u);
  EXPECT_EQ(active[1].amount_minor, 3);
  EXPECT_EQ(ep::modifier_names(d.orders[0].items[0].modifiers), std::vector<std::string>{"Acılı"});
  EXPECT_TRUE(ep::modifier_names({}).empty());
}

// ---------------------------------------------------------------------------------------------
// Day summary

namespace {

// A printed ASCII line is exactly 48 characters, so the gap follows from the two texts.
std::string full(std::string_view l, std::string_view r) {
  // For ASCII text each byte is one column, so the sizes of the two texts give the gap that fills
  // 48.
  return row(l, 48 - l.size() - r.size(), r);
}

pos_core::Bill open_bill(std::string table, std::string label, std::int64_t total, std::int64_t paid,
                         pos_core::BillStatus status = pos_core::BillStatus::Open) {
  pos_core::Bill b;
  b.table = {"t" + table, table, "r1", "Salon"};
  b.number_label = std::move(label);
  b.status = status;
  b.total_minor = total;
  b.paid_minor = paid;
  // The remaining amount is set from total minus paid, as the summary reads it.
  b.remaining_minor = total - paid;
  return b;
}

pos_core::Snapshot snapshot() {
  pos_core::Snapshot s;
  s.business.name = "Lezzet Durağı";
  s.business_day = {2024, 3, 31};
  // The closed bill in the middle is left out of the open-bill figures. The three empty orders
  // count only toward "Aktif siparis".
  s.open_bills = {open_bill("4", "#7", 25000, 5000),
                  open_bill("8", "#8", 999, 0, pos_core::BillStatus::Closed),
                  open_bill("12", "#9", 10000, 0)};
  s.active_orders = {order({}), order({}), order({})};
  return s;
}

const std::string summary_head = init + centre + bold_on + "Lezzet Duragi\n" + "Gun sonu ozeti\n" +
                                 bold_off + left + full("Is gunu", "31.03.2024") +
                                 full("Yazdirma", "31.03.2024 09:05");
const std::string summary_foot =
    feed1 + centre + "BILGI FISIDIR - MALI DEGERI YOKTUR\n" + finish;

}  // namespace

TEST(EscposDaySummary, WithTheBusinessDay) {
  pos_core::BusinessDay day;
  day.status = pos_core::BusinessDayStatus::Closed;
  auto& s = day.summary;
  s.revenue_minor = 150000;
  s.gross_minor = 160000;
  s.discount_minor = 5000;
  s.complimentary_minor = 5000;
  s.bill_count = 12;
  s.average_bill_minor = 12500;
  s.order_count = 30;
  s.collected_minor = 148000;
  s.tips_minor = 3000;
  // Cash and Other without a label use the method name. Other with a label uses the label, while
  // Card ignores its label. Counts print in brackets, and a zero amount still prints a row.
  s.payments = {{PaymentMethod::Cash, std::nullopt, 5, 120000, 0},
                {PaymentMethod::Other, "Yemek kartı", 2, 20000, 0},
                {PaymentMethod::Other, std::nullopt, 1, 8000, 0},
                {PaymentMethod::Card, "yok sayılır", 3, 0, 0}};
  s.categories = {{"Ana yemek", 20, 100000}};
  s.cancelled_orders = {{"GUEST", "Müşteri vazgeçti", 1, 2000}};
  s.voided_items = {{"COMP", "İkram", 2, 5000}};

  const std::string expected =
      summary_head + full("Durum", "Kapali") + dashes + bold_on + full("Ciro", "1.500,00 TL") +
      bold_off + full("Indirim oncesi", "1.600,00 TL") + full("Indirim", "50,00 TL") +
      full("Ikram", "50,00 TL") + full("Adisyon", "12") + full("Ortalama adisyon", "125,00 TL") +
      full("Siparis", "30") + dashes + bold_on + full("Tahsilat", "1.480,00 TL") + bold_off +
      full("  Nakit (5)", "1.200,00 TL") + full("  Yemek karti (2)", "200,00 TL") +
      full("  Diger (1)", "80,00 TL") + full("  Kart (3)", "0,00 TL") + full("Bahsis", "30,00 TL") +
      dashes + bold_on + "Kategoriler\n" + bold_off + full("20 x Ana yemek", "1.000,00 TL") +
      dashes + bold_on + "Iptaller ve ikramlar\n" + bold_off +
      full("1 x Musteri vazgecti", "20,00 TL") + full("2 x Ikram", "50,00 TL") + dashes +
      full("Acik adisyon", "2") + full("Acik adisyon toplami", "350,00 TL") +
      full("Odenen", "50,00 TL") + full("Kalan", "300,00 TL") + full("Aktif siparis", "3") +
      dashes + full("Masa 4 #7", "200,00 TL") + full("Masa 12 #9", "100,00 TL") + summary_foot;
  EXPECT_EQ(str(ep::day_summary(snapshot(), day, nine_oh_five, CodePage::ASCII)), expected);

  // An open day with empty lists prints no category or cancellation block, but the tips row.
  day.status = pos_core::BusinessDayStatus::Open;
  // Clearing these lists in `s` changes the day, because `s` is a reference into day.summary.
  s.categories.clear();
  s.cancelled_orders.clear();
  s.voided_items.clear();
  s.tips_minor = 0;
  const std::string t = str(ep::day_summary(snapshot(), day, nine_oh_five, CodePage::ASCII));
  EXPECT_NE(t.find(full("Durum", "Acik")), std::string::npos);
  EXPECT_NE(t.find(full("Bahsis", "0,00 TL") + dashes + full("Acik adisyon", "2")), std::string::npos);
  EXPECT_EQ(t.find("Kategoriler"), std::string::npos);
  EXPECT_EQ(t.find("Iptaller"), std::string::npos);
}

TEST(EscposDaySummary, WithoutTheBusinessDayOrOpenBills) {
  pos_core::Snapshot s = snapshot();
  // Closed and Void bills are both left out, so every open-bill figure is zero and the per-bill
  // block between the last two dashed lines is empty.
  s.open_bills = {open_bill("8", "#8", 999, 0, pos_core::BillStatus::Closed),
                  open_bill("9", "#10", 500, 0, pos_core::BillStatus::Void)};
  s.active_orders.clear();
  const std::string expected = summary_head + dashes + full("Acik adisyon", "0") +
                               full("Acik adisyon toplami", "0,00 TL") + full("Odenen", "0,00 TL") +
                               full("Kalan", "0,00 TL") + full("Aktif siparis", "0") + dashes +
                               summary_foot;
  // Without a business day there is no status row and no revenue, payment or cancellation blocks,
  // only the open-bill figures.
  EXPECT_EQ(str(ep::day_summary(s, std::nullopt, nine_oh_five, CodePage::ASCII)), expected);
}
