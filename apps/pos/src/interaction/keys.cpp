/*
 * Implements the pure key rules: the names of named keys, dropping the last scalar value of a
 * text, and the field and keypad decisions. Digit fields and text fields share one routine. In a
 * digit field, any non-digit refuses the whole press. Enter, Backspace and Escape are decided
 * before any text is looked at, and modifiers do not change what they do.
 */
#include "interaction/keys.hpp"

#include <array>

#include "utf8.hpp"

namespace pos_app::interaction {

namespace utf8 = pos_core::utf8;

std::string_view key_name(NamedKey key) noexcept {
  static constexpr std::array<std::string_view, 27> names{
      "Enter", "Backspace", "Escape", "Tab", "Delete", "Insert", "Home", "End", "PageUp",
      "PageDown", "ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown",
      "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
      "Unidentified"};
  // Other (index 26) and any value past the table map to the last entry, "Unidentified".
  const auto index = static_cast<std::size_t>(key);
  return index < names.size() ? names[index] : names.back();
}

bool pop_last_char(std::string& text) {
  if (text.empty()) return false;
  // Walk forward so that an ill-formed sequence goes as the one character count() saw.
  std::size_t last = 0;
  std::string_view rest = text;
  std::size_t offset = 0;
  // Each step records where the character it reads begins, so after the loop `last` is the start
  // of the final character. For "a€" (1 + 3 bytes), last ends at 1 and the text is cut to "a".
  while (!rest.empty()) {
    const auto step = utf8::next(rest);
    last = offset;
    offset += step.length;
    rest.remove_prefix(step.length);
  }
  text.resize(last);
  return true;
}

namespace {

enum class Rule { Digits, Text };

KeyOutcome field_key(Rule rule, std::string& field, const KeyEvent& event, unsigned max_chars,
                     bool pass_through) {
  if (event.named) {
    switch (*event.named) {
      case NamedKey::Enter: return pass_through ? KeyOutcome::Ignored : KeyOutcome::Submit;
      case NamedKey::Backspace:
        return pop_last_char(field) ? KeyOutcome::Changed : KeyOutcome::Ignored;
      case NamedKey::Escape: return KeyOutcome::Cancel;
      default: return KeyOutcome::Ignored;
    }
  }
  // Command combinations such as Ctrl+G never type. Control with Alt (AltGr) falls through and
  // types its character.
  if (is_command_combination(event.modifiers)) return KeyOutcome::Ignored;
  if (pass_through && event.text == " ") return KeyOutcome::Ignored;

  std::string kept;
  std::size_t kept_count = 0;
  for (const char32_t c : utf8::decode(event.text)) {
    if (!is_printable(c)) continue;
    // A single non-digit refuses the whole press, so "12a" adds nothing, while non-printable
    // characters are only skipped.
    if (rule == Rule::Digits && (c < U'0' || c > U'9')) return KeyOutcome::Ignored;
    utf8::append(kept, c);
    ++kept_count;
  }
  if (kept_count == 0) return KeyOutcome::Ignored;
  // All or nothing: a paste-like text that does not fit is not cut.
  if (utf8::count(field) + kept_count > max_chars) return KeyOutcome::Ignored;
  field += kept;
  return KeyOutcome::Changed;
}

}  // namespace

KeyOutcome digit_field_key(std::string& field, const KeyEvent& event, unsigned max_chars,
                           bool pass_through) {
  return field_key(Rule::Digits, field, event, max_chars, pass_through);
}

KeyOutcome text_field_key(std::string& field, const KeyEvent& event, unsigned max_chars,
                          bool pass_through) {
  return field_key(Rule::Text, field, event, max_chars, pass_through);
}

std::optional<std::string> pad_key(const KeyEvent& event) {
  if (is_command_combination(event.modifiers)) return std::nullopt;
  if (event.named) {
    // The keypad's erase key, ⌫.
    if (*event.named == NamedKey::Backspace) return std::string("\u232B");
    return std::nullopt;
  }
  if (event.text.size() != 1) return std::nullopt;
  const char c = event.text[0];
  // Both the point and the comma become the keypad's decimal comma.
  if (c == '.' || c == ',') return std::string(",");
  if (c >= '0' && c <= '9') return std::string(1, c);
  return std::nullopt;
}

}  // namespace pos_app::interaction
