// The root keys: which shortcut a key press gives in each phase, and the root handler's
// order of rules on every platform kind.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interaction/qt_keys.hpp"
#include "ui/shortcuts.hpp"

namespace {

using namespace pos_app::ui;
using pos_app::interaction::KeyEvent;
using pos_app::interaction::Modifiers;
using pos_app::interaction::NamedKey;
using pos_app::platform::PlatformKind;

const Modifiers ctrl{.control = true};
const Modifiers meta{.meta = true};

KeyEvent ch(std::string text, Modifiers m) { return KeyEvent::character(std::move(text), m); }

ShortcutState loaded(std::size_t rooms, bool list_view = false) {
  ShortcutState s;
  s.phase = SessionPhaseKind::Loaded;
  s.list_view = list_view;
  for (std::size_t i = 1; i <= rooms; ++i) s.room_ids.push_back("room-" + std::to_string(i));
  return s;
}

ShortcutState pairing() { return ShortcutState{SessionPhaseKind::Pairing, false, {}}; }
ShortcutState starting() { return ShortcutState{}; }

TEST(ShortcutCommand, PerPhase) {
  struct Case {
    const char* what;
    KeyEvent event;
    ShortcutState state;
    std::optional<RootAction> action;
  };
  const std::vector<Case> cases = {
      {"Ctrl+, loaded", ch(",", ctrl), loaded(2), RootAction::open_settings()},
      {"Meta+, loaded", ch(",", meta), loaded(2), RootAction::open_settings()},
      {"Meta+, pairing", ch(",", meta), pairing(), RootAction::open_settings()},
      {"Meta+, starting", ch(",", meta), starting(), std::nullopt},
      {"Ctrl+G pairing", ch("g", ctrl), pairing(), std::nullopt},
      {"Ctrl+G loaded", ch("g", ctrl), loaded(1), RootAction::open_day_close()},
      {"Ctrl+Shift+G loaded", ch("G", Modifiers{.control = true, .shift = true}), loaded(1),
       RootAction::open_day_close()},
      {"Ctrl+Alt+G", ch("g", Modifiers{.alt = true, .control = true}), loaded(1), std::nullopt},
      {"G without a modifier", ch("g", Modifiers{}), loaded(1), std::nullopt},
      {"Ctrl+L from the floor plan", ch("l", ctrl), loaded(1, false), RootAction::set_tables_view(true)},
      {"Ctrl+L from the list", ch("l", ctrl), loaded(1, true), RootAction::set_tables_view(false)},
      {"Ctrl+1", ch("1", ctrl), loaded(2), RootAction::select_room("room-1")},
      {"Ctrl+2", ch("2", ctrl), loaded(2), RootAction::select_room("room-2")},
      {"Ctrl+3 with two rooms", ch("3", ctrl), loaded(2), std::nullopt},
      {"Ctrl+3 with three rooms", ch("3", ctrl), loaded(3), RootAction::select_room("room-3")},
      {"Ctrl+9 with nine rooms", ch("9", ctrl), loaded(9), RootAction::select_room("room-9")},
      {"Ctrl+0", ch("0", ctrl), loaded(9), std::nullopt},
      {"Ctrl+1 without rooms", ch("1", ctrl), loaded(0), std::nullopt},
      {"Ctrl+1 pairing", ch("1", ctrl), pairing(), std::nullopt},
      {"+1 reads as 1", ch("+1", ctrl), loaded(2), RootAction::select_room("room-1")},
      {"+ alone", ch("+", ctrl), loaded(2), std::nullopt},
      {"- alone", ch("-", ctrl), loaded(2), std::nullopt},
      {"-1", ch("-1", ctrl), loaded(2), std::nullopt},
      {"01 is 1", ch("01", ctrl), loaded(2), RootAction::select_room("room-1")},
      {"10", ch("10", ctrl), loaded(12), std::nullopt},
      {"too large a number", ch("99999999999999999999999", ctrl), loaded(9), std::nullopt},
      {"1a", ch("1a", ctrl), loaded(9), std::nullopt},
      {"empty text", ch("", ctrl), loaded(9), std::nullopt},
      {"a named key", KeyEvent::key(NamedKey::F5, ctrl), loaded(9), std::nullopt},
      // Lower-casing is Unicode's, not Turkish: İ is not "i", I is "i" (no shortcut either way).
      {"Ctrl+Shift+L", ch("L", Modifiers{.control = true, .shift = true}), loaded(1, true),
       RootAction::set_tables_view(false)},
  };
  for (const auto& c : cases) EXPECT_EQ(shortcut_command(c.event, c.state), c.action) << c.what;
}

TEST(ShortcutCommand, ControlLTwiceReturnsToTheStartingView) {
  ShortcutState state = loaded(1, false);
  auto first = shortcut_command(ch("l", ctrl), state);
  ASSERT_TRUE(first);
  state.list_view = first->list_view;
  auto second = shortcut_command(ch("l", ctrl), state);
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->list_view);
}

