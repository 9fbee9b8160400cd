#pragma once
// The on-screen keys: the Turkish Q text keyboard (letters and symbols), the amount keypad and
// the PIN keypad. Which keys a panel shows and what a press does to the texts it types into;
// the panels' QML only lays the keys out.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pos_app::keyboard {

enum class KeyAction : std::uint8_t {
  Character,  // types its label
  Shift,
  Backspace,
  Layer,      // letters ↔ symbols
  Space,
  FullStop,
  Gap,        // an empty place of the key's width
};

struct KeySpec {
  KeyAction action = KeyAction::Gap;
  std::string label;
  std::string accessible_name;
  float width = 0;
  bool special = false;  // a function key: grey face
  bool operator==(const KeySpec&) const = default;
};

using KeyRow = std::vector<KeySpec>;

// The six rows of both layers, written one after the other (UTF-8, 71 bytes).
inline constexpr std::string_view layout_text =
    "qwertyuıopğü" "asdfghjklşi" "zxcvbnmöç" "1234567890" "-/:;()₺&@\"" ".,?!'_#%*+=";

// The characters of one row (0 to 2) of a layer.
std::vector<std::string> layer_characters(bool symbols, int row);

// Upper case by the Turkish rule: i → İ, ı → I; any other letter takes its Unicode upper case
// when that is a single character, else stays as it is.
std::string turkish_upper(std::string_view character);

inline constexpr float character_key_width = 92.0f;
inline constexpr float shift_key_width = 128.8f;
inline constexpr float backspace_key_width = 128.8f;
inline constexpr float layer_key_width = 147.2f;
inline constexpr float space_key_width = 552.0f;
inline constexpr float amount_key_width = 96.0f;
inline constexpr float pin_key_width = 112.0f;

// Four rows: the layer's first two, then shift (a gap in the symbols layer), the third row
// and backspace, then the layer key, space and full stop. Shift upper-cases the letters' labels.
std::vector<KeyRow> text_keyboard_rows(bool symbols, bool shift);

// The cells a text keyboard types into, as they are when a key is pressed.
struct TextKeyboardCells {
  std::string text;
  bool symbols = false;
  bool shift = false;
};

// One press. Characters, space and full stop are added only while the text holds fewer than
// max_chars characters; a character key turns shift off even when nothing was added.
void press_text_key(TextKeyboardCells& cells, const KeySpec& key, unsigned max_chars);

// "123", "456", "789", ",0⌫"; each key named "{prefix} {label}".
std::vector<KeyRow> amount_pad_rows(std::string_view prefix);

// The amount keypad's press: the core's amount-editing rule decides; the keypad never parses.
std::string press_amount_key(std::string_view text, const KeySpec& key);

// 1 2 3 / 4 5 6 / 7 8 9 / gap 0 ⌫.
std::vector<KeyRow> pin_pad_rows();

// A digit is added while the PIN is shorter than max_len; "⌫" removes the last one.
void press_pin_key(std::string& pin, const KeySpec& key, unsigned max_len);

}  // namespace pos_app::keyboard
