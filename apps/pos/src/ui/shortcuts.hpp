#pragma once
// The window-wide keys: F1 (the list of shortcuts), F11 (full screen) and, on a bare screen,
// the command combinations that open the settings, the day close, switch the tables view or
// pick a room. Pure; the root handler object applies the decisions.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "interaction/keys.hpp"
#include "platform/platform_kind.hpp"

namespace pos_app::ui {

// What the shortcuts read of the published state; the bridge copies it under the read lock.
enum class SessionPhaseKind : std::uint8_t { Starting, Pairing, Loaded };

struct ShortcutState {
  SessionPhaseKind phase = SessionPhaseKind::Starting;
  bool list_view = false;               // Loaded only
  std::vector<std::string> room_ids;    // the loaded snapshot's rooms, in snapshot order
};

// A request the bridge turns into the controller's command of the same name.
struct RootAction {
  enum class Kind : std::uint8_t { OpenSettings, OpenDayClose, SetTablesView, SelectRoom };
  Kind kind = Kind::OpenSettings;
  bool list_view = false;  // SetTablesView
  std::string room_id;     // SelectRoom
  bool operator==(const RootAction&) const = default;

  static RootAction open_settings() { return {Kind::OpenSettings, false, {}}; }
  static RootAction open_day_close() { return {Kind::OpenDayClose, false, {}}; }
  static RootAction set_tables_view(bool list) { return {Kind::SetTablesView, list, {}}; }
  static RootAction select_room(std::string id) { return {Kind::SelectRoom, false, std::move(id)}; }
};

// Command combinations on character keys only; the text is lower-cased (Unicode, not the
// Turkish rule) so Control+Shift+G is "g". Reads the state, changes nothing.
std::optional<RootAction> shortcut_command(const interaction::KeyEvent& event,
                                           const ShortcutState& state);

enum class RootStep : std::uint8_t { Nothing, ToggleShortcuts, ToggleFullScreen, Send };

struct RootDecision {
  RootStep step = RootStep::Nothing;
  std::optional<RootAction> action;  // Send only
  bool operator==(const RootDecision&) const = default;
};

// The root handler's rule for one key. No platform facts counts as the kiosk: nothing at all.
// F1 and F11 act with dialogs open; shortcuts only while no layer is registered and the
// shortcuts list is closed. `state` is read only when a shortcut is looked up.
RootDecision root_key_handler(std::optional<platform::PlatformKind> kind,
                               const interaction::KeyEvent& event, bool stack_empty,
                               bool shortcuts_open,
                               const std::function<ShortcutState()>& state);

struct ShortcutRow {
  std::string key_caption;
  std::string description;
  bool operator==(const ShortcutRow&) const = default;
};

// The eleven rows of the shortcuts list; "⌘" stands for the modifier on macOS, "Ctrl" elsewhere.
std::vector<ShortcutRow> shortcut_rows(platform::PlatformKind kind);

}  // namespace pos_app::ui