TEST(RootKeyDecision, PerPlatformKind) {
  // Every kind's behaviour from the Qt event up, so macOS's swapped modifiers are covered too.
  struct Case {
    const char* what;
    std::optional<PlatformKind> kind;
    int key;
    QString text;
    Qt::KeyboardModifiers modifiers;
    bool stack_empty;
    bool shortcuts_open;
    ShortcutState state;
    RootDecision decision;
  };
  const Qt::KeyboardModifiers no_mods;
  const RootDecision nothing{};
  const RootDecision toggle{RootStep::ToggleShortcuts, std::nullopt};
  const RootDecision full_screen{RootStep::ToggleFullScreen, std::nullopt};
  auto send = [](RootAction a) { return RootDecision{RootStep::Send, std::move(a)}; };
  const std::vector<Case> cases = {
      {"F1 Linux", PlatformKind::Linux, Qt::Key_F1, "", no_mods, true, false, loaded(1), toggle},
      {"F1 with a dialog open", PlatformKind::Windows, Qt::Key_F1, "", no_mods, false, false,
       loaded(1), toggle},
      {"F1 closes the list", PlatformKind::MacOs, Qt::Key_F1, "", no_mods, true, true, loaded(1),
       toggle},
      {"Shift+F1", PlatformKind::Linux, Qt::Key_F1, "", Qt::ShiftModifier, true, false, loaded(1),
       toggle},
      {"F11 with a dialog open", PlatformKind::Linux, Qt::Key_F11, "", no_mods, false, false,
       loaded(1), full_screen},
      {"F1 kiosk", PlatformKind::Kiosk, Qt::Key_F1, "", no_mods, true, false, loaded(1), nothing},
      {"F11 kiosk", PlatformKind::Kiosk, Qt::Key_F11, "", no_mods, true, false, loaded(1), nothing},
      {"Ctrl+G kiosk", PlatformKind::Kiosk, Qt::Key_G, "\x07", Qt::ControlModifier, true, false,
       loaded(1), nothing},
      {"no platform facts", std::nullopt, Qt::Key_F1, "", no_mods, true, false, loaded(1), nothing},
      {"Ctrl+G Linux", PlatformKind::Linux, Qt::Key_G, "\x07", Qt::ControlModifier, true, false,
       loaded(1), send(RootAction::open_day_close())},
      {"Ctrl+G Windows", PlatformKind::Windows, Qt::Key_G, "\x07", Qt::ControlModifier, true, false,
       loaded(1), send(RootAction::open_day_close())},
      {"Ctrl+Alt+G Windows is AltGr", PlatformKind::Windows, Qt::Key_G, "",
       Qt::ControlModifier | Qt::AltModifier, true, false, loaded(1), nothing},
      {"Ctrl+G with a bill open", PlatformKind::Linux, Qt::Key_G, "\x07", Qt::ControlModifier, false,
       false, loaded(1), nothing},
      {"Ctrl+G with the list open", PlatformKind::Linux, Qt::Key_G, "\x07", Qt::ControlModifier, true,
       true, loaded(1), nothing},
      {"⌘+, macOS pairing", PlatformKind::MacOs, Qt::Key_Comma, ",", Qt::ControlModifier, true, false,
       pairing(), send(RootAction::open_settings())},
      {"⌘+, macOS loaded", PlatformKind::MacOs, Qt::Key_Comma, ",", Qt::ControlModifier, true, false,
       loaded(1), send(RootAction::open_settings())},
      {"⌘+, macOS starting", PlatformKind::MacOs, Qt::Key_Comma, ",", Qt::ControlModifier, true,
       false, starting(), nothing},
      {"Ctrl+2 Linux", PlatformKind::Linux, Qt::Key_2, "2", Qt::ControlModifier, true, false,
       loaded(3), send(RootAction::select_room("room-2"))},
      {"Escape on a bare screen", PlatformKind::Linux, Qt::Key_Escape, "", no_mods, true, false,
       loaded(1), nothing},
      {"a letter on a bare screen", PlatformKind::Linux, Qt::Key_G, "g", no_mods, true, false,
       loaded(1), nothing},
  };
  for (const auto& c : cases) {
    const auto kind_for_event = c.kind.value_or(PlatformKind::Kiosk);
    const KeyEvent event = pos_app::interaction::key_event_from_qt(c.key, c.text, c.modifiers, kind_for_event);
    int reads = 0;
    const RootDecision got = root_key_handler(c.kind, event, c.stack_empty, c.shortcuts_open, [&] {
      ++reads;
      return c.state;
    });
    EXPECT_EQ(got, c.decision) << c.what;
    // The state is read only to look a shortcut up.
    if (got.step == RootStep::ToggleShortcuts || got.step == RootStep::ToggleFullScreen) {
      EXPECT_EQ(reads, 0) << c.what;
    }
  }
}

TEST(ShortcutRows, ModifierCaptionPerKind) {
  const auto mac = shortcut_rows(PlatformKind::MacOs);
  const auto windows = shortcut_rows(PlatformKind::Windows);
  const auto linux_rows = shortcut_rows(PlatformKind::Linux);
  ASSERT_EQ(mac.size(), 11u);
  ASSERT_EQ(windows.size(), 11u);
  EXPECT_EQ(mac[4], (ShortcutRow{"⌘+,", "Ayarlar"}));
  EXPECT_EQ(windows[4], (ShortcutRow{"Ctrl+,", "Ayarlar"}));
  EXPECT_EQ(windows[5].key_caption, "Ctrl+G");
  EXPECT_EQ(linux_rows[5].key_caption, "Ctrl+G");
  EXPECT_EQ(mac[5].key_caption, "⌘+G");
  EXPECT_EQ(mac[7], (ShortcutRow{"⌘+1\u20269", "Oda seç"}));
  EXPECT_EQ(mac[0], (ShortcutRow{"F1", "Bu pencereyi aç/kapat"}));
  EXPECT_EQ(mac[10], (ShortcutRow{"Rakamlar, harfler", "Açık alana yazar (PIN, tutar, not, adres)"}));
  for (std::size_t i = 0; i < 11; ++i) {
    if (i >= 4 && i <= 7) continue;
    EXPECT_EQ(mac[i], windows[i]) << i;  // only the modifier rows differ
  }
}

}  // namespace
