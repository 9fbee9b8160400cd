// What the root component decides: the main screen, the overlays, the banner text, the busy
// flags, the keyboards' first value and the root keys' commands.

#include <gtest/gtest.h>

#include <memory>

#include "ui/root.hpp"

namespace {

using namespace pos_app::ui;
using pos_app::platform::Platform;
using pos_app::platform::PlatformKind;
using pos_core::controller::BillView;
using pos_core::controller::LoadedState;
using pos_core::controller::PairingView;

SessionPhase loaded_phase(std::vector<std::string> rooms = {}) {
  auto snapshot = std::make_shared<pos_core::Snapshot>();
  for (auto& id : rooms) {
    pos_core::Room room;
    room.id = std::move(id);
    snapshot->rooms.push_back(std::move(room));
  }
  LoadedState loaded;
  loaded.snapshot = std::move(snapshot);
  return SessionPhase(std::move(loaded));
}

TEST(Root, MainScreen) {
  const SessionPhase starting;
  const SessionPhase pairing{PairingView{}};
  const SessionPhase loaded = loaded_phase();
  struct Case {
    const char* name;
    const SessionPhase& phase;
    PlatformKind kind;
    OpenParts parts;
    MainScreen expected;
  };
  const std::vector<Case> cases = {
      {"starting", starting, PlatformKind::Linux, {true, true, true}, MainScreen::Starting},
      {"pairing", pairing, PlatformKind::Linux, {}, MainScreen::Pairing},
      {"settings while pairing, desktop", pairing, PlatformKind::Windows, {true, false, false}, MainScreen::Settings},
      {"settings while pairing, kiosk", pairing, PlatformKind::Kiosk, {true, false, false}, MainScreen::Pairing},
      {"tables", loaded, PlatformKind::Kiosk, {}, MainScreen::Tables},
      {"settings before the bill", loaded, PlatformKind::Kiosk, {true, true, true}, MainScreen::Settings},
      {"bill before the day close", loaded, PlatformKind::Linux, {false, true, true}, MainScreen::Bill},
      {"day close", loaded, PlatformKind::Linux, {false, false, true}, MainScreen::DayClose},
  };
  for (const Case& c : cases) EXPECT_EQ(main_screen(c.phase, c.kind, c.parts), c.expected) << c.name;
}

TEST(Root, OfflineScreenNeverWhilePairing) {
  const LinkStatus offline{LinkStatus::Offline{}};
  EXPECT_TRUE(offline_shown(loaded_phase(), offline));
  // A paired till that cannot reach the cloud at start shows why instead of "Duvo açılıyor…".
  EXPECT_TRUE(offline_shown(SessionPhase{}, offline));
  EXPECT_FALSE(offline_shown(SessionPhase{PairingView{}}, offline));
  for (const LinkStatus& link : {LinkStatus{LinkStatus::Online{}}, LinkStatus{LinkStatus::Connecting{}}}) {
    EXPECT_FALSE(offline_shown(loaded_phase(), link));
    EXPECT_FALSE(offline_shown(SessionPhase{}, link));
  }
}

TEST(Root, OverlaysPerKind) {
  EXPECT_TRUE(wifi_page_shown(PlatformKind::Kiosk, true));
  EXPECT_FALSE(wifi_page_shown(PlatformKind::Kiosk, false));
  EXPECT_FALSE(wifi_page_shown(PlatformKind::Linux, true));
  EXPECT_TRUE(shortcuts_shown(PlatformKind::MacOs, true));
  EXPECT_FALSE(shortcuts_shown(PlatformKind::MacOs, false));
  EXPECT_FALSE(shortcuts_shown(PlatformKind::Kiosk, true));
}

TEST(Root, PrinterQueueBanner) {
  EXPECT_EQ(printer_banner_text(3, false), "3 fiş basılamadı");
  EXPECT_EQ(printer_banner_text(3, true), "Yazdırılıyor…");
  EXPECT_TRUE(printer_banner_shown(1));
  EXPECT_FALSE(printer_banner_shown(0));  // also while printing
}

TEST(Root, BusyFlags) {
  BillView table_view;
  table_view.table_id = "t1";
  BillView bill_view;
  bill_view.table_id = "t1";
  bill_view.bill_id = "b9";
  BillView bill_only;
  bill_only.bill_id = "b9";
  EXPECT_TRUE(bill_busy({"x", "t1"}, table_view));
  EXPECT_FALSE(bill_busy({"b9"}, table_view));
  EXPECT_TRUE(bill_busy({"b9"}, bill_view));
  EXPECT_TRUE(bill_busy({"t1"}, bill_view));
  EXPECT_FALSE(bill_busy({"", "t"}, bill_only)) << "an empty table id matches nothing";
  EXPECT_FALSE(bill_busy({}, bill_view));

  EXPECT_TRUE(day_closing({"t1", "day:2026-03-01"}));
  EXPECT_TRUE(day_closing({"day:"}));
  EXPECT_FALSE(day_closing({"day", "a-day:", "Day:x"}));
}

TEST(Root, OnScreenKeyboardAtFirst) {
  int loads = 0;
  const auto load = [&](bool value) {
    return [&loads, value](const std::filesystem::path&) {
      ++loads;
      return pos_app::platform::config::DesktopConfig{value};
    };
  };
  Platform kiosk;  // keyboard kind 255
  kiosk.config_dir = "/cfg";
  EXPECT_TRUE(initial_on_screen_keyboard(kiosk, load(false)));
  Platform no_dir;
  no_dir.keyboard_kind = 0;
  EXPECT_FALSE(initial_on_screen_keyboard(no_dir, load(true)));
  EXPECT_EQ(loads, 0);
  Platform desktop;
  desktop.keyboard_kind = 0;
  desktop.config_dir = "/cfg";
  EXPECT_TRUE(initial_on_screen_keyboard(desktop, load(true)));
  EXPECT_FALSE(initial_on_screen_keyboard(desktop, load(false)));
  EXPECT_EQ(loads, 2);
}

TEST(Root, RootKeyActionsBecomeCommands) {
  EXPECT_EQ(command_for(RootAction::open_settings()), Command(Command::OpenSettings{}));
  EXPECT_EQ(command_for(RootAction::open_day_close()), Command(Command::OpenDayClose{}));
  EXPECT_EQ(command_for(RootAction::set_tables_view(true)), Command(Command::SetTablesView{true}));
  EXPECT_EQ(command_for(RootAction::select_room("r2")), Command(Command::SelectRoom{"r2"}));
}

TEST(Root, ShortcutStateFromThePublishedState) {
  PosState state;
  EXPECT_EQ(shortcut_state(state).phase, SessionPhaseKind::Starting);
  state.phase = PairingView{};
  EXPECT_EQ(shortcut_state(state).phase, SessionPhaseKind::Pairing);
  state.phase = loaded_phase({"r1", "r2"});
  state.phase.loaded()->list_view = true;
  const ShortcutState loaded = shortcut_state(state);
  EXPECT_EQ(loaded.phase, SessionPhaseKind::Loaded);
  EXPECT_TRUE(loaded.list_view);
  EXPECT_EQ(loaded.room_ids, (std::vector<std::string>{"r1", "r2"}));
}

}  // namespace
