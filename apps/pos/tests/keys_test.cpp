// The key decisions: Qt's key events in the screens' terms, the field key handlers, the
// amount keypad's physical keys and the hover fill.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interaction/hover.hpp"
#include "interaction/keys.hpp"
#include "interaction/layer_stack.hpp"
#include "interaction/qt_keys.hpp"

namespace {

using namespace pos_app::interaction;
using pos_app::platform::PlatformKind;

// Modifier sets built with designated initializers; ctrl_alt is the combination that Windows
// reports for AltGr.
const Modifiers none{};
const Modifiers ctrl{.control = true};
const Modifiers meta{.meta = true};
const Modifiers ctrl_alt{.alt = true, .control = true};
const Modifiers alt{.alt = true};
const Modifiers shift{.shift = true};

// Shorthands for a character event and a named-key event, both defaulting to no modifiers.
KeyEvent ch(std::string text, Modifiers m = none) { return KeyEvent::character(std::move(text), m); }
KeyEvent named(NamedKey key, Modifiers m = none) { return KeyEvent::key(key, m); }

// --- command combinations and Qt's events ---

TEST(CommandCombination, MetaOrControlWithoutAlt) {
  // A command combination needs Control or Meta; Control with Alt and no Meta is not one, while
  // Meta with Alt still is.
  EXPECT_FALSE(is_command_combination(none));
  EXPECT_FALSE(is_command_combination(shift));
  EXPECT_FALSE(is_command_combination(alt));
  EXPECT_TRUE(is_command_combination(ctrl));
  EXPECT_TRUE(is_command_combination(meta));
  EXPECT_FALSE(is_command_combination(ctrl_alt));  // AltGr on Windows
  EXPECT_TRUE(is_command_combination(Modifiers{.alt = true, .meta = true}));
}

// One row of the Qt table: the platform, Qt's key code, the text Qt reported, Qt's modifiers and
// the event the screens should receive.
struct QtCase {
  const char* what;
  PlatformKind kind;
  int key;
  QString text;
  Qt::KeyboardModifiers modifiers;
  KeyEvent expected;
};

// Named keys map to NamedKey values: Return and keypad Enter both become Enter, Backtab becomes
// Tab with shift, and F13 or a modifier pressed alone becomes Other.
TEST(KeyEventFromQt, Table) {
  const Qt::KeyboardModifiers no_mods;
  // Under a command combination, Qt's control character or empty text is replaced by the key's own
  // character, lower case unless Shift is held. Under AltGr and macOS Option, Qt's text is kept,
  // and on macOS Qt's Control and Meta are swapped.
  const std::vector<QtCase> cases = {
      {"Return", PlatformKind::Linux, Qt::Key_Return, "\r", no_mods, named(NamedKey::Enter)},
      {"keypad Enter", PlatformKind::Linux, Qt::Key_Enter, "\r", Qt::KeypadModifier,
       named(NamedKey::Enter)},
      {"Backspace", PlatformKind::Windows, Qt::Key_Backspace, "\b", no_mods, named(NamedKey::Backspace)},
      {"Escape", PlatformKind::Linux, Qt::Key_Escape, "\x1b", no_mods, named(NamedKey::Escape)},
      {"Shift+Tab", PlatformKind::Linux, Qt::Key_Backtab, "", Qt::ShiftModifier,
       named(NamedKey::Tab, shift)},
      {"F5", PlatformKind::Linux, Qt::Key_F5, "", no_mods, named(NamedKey::F5)},
      {"F11", PlatformKind::MacOs, Qt::Key_F11, "", no_mods, named(NamedKey::F11)},
      {"Shift alone", PlatformKind::Linux, Qt::Key_Shift, "", Qt::ShiftModifier,
       named(NamedKey::Other, shift)},
      {"F13 is not an F-key of the rules", PlatformKind::Linux, Qt::Key_F13, "", no_mods,
       named(NamedKey::Other)},
      {"a letter", PlatformKind::Linux, Qt::Key_A, "a", no_mods, ch("a")},
      {"Shift+g is G", PlatformKind::Linux, Qt::Key_G, "G", Qt::ShiftModifier, ch("G", shift)},
      {"space", PlatformKind::Linux, Qt::Key_Space, " ", no_mods, ch(" ")},
      {"a Turkish letter", PlatformKind::Linux, 0x15E, QString::fromUtf8("ş"), no_mods, ch("ş")},
      {"an emoji from an input method", PlatformKind::Linux, Qt::Key_unknown,
       QString::fromUtf8("😀"), no_mods, ch("😀")},
      // Qt gives the control character under Control; the rules want the key's character.
      {"Ctrl+G", PlatformKind::Linux, Qt::Key_G, "\x07", Qt::ControlModifier, ch("g", ctrl)},
      {"Ctrl+Shift+G", PlatformKind::Windows, Qt::Key_G, "\x07",
       Qt::ControlModifier | Qt::ShiftModifier, ch("G", Modifiers{.control = true, .shift = true})},
      {"Ctrl+V", PlatformKind::Windows, Qt::Key_V, "\x16", Qt::ControlModifier, ch("v", ctrl)},
      {"Ctrl+comma", PlatformKind::Linux, Qt::Key_Comma, "", Qt::ControlModifier, ch(",", ctrl)},
      {"Ctrl+3", PlatformKind::Linux, Qt::Key_3, "3", Qt::ControlModifier, ch("3", ctrl)},
      {"Ctrl+ş", PlatformKind::Linux, 0x15E, "", Qt::ControlModifier, ch("ş", ctrl)},
      {"Super+L", PlatformKind::Linux, Qt::Key_L, "l", Qt::MetaModifier, ch("l", meta)},
      // AltGr (Control+Alt on Windows) types: Qt's text stays.
      {"AltGr+Q on a Turkish layout", PlatformKind::Windows, Qt::Key_At, "@",
       Qt::ControlModifier | Qt::AltModifier, ch("@", ctrl_alt)},
      {"AltGr+T lira sign", PlatformKind::Windows, 0x20BA, QString::fromUtf8("₺"),
       Qt::ControlModifier | Qt::AltModifier, ch("₺", ctrl_alt)},
      // On macOS Qt calls ⌘ Control and the Control key Meta; ⌘ is the rules' Meta.
      {"⌘+G on macOS", PlatformKind::MacOs, Qt::Key_G, "g", Qt::ControlModifier, ch("g", meta)},
      {"⌃+G on macOS", PlatformKind::MacOs, Qt::Key_G, "\x07", Qt::MetaModifier, ch("g", ctrl)},
      {"Option+2 on macOS types", PlatformKind::MacOs, Qt::Key_2, QString::fromUtf8("€"),
       Qt::AltModifier, ch("€", alt)},
      {"Meta is Meta on Windows", PlatformKind::Windows, Qt::Key_G, "g", Qt::MetaModifier,
       ch("g", meta)},
  };
  // Each row's description is streamed into the failure message to tell the rows apart.
  for (const auto& c : cases) {
    EXPECT_EQ(key_event_from_qt(c.key, c.text, c.modifiers, c.kind), c.expected) << c.what;
  }
}

// --- field keys ---

struct FieldCase {
  // Each row runs the same starting text and event through both field handlers and gives the
  // expected outcome and resulting text for each.
  const char* what;
  std::string before;
  KeyEvent event;
  // The length limit, counted in characters; a multi-byte letter or an emoji counts as one.
  unsigned max_chars;
  // When true, a focused button owns Enter and a lone space, so the field ignores them; Escape
  // still cancels.
  bool pass_through;
  KeyOutcome digit_outcome;
  std::string digit_after;
  KeyOutcome text_outcome;
  std::string text_after;
};

// The rows show these rules: a digit field accepts a text only if all of it is ASCII digits, and
// no text is ever cut to fit. Enter submits even with Control held, Backspace removes one whole
// character, Tab, F5, Delete and command combinations are ignored, and Control+Alt types.
TEST(FieldKeys, Table) {
  using O = KeyOutcome;
  const std::vector<FieldCase> cases = {
      {"digit fills the last place", "1234567", ch("5"), 8, false, O::Changed, "12345675", O::Changed,
       "12345675"},
      {"digit beyond the maximum", "12345678", ch("9"), 8, false, O::Ignored, "12345678", O::Ignored,
       "12345678"},
      {"letter", "12", ch("a"), 8, false, O::Ignored, "12", O::Changed, "12a"},
      {"two digits and a letter at once add nothing to digits", "", ch("12x"), 8, false, O::Ignored,
       "", O::Changed, "12x"},
      {"a text that does not fit is not cut", "abcdef", ch("ghi"), 8, false, O::Ignored, "abcdef",
       O::Ignored, "abcdef"},
      {"a text that just fits", "abcde", ch("123"), 8, false, O::Changed, "abcde123", O::Changed,
       "abcde123"},
      {"Enter submits", "12", named(NamedKey::Enter), 8, false, O::Submit, "12", O::Submit, "12"},
      {"Enter is left to a focused button", "12", named(NamedKey::Enter), 8, true, O::Ignored, "12",
       O::Ignored, "12"},
      {"Ctrl+Enter still submits", "12", named(NamedKey::Enter, ctrl), 8, false, O::Submit, "12",
       O::Submit, "12"},
      {"Escape cancels an empty field", "", named(NamedKey::Escape), 8, false, O::Cancel, "",
       O::Cancel, ""},
      {"Escape cancels with a focused button", "x", named(NamedKey::Escape), 8, true, O::Cancel, "x",
       O::Cancel, "x"},
      {"Backspace on empty", "", named(NamedKey::Backspace), 8, false, O::Ignored, "", O::Ignored, ""},
      {"Backspace removes the whole ç", "abç", named(NamedKey::Backspace), 8, false, O::Changed, "ab",
       O::Changed, "ab"},
      {"Backspace removes a whole emoji", "a😀", named(NamedKey::Backspace), 8, false, O::Changed,
       "a", O::Changed, "a"},
      {"Tab", "1", named(NamedKey::Tab), 8, false, O::Ignored, "1", O::Ignored, "1"},
      {"F5", "1", named(NamedKey::F5), 8, false, O::Ignored, "1", O::Ignored, "1"},
      {"Delete", "1", named(NamedKey::Delete), 8, false, O::Ignored, "1", O::Ignored, "1"},
      {"Ctrl+V", "1", ch("v", ctrl), 8, false, O::Ignored, "1", O::Ignored, "1"},
      {"Ctrl+A", "1", ch("a", ctrl), 8, false, O::Ignored, "1", O::Ignored, "1"},
      {"Meta+digit", "1", ch("2", meta), 8, false, O::Ignored, "1", O::Ignored, "1"},
      {"Ctrl+Alt+Q types @", "a", ch("@", ctrl_alt), 8, false, O::Ignored, "a", O::Changed, "a@"},
      {"Ctrl+Alt+digit types the digit", "1", ch("2", ctrl_alt), 8, false, O::Changed, "12",
       O::Changed, "12"},
      {"a lone space is left to a focused button", "a", ch(" "), 8, true, O::Ignored, "a",
       O::Ignored, "a"},
      {"a space without focus", "a", ch(" "), 8, false, O::Ignored, "a", O::Changed, "a "},
      {"a longer text with a space is appended", "a", ch("b c"), 8, true, O::Ignored, "a",
       O::Changed, "ab c"},
      {"control characters are dropped", "a", ch("\t\x7f"), 8, false, O::Ignored, "a", O::Ignored,
       "a"},
      {"C1 controls are dropped, the rest kept", "", ch("x\u0085y\u009f"), 8, false, O::Ignored, "",
       O::Changed, "xy"},
      {"U+00A0 is printable", "", ch("\u00a0"), 8, false, O::Ignored, "", O::Changed, "\u00a0"},
      {"an emoji is one character", "1234567", ch("😀"), 8, false, O::Ignored, "1234567",
       O::Changed, "1234567😀"},
      {"two-byte letters count once", "ğğğğğğğ", ch("ü"), 8, false, O::Ignored, "ğğğğğğğ",
       O::Changed, "ğğğğğğğü"},
      {"an empty text", "a", ch(""), 8, false, O::Ignored, "a", O::Ignored, "a"},
      {"full-width digit is not an ASCII digit", "", ch("１"), 8, false, O::Ignored, "", O::Changed,
       "１"},
  };
  // Each handler gets its own copy of the starting text, so one handler's edit cannot change what
  // the other sees.
  for (const auto& c : cases) {
    std::string digits = c.before;
    EXPECT_EQ(digit_field_key(digits, c.event, c.max_chars, c.pass_through), c.digit_outcome) << c.what;
    EXPECT_EQ(digits, c.digit_after) << c.what;
    std::string text = c.before;
    EXPECT_EQ(text_field_key(text, c.event, c.max_chars, c.pass_through), c.text_outcome) << c.what;
    EXPECT_EQ(text, c.text_after) << c.what;
  }
}

TEST(FieldKeys, PrintableBoundaries) {
  struct Case { char32_t c; bool printable; };
  // The boundaries: 0 to 31, 127 and the C1 range 128 to 159 are not printable, while 32 to 126
  // and everything from 160 up to the last code point 0x10FFFF are.
  for (const auto& [c, printable] : std::vector<Case>{{0, false}, {31, false}, {32, true}, {126, true},
                                                      {127, false}, {128, false}, {159, false},
                                                      {160, true}, {0x10FFFF, true}}) {
    // The code point is printed as a number because char32_t does not stream as text.
    EXPECT_EQ(is_printable(c), printable) << static_cast<unsigned>(c);
  }
}

// The eighth digit is still accepted and the ninth is ignored, leaving the text unchanged; the
// ASSERT stops the test early if any of the first seven is refused.
TEST(FieldKeys, TypingAPinThroughItsMaximum) {
  std::string pin;
  for (char d : std::string("1234567")) {
    ASSERT_EQ(digit_field_key(pin, ch(std::string(1, d)), 8, false), KeyOutcome::Changed);
  }
  EXPECT_EQ(digit_field_key(pin, ch("5"), 8, false), KeyOutcome::Changed);
  EXPECT_EQ(pin, "12345675");
  EXPECT_EQ(digit_field_key(pin, ch("9"), 8, false), KeyOutcome::Ignored);
  EXPECT_EQ(pin, "12345675");
}

// --- amount keypad ---

TEST(PadKey, Table) {
  // pad_key turns an event into the keypad label it presses, or nullopt when the amount pad should
  // not react.
  struct Case { const char* what; KeyEvent event; std::optional<std::string> key; };
  const std::vector<Case> cases = {
      {"digit", ch("7"), "7"},
      {"zero", ch("0"), "0"},
      {"full stop", ch("."), ","},
      {"comma", ch(","), ","},
      {"Backspace", named(NamedKey::Backspace), "\u232B"},
      {"Ctrl+Backspace", named(NamedKey::Backspace, ctrl), std::nullopt},
      {"Meta+digit", ch("1", meta), std::nullopt},
      {"Ctrl+Alt+digit is not a command", ch("1", ctrl_alt), "1"},
      {"Enter", named(NamedKey::Enter), std::nullopt},
      {"Escape", named(NamedKey::Escape), std::nullopt},
      {"a letter", ch("a"), std::nullopt},
      {"½ is two bytes", ch("½"), std::nullopt},
      {"two digits at once", ch("12"), std::nullopt},
      {"empty", ch(""), std::nullopt},
  };
  // The description is streamed into the failure message to name the case.
  for (const auto& c : cases) EXPECT_EQ(pad_key(c.event), c.key) << c.what;
}

// --- hover fill ---

TEST(HoverColour, Examples) {
  // Worked examples: a colour whose r+g+b is at most 450 is lightened, so 150,150,150 becomes 166,
  // and a sum of 451 darkens 151,150,150 to 138. Alpha is kept, and a channel already at 255 stays
  // there.
  struct Case { Rgba fill; Rgba shown; };
  const std::vector<Case> cases = {
      {{0xFF, 0xFF, 0xFF, 0xFF}, {0xEA, 0xEA, 0xEA, 0xFF}},  // white
      {{0xB4, 0x47, 0x00, 0xFF}, {0xC0, 0x64, 0x28, 0xFF}},  // primary: sum 251, lightens
      {{0xE7, 0xE5, 0xE4, 0xFF}, {0xD4, 0xD2, 0xD1, 0xFF}},  // grey key face
      {{0x1C, 0x19, 0x17, 0xFF}, {0x40, 0x3D, 0x3C, 0xFF}},  // ink
      {{0x12, 0x34, 0x56, 0x00}, {0x1C, 0x19, 0x17, 14}},    // transparent
      {{150, 150, 150, 0xFF}, {166, 166, 166, 0xFF}},        // sum 450 still lightens
      {{151, 150, 150, 0xFF}, {138, 138, 138, 0xFF}},        // sum 451 darkens
      {{0, 0, 0, 0x80}, {40, 40, 40, 0x80}},                 // alpha kept
      {{255, 0, 0, 0xFF}, {255, 40, 40, 0xFF}},              // a full channel stays at 255
  };
  // The channels are widened to int before streaming, so they print as numbers rather than
  // characters.
  for (const auto& c : cases) {
    EXPECT_EQ(hover_colour(c.fill), c.shown)
        << int(c.fill.r) << "," << int(c.fill.g) << "," << int(c.fill.b) << "," << int(c.fill.a);
  }
}

// --- layer stack ---

TEST(LayerStack, TopIsTheLastRegisteredAndIdsStayInCreationOrder) {
  // The stack orders layers by id, not by push order: next_layer_id hands out ids that are nonzero
  // and increasing, and ids() lists them ascending.
  InteractionStack stack;
  const auto a = next_layer_id();
  const auto b = next_layer_id();
  const auto c = next_layer_id();
  EXPECT_LT(0u, a);
  EXPECT_LT(a, b);
  // b and c created together, c registered first: b still lies below c.
  stack.push(a);
  stack.push(c);
  stack.push(b);
  EXPECT_EQ(stack.ids(), (std::vector<std::uint64_t>{a, b, c}));
  // A Layer is its id, the stack it checks against and whether physical keys are in use; is_top
  // holds only for the highest id still registered.
  Layer la{a, &stack, true}, lb{b, &stack, true}, lc{c, &stack, true};
  EXPECT_TRUE(lc.is_top());
  EXPECT_FALSE(lb.is_top());
  // Removing the top layer makes the next-highest id the top.
  stack.remove(c);
  EXPECT_TRUE(lb.is_top());
  stack.remove(b);
  stack.remove(b);  // twice is harmless
  EXPECT_TRUE(la.is_top());
  stack.remove(a);
  // Once every id is removed the stack is empty, and a layer whose id is gone is no longer top.
  EXPECT_TRUE(stack.empty());
  EXPECT_FALSE(la.is_top());
}

// is_top needs both physical keys and a non-null stack, even when the layer's id is the only one
// registered.
TEST(LayerStack, NothingActsWithoutPhysicalKeysOrAStack) {
  InteractionStack stack;
  const auto id = next_layer_id();
  stack.push(id);
  EXPECT_FALSE((Layer{id, &stack, false}.is_top()));  // the kiosk
  EXPECT_FALSE((Layer{id, nullptr, true}.is_top()));  // no stack
  EXPECT_TRUE((Layer{id, &stack, true}.is_top()));
}

}  // namespace
