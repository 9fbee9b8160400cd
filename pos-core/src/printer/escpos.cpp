/*
 * Builds ESC/POS byte streams for the till's printers. A Ticket collects command bytes and text
 * lines, and the free functions below use it to compose kitchen tickets, information slips, day
 * summaries and a test page from order, bill and snapshot records. Text comes in as UTF-8, is
 * decoded to code points and laid out in columns, where the lira sign counts as two. It is then
 * encoded for the chosen code page through a sorted lookup table, with '?' for anything not in it.
 * Every composed ticket ends with a feed and a cut before into_bytes.
 */
#include "printer/escpos.hpp"

#include <algorithm>
#include <array>

#include <date/tz.h>

#include <fmt/format.h>

#include "money.hpp"
#include "record_lists.hpp"
#include "utf8.hpp"

namespace pos_core::escpos {

namespace {

constexpr char32_t lira = U'\u20BA';

// Two columns, because the table below prints U+20BA as the two letters "TL" in both code pages.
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
    // Stops at the first character that would overflow rather than skipping it, so the result is
    // always a prefix. With max 3, "a₺b" keeps "a₺" (3 columns) and "ab₺" keeps "ab".
    if (w + char_width(c) > max) break;
    w += char_width(c);
    ++n;
  }
  return n;
}

std::u32string_view head(std::u32string_view s, std::size_t max) { return s.substr(0, fit(s, max)); }

// Puts right flush against the last column and left at the start, with spaces between them. When
// right fills the whole width, only its head is kept and left is dropped. Otherwise left gets the
// width minus right's width minus one. Example: width 10, left "Ara toplam" (10), right "5,00"
// (4): room is 5, left becomes "Ara t", one space follows, and the result is "Ara t 5,00".
std::u32string justify_cp(std::u32string_view left, std::u32string_view right, std::size_t width) {
  const std::size_t rw = width_of(right);
  if (rw >= width) return std::u32string(head(right, width));
  // An empty right needs no separating space, so left may use the full width.
  const std::size_t room = right.empty() ? width : width - rw - 1;
  const std::u32string_view l = head(left, room);
  std::u32string out(l);
  // Pads to exactly width columns even when left is short, so right always ends in the last
  // column.
  out.append(width - rw - width_of(l), U' ');
  out.append(right);
  return out;
}

