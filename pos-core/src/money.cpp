/*
 * Converts amounts in kuruş between int64, the wire text, display text and keypad text, and does
 * the arithmetic the payment panel needs. The digit writers work on the unsigned magnitude, so the
 * int64 minimum needs no negation. deserialize_minor is the strict reader underneath both the JSON
 * field readers and parse_minor; parse_minor adds the comma and kuruş handling. edit_amount_text
 * keeps the typed text within what parse_minor accepts. The modifier functions match chosen ids
 * against a product's groups; overflow is held at the int64 limits rather than wrapped.
 */
#include "money.hpp"

#include "json/value.hpp"
#include "menu.hpp"
#include "utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>

namespace pos_core::money {
namespace {

constexpr std::int64_t max_amount = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t min_amount = std::numeric_limits<std::int64_t>::min();

// The magnitude as unsigned, so that the smallest amount needs no negation.
std::uint64_t magnitude(std::int64_t amount) {
  // Unsigned subtraction wraps modulo 2^64, so the int64 minimum gives 2^63 (9223372036854775808)
  // with no signed overflow.
  return amount < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(amount)
                    : static_cast<std::uint64_t>(amount);
}

// Fills the buffer from its end; 20 places hold the largest uint64. The do-while writes "0" for a
// value of 0.
void append_digits(std::string& out, std::uint64_t value) {
  std::array<char, 20> buf{};
  auto pos = buf.size();
  do {
    buf[--pos] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  out.append(buf.data() + pos, buf.size() - pos);
}

// Precondition: value below 100. For 7 it writes "07", keeping the kuruş field at two digits.
void append_two_digits(std::string& out, std::uint64_t value) {
  out.push_back(static_cast<char>('0' + value / 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Continuation bytes have the form 10xxxxxx.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Bytes of the last character of a non-empty text: a valid UTF-8 sequence is
// taken whole, a stray byte alone.
std::size_t last_char_size(std::string_view text) {
  // An empty text would underflow here. The loop walks back over at most three continuation bytes.
  std::size_t start = text.size() - 1;
  while (start > 0 && text.size() - start < 4 && is_continuation(text[start])) --start;
  const auto lead = static_cast<unsigned char>(text[start]);
  std::size_t expected = 1;
  if (lead >= 0xF0 && lead <= 0xF4) {
    expected = 4;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    expected = 3;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    expected = 2;
  }
  const std::size_t size = text.size() - start;
  // If the length found does not fit the lead byte, only one byte is taken. For "1\x82" the walk
  // reaches '1', which expects 1 byte but spans 2, so 1 is returned and only the stray byte is
  // deleted.
  return size == expected ? size : 1;
}

// Counts bytes that are not continuation bytes, which for well-formed UTF-8 is the number of
// characters.
std::size_t count_chars(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !is_continuation(c); }));
}

}  // namespace

boost::system::result<std::int64_t, std::string_view> deserialize_minor(std::string_view text) {
  if (text.empty()) return error_empty;
  const bool negative = text.front() == '-';
  if (negative || text.front() == '+') text.remove_prefix(1);
  // A lone "+" or "-" has no digits and fails as an invalid digit, not as empty.
  if (text.empty()) return error_invalid_digit;

  // Accumulate the magnitude unsigned against the limit of the sign, so that
  // the smallest amount is reached exactly and nothing wraps.
  const std::uint64_t limit =
      negative ? std::uint64_t{1} << 63 : static_cast<std::uint64_t>(max_amount);
  std::uint64_t value = 0;
  for (char c : text) {
    if (!is_digit(c)) return error_invalid_digit;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // This tests value*10+digit > limit without computing it. For a positive text, limit is
    // 9223372036854775807; after 922337203685477580, the digit 8 gives (limit-8)/10 =
    // 922337203685477579, which is less than value, so the text is too large. The digit 7 is
    // accepted.
    if (value > (limit - digit) / 10) return negative ? error_too_small : error_too_large;
    value = value * 10 + digit;
  }
  if (!negative) return static_cast<std::int64_t>(value);
  // 2^63 has no positive int64 form, so it maps straight to the minimum.
  return value == (std::uint64_t{1} << 63) ? min_amount : -static_cast<std::int64_t>(value);
}

template <std::same_as<json::Value> V>
json::Result<std::int64_t> deserialize_minor(const V& value) {
  if (!value.is_string()) {
    return json::Error{fmt::format("invalid type: {}, expected a string", json::found_text(value)), std::nullopt};
  }
  auto amount = deserialize_minor(std::string_view(value.as_string()));
  if (!amount) return json::Error{std::string(amount.error()), std::nullopt};
  return *amount;
}

template <std::same_as<json::Value> V>
json::Result<std::optional<std::int64_t>> deserialize_minor(const V* value) {
  if (!value || value->is_null()) return std::optional<std::int64_t>();
  auto amount = deserialize_minor(*value);
  if (!amount) return amount.error();
  return std::optional<std::int64_t>(*amount);
}

// Explicit instantiations, so the template bodies can stay in this file.
template json::Result<std::int64_t> deserialize_minor<json::Value>(const json::Value&);
template json::Result<std::optional<std::int64_t>> deserialize_minor<json::Value>(const json::Value*);

std::string serialize_minor(std::int64_t amount) {
  std::string out;
  if (amount < 0) out.push_back('-');
  append_digits(out, magnitude(amount));
  return out;
}

// For 1234567, lira is "12345"; a dot goes before index 2, where (5-2)%3 == 0, giving "12.345,67
// ₺". For -5 the result is "-0,05 ₺".
std::string format_minor(std::int64_t amount) {
  const std::uint64_t mag = magnitude(amount);
  std::string lira;
  append_digits(lira, mag / 100);

  std::string out;
  if (amount < 0) out.push_back('-');
  for (std::size_t i = 0; i < lira.size(); ++i) {
    if (i != 0 && (lira.size() - i) % 3 == 0) out.push_back('.');
    out.push_back(lira[i]);
  }
  out.push_back(',');
  append_two_digits(out, mag % 100);
  out.append(" \xE2\x82\xBA");  // U+20BA lira sign
  return out;
}

// 1250 gives "12,50", 1200 gives "12" and -50 gives "-0,50".
std::string format_input(std::int64_t amount) {
  const std::uint64_t mag = magnitude(amount);
  std::string out;
  if (amount < 0) out.push_back('-');
  append_digits(out, mag / 100);
  if (mag % 100 != 0) {
    out.push_back(',');
    append_two_digits(out, mag % 100);
  }
  return out;
}

std::optional<std::int64_t> parse_minor(std::string_view text) {
  text = utf8::trim_white_space(text);
  if (text.empty()) return std::nullopt;

  std::string_view lira_text = text;
  std::string_view fraction;
  // Only the first comma splits the text. A second comma ends up in fraction, and the digit check
  // rejects it. "12," has an empty fraction and reads as 1200.
  if (const auto comma = text.find(','); comma != std::string_view::npos) {
    lira_text = text.substr(0, comma);
    fraction = text.substr(comma + 1);
  }
  if (fraction.size() > 2 || !std::all_of(fraction.begin(), fraction.end(), is_digit)) {
    return std::nullopt;
  }

  std::int64_t lira = 0;
  // An empty lira part, as in ",5", counts as 0 lira. A lira part of "-" alone fails in
  // deserialize_minor.
  if (!lira_text.empty()) {
    const auto parsed = deserialize_minor(lira_text);
    if (!parsed) return std::nullopt;
    lira = *parsed;
  }

  std::int64_t kurus = 0;
  // One fraction digit is tenths of a lira: "12,5" gives 50 kuruş.
  if (fraction.size() == 1) kurus = (fraction[0] - '0') * 10;
  if (fraction.size() == 2) kurus = (fraction[0] - '0') * 10 + (fraction[1] - '0');

  std::int64_t result = 0;
  if (__builtin_mul_overflow(lira, std::int64_t{100}, &result)) return std::nullopt;
  // The sign is taken from the text, not from lira, because "-0,50" has a lira of 0 and must still
  // give -50.
  const bool overflow = text.front() == '-' ? __builtin_sub_overflow(result, kurus, &result)
                                            : __builtin_add_overflow(result, kurus, &result);
  if (overflow) return std::nullopt;
  return result;
}

std::string edit_amount_text(std::string_view text, std::string_view key_utf8_char) {
  const std::string_view key = key_utf8_char;
  const auto comma = text.find(',');

  // A second comma is refused. On an empty text, "," gives "0,".
  if (key == ",") {
    if (comma != std::string_view::npos) return std::string(text);
    if (text.empty()) return "0,";
    return std::string(text) + ",";
  }
  if (key == "\xE2\x8C\xAB") {  // U+232B, the keypad's delete key
    if (text.empty()) return {};
    return std::string(text.substr(0, text.size() - last_char_size(text)));
  }
  if (key.size() == 1 && is_digit(key[0])) {
    // Counts characters after the comma, so once two kuruş digits are typed, further digits are
    // refused.
    if (comma != std::string_view::npos && count_chars(text.substr(comma + 1)) >= 2) {
      return std::string(text);
    }
    // Counts the ASCII digits of the whole text, on both sides of the comma.
    if (std::count_if(text.begin(), text.end(), is_digit) >= 9) return std::string(text);
    // A lone "0" is replaced, so "0" then "5" gives "5"; "0," then "5" gives "0,5".
    if (text == "0") return std::string(key);
    return std::string(text) + std::string(key);
  }
  return std::string(text);
}

std::vector<std::int64_t> split_equal(std::int64_t total, std::uint32_t persons) {
  if (persons == 0 || total <= 0) return {};
  const auto n = static_cast<std::int64_t>(persons);
  // For 1000 over 3 persons, q is 333 and r is 1, giving [334, 333, 333].
  const std::int64_t q = total / n;
  const std::int64_t r = total % n;
  std::vector<std::int64_t> parts(persons, q);
  for (std::int64_t i = 0; i < r; ++i) parts[static_cast<std::size_t>(i)] = q + 1;
  return parts;
}

std::vector<std::int64_t> quick_cash_amounts(std::int64_t due) {
  if (due <= 0) return {};
  constexpr std::array<std::int64_t, 5> steps = {5000, 10000, 20000, 50000, 100000};
  constexpr std::size_t limit = 4;

  std::vector<std::int64_t> amounts{due};
  for (const std::int64_t step : steps) {
    if (amounts.size() >= limit) break;
    // Rounds due up to a whole number of steps. The size check above counts due itself. For 12345:
    // 15000, 20000, then 20000 again (skipped as a repeat), then 50000. That makes four amounts,
    // so the loop stops.
    const std::int64_t multiples = due / step + (due % step != 0 ? 1 : 0);
    std::int64_t rounded = 0;
    // A rounded-up amount beyond the int64 range cannot be tendered: skip it.
    if (__builtin_mul_overflow(multiples, step, &rounded)) continue;
    if (std::find(amounts.begin(), amounts.end(), rounded) != amounts.end()) continue;
    amounts.push_back(rounded);
  }
  return amounts;
}

std::int64_t clamp_sub(std::int64_t a, std::int64_t b) noexcept {
  return std::max(saturating_sub(a, b), std::int64_t{0});
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t sum = 0;
  // A sum overflows only when both operands share a sign, so the sign of b gives the direction.
  if (__builtin_add_overflow(a, b, &sum)) return b < 0 ? min_amount : max_amount;
  return sum;
}

std::int64_t saturating_sub(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t difference = 0;
  // With b negative the difference overflows upward, so it is held at the maximum.
  if (__builtin_sub_overflow(a, b, &difference)) return b < 0 ? max_amount : min_amount;
  return difference;
}

namespace {

bool is_chosen(std::span<const std::string> chosen, const std::string& id) {
  return std::find(chosen.begin(), chosen.end(), id) != chosen.end();
}

}  // namespace

// The loop runs over the modifiers, not over chosen, so an id repeated in chosen adds its delta
// once. An unpriced product counts as 0.
std::int64_t price_with_modifiers(const MenuProduct& product, std::span<const std::string> chosen) {
  std::int64_t price = product.price_minor.value_or(0);
  for (const MenuModifierGroup& group : product.modifier_groups) {
    for (const MenuModifier& modifier : group.modifiers) {
      if (is_chosen(chosen, modifier.id)) price = saturating_add(price, modifier.price_delta_minor);
    }
  }
  return price;
}

std::optional<std::string> modifier_selection_error(const MenuProduct& product,
                                                    std::span<const std::string> chosen) {
  for (const MenuModifierGroup& group : product.modifier_groups) {
    std::int64_t count = 0;
    for (const MenuModifier& modifier : group.modifiers) {
      if (is_chosen(chosen, modifier.id)) ++count;
    }
    // A required group with min_selection below 2 needs one choice; otherwise min_selection
    // applies as it stands. A group that is not required, with min_selection 0 or less, can never
    // fail the minimum.
    const std::int64_t minimum = group.is_required && group.min_selection < 2 ? 1 : group.min_selection;
    // The minimum is checked before the maximum, and the first failing group in menu order gives
    // the message. A minimum of exactly 1 gets the message without a number.
    if (count < minimum) {
      if (minimum == 1) return fmt::format("“{}” için bir seçim yapın.", group.name);
      return fmt::format("“{}” için en az {} seçim yapın.", group.name, minimum);
    }
    if (group.max_selection > 0 && count > group.max_selection) {
      return fmt::format("“{}” için en çok {} seçim yapılabilir.", group.name, group.max_selection);
    }
  }
  return std::nullopt;
}

}  // namespace pos_core::money
