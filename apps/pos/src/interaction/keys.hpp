#pragma once
// Key presses as the screens see them, and the decisions that turn one into an edit of a
// field's text. Pure: no Qt, no window; texts are UTF-8 and counted in Unicode scalar values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pos_app::interaction {

// Named keys, as the W3C UI Events key values name them. Character keys carry text instead.
enum class NamedKey : std::uint8_t {
  Enter, Backspace, Escape, Tab, Delete, Insert, Home, End, PageUp, PageDown,
  ArrowLeft, ArrowRight, ArrowUp, ArrowDown,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Other,  // modifiers alone, dead keys, media keys, F13 and up, …
};

// The W3C key value of a named key ("Enter", "F5", "Unidentified" for Other).
std::string_view key_name(NamedKey key) noexcept;

struct Modifiers {
  bool alt = false;
  bool control = false;
  bool meta = false;
  bool shift = false;
  bool operator==(const Modifiers&) const = default;
};

struct KeyEvent {
  std::optional<NamedKey> named;  // none: a character key
  std::string text;               // the character key's text (the logical key: Shift+g is "G")
  Modifiers modifiers;
  bool operator==(const KeyEvent&) const = default;

  static KeyEvent character(std::string text, Modifiers modifiers = {}) {
    return KeyEvent{std::nullopt, std::move(text), modifiers};
  }
  static KeyEvent key(NamedKey key, Modifiers modifiers = {}) {
    return KeyEvent{key, {}, modifiers};
  }
};

// Meta, or Control without Alt. Control with Alt is AltGr on Windows, which types characters
// such as "@" and "₺", so it is not a command.
constexpr bool is_command_combination(const Modifiers& m) noexcept {
  return m.meta || (m.control && !m.alt);
}

enum class KeyOutcome : std::uint8_t { Changed = 0, Submit = 1, Cancel = 2, Ignored = 3 };

// Scalar values of 32 and up, except DEL and the C1 controls (127 to 159).
constexpr bool is_printable(char32_t c) noexcept { return c >= 32 && (c < 127 || c > 159); }

// One key press into a field. `pass_through` (a control holds keyboard focus) leaves Enter and
// a lone space to that control. The field is written only when the outcome is Changed.
KeyOutcome digit_field_key(std::string& field, const KeyEvent& event, unsigned max_chars,
                           bool pass_through);
KeyOutcome text_field_key(std::string& field, const KeyEvent& event, unsigned max_chars,
                          bool pass_through);

// The amount keypad key that a physical key stands for: "0".."9", "," (for "." and ",") or
// "⌫" (Backspace). None for anything else and for every command combination.
std::optional<std::string> pad_key(const KeyEvent& event);

// Removes the last scalar value of a UTF-8 text; false when the text is empty.
bool pop_last_char(std::string& text);

}  // namespace pos_app::interaction
