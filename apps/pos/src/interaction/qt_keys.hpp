#pragma once
// Qt's key events in the screens' terms.

#include <QString>
#include <Qt>

#include "interaction/keys.hpp"
#include "platform/platform_kind.hpp"

namespace pos_app::interaction {

// Qt's modifier flags as the key rules name them. On macOS Qt reports ⌘ as Control and the
// Control key as Meta; the rules' Meta is ⌘ there, as in a browser.
Modifiers modifiers_from_qt(Qt::KeyboardModifiers modifiers, platform::PlatformKind kind);

// One key press: Return and the keypad's Enter are both Enter; under a command combination
// the character comes from the key code (Qt gives the control character, "\x07" for Ctrl+G),
// lower case unless Shift is held. Control with Alt keeps Qt's text: that is AltGr typing.
KeyEvent key_event_from_qt(int key, const QString& text, Qt::KeyboardModifiers modifiers,
                           platform::PlatformKind kind);

}  // namespace pos_app::interaction
