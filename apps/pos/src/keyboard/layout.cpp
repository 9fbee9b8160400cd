/*
 * Builds the key rows of the text keyboard, the amount pad and the PIN pad, and applies one key
 * press to the text being typed. The text layers' characters come from slicing layout_text by
 * fixed byte ranges and splitting each slice into UTF-8 characters; text_keyboard_rows then puts
 * the function keys around them. The press functions only edit the strings and flags the caller
 * passes in; the Qt models own the cells.
 */
#include "keyboard/layout.hpp"

#include <array>

#include <QList>
#include <QString>

#include "interaction/keys.hpp"
#include "money.hpp"
#include "utf8.hpp"

namespace pos_app::keyboard {

namespace utf8 = pos_core::utf8;

namespace {

// row_bytes holds byte offsets into layout_text, and this size keeps them in range; change both
// together. Offsets are bytes, not characters: the first row spans 15 bytes for 12 letters because
// three of them take two bytes.
static_assert(layout_text.size() == 71);

struct ByteRange {
  std::size_t first;
  // Inclusive, so a range's length is last − first + 1.
  std::size_t last;  // inclusive
};

// letters rows 1–3, then symbols rows 1–3.
constexpr std::array<ByteRange, 6> row_bytes{{
    {0, 14}, {15, 26}, {27, 37}, {38, 47}, {48, 59}, {60, 70}}};

// The same label is compared in amount_pad_rows to tell the backspace key from a digit.
constexpr std::string_view backspace_label = "\u232B";

KeySpec character_key(std::string label) {
  std::string name = "Tuş " + label;
  return KeySpec{KeyAction::Character, std::move(label), std::move(name), character_key_width,
                 false};
}

}  // namespace

// A row outside 0–2 gives an empty vector. The symbols layer adds 3 to the row, so symbols row 1
// reads entry 4, bytes 48–59.
std::vector<std::string> layer_characters(bool symbols, int row) {
  std::vector<std::string> out;
  if (row < 0 || row > 2) return out;
  const auto range = row_bytes[static_cast<std::size_t>((symbols ? 3 : 0) + row)];
  std::string_view bytes = layout_text.substr(range.first, range.last - range.first + 1);
  while (!bytes.empty()) {
    const auto step = utf8::next(bytes);
    out.emplace_back(bytes.substr(0, step.length));
    bytes.remove_prefix(step.length);
  }
  return out;
}

// i and ı are handled first because Qt's locale-independent toUpper maps i to I; a letter whose
// upper case has more than one code point, such as ß, stays as it is.
std::string turkish_upper(std::string_view character) {
  if (character == "i") return "\u0130";
  if (character == "\u0131") return "I";
  const QString upper = QString::fromUtf8(character.data(), static_cast<qsizetype>(character.size()))
                            .toUpper();
  if (upper.toUcs4().size() != 1) return std::string(character);
  return upper.toStdString();
}

std::vector<KeyRow> text_keyboard_rows(bool symbols, bool shift) {
  auto row_of = [&](int row) {
    KeyRow keys;
    for (auto& c : layer_characters(symbols, row)) {
      // Shift upper-cases only the letters layer; symbol labels never change.
      keys.push_back(character_key(shift && !symbols ? turkish_upper(c) : std::move(c)));
    }
    return keys;
  };

  std::vector<KeyRow> rows;
  rows.push_back(row_of(0));
  rows.push_back(row_of(1));

  KeyRow third;
  if (symbols) {
    third.push_back(KeySpec{KeyAction::Gap, "", "", shift_key_width, false});
  } else {
    // The Shift key has the grey function face only while Shift is off, so its face changes when
    // Shift is on.
    third.push_back(KeySpec{KeyAction::Shift, "\u21E7", "Büyük harf", shift_key_width, !shift});
  }
  for (auto& key : row_of(2)) third.push_back(std::move(key));
  third.push_back(KeySpec{KeyAction::Backspace, std::string(backspace_label), "Sil",
                          backspace_key_width, true});
  rows.push_back(std::move(third));

  rows.push_back(KeyRow{
      KeySpec{KeyAction::Layer, symbols ? "ABC" : "123", "Katman", layer_key_width, true},
      KeySpec{KeyAction::Space, "boşluk", "Boşluk", space_key_width, false},
      KeySpec{KeyAction::FullStop, ".", "Tuş .", character_key_width, false},
  });
  return rows;
}

void press_text_key(TextKeyboardCells& cells, const KeySpec& key, unsigned max_chars) {
  // Room is counted in UTF-8 characters, once before the switch: with max_chars 3 and text "ağ" (2
  // characters, 3 bytes) there is still room. Backspace, Shift and the layer key ignore it.
  const bool room = utf8::count(cells.text) < max_chars;
  switch (key.action) {
    case KeyAction::Character:
      if (room) cells.text += key.label;
      cells.shift = false;
      break;
    case KeyAction::Space:
      if (room) cells.text += ' ';
      break;
    case KeyAction::FullStop:
      if (room) cells.text += '.';
      break;
    case KeyAction::Backspace: interaction::pop_last_char(cells.text); break;
    case KeyAction::Shift: cells.shift = !cells.shift; break;
    case KeyAction::Layer: cells.symbols = !cells.symbols; break;
    case KeyAction::Gap: break;
  }
}

// Each text is split by UTF-8 characters, so the multi-byte ⌫ becomes one key, recognised by
// comparing with backspace_label.
std::vector<KeyRow> amount_pad_rows(std::string_view prefix) {
  static constexpr std::array<std::string_view, 4> rows_text{"123", "456", "789", ",0\u232B"};
  std::vector<KeyRow> rows;
  for (const auto text : rows_text) {
    KeyRow row;
    std::string_view rest = text;
    while (!rest.empty()) {
      const auto step = utf8::next(rest);
      std::string label(rest.substr(0, step.length));
      rest.remove_prefix(step.length);
      const bool backspace = label == backspace_label;
      std::string name = std::string(prefix) + " " + label;
      row.push_back(KeySpec{backspace ? KeyAction::Backspace : KeyAction::Character,
                            std::move(label), std::move(name), amount_key_width, backspace});
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string press_amount_key(std::string_view text, const KeySpec& key) {
  // Only character and backspace labels reach the money editor.
  if (key.action != KeyAction::Character && key.action != KeyAction::Backspace) {
    return std::string(text);
  }
  return pos_core::money::edit_amount_text(text, key.label);
}

// The gap has the same width as a digit key, which keeps 0 in the middle column.
std::vector<KeyRow> pin_pad_rows() {
  auto digit = [](char d) {
    std::string label(1, d);
    return KeySpec{KeyAction::Character, label, "Rakam " + label, pin_key_width, false};
  };
  return {
      {digit('1'), digit('2'), digit('3')},
      {digit('4'), digit('5'), digit('6')},
      {digit('7'), digit('8'), digit('9')},
      {KeySpec{KeyAction::Gap, "", "", pin_key_width, false}, digit('0'),
       KeySpec{KeyAction::Backspace, std::string(backspace_label), "PIN sil", pin_key_width, true}},
  };
}

// The length is counted in bytes, which equals digits here because every label is one ASCII digit;
// other actions do nothing.
void press_pin_key(std::string& pin, const KeySpec& key, unsigned max_len) {
  if (key.action == KeyAction::Backspace) {
    interaction::pop_last_char(pin);
  } else if (key.action == KeyAction::Character && pin.size() < max_len) {
    pin += key.label;
  }
}

}  // namespace pos_app::keyboard
