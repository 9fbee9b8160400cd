// The on-screen keys: rows and widths of the Turkish Q keyboard, one-shot Shift with the
// Turkish upper case, and the two keypads.

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "keyboard/layout.hpp"

namespace {

using namespace pos_app::keyboard;

// Collects the labels of a row in key order, so a whole row can be compared against one literal
// list.
std::vector<std::string> labels(const KeyRow& row) {
  std::vector<std::string> out;
  for (const auto& key : row) out.push_back(key.label);
  return out;
}

using Labels = std::vector<std::string>;

// Adds up the key widths plus one gap between each adjacent pair of keys, i.e. row.size() - 1
// gaps, so a row of 12 keys 92 wide with a gap of 8 measures 1192.
float row_width(const KeyRow& row, float gap) {
  float width = 0;
  for (const auto& key : row) width += key.width;
  return width + gap * static_cast<float>(row.size() - 1);
}

// Scans the rows from top to bottom and returns the first key with this label; on a miss it
// records a non-fatal failure and hands back a static default KeySpec, so the caller still has a
// valid reference and the test can continue.
const KeySpec& find(const std::vector<KeyRow>& rows, std::string_view label) {
  for (const auto& row : rows) {
    for (const auto& key : row) {
      if (key.label == label) return key;
    }
  }
  ADD_FAILURE() << "no key " << label;
  static const KeySpec none;
  return none;
}

// Like find, but matches on the action; the action is cast to int only for the failure message.
const KeySpec& find_action(const std::vector<KeyRow>& rows, KeyAction action) {
  for (const auto& row : rows) {
    for (const auto& key : row) {
      if (key.action == action) return key;
    }
  }
  ADD_FAILURE() << "no key of action " << static_cast<int>(action);
  static const KeySpec none;
  return none;
}

// layer_characters takes the symbols flag and a row index and returns that row's typed characters;
// any index past the three character rows, here 3, gives an empty list instead of failing.
TEST(TextKeyboard, LayersAreCutFromTheStoredText) {
  EXPECT_EQ(layer_characters(false, 0), (Labels{"q", "w", "e", "r", "t", "y", "u", "ı", "o", "p", "ğ", "ü"}));
  EXPECT_EQ(layer_characters(false, 1), (Labels{"a", "s", "d", "f", "g", "h", "j", "k", "l", "ş", "i"}));
  EXPECT_EQ(layer_characters(false, 2), (Labels{"z", "x", "c", "v", "b", "n", "m", "ö", "ç"}));
  EXPECT_EQ(layer_characters(true, 0), (Labels{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}));
  EXPECT_EQ(layer_characters(true, 1), (Labels{"-", "/", ":", ";", "(", ")", "₺", "&", "@", "\""}));
  EXPECT_EQ(layer_characters(true, 2), (Labels{".", ",", "?", "!", "'", "_", "#", "%", "*", "+", "="}));
  EXPECT_TRUE(layer_characters(false, 3).empty());
}

// With symbols and shift both off this is the letters layer: three character rows plus a bottom
// row of Layer, Space and full stop.
TEST(TextKeyboard, LettersRowsAndWidths) {
  const auto rows = text_keyboard_rows(false, false);
  // ASSERT rather than EXPECT, so the rows[2] and rows[3] lookups below never index past the end.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(labels(rows[2]), (Labels{"⇧", "z", "x", "c", "v", "b", "n", "m", "ö", "ç", "⌫"}));
  EXPECT_EQ(labels(rows[3]), (Labels{"123", "boşluk", "."}));

  // Worked widths with a gap of 8: row 0 is 12 × 92 + 11 × 8 = 1192, row 1 is 11 × 92 + 10 × 8 =
  // 1092, row 2 is 257.6 + 828 + 80 = 1165.6 and row 3 is 147.2 + 552 + 92 + 16 = 807.2.
  EXPECT_FLOAT_EQ(row_width(rows[0], 8), 12 * 92 + 11 * 8);
  EXPECT_FLOAT_EQ(row_width(rows[1], 8), 11 * 92 + 10 * 8);
  EXPECT_FLOAT_EQ(row_width(rows[2], 8), 2 * 128.8f + 9 * 92 + 10 * 8);
  EXPECT_FLOAT_EQ(row_width(rows[3], 8), 147.2f + 552 + 92 + 2 * 8);

  const KeySpec& q = rows[0][0];
  // KeySpec compares field by field in the order action, label, accessible name, width, special
  // flag; character and Space keys are not special, while Shift, Backspace and Layer are.
  EXPECT_EQ(q, (KeySpec{KeyAction::Character, "q", "Tuş q", 92, false}));
  EXPECT_EQ(rows[2].front(), (KeySpec{KeyAction::Shift, "⇧", "Büyük harf", 128.8f, true}));
  EXPECT_EQ(rows[2].back(), (KeySpec{KeyAction::Backspace, "⌫", "Sil", 128.8f, true}));
  EXPECT_EQ(rows[3][0], (KeySpec{KeyAction::Layer, "123", "Katman", 147.2f, true}));
  EXPECT_EQ(rows[3][1], (KeySpec{KeyAction::Space, "boşluk", "Boşluk", 552, false}));
  EXPECT_EQ(rows[3][2], (KeySpec{KeyAction::FullStop, ".", "Tuş .", 92, false}));
}

TEST(TextKeyboard, SymbolsRowsHaveAGapForShift) {
  // The arguments are symbols then shift, so this asks for the symbols layer with shift on.
  const auto rows = text_keyboard_rows(true, true);
  ASSERT_EQ(rows.size(), 4u);
  // The symbols layer has no Shift key; its place is taken by an empty Gap key of Shift's width,
  // 128.8, so this row is two keys longer than its letters counterpart only by its extra symbols.
  EXPECT_EQ(rows[2].front(), (KeySpec{KeyAction::Gap, "", "", 128.8f, false}));
  EXPECT_EQ(labels(rows[2]), (Labels{"", ".", ",", "?", "!", "'", "_", "#", "%", "*", "+", "=", "⌫"}));
  // The Layer key reads "123" on letters and "ABC" on symbols.
  EXPECT_EQ(labels(rows[3]), (Labels{"ABC", "boşluk", "."}));
  // Shift changes no symbol.
  EXPECT_EQ(labels(rows[0]), labels(text_keyboard_rows(true, false)[0]));
  // A character key's accessible name is "Tuş " followed by its label, multi-byte labels such as ₺
  // included.
  EXPECT_EQ(find(rows, "₺").accessible_name, "Tuş ₺");
}

TEST(TextKeyboard, TurkishUpperCase) {
  // turkish_upper maps dotted i to İ and dotless ı to I; ß, digits and punctuation come back
  // unchanged.
  struct Case { const char* in; const char* out; };
  for (const auto& c : std::vector<Case>{{"i", "İ"}, {"ı", "I"}, {"ş", "Ş"}, {"ğ", "Ğ"}, {"ü", "Ü"},
                                         {"ö", "Ö"}, {"ç", "Ç"}, {"q", "Q"}, {"ß", "ß"}, {"1", "1"},
                                         {"?", "?"}}) {
    // The input is streamed into the failure message so a failing case names itself.
    EXPECT_EQ(turkish_upper(c.in), c.out) << c.in;
  }
}

TEST(TextKeyboard, ShiftShowsUpperCaseLabelsAndAWhiteShiftKey) {
  // Letters layer with shift on: labels are already upper-cased by the Turkish rule, so the i key
  // shows İ and the ı key shows I.
  const auto rows = text_keyboard_rows(false, true);
  EXPECT_EQ(labels(rows[0]), (Labels{"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "Ğ", "Ü"}));
  EXPECT_EQ(labels(rows[1]), (Labels{"A", "S", "D", "F", "G", "H", "J", "K", "L", "Ş", "İ"}));
  EXPECT_EQ(find(rows, "İ").accessible_name, "Tuş İ");
  // The Shift key drops its special flag while shift is active and keeps it while shift is off.
  EXPECT_FALSE(find_action(rows, KeyAction::Shift).special);
  EXPECT_TRUE(find_action(text_keyboard_rows(false, false), KeyAction::Shift).special);
}

// Presses keys as the keyboard draws them after each press.
struct Typist {
  // cells carries the typed text and the shift and symbols flags between presses; max_chars
  // defaults to 200, well above what these tests type.
  TextKeyboardCells cells;
  unsigned max_chars = 200;
  // The rows are rebuilt from the current flags before each lookup, so a press can only name a
  // label that is on screen at that moment; "İ" is found only while shift is on.
  void press(std::string_view label) {
    const auto rows = text_keyboard_rows(cells.symbols, cells.shift);
    press_text_key(cells, find(rows, label), max_chars);
  }
  void press(KeyAction action) {
    const auto rows = text_keyboard_rows(cells.symbols, cells.shift);
    press_text_key(cells, find_action(rows, action), max_chars);
  }
};

// Shift is one-shot: it upper-cases the next typed character and then clears itself.
TEST(TextKeyboard, OneShotShift) {
  Typist t;
  t.press(KeyAction::Shift);
  t.press("İ");
  EXPECT_EQ(t.cells.text, "İ");
  EXPECT_FALSE(t.cells.shift);
  t.press("i");
  EXPECT_EQ(t.cells.text, "İi");

  t.press(KeyAction::Shift);
  t.press("I");  // the ı key under shift
  EXPECT_EQ(t.cells.text, "İiI");

  // Space and full stop keep shift.
  t.press(KeyAction::Shift);
  // Space and full stop are typed but leave shift on, giving "İiI ." with shift still set.
  t.press(KeyAction::Space);
  t.press(KeyAction::FullStop);
  EXPECT_TRUE(t.cells.shift);
  EXPECT_EQ(t.cells.text, "İiI .");

  // Shift on, then symbols and "?": typed, and shift turns off.
  t.press(KeyAction::Layer);
  EXPECT_TRUE(t.cells.symbols);
  // Switching layers keeps shift set, and typing a symbol then clears it even though the symbol is
  // not upper-cased.
  t.press("?");
  EXPECT_EQ(t.cells.text, "İiI .?");
  EXPECT_FALSE(t.cells.shift);
  t.press(KeyAction::Layer);
  EXPECT_FALSE(t.cells.symbols);

  // Shift twice is off again.
  t.press(KeyAction::Shift);
  // A second Shift press toggles shift off without typing anything.
  t.press(KeyAction::Shift);
  EXPECT_FALSE(t.cells.shift);
}

TEST(TextKeyboard, MaximumAndBackspace) {
  Typist t;
  t.max_chars = 32;
  // The limit counts characters, not bytes: 31 'a' plus the two-byte ş is 32 characters in 33
  // bytes, exactly max_chars.
  t.cells.text = std::string(31, 'a') + "ş";  // 32 characters, 33 bytes
  t.press("b");
  t.press(KeyAction::Space);
  // At the limit, letters, Space and full stop all add nothing.
  t.press(KeyAction::FullStop);
  EXPECT_EQ(t.cells.text, std::string(31, 'a') + "ş");
  t.press(KeyAction::Shift);
  // The refused character still consumes the one-shot shift.
  t.press("B");  // nothing typed, shift still cleared
  EXPECT_FALSE(t.cells.shift);
  EXPECT_EQ(t.cells.text, std::string(31, 'a') + "ş");
  // Backspace removes the last character's whole UTF-8 sequence, here both bytes of ş, leaving 31
  // characters.
  t.press(KeyAction::Backspace);  // the whole ş
  EXPECT_EQ(t.cells.text, std::string(31, 'a'));
  // With 31 characters there is room for one more, so the two-byte ğ fits.
  t.press("ğ");
  EXPECT_EQ(t.cells.text, std::string(31, 'a') + "ğ");

  Typist empty;
  // Backspace on an empty text leaves it empty.
  empty.press(KeyAction::Backspace);
  EXPECT_EQ(empty.cells.text, "");
}

TEST(AmountPad, RowsAndTheMoneyRule) {
  // The string argument prefixes every accessible name, so the comma key is "İndirim ," and
  // Backspace is "İndirim ⌫"; all keys are 96 wide.
  const auto rows = amount_pad_rows("İndirim");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(labels(rows[0]), (Labels{"1", "2", "3"}));
  EXPECT_EQ(labels(rows[3]), (Labels{",", "0", "⌫"}));
  EXPECT_EQ(rows[3][0], (KeySpec{KeyAction::Character, ",", "İndirim ,", 96, false}));
  EXPECT_EQ(rows[3][2], (KeySpec{KeyAction::Backspace, "⌫", "İndirim ⌫", 96, true}));
  EXPECT_EQ(amount_pad_rows("Tuş")[1][1].accessible_name, "Tuş 5");

  std::string text;
  // press_amount_key returns the new text instead of editing in place; the trailing 7 would be a
  // third decimal after the comma and is refused.
  for (const auto* label : {"1", "2", ",", "5", "0", "7"}) text = press_amount_key(text, find(rows, label));
  EXPECT_EQ(text, "12,50");  // two decimals at most: the rule refuses the third
  text = press_amount_key(text, find(rows, "⌫"));
  EXPECT_EQ(text, "12,5");
  // A second comma is refused because the text already has one.
  text = press_amount_key(text, find(rows, ","));
  EXPECT_EQ(text, "12,5");
}

TEST(PinPad, RowsAndMaximum) {
  // The PIN pad's keys are 112 wide, and its bottom row opens with an empty Gap so that 0 sits in
  // the middle column.
  const auto rows = pin_pad_rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(labels(rows[0]), (Labels{"1", "2", "3"}));
  EXPECT_EQ(rows[3][0], (KeySpec{KeyAction::Gap, "", "", 112, false}));
  EXPECT_EQ(rows[3][1], (KeySpec{KeyAction::Character, "0", "Rakam 0", 112, false}));
  EXPECT_EQ(rows[3][2], (KeySpec{KeyAction::Backspace, "⌫", "PIN sil", 112, true}));

  std::string pin;
  // press_pin_key edits the string in place with a limit of 8; Backspace on an empty PIN changes
  // nothing.
  press_pin_key(pin, find(rows, "⌫"), 8);
  EXPECT_EQ(pin, "");
  // Nine digits go in but only the first eight are kept, so the 9 is dropped.
  for (const auto* d : {"1", "2", "3", "4", "5", "6", "7", "8", "9"}) press_pin_key(pin, find(rows, d), 8);
  EXPECT_EQ(pin, "12345678");
  press_pin_key(pin, find(rows, "⌫"), 8);
  EXPECT_EQ(pin, "1234567");
  // Pressing a Gap key leaves the PIN unchanged.
  press_pin_key(pin, rows[3][0], 8);  // the gap does nothing
  EXPECT_EQ(pin, "1234567");
}

}  // namespace
