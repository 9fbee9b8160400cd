// Any text as a wire amount, as typed text and as keypad keys, and any amount through every
// writer: what reads, written back, reads the same amount; refusals carry the fixed texts; the
// keypad only ever builds texts that read as an amount; the arithmetic never wraps.

#include "fuzz_check.hpp"
#include "money.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace {

namespace money = pos_core::money;
using i64 = std::int64_t;
constexpr i64 kMax = std::numeric_limits<i64>::max();
constexpr i64 kMin = std::numeric_limits<i64>::min();

bool digit(char c) { return c >= '0' && c <= '9'; }

// The wire grammar read left to right in 128 bits: the first fault decides.
struct WireRef {
  bool ok;
  i64 value;
  std::string_view error;
};
WireRef wire_reference(std::string_view t) {
  if (t.empty()) return {false, 0, money::error_empty};
  bool negative = t.front() == '-';
  if (negative || t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return {false, 0, money::error_invalid_digit};
  __int128 v = 0;
  for (char c : t) {
    if (!digit(c)) return {false, 0, money::error_invalid_digit};
    v = v * 10 + (c - '0');
    if (!negative && v > kMax) return {false, 0, money::error_too_large};
    if (negative && -v < kMin) return {false, 0, money::error_too_small};
  }
  return {true, static_cast<i64>(negative ? -v : v), {}};
}

bool canonical_wire(std::string_view t) {
  if (t.starts_with('-')) t.remove_prefix(1);
  return !t.empty() && std::all_of(t.begin(), t.end(), digit) && (t == "0" || t.front() != '0');
}

// The display text back to typed text: the dots and the lira sign taken off.
std::string display_as_typed(std::string_view display) {
  constexpr std::string_view sign = " \xE2\x82\xBA";
  FUZZ_CHECK(display.ends_with(sign));
  display.remove_suffix(sign.size());
  std::string out;
  for (char c : display)
    if (c != '.') out.push_back(c);
  return out;
}

void check_amount(i64 v) {
  const std::string wire = money::serialize_minor(v);
  FUZZ_CHECK(canonical_wire(wire) && wire != "-0");
  auto back = money::deserialize_minor(wire);
  FUZZ_CHECK(back && *back == v);

  const std::string input = money::format_input(v);
  FUZZ_CHECK(money::parse_minor(input) == v);
  const std::string display = money::format_minor(v);
  FUZZ_CHECK(!money::parse_minor(display));
  FUZZ_CHECK(money::parse_minor(display_as_typed(display)) == v);
}

void check_wire(std::string_view text) {
  auto r = money::deserialize_minor(text);
  const WireRef ref = wire_reference(text);
  FUZZ_CHECK(bool(r) == ref.ok);
  if (!r) {
    FUZZ_CHECK(r.error() == ref.error);
    return;
  }
  FUZZ_CHECK(*r == ref.value);
  if (canonical_wire(text) && text != "-0") FUZZ_CHECK(money::serialize_minor(*r) == text);
}

void check_typed(std::string_view text) {
  auto v = money::parse_minor(text);
  if (!v) return;
  FUZZ_CHECK(money::parse_minor(money::format_input(*v)) == v);
  // Without a comma the text is whole lira by the wire grammar.
  if (text.find(',') == std::string_view::npos && std::all_of(text.begin(), text.end(), [](char c) {
        return c == '+' || c == '-' || digit(c);
      })) {
    auto lira = money::deserialize_minor(text);
    FUZZ_CHECK(lira && *lira * 100 == *v);
  }
}

constexpr std::array<std::string_view, 16> kKeys = {
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ",", "\xE2\x8C\xAB", ".", "-", "", "\xC5\x9F"};

// Keys from an empty text: every text on the way is one the payment screen can read.
void check_keypad(std::string_view keys) {
  std::string text;
  for (unsigned char k : keys) {
    const std::string_view key = kKeys[k % kKeys.size()];
    std::string next = money::edit_amount_text(text, key);
    FUZZ_CHECK(std::all_of(next.begin(), next.end(), [](char c) { return digit(c) || c == ','; }));
    const auto comma = next.find(',');
    FUZZ_CHECK(comma == std::string::npos || next.find(',', comma + 1) == std::string::npos);
    FUZZ_CHECK(comma == std::string::npos || next.size() - comma - 1 <= 2);
    FUZZ_CHECK(std::count_if(next.begin(), next.end(), digit) <= 9);
    FUZZ_CHECK(!next.starts_with("0") || next == "0" || next.starts_with("0,"));
    FUZZ_CHECK(!next.starts_with(','));
    FUZZ_CHECK(next.empty() || money::parse_minor(next).has_value());
    text = std::move(next);
  }
}

// One key on any text: the result is the text, the text with the key, or the text less its
// last character, never anything else.
void check_edit_any(std::string_view text, unsigned char k) {
  const std::string_view key = kKeys[k % kKeys.size()];
  const std::string next = money::edit_amount_text(text, key);
  if (key == "\xE2\x8C\xAB") {
    FUZZ_CHECK(text.starts_with(next) && (text.empty() || next.size() < text.size()));
    FUZZ_CHECK(text.size() - next.size() <= 4);
  } else {
    FUZZ_CHECK(next == text || next == std::string(text) + std::string(key) || next == key ||
               (text.empty() && next == "0,"));
  }
}

__int128 clamp(__int128 v) { return std::clamp<__int128>(v, kMin, kMax); }

void check_arithmetic(i64 a, i64 b, std::uint32_t persons) {
  FUZZ_CHECK(money::saturating_add(a, b) == clamp(__int128{a} + b));
  FUZZ_CHECK(money::saturating_sub(a, b) == clamp(__int128{a} - b));
  FUZZ_CHECK(money::clamp_sub(a, b) == std::max<__int128>(0, clamp(__int128{a} - b)));

  persons %= 1000;  // a table's guests; the parts are a vector of that length
  const auto parts = money::split_equal(a, persons);
  if (persons == 0 || a <= 0) {
    FUZZ_CHECK(parts.empty());
  } else {
    FUZZ_CHECK(parts.size() == persons);
    __int128 sum = 0;
    for (i64 p : parts) sum += p;
    FUZZ_CHECK(sum == a);
    FUZZ_CHECK(std::is_sorted(parts.rbegin(), parts.rend()));
    FUZZ_CHECK(parts.front() - parts.back() <= 1);
  }

  const auto cash = money::quick_cash_amounts(b);
  if (b <= 0) {
    FUZZ_CHECK(cash.empty());
  } else {
    FUZZ_CHECK(!cash.empty() && cash.size() <= 4 && cash.front() == b);
    for (std::size_t i = 1; i < cash.size(); ++i) {
      FUZZ_CHECK(cash[i] > b && cash[i] % 5000 == 0);
      FUZZ_CHECK(std::count(cash.begin(), cash.end(), cash[i]) == 1);
    }
  }
}

i64 load(const std::uint8_t* p) {
  std::uint64_t u = 0;
  std::memcpy(&u, p, sizeof u);
  return static_cast<i64>(u);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_wire(text);
  check_typed(text);
  check_keypad(text.substr(0, 64));
  if (size > 0) check_edit_any(text.substr(1), data[0]);
  if (auto v = money::deserialize_minor(text)) check_amount(*v);
  if (auto v = money::parse_minor(text)) check_amount(*v);
  if (size >= 20) {
    const i64 a = load(data), b = load(data + 8);
    std::uint32_t persons = 0;
    std::memcpy(&persons, data + 16, sizeof persons);
    check_amount(a);
    check_amount(b);
    for (i64 edge : {a, kMin, kMax, i64{0}, i64{-1}}) check_arithmetic(edge, b, persons);
  }
  return 0;
}
