#pragma once
// ESC/POS tickets: a byte builder that lays text out in columns and converts it to the printer's
// character set (code page 857, or ASCII with transliteration), and the clock texts the tickets
// and the screens share. Everything here is pure and cannot fail.
//
// Columns: one per Unicode code point, except the lira sign U+20BA, which counts two and prints as
// "TL". Text is UTF-8; an ill-formed sequence counts as one U+FFFD and prints as "?".

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <date/date.h>

#include "bill.hpp"
#include "business.hpp"
#include "business_day.hpp"
#include "order.hpp"
#include "snapshot.hpp"
#include "printer/printer_target.hpp"

namespace date {
class time_zone;
}

namespace pos_core::escpos {

using Bytes = std::vector<std::uint8_t>;

enum class Align : std::uint8_t { Left = 0, Centre = 1, Right = 2 };

class Ticket {
 public:
  // ESC @, then ESC t 13 for code page 857.
  explicit Ticket(CodePage code_page);

  Ticket& align(Align alignment);
  Ticket& bold(bool on);
  // Double width and height; the line width becomes 24 columns while on.
  Ticket& double_size(bool on);
  Ticket& feed(std::uint8_t lines);
  // Feed to the cutter plus 3 units, partial cut.
  Ticket& cut();
  // The text cut to the width, encoded, then LF.
  Ticket& line(std::string_view text);
  // `justify(left, right, width)` as one line.
  Ticket& row(std::string_view left, std::string_view right);
  // A line of dashes across the width.
  Ticket& separator();
  // The text word-wrapped to the width, one line per piece.
  Ticket& paragraph(std::string_view text);

  // 24 in double size, else 48.
  std::size_t width() const noexcept { return double_ ? 24 : 48; }
  CodePage code_page() const noexcept { return code_page_; }
  bool is_double() const noexcept { return double_; }
  const Bytes& bytes() const noexcept { return bytes_; }

  // Hands over the stream; the ticket is left empty. Ends a chain: Ticket(cp).line(..).into_bytes().
  Bytes into_bytes() { return std::move(bytes_); }

 private:
  void put_line(std::u32string_view text);

  Bytes bytes_;
  CodePage code_page_;
  bool double_ = false;
};

std::size_t display_width(std::string_view text);
// The longest prefix of whole characters at most `max_columns` wide.
std::string truncate(std::string_view text, std::size_t max_columns);
// Left text, gap, right text, exactly `width` columns; a right text of `width` columns or more
// is cut to the width and the left text dropped.
std::string justify(std::string_view left, std::string_view right, std::size_t width);
// Words (split at Unicode white space) packed into lines of at most `width` columns; a word wider
// than a line is broken. Never empty: a blank text gives one empty line.
std::vector<std::string> word_wrap(std::string_view text, std::size_t width);
// Bytes for the printer: printable ASCII and LF as they are, the table's letters in code page 857
// or transliterated, every other character "?".
Bytes encode(std::string_view text, CodePage code_page);

// Wall-clock "%H:%M" / "%H:%M:%S" of the instant in the business's zone. A null zone is the
// fixed fallback of TimeZone (UTC+3), as TimeZone(nullptr) is.
std::string format_hm(std::chrono::system_clock::time_point at, const TimeZone& zone);
std::string format_hms(std::chrono::system_clock::time_point at, const TimeZone& zone);
std::string format_hm(std::chrono::system_clock::time_point at, const date::time_zone* zone);
std::string format_hms(std::chrono::system_clock::time_point at, const date::time_zone* zone);

// The page that checks a newly configured printer; `description` is the target's describe().
Bytes test_page(std::string_view description, CodePage code_page);

// The tickets below take `printed_at` as the wall-clock time of printing in the business's zone.

// What the kitchen makes of one order: table and room, order number and time, then every line
// that is not voided, in double size, with its modifiers and note, and the order's note.
Bytes kitchen_ticket(const Order& order, date::local_seconds printed_at, CodePage code_page);

// A table's bill for the guest, marked as not a fiscal receipt. `header` is the business's name
// (empty without a snapshot).
Bytes information_ticket(std::string_view header, const BillDetail& bill,
                         date::local_seconds printed_at, CodePage code_page);

// The business day's report from the day-close screen: the cloud's figures when the day has
// been loaded, then the till's own view of the bills still open in the snapshot.
Bytes day_summary(const Snapshot& snapshot, const std::optional<BusinessDay>& business_day,
                  date::local_seconds printed_at, CodePage code_page);

// The names of an item's modifiers, in order.
std::vector<std::string> modifier_names(std::span<const ModifierCopy> modifiers);
// The payments that stand (not voided), in order.
std::vector<Payment> active_payments(std::span<const Payment> payments);
// Every voided item of the orders, orders and items in order.
std::vector<OrderItem> voided_lines(std::span<const Order> orders);
// "İndirim", "İndirim ({reason})" for an amount, "İndirim %12,5 ({reason})" for a percentage.
std::string discount_label(const std::optional<DiscountInfo>& discount);

}  // namespace pos_core::escpos
