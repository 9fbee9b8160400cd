/*
 * Derives the root component's decisions from the published state: the main screen, which overlays
 * and banners appear, busy flags read from the keys in flight, the keyboard's starting value and
 * the commands behind the root keys. Every function reads only its arguments.
 */
#include "ui/root.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace pos_app::ui {

using pos_core::controller::LoadedState;
using pos_core::controller::PairingView;

OpenParts open_parts(const PosState& state) noexcept {
  return OpenParts{state.settings.has_value(), state.bill_view.has_value(), state.day_close.has_value()};
}

MainScreen main_screen(const SessionPhase& phase, platform::PlatformKind kind, OpenParts parts) noexcept {
  if (phase.pairing()) {
    // While pairing, only a desktop kind may show the settings. A kiosk with the settings open
    // stays on the pairing screen.
    return platform::is_desktop(kind) && parts.settings ? MainScreen::Settings : MainScreen::Pairing;
  }
  if (phase.loaded()) {
    // The order sets precedence: with both the settings and a bill open, the settings win.
    if (parts.settings) return MainScreen::Settings;
    if (parts.bill_view) return MainScreen::Bill;
    if (parts.day_close) return MainScreen::DayClose;
    return MainScreen::Tables;
  }
  // Any phase that is neither pairing nor loaded shows the start-up screen.
  return MainScreen::Starting;
}

bool offline_shown(const SessionPhase& phase, const LinkStatus& link) noexcept {
  // Offline covers every phase except pairing, including the phases before a business is loaded.
  return link.is_offline() && phase.pairing() == nullptr;
}

bool wifi_page_shown(platform::PlatformKind kind, bool network_screen) noexcept {
  return kind == platform::PlatformKind::Kiosk && network_screen;
}

bool shortcuts_shown(platform::PlatformKind kind, bool open) noexcept {
  return platform::is_desktop(kind) && open;
}

bool printer_banner_shown(std::size_t queued) noexcept { return queued > 0; }

std::string printer_banner_text(std::size_t queued, bool printing) {
  if (printing) return "Yazdırılıyor…";
  // Example: 3 queued while not printing gives "3 fiş basılamadı".
  return fmt::format("{} fiş basılamadı", queued);
}

bool bill_busy(const std::vector<std::string>& in_flight, const pos_core::controller::BillView& view) {
  return std::any_of(in_flight.begin(), in_flight.end(), [&](const std::string& key) {
    if (view.bill_id && key == *view.bill_id) return true;
    // An empty table id is skipped, so an empty key in flight never matches through the table.
    return !view.table_id.empty() && key == view.table_id;
  });
}

bool day_closing(const std::vector<std::string>& in_flight) {
  return std::any_of(in_flight.begin(), in_flight.end(),
                     [](const std::string& key) { return key.starts_with("day:"); });
}

bool initial_on_screen_keyboard(
    const platform::Platform& platform,
    const std::function<platform::config::DesktopConfig(const std::filesystem::path&)>& load) {
  // The always-shown keyboard kind overrides any configuration. Without a configuration directory
  // or a loader, the keyboards start hidden.
  if (platform.keyboard_kind == platform::keyboard_always) return true;
  if (!platform.config_dir) return false;
  return load ? load(*platform.config_dir).on_screen_keyboard : false;
}

Command command_for(const RootAction& action) {
  using C = Command;
  switch (action.kind) {
    case RootAction::Kind::OpenSettings: return C::OpenSettings{};
    case RootAction::Kind::OpenDayClose: return C::OpenDayClose{};
    case RootAction::Kind::SetTablesView: return C::SetTablesView{action.list_view};
    case RootAction::Kind::SelectRoom: return C::SelectRoom{action.room_id};
  }
  // Reached only when kind holds a value outside the listed enumerators, and it then falls back to
  // opening the settings.
  return C::OpenSettings{};
}

ShortcutState shortcut_state(const PosState& state) {
  ShortcutState out;
  if (state.phase.pairing()) {
    out.phase = SessionPhaseKind::Pairing;
  } else if (const LoadedState* loaded = state.phase.loaded()) {
    out.phase = SessionPhaseKind::Loaded;
    out.list_view = loaded->list_view;
    // Rooms are listed only once a snapshot exists. Otherwise room_ids stays empty, as it does in
    // every phase other than loaded.
    if (loaded->snapshot) {
      for (const auto& room : loaded->snapshot->rooms) out.room_ids.push_back(room.id);
    }
  }
  return out;
}

}  // namespace pos_app::ui
