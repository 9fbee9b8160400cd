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

std::string str(const ep::Bytes& b) { return std::string(b.begin(), b.end()); }

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// The bytes a ticket gained since `before`.
std::string tail(const ep::Ticket& t, std::size_t before) {
  return std::string(t.bytes().begin() + static_cast<std::ptrdiff_t>(before), t.bytes().end());
}

}  // namespace

TEST(Escpos, NewTicketSelectsCodeTableOnlyForPc857) {
  EXPECT_EQ(str(ep::Ticket(CodePage::PC857).into_bytes()), "\x1b\x40\x1b\x74\x0d");
  EXPECT_EQ(str(ep::Ticket(CodePage::ASCII).into_bytes()), "\x1b\x40");
}

TEST(Escpos, BuilderCommands) {
  ep::Ticket t(CodePage::ASCII);
  struct Step {
    std::function<void(ep::Ticket&)> op;
    std::string bytes;
  };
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
    const std::size_t before = t.bytes().size();
    s.op(t);
    EXPECT_EQ(tail(t, before), s.bytes);
  }
}

TEST(Escpos, LineIsCutToTheWidthOfTheMoment) {
  ep::Ticket t(CodePage::PC857);
  std::size_t before = t.bytes().size();
  t.line(repeat("₺", 30));
  EXPECT_EQ(tail(t, before), repeat("TL", 24) + "\n");
  t.double_size(true);
  before = t.bytes().size();
  t.line(repeat("₺", 30));
  EXPECT_EQ(tail(t, before), repeat("TL", 12) + "\n");
  EXPECT_EQ(t.width(), 24u);
  before = t.bytes().size();
  t.line(repeat("ş", 30));
  EXPECT_EQ(tail(t, before), repeat("\x9f", 24) + "\n");
}

TEST(Escpos, DisplayWidthAndTruncate) {
  EXPECT_EQ(ep::display_width(""), 0u);
  EXPECT_EQ(ep::display_width("Şiş"), 3u);
  EXPECT_EQ(ep::display_width("1.250,00 ₺"), 11u);
  EXPECT_EQ(ep::display_width("a\xff" "b"), 3u);  // one U+FFFD

  struct Case {
    std::string text;
    std::size_t max;
    std::string expected;
  };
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
  const std::string twelve = "Sipariş A-12";  // 12 columns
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
    if (ep::display_width(c.right) < c.width) {
      EXPECT_EQ(ep::display_width(got), c.width);
    }
  }
  // A right part of 47 columns leaves no room for the left text, only the gap.
  EXPECT_EQ(ep::justify("xyz", repeat("r", 47), 48), " " + repeat("r", 47));
}

TEST(Escpos, WordWrap) {
  using V = std::vector<std::string>;
  const std::string word30 = "abcdefghijklmnopqrstuvwxyzABCD";
  struct Case {
    std::string text;
    std::size_t width;
    V expected;
  };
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
  EXPECT_EQ(ep::word_wrap("ab", 0), (V{"a", "b"}));
}

TEST(Escpos, ParagraphReflowsWords) {
  ep::Ticket t(CodePage::ASCII);
  t.double_size(true);
  const std::size_t before = t.bytes().size();
  t.paragraph("  + Acılı, Büyük");
  t.paragraph("1 x Çok uzun bir ürün adı ki satıra sığmaz");
  EXPECT_EQ(tail(t, before), "+ Acili, Buyuk\n1 x Cok uzun bir urun\nadi ki satira sigmaz\n");
}

TEST(Escpos, Encode) {
  struct Case {
    std::string text;
    std::string pc857, ascii;
  };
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
  const Case cases[] = {
      {day + 21h + 30min, istanbul, "00:30", "00:30:00"},
      {day + 6h + 5min + 7s + 999ms, istanbul, "09:05", "09:05:07"},
      // Berlin's clocks go forward at 01:00 UTC that day.
      {day + 59min + 59s, berlin, "01:59", "01:59:59"},
      {day + 1h, berlin, "03:00", "03:00:00"},
      {day + 6h + 5min + 7s, nullptr, "06:05", "06:05:07"},
      {system_clock::time_point{} - 500ms, nullptr, "23:59", "23:59:59"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ep::format_hm(c.at, c.zone), c.hm);
    EXPECT_EQ(ep::format_hms(c.at, c.zone), c.hms);
  }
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
  EXPECT_EQ(str(ep::test_page("Ağ yazıcısı 192.168.1.100:9100", CodePage::PC857)), expected);

  const std::string ascii = str(ep::test_page("Yazıcı yok", CodePage::ASCII));
  EXPECT_EQ(ascii.substr(0, 2), "\x1b\x40");
  EXPECT_NE(ascii.find("\x1b\x45\x00"s + "Yazici yok\n"), std::string::npos);
  EXPECT_NE(ascii.find("\nTurkce: SGUCOI isgucoi\n"), std::string::npos);
}
