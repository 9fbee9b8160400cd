/*
 * Turns Qt key presses into KeyEvent. Modifiers are swapped on macOS, listed key codes become
 * named keys, and other non-character keys become Other. Character keys keep Qt's text, except
 * under a command combination, where the key code supplies the character.
 */
#include "interaction/qt_keys.hpp"

#include <QChar>

namespace pos_app::interaction {

Modifiers modifiers_from_qt(Qt::KeyboardModifiers modifiers, platform::PlatformKind kind) {
  const bool qt_control = modifiers.testFlag(Qt::ControlModifier);
  const bool qt_meta = modifiers.testFlag(Qt::MetaModifier);
  // On macOS Qt's Control flag is ⌘ and its Meta flag is the Control key, so the two are swapped;
  // Alt and Shift pass through unchanged.
  const bool mac = kind == platform::PlatformKind::MacOs;
  return Modifiers{
      .alt = modifiers.testFlag(Qt::AltModifier),
      .control = mac ? qt_meta : qt_control,
      .meta = mac ? qt_control : qt_meta,
      .shift = modifiers.testFlag(Qt::ShiftModifier),
  };
}

namespace {

std::optional<NamedKey> named_key(int key) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return NamedKey::Enter;
    case Qt::Key_Backspace: return NamedKey::Backspace;
    case Qt::Key_Escape: return NamedKey::Escape;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return NamedKey::Tab;
    case Qt::Key_Delete: return NamedKey::Delete;
    case Qt::Key_Insert: return NamedKey::Insert;
    case Qt::Key_Home: return NamedKey::Home;
    case Qt::Key_End: return NamedKey::End;
    case Qt::Key_PageUp: return NamedKey::PageUp;
    case Qt::Key_PageDown: return NamedKey::PageDown;
    case Qt::Key_Left: return NamedKey::ArrowLeft;
    case Qt::Key_Right: return NamedKey::ArrowRight;
    case Qt::Key_Up: return NamedKey::ArrowUp;
    case Qt::Key_Down: return NamedKey::ArrowDown;
    default: break;
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
    // F1 to F12 are consecutive in both enums, so Key_F5 gives F1 plus 4, which is F5.
    return static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (key - Qt::Key_F1));
  }
  return std::nullopt;
}

// Qt gives letters' key codes in upper case; the code is the key's Unicode value below
// Qt::Key_Escape.
QString text_from_key_code(int key, bool shift) {
  // Rejects codes that are not a single Unicode scalar value below Qt::Key_Escape: zero or less,
  // past U+10FFFF, or a surrogate.
  if (key <= 0 || key >= Qt::Key_Escape || key > 0x10FFFF || (key >= 0xD800 && key <= 0xDFFF)) {
    return {};
  }
  const auto code = static_cast<char32_t>(key);
  const char32_t c = shift ? code : static_cast<char32_t>(QChar::toLower(code));
  return QString::fromUcs4(&c, 1);
}

}  // namespace

KeyEvent key_event_from_qt(int key, const QString& text, Qt::KeyboardModifiers qt_modifiers,
                           platform::PlatformKind kind) {
  KeyEvent event;
  event.modifiers = modifiers_from_qt(qt_modifiers, kind);
  if (const auto named = named_key(key)) {
    event.named = named;
    return event;
  }
  // Key_unknown counts as a character key only when Qt supplied text.
  const bool character_key = key < Qt::Key_Escape || (key == Qt::Key_unknown && !text.isEmpty());
  if (!character_key) {
    event.named = NamedKey::Other;
    return event;
  }
  QString chosen = text;
  // Ctrl+G arrives with text "\x07"; the key code 'G' is lowered to "g", or kept as "G" with
  // Shift. If the code gives nothing, Qt's text stays.
  if (is_command_combination(event.modifiers)) {
    const QString from_code = text_from_key_code(key, event.modifiers.shift);
    if (!from_code.isEmpty()) chosen = from_code;
  }
  event.text = chosen.toStdString();
  return event;
}

}  // namespace pos_app::interaction
