#pragma once
// What the root component decides from the published state: the main screen, which overlays
// are drawn, the printer-queue banner's text, the flags handed to the bill and day-close
// screens, and the commands of the root keys. Pure.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controller/command.hpp"
#include "controller/state.hpp"
#include "platform/config.hpp"
#include "platform/platform.hpp"
#include "ui/shortcuts.hpp"

namespace pos_app::ui {

using pos_core::controller::Command;
using pos_core::controller::LinkStatus;
using pos_core::controller::PosState;
using pos_core::controller::SessionPhase;

// The values are the QML side's (App.qml).
enum class MainScreen : std::uint8_t { Starting = 0, Pairing = 1, Settings = 2, Bill = 3, DayClose = 4, Tables = 5 };

// Which screen parts the published state holds.
struct OpenParts {
  bool settings = false;
  bool bill_view = false;
  bool day_close = false;
};
OpenParts open_parts(const PosState& state) noexcept;

// Starting: the start-up screen. Pairing: the pairing screen, or the settings on a desktop
// kind while they are open. Loaded: settings, bill, day close, then the tables, first present.
MainScreen main_screen(const SessionPhase& phase, platform::PlatformKind kind, OpenParts parts) noexcept;

// The offline screen lies over everything while the link is offline with a business loaded,
// and also before anything is known: a paired till that cannot reach the cloud at start shows
// why, counts down and offers the retry and the Wi-Fi settings instead of the start-up screen.
// Never while pairing.
bool offline_shown(const SessionPhase& phase, const LinkStatus& link) noexcept;

// The kiosk's Wi-Fi screen while its part is present; never on the desktop kinds.
bool wifi_page_shown(platform::PlatformKind kind, bool network_screen) noexcept;
// The shortcuts list on the desktop kinds while it is open; never on the kiosk.
bool shortcuts_shown(platform::PlatformKind kind, bool open) noexcept;

// The printer-queue banner: shown while at least one job is queued.
bool printer_banner_shown(std::size_t queued) noexcept;
// "Yazdırılıyor…" while printing, else "{n} fiş basılamadı".
std::string printer_banner_text(std::size_t queued, bool printing);

// The bill screen is busy while a command in flight is keyed by its bill or its table.
bool bill_busy(const std::vector<std::string>& in_flight, const pos_core::controller::BillView& view);
// The day close is being sent while a key in flight begins with "day:".
bool day_closing(const std::vector<std::string>& in_flight);

// The on-screen keyboards at first: always with keyboard kind 255; off without a configuration
// directory; else as desktop.json says (read through `load`).
bool initial_on_screen_keyboard(
    const platform::Platform& platform,
    const std::function<platform::config::DesktopConfig(const std::filesystem::path&)>& load);

// The controller's command for a root key's action.
Command command_for(const RootAction& action);

// What the shortcuts read of the state: the phase, the list flag and the rooms in order.
ShortcutState shortcut_state(const PosState& state);

}  // namespace pos_app::ui
