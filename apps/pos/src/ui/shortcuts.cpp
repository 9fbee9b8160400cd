/*
 * Decides what a window-wide key does. root_key_handler lets F1 and F11 act in any state. Only
 * with no layer open and the shortcuts list closed does it ask shortcut_command to turn a command
 * combination into a RootAction, based on the session phase. unsigned_number parses the room
 * digit, and shortcut_rows builds the help list with the platform's modifier name.
 */
#include "ui/shortcuts.hpp"

#include <QString>

namespace pos_app::ui {

using interaction::KeyEvent;
using interaction::NamedKey;

namespace {

// An optional "+", then one or more ASCII digits and nothing else; none when too large.
std::optional<std::uint64_t> unsigned_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Stops before value * 10 + digit would pass UINT64_MAX, so an over-long digit string gives
    // none instead of wrapping round to a small number that could pick a room.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::optional<RootAction> shortcut_command(const KeyEvent& event, const ShortcutState& state) {
  // Named keys, and keys without a command modifier, never yield an action here.
  if (event.named || !interaction::is_command_combination(event.modifiers)) return std::nullopt;
  const std::string text = QString::fromStdString(event.text).toLower().toStdString();

  switch (state.phase) {
    case SessionPhaseKind::Pairing:
      if (text == ",") return RootAction::open_settings();
      return std::nullopt;
    case SessionPhaseKind::Loaded: {
      if (text.empty() || text == "+" || text == "-") return std::nullopt;
      if (text == ",") return RootAction::open_settings();
      if (text == "g") return RootAction::open_day_close();
      if (text == "l") return RootAction::set_tables_view(!state.list_view);
      const auto n = unsigned_number(text);
      // Rooms are numbered from 1 in snapshot order. With room_ids {"a", "b", "c"}, "3" selects
      // room_ids[2], while "0", "4" and "10" give no action. Only 1 to 9 can ever select a room.
      if (!n || *n < 1 || *n > 9 || *n > state.room_ids.size()) return std::nullopt;
      return RootAction::select_room(state.room_ids[*n - 1]);
    }
    // Starting, which is also the default state, maps no key at all.
    case SessionPhaseKind::Starting: break;
  }
  return std::nullopt;
}

RootDecision root_key_handler(std::optional<platform::PlatformKind> kind, const KeyEvent& event,
                               bool stack_empty, bool shortcuts_open,
                               const std::function<ShortcutState()>& state) {
  if (!platform::takes_physical_keys(kind)) return {};
  if (event.named == NamedKey::F1) return {RootStep::ToggleShortcuts, std::nullopt};
  if (event.named == NamedKey::F11) return {RootStep::ToggleFullScreen, std::nullopt};
  if (!stack_empty || shortcuts_open) return {};
  // The state callback runs only here, after the cheap checks, so the bridge's locked copy happens
  // just for keys that could be shortcuts. With no callback, the default state counts as Starting,
  // and no shortcut acts.
  auto action = shortcut_command(event, state ? state() : ShortcutState{});
  if (!action) return {};
  return {RootStep::Send, std::move(action)};
}

std::vector<ShortcutRow> shortcut_rows(platform::PlatformKind kind) {
  // Only MacOs gets the ⌘ sign; every other kind, including the Linux fallback used for unknown
  // values, gets "Ctrl".
  const std::string mod = kind == platform::PlatformKind::MacOs ? "⌘" : "Ctrl";
  return {
      {"F1", "Bu pencereyi aç/kapat"},
      {"Esc", "Açık pencereyi ya da ekranı kapat"},
      {"Tab / Shift+Tab", "Düğmeler arasında gez"},
      {"Enter / Boşluk", "Odaklı düğmeyi çalıştır"},
      {mod + "+,", "Ayarlar"},
      {mod + "+G", "Gün sonu"},
      {mod + "+L", "Kat planı ↔ Liste"},
      {mod + "+1…9", "Oda seç"},
      {"F5", "Bağlantı yokken şimdi dene"},
      {"F11", "Tam ekran"},
      {"Rakamlar, harfler", "Açık alana yazar (PIN, tutar, not, adres)"},
  };
}

}  // namespace pos_app::ui