// The code points of Unicode's White_Space property, so no-break and ideographic spaces also split
// words and also count as blank.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// The widths of the current line and of what is left of the word are kept as they change, so a
// long word costs its length once, not once per line it fills.
std::vector<std::u32string> wrap_cp(std::u32string_view text, std::size_t width) {
  std::vector<std::u32string> lines;
  std::u32string current;
  std::size_t current_width = 0;
  std::size_t i = 0;
  // Each pass skips white space and takes one word; a run of spaces, tabs or line breaks shrinks
  // to the single space put between words.
  while (i < text.size()) {
    while (i < text.size() && is_white_space(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_white_space(text[i])) ++i;
    std::u32string_view word = text.substr(start, i - start);
    std::size_t word_width = width_of(word);
    while (!word.empty()) {
      // The joining space is counted only when the line already holds text.
      const std::size_t need = current_width + (current.empty() ? 0 : 1) + word_width;
      if (need <= width) {
        if (!current.empty()) current.push_back(U' ');
        current.append(word);
        current_width = need;
        break;
      }
      // A word wider than a whole line is split into pieces of the line width. With width 4,
      // "abcdefghij" gives the lines "abcd" and "efgh", and "ij" stays as the current line for the
      // words that follow.
      if (current.empty()) {
        // Always take at least one character, so a width below a character's own cannot loop.
        const std::size_t n = std::max<std::size_t>(fit(word, width), 1);
        const std::u32string_view piece = word.substr(0, n);
        lines.emplace_back(piece);
        word_width -= width_of(piece);
        word.remove_prefix(n);
        continue;
      }
      // The word does not fit after the current text, so the line is closed and the same word is
      // tried again on an empty line.
      lines.push_back(std::move(current));
      current.clear();
      current_width = 0;
    }
  }
  // Blank input still yields one empty line; otherwise this keeps the last, unfinished line.
  if (!current.empty() || lines.empty()) lines.push_back(std::move(current));
  return lines;
}

// What one code point is printed as: its PC857 bytes and a plain-ASCII fallback.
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

// encode_cp binary-searches this table, which works only while the rows stay sorted; a row added
// out of order fails the build here.
static_assert(std::is_sorted(mappings.begin(), mappings.end(),
                             [](const Mapping& a, const Mapping& b) {
                               return a.code_point < b.code_point;
                             }));

void append(Bytes& out, std::string_view s) {
  for (char c : s) out.push_back(static_cast<std::uint8_t>(c));
}

// Printable ASCII and line feed pass through one byte each, and everything else is looked up in
// the table. A code point that is not there, including any control character other than line feed,
// becomes a single '?'. Example in ASCII mode: "Çay ₺" becomes "Cay TL".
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

// Absent, empty, or nothing but white space.
bool blank(const std::optional<std::string>& text) {
  // An empty string has no characters, so it counts as blank too; notes that are blank are not
  // printed.
  if (!text) return true;
  for (char32_t c : utf8::decode(*text))
    if (!is_white_space(c)) return false;
  return true;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

std::string_view method_name(PaymentMethod m) {
  switch (m) {
    case PaymentMethod::Cash: return "Nakit";
    case PaymentMethod::Card: return "Kart";
    case PaymentMethod::Other: return "Diğer";
  }
  // Covers a value outside the three named enumerators, which the switch does not handle.
  return "Diğer";
}

constexpr std::string_view not_fiscal = "BİLGİ FİŞİDİR — MALİ DEĞERİ YOKTUR";

std::string format_clock(std::chrono::system_clock::time_point at, const TimeZone& zone,
                         const char* pattern) {
  // Flooring to whole seconds keeps the patterns from printing fractional seconds.
  const auto seconds = date::floor<std::chrono::seconds>(at);
  // The wall clock written as if it were UTC, so the fixed fallback needs no zone of its own.
  return date::format(pattern, seconds + zone.utc_offset(seconds));
}

}  // namespace

// Every ticket starts with the same two bytes; three more follow only for PC857, so an ASCII-mode
// ticket carries no code-page bytes.
Ticket::Ticket(CodePage code_page) : code_page_(code_page) {
  bytes_ = {0x1B, 0x40};
  if (code_page == CodePage::PC857) bytes_.insert(bytes_.end(), {0x1B, 0x74, 0x0D});
}

Ticket& Ticket::align(Align alignment) {
  // The Align value is sent as the command's last byte, so the numeric values of its enumerators
  // are what the printer receives.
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
  // The count is one byte, so one call feeds at most 255 lines.
  bytes_.insert(bytes_.end(), {0x1B, 0x64, lines});
  return *this;
}

Ticket& Ticket::cut() {
  bytes_.insert(bytes_.end(), {0x1D, 0x56, 0x42, 0x03});
  return *this;
}

// Each line is cut to width() columns before encoding and ends with a line feed, so no text line
// is wider than the paper.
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

// Unlike line, which cuts at the width, this wraps at word boundaries, so long item names and
// notes print in full.
Ticket& Ticket::paragraph(std::string_view text) {
  for (const auto& piece : wrap_cp(utf8::decode(text), width())) put_line(piece);
  return *this;
}

// The public functions here do the same column work as Ticket on UTF-8 strings, decoding the input
// and encoding the result.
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

std::string format_hm(std::chrono::system_clock::time_point at, const TimeZone& zone) {
  return format_clock(at, zone, "%H:%M");
}

std::string format_hms(std::chrono::system_clock::time_point at, const TimeZone& zone) {
  return format_clock(at, zone, "%H:%M:%S");
}

// These overloads wrap a plain date::time_zone in TimeZone and then format exactly as the
// overloads above.
std::string format_hm(std::chrono::system_clock::time_point at, const date::time_zone* zone) {
  return format_clock(at, TimeZone(zone), "%H:%M");
}

std::string format_hms(std::chrono::system_clock::time_point at, const date::time_zone* zone) {
  return format_clock(at, TimeZone(zone), "%H:%M:%S");
}

// Uses each feature once: alignment, bold, double size, the Turkish letters, a justified row, and
// a 50-digit line that put_line cuts to the paper's width.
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

namespace pos_core::escpos {

std::vector<std::string> modifier_names(std::span<const ModifierCopy> modifiers) {
  std::vector<std::string> names;
  names.reserve(modifiers.size());
  for (const auto& m : modifiers) names.push_back(m.name);
  return names;
}

// Keeps only payments whose status is Recorded; any other status is left off the slip.
std::vector<Payment> active_payments(std::span<const Payment> payments) {
  std::vector<Payment> out;
  for (const auto& p : payments)
    if (p.status == PaymentStatus::Recorded) out.push_back(p);
  return out;
}

// Collects the voided lines of all orders, in order, for the slip's separate list at zero.
std::vector<OrderItem> voided_lines(std::span<const Order> orders) {
  std::vector<OrderItem> out;
  for (const auto& o : orders)
    for (const auto& item : o.items)
      if (item.voided) out.push_back(item);
  return out;
}

// Percent discounts are stored in basis points and shown with a decimal comma and no trailing
// zeros. For example, 1250 gives "İndirim %12,5 (reason)", 1000 gives "%10" and 1005 gives
// "%10,05". An amount discount shows only its reason.
std::string discount_label(const std::optional<DiscountInfo>& info) {
  if (!info) return "İndirim";
  if (std::holds_alternative<DiscountAmount>(info->discount))
    return fmt::format("İndirim ({})", info->reason);
  const unsigned b = std::get<DiscountPercent>(info->discount).basis_points;
  std::string percent = fmt::format("{}", b / 100);
  if (b % 100 != 0) {
    std::string fraction = fmt::format("{:02}", b % 100);
    while (fraction.back() == '0') fraction.pop_back();
    percent += "," + fraction;
  }
  return fmt::format("İndirim %{} ({})", percent, info->reason);
}

// Prints the table and room large at the top, then each line that is not voided, with its
// modifiers and note, in double size and wrapped. Voided lines are left out entirely.
Bytes kitchen_ticket(const Order& order, date::local_seconds printed_at, CodePage code_page) {
  Ticket t(code_page);
  t.align(Align::Centre)
      .bold(true)
      .double_size(true)
      .line(fmt::format("Masa {}", order.table.label))
      .double_size(false)
      .line(order.table.room_name)
      .bold(false)
      .align(Align::Left)
      .row(fmt::format("Sipariş {}", order.number_label), date::format("%H:%M", printed_at))
      .separator()
      .double_size(true);
  for (const auto& item : order.items) {
    if (item.voided) continue;
    t.paragraph(fmt::format("{} x {}", item.quantity, item.name_tr));
    if (!item.modifiers.empty())
      t.paragraph(fmt::format("  + {}", joined(modifier_names(item.modifiers), ", ")));
    if (!blank(item.note)) t.paragraph(fmt::format("  NOT: {}", *item.note));
  }
  // The order note is set off by a separator drawn in normal size, and double size is switched on
  // again for the note itself.
  if (!blank(order.note)) {
    t.double_size(false).separator().double_size(true).paragraph(fmt::format("NOT: {}", *order.note));
  }
  return t.double_size(false).feed(3).cut().into_bytes();
}

// Lists every line that is not voided, from every order, with its line total, then the voided
// lines at zero, then the subtotal, any discount and the total. The payments block, ending with
// what is still due, appears only when some payment is Recorded.
Bytes information_ticket(std::string_view header, const BillDetail& detail,
                         date::local_seconds printed_at, CodePage code_page) {
  const Bill& bill = detail.bill;
  Ticket t(code_page);
  t.align(Align::Centre)
      .bold(true)
      .double_size(true)
      .line(header)
      .double_size(false)
      .bold(false)
      .line("Bilgi fişi")
      .align(Align::Left)
      .feed(1)
      .row(fmt::format("Masa {} · {}", bill.table.label, bill.table.room_name), bill.number_label)
      .row("Tarih", date::format("%d.%m.%Y %H:%M", printed_at))
      .separator();
  for (const auto& order : detail.orders) {
    for (const auto& item : order.items) {
      if (item.voided) continue;
      t.row(fmt::format("{} x {}", item.quantity, item.name_tr),
            money::format_minor(item.line_total_minor));
      if (!item.modifiers.empty())
        t.line(fmt::format("  + {}", joined(modifier_names(item.modifiers), ", ")));
    }
  }
  // Voided lines print after all the priced lines, marked and at zero, rather than in their
  // order's place.
  for (const auto& item : voided_lines(detail.orders))
    t.row(fmt::format("{} x {} (ikram/iptal)", item.quantity, item.name_tr), "0,00 ₺");
  t.separator().row("Ara toplam", money::format_minor(bill.subtotal_minor));
  // A zero discount prints no row.
  if (bill.discount_minor > 0) {
    t.row(discount_label(detail.discount),
          fmt::format("-{}", money::format_minor(bill.discount_minor)));
  }
  t.bold(true).row("TOPLAM", money::format_minor(bill.total_minor)).bold(false);

  const auto payments = active_payments(detail.payments);
  if (!payments.empty()) {
    t.separator();
    for (const auto& p : payments) {
      // A payment's own other_label, when it has one, is printed instead of the method's name.
      t.row(p.other_label ? std::string_view(*p.other_label) : method_name(p.method),
            money::format_minor(p.amount_minor));
      if (p.tip_minor > 0) t.row("  Bahşiş", money::format_minor(p.tip_minor));
      if (p.change_minor && *p.change_minor > 0)
        t.row("  Para üstü", money::format_minor(*p.change_minor));
    }
    t.row("Kalan", money::format_minor(bill.remaining_minor));
  }
  if (bill.status == BillStatus::Closed) t.line("Adisyon kapandı.");
  return t.feed(1)
      .align(Align::Centre)
      .bold(true)
      .line(not_fiscal)
      .bold(false)
      .feed(3)
      .cut()
      .into_bytes();
}

// The block for the business day prints only when one is given. The open-bill totals and list
// after it always print, taken from the snapshot.
Bytes day_summary(const Snapshot& snapshot, const std::optional<BusinessDay>& business_day,
                  date::local_seconds printed_at, CodePage code_page) {
  using money::format_minor;
  Ticket t(code_page);
  const json::Date d = snapshot.business_day;
  t.align(Align::Centre)
      .bold(true)
      .line(snapshot.business.name)
      .line("Gün sonu özeti")
      .bold(false)
      .align(Align::Left)
      .row("İş günü", fmt::format("{:02}.{:02}.{:04}", unsigned{d.day}, unsigned{d.month}, d.year))
      .row("Yazdırma", date::format("%d.%m.%Y %H:%M", printed_at));

  if (business_day) {
    const DaySummary& s = business_day->summary;
    t.row("Durum", business_day->status == BusinessDayStatus::Open ? "Açık" : "Kapalı")
        .separator()
        .bold(true)
        .row("Ciro", format_minor(s.revenue_minor))
        .bold(false)
        .row("İndirim öncesi", format_minor(s.gross_minor))
        .row("İndirim", format_minor(s.discount_minor))
        .row("İkram", format_minor(s.complimentary_minor))
        .row("Adisyon", fmt::format("{}", s.bill_count))
        .row("Ortalama adisyon", format_minor(s.average_bill_minor))
        .row("Sipariş", fmt::format("{}", s.order_count))
        .separator()
        .bold(true)
        .row("Tahsilat", format_minor(s.collected_minor))
        .bold(false);
    for (const auto& p : s.payments) {
      // A label replaces the name only for Other payments; a Cash or Card entry with a label still
      // prints Nakit or Kart.
      const std::string_view name = p.method == PaymentMethod::Other && p.label
                                        ? std::string_view(*p.label)
                                        : method_name(p.method);
      t.row(fmt::format("  {} ({})", name, p.count), format_minor(p.amount_minor));
    }
    t.row("Bahşiş", format_minor(s.tips_minor));
    if (!s.categories.empty()) {
      t.separator().bold(true).line("Kategoriler").bold(false);
      for (const auto& c : s.categories)
        t.row(fmt::format("{} × {}", c.quantity, c.name), format_minor(c.amount_minor));
    }
    if (!s.cancelled_orders.empty() || !s.voided_items.empty()) {
      t.separator().bold(true).line("İptaller ve ikramlar").bold(false);
      // Cancelled orders and voided items share one section and one row format, with cancelled
      // orders first.
      for (const auto* list : {&s.cancelled_orders, &s.voided_items})
        for (const auto& r : *list)
          t.row(fmt::format("{} × {}", r.count, r.label), format_minor(r.amount_minor));
    }
  }

  // The three sums are taken over the same open bills that are then listed one by one below.
  const auto open = bills_still_open(snapshot.open_bills);
  std::int64_t total = 0, paid = 0, remaining = 0;
  for (const Bill& b : open) {
    total = money::saturating_add(total, b.total_minor);
    paid = money::saturating_add(paid, b.paid_minor);
    remaining = money::saturating_add(remaining, b.remaining_minor);
  }
  t.separator()
      .row("Açık adisyon", fmt::format("{}", open.size()))
      .row("Açık adisyon toplamı", format_minor(total))
      .row("Ödenen", format_minor(paid))
      .row("Kalan", format_minor(remaining))
      .row("Aktif sipariş", fmt::format("{}", snapshot.active_orders.size()))
      .separator();
  for (const Bill& b : open)
    t.row(fmt::format("Masa {} {}", b.table.label, b.number_label), format_minor(b.remaining_minor));
  // Unlike on the information slip, the notice here is not bold.
  return t.feed(1).align(Align::Centre).line(not_fiscal).feed(3).cut().into_bytes();
}

}  // namespace pos_core::escpos
