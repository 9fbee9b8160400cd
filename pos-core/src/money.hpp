#pragma once
// Money amounts: signed 64-bit counts of kuruş (100 kuruş = 1 lira).
//
// The texts staff see and type, the wire text of an amount, and the small
// arithmetic the payment panel needs. Every function is pure, takes no lock
// and accepts the whole int64 range; none throws except on allocation failure.

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/system/result.hpp>

#include "json/error.hpp"

namespace pos_core {
struct MenuProduct;
namespace json {
class Value;
}
}  // namespace pos_core

namespace pos_core::money {

// The errors of the wire text, first fault from the left. The views point at
// static storage and stay valid for the whole run.
inline constexpr std::string_view error_empty = "cannot parse integer from empty string";
inline constexpr std::string_view error_invalid_digit = "invalid digit found in string";
inline constexpr std::string_view error_too_large = "number too large to fit in target type";
inline constexpr std::string_view error_too_small = "number too small to fit in target type";

// The wire form of an amount, read by every record field that carries money (json::Money).
// Reads the text of the field's JSON string (escapes already resolved): an
// optional single "+" or "-", then one or more ASCII digits, nothing else,
// within the int64 range. The error is one of the four texts above.
boost::system::result<std::int64_t, std::string_view> deserialize_minor(std::string_view text);

// The same reader on one value of a parsed document or of a held value: a JSON string, read
// as above; any other value (a number too) fails with the record reader's type error
// ("invalid type: integer `5`, expected a string").
template <std::same_as<json::Value> V>
json::Result<std::int64_t> deserialize_minor(const V& value);

// Its optional form, for an optional field: an absent key (no value, as Value::find gives it)
// or null is no amount; any other value is read as above, so a number fails here too.
template <std::same_as<json::Value> V>
json::Result<std::optional<std::int64_t>> deserialize_minor(const V* value);

// The wire form written: the text of the amount's JSON string, its decimal digits with "-"
// first when negative; no "+", no leading zero. Writers put it between quotes.
std::string serialize_minor(std::int64_t amount);

// Display text: "12.345,67 ₺" (dots between thousands, comma, two kuruş
// digits, a space and the lira sign).
std::string format_minor(std::int64_t amount);

// Editable text: "12" for whole lira, "12,50" otherwise, "-" first when
// negative; no grouping and no lira sign. parse_minor reads it back exactly.
std::string format_input(std::int64_t amount);

// Reads an amount that staff typed ("12,5", " -5,50 "). None for anything
// that is not an amount or does not fit in int64.
std::optional<std::int64_t> parse_minor(std::string_view text);

// The amount keypad: applies one key ("0".."9", "," or "⌫" U+232B) to the
// text being typed and returns the new text. Refused keys return the text
// unchanged. At most nine digits in all and two after the comma.
std::string edit_amount_text(std::string_view text, std::string_view key_utf8_char);

// An equal split: persons parts adding up to total, the larger parts first.
// Empty when persons is 0 or total is 0 or less.
std::vector<std::int64_t> split_equal(std::int64_t total, std::uint32_t persons);

// Tendered amounts to offer for a cash payment: due itself, then due rounded
// up to 50, 100, 200, 500 and 1000 lira, without repeats, at most four in all.
// Empty when due is 0 or less.
std::vector<std::int64_t> quick_cash_amounts(std::int64_t due);

// a − b, never below 0 and never overflowing (the change of a cash payment).
std::int64_t clamp_sub(std::int64_t a, std::int64_t b) noexcept;

// a + b and a − b, held at the int64 limits instead of wrapping.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) noexcept;
std::int64_t saturating_sub(std::int64_t a, std::int64_t b) noexcept;

// The unit price of a product with the chosen modifiers: its price (0 when it has none) plus
// the price delta of every modifier of its groups whose id is chosen, each modifier once.
// Ids that match no modifier add nothing; the groups' limits are not applied. Held at the
// int64 limits.
std::int64_t price_with_modifiers(const MenuProduct& product, std::span<const std::string> chosen);

// The message for the first group of the product whose limits the choice breaks, or none.
// A required group needs at least one choice; a max_selection of 0 or less sets no maximum.
std::optional<std::string> modifier_selection_error(const MenuProduct& product,
                                                    std::span<const std::string> chosen);

}  // namespace pos_core::money
