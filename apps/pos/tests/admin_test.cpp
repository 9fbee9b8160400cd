// The administration screens' logic: the settings views, PIN entry, the printer, device, server
// and update sections, the day-close summary and its blockers; and the two view models against
// a published state, with the commands they put on a controller's queue.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <boost/asio/io_context.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "admin/day_close.hpp"
#include "admin/day_close_model.hpp"
#include "admin/settings.hpp"
#include "admin/settings_model.hpp"
#include "app/bridge.hpp"
#include "async/clock.hpp"
#include "controller/controller.hpp"
#include "platform/config.hpp"
#include "platform/platform.hpp"
#include "shell/gui_app.hpp"
#include "shell/idle_controller.hpp"
#include "shell/temp_dir.hpp"
#include "ui/commands.hpp"
#include "ui/on_screen_keyboard.hpp"
#include "ui/widgets.hpp"
#include "utf8.hpp"

namespace {

using namespace pos_app::admin;
using pos_app::interaction::KeyEvent;
using pos_app::interaction::KeyEventValue;
using pos_app::interaction::Modifiers;
using pos_app::interaction::NamedKey;
using pos_app::platform::PlatformKind;
namespace controller = pos_core::controller;
namespace fs = std::filesystem;

// Short builders for the key events every key test feeds in: a typed character, or a named key
// whose modifiers default to none.
KeyEvent ch(std::string text) { return KeyEvent::character(std::move(text)); }
KeyEvent named(NamedKey key, Modifiers m = {}) { return KeyEvent::key(key, m); }

// Expected values below are compared as whole PrinterConfig or PrinterTarget values, so each one
// is built through these helpers in the same way the code under test would hold it.
PrinterTarget network(std::string host, std::uint16_t port) {
  return PrinterTarget{PrinterTarget::Network{std::move(host), port}};
}
PrinterTarget usb(std::string path) { return PrinterTarget{PrinterTarget::Usb{std::move(path)}}; }

// ---- settings: views and keys ----

TEST(SettingsView, LockedFirstThenThePrinterEditorBeforeTheServerEditor) {
  // Each case holds the three flags passed to choose_view and the view expected. The table shows
  // that locked overrides both editors, and that the printer editor wins when both editors are
  // open.
  struct Case { bool unlocked, printer, server; SettingsViewKind view; };
  const std::vector<Case> cases = {
      {false, false, false, SettingsViewKind::Locked},
      {false, true, true, SettingsViewKind::Locked},
      {true, false, false, SettingsViewKind::Main},
      {true, true, false, SettingsViewKind::PrinterEditor},
      {true, false, true, SettingsViewKind::ServerEditor},
      {true, true, true, SettingsViewKind::PrinterEditor},
  };
  for (const auto& c : cases) {
    // Streaming the three flags names the failing row, because the loop shares one assertion.
    EXPECT_EQ(choose_view(c.unlocked, c.printer, c.server), c.view) << c.unlocked << c.printer << c.server;
  }
}

TEST(SettingsView, LockedShowsNothingOfTheSettings) {
  SettingsProps props;
  props.screen.server_url = "https://panel.example";
  props.screen.message = "PIN yanlış. Kalan deneme: 4.";
  props.printer_status.config.target = network("10.0.0.9", 9100);
  // With a default local state and environment the screen stays locked. The server address,
  // printer kinds and status text must come back empty although the props carry values. Only the
  // message passes through, so a wrong-PIN notice stays visible.
  const SettingsView locked = settings_view(props, SettingsLocal{}, SettingsEnvironment{});
  EXPECT_EQ(locked.view, SettingsViewKind::Locked);
  EXPECT_EQ(locked.message, props.screen.message);
  EXPECT_TRUE(locked.server_address.empty());
  EXPECT_TRUE(locked.printer_kinds.empty());
  EXPECT_TRUE(locked.printer_status.text.empty());

  props.screen.unlocked = true;  // a till without a PIN opens like this
  // Setting only the unlocked flag on the same props is enough to bring back the Main view and the
  // server address.
  const SettingsView open = settings_view(props, SettingsLocal{}, SettingsEnvironment{});
  EXPECT_EQ(open.view, SettingsViewKind::Main);
  EXPECT_EQ(open.server_address, "https://panel.example");
}

TEST(SettingsPin, SubmitTakesThePinOutAndLeavesTheFieldEmpty) {
  // Covers an ordinary PIN, an empty one and one at the eight-digit limit. In each case submit_pin
  // moves the text into the command and clears the caller's string in place.
  for (const std::string typed : {"1234", "", "87654321"}) {
    std::string pin = typed;
    const Command::UnlockSettings command = submit_pin(pin);
    EXPECT_EQ(command.pin, typed);
    EXPECT_TRUE(pin.empty());
  }
}

TEST(SettingsPin, KeysTypeAtMostEightDigits) {
  std::string pin;
  // Each digit returns KeyAction::None and is appended to the string passed by reference. The
  // caller's pin grows one digit per call until it reaches eight.
  for (const char* d : {"1", "2", "3", "4", "5", "6", "7", "8"}) EXPECT_EQ(pin_on_key(pin, ch(d), false), KeyAction::None);
  EXPECT_EQ(pin, "12345678");
  // The ninth digit still yields None but is not appended, so the limit is enforced silently
  // rather than reported as an action.
  EXPECT_EQ(pin_on_key(pin, ch("9"), false), KeyAction::None);
  EXPECT_EQ(pin, "12345678") << "a ninth digit is ignored";
  EXPECT_EQ(pin_on_key(pin, named(NamedKey::Backspace), false), KeyAction::None);
  EXPECT_EQ(pin, "1234567");
  // A Latin letter, a multibyte letter, a space and a plus are all dropped. The next line sets
  // only the second Modifiers flag, which the expected message calls Ctrl.
  for (const char* other : {"a", "Ğ", " ", "+"}) pin_on_key(pin, ch(other), false);
  pin_on_key(pin, KeyEvent::character("5", Modifiers{false, true, false, false}), false);
  EXPECT_EQ(pin, "1234567") << "letters and Ctrl+digit are ignored";

  // Enter submits only when the last argument is false. Escape closes the screen and leaves the
  // typed digits in place, as the last check shows.
  EXPECT_EQ(pin_on_key(pin, named(NamedKey::Enter), false), KeyAction::SubmitPin);
  EXPECT_EQ(pin_on_key(pin, named(NamedKey::Enter), true), KeyAction::None) << "Enter belongs to a focused control";
  EXPECT_EQ(pin_on_key(pin, named(NamedKey::Escape), false), KeyAction::CloseSettings);
  EXPECT_EQ(pin, "1234567");
}

TEST(SettingsKeys, EscapeClosesTheUnpairConfirmationBeforeTheScreen) {
  // The boolean says whether the unpair confirmation is open. Escape closes that first, otherwise
  // the whole screen, and the modifier set on the next call does not change this.
  EXPECT_EQ(settings_on_key(named(NamedKey::Escape), true), KeyAction::CloseUnpairConfirmation);
  EXPECT_EQ(settings_on_key(named(NamedKey::Escape), false), KeyAction::CloseSettings);
  EXPECT_EQ(settings_on_key(named(NamedKey::Escape, Modifiers{false, false, false, true}), false),
            KeyAction::CloseSettings);
  // Every other key, in either confirmation state, maps to None here. Typing belongs to the
  // per-field functions such as pin_on_key and the editor handlers.
  for (const KeyEvent& other : {named(NamedKey::Enter), named(NamedKey::Backspace), ch("1"), ch("q")}) {
    EXPECT_EQ(settings_on_key(other, true), KeyAction::None);
    EXPECT_EQ(settings_on_key(other, false), KeyAction::None);
  }
}

TEST(SettingsKeys, EditorsTypeWithinTheirLimitsEnterTakesEscapeLeaves) {
  // Starts one character under a 64-character limit. The two-byte "ş" brings it to 64 characters,
  // then "b" is refused, so the limit counts characters (utf8::count), not bytes.
  std::string printer(63, 'a');
  EXPECT_EQ(printer_editor_on_key(printer, ch("ş"), false), KeyAction::None);
  EXPECT_EQ(printer_editor_on_key(printer, ch("b"), false), KeyAction::None);
  EXPECT_EQ(pos_core::utf8::count(printer), 64u) << "the 65th character is refused";
  EXPECT_EQ(printer_editor_on_key(printer, named(NamedKey::Enter), false), KeyAction::ApplyPrinterAddress);
  EXPECT_EQ(printer_editor_on_key(printer, named(NamedKey::Escape), false), KeyAction::ClosePrinterEditor);

  std::string server;
  // 205 single-byte keystrokes against a 200-character limit. Because each character is one byte,
  // size() equals the character count here.
  for (int i = 0; i < 205; ++i) server_editor_on_key(server, ch("x"), false);
  EXPECT_EQ(server.size(), 200u) << "typing stops at 200 characters";
  EXPECT_EQ(server_editor_on_key(server, named(NamedKey::Enter), false), KeyAction::SaveServerUrl);
  EXPECT_EQ(server_editor_on_key(server, named(NamedKey::Enter), true), KeyAction::None);
  EXPECT_EQ(server_editor_on_key(server, named(NamedKey::Escape), false), KeyAction::CloseServerEditor);
}

// ---- printer ----

TEST(PrinterAddress, TheLastColonSplitsHostAndPort) {
  // Each case is the typed text and the host and port expected after apply_printer_address. A port
  // that is empty, non-numeric, signed twice, negative, spaced or above 65535 falls back to 9100,
  // and the host part is kept.
  struct Case { std::string typed; std::string host; std::uint16_t port; };
  const std::vector<Case> cases = {
      {"10.0.0.5:515", "10.0.0.5", 515},
      {"  10.0.0.5  ", "10.0.0.5", 9100},        // no colon: all host, spaces trimmed
      {"\u00a0yazici.local\u3000", "yazici.local", 9100},  // Unicode white space
      {"10.0.0.5:", "10.0.0.5", 9100},           // empty port
      {"10.0.0.5:65536", "10.0.0.5", 9100},      // above 16 bits
      {"10.0.0.5:65535", "10.0.0.5", 65535},
      {"10.0.0.5:91a0", "10.0.0.5", 9100},       // a letter
      {"10.0.0.5:+515", "10.0.0.5", 515},        // one leading plus
      {"10.0.0.5:++515", "10.0.0.5", 9100},
      {"10.0.0.5:-1", "10.0.0.5", 9100},
      {"10.0.0.5: 80", "10.0.0.5", 9100},        // inner space
      {"10.0.0.5:00080", "10.0.0.5", 80},
      {"10.0.0.5:0", "10.0.0.5", 0},
      {"10.0.0.5:99999999999999999999", "10.0.0.5", 9100},
      {"fe80::1:9100", "fe80::1", 9100},         // a host with colons keeps them
      {"fe80::1", "fe80:", 1},
      {"", "", 9100},                            // nothing is refused
      {":515", "", 515},
  };
  // The starting edit's own host and port never survive: the whole target is replaced by the
  // parsed one, and only the code page (ASCII) carries over into each expected config.
  const PrinterConfig edit{network("1.1.1.1", 1), CodePage::ASCII};
  for (const auto& c : cases) {
    // True selects network parsing. The USB case below passes false, so the same text is read two
    // ways depending on the chosen kind.
    const PrinterConfig applied = apply_printer_address(edit, c.typed, true);
    EXPECT_EQ(applied, (PrinterConfig{network(c.host, c.port), CodePage::ASCII})) << c.typed;
  }
}

TEST(PrinterAddress, AUsbPathIsTakenWholeColonsIncluded) {
  const PrinterConfig edit{usb("/dev/usb/lp0"), CodePage::PC857};
  // With false, the trimmed text becomes the USB path whole, colon included. Even an empty text
  // gives a USB target with an empty path, and the PC857 code page is kept.
  EXPECT_EQ(apply_printer_address(edit, " /dev/usb:lp1 ", false), (PrinterConfig{usb("/dev/usb:lp1"), CodePage::PC857}));
  EXPECT_EQ(apply_printer_address(edit, "", false), (PrinterConfig{usb(""), CodePage::PC857}));
}

TEST(PrinterAddress, RowAndEditorTexts) {
  // An empty target has no row text at all (nullopt), but the editor still gets an empty string.
  // Row texts carry a label prefix and editor texts do not.
  EXPECT_EQ(printer_address_text(PrinterTarget{}), std::nullopt);
  EXPECT_EQ(printer_address_text(usb("/dev/usb/lp0")), "Aygıt /dev/usb/lp0");
  EXPECT_EQ(printer_address_text(network("10.0.0.5", 515)), "Adres 10.0.0.5:515");
  EXPECT_EQ(printer_editor_text(PrinterTarget{}), "");
  EXPECT_EQ(printer_editor_text(usb("/dev/usb/lp0")), "/dev/usb/lp0");
  EXPECT_EQ(printer_editor_text(network("10.0.0.5", 515)), "10.0.0.5:515");
  // Opening the editor and taking the text back changes nothing.
  const PrinterConfig edit{network("yazici", 9101), CodePage::PC857};
  // Round trip: formatting a network target for the editor and parsing it back yields the
  // identical config, so the editor text always carries the port explicitly.
  EXPECT_EQ(apply_printer_address(edit, printer_editor_text(edit.target), true), edit);
}

TEST(PrinterKinds, UsbOnlyOnTheKioskOrWhenAlreadyChosen) {
  // Reduces chips to their labels and marks the selected one with "*", so one vector comparison
  // checks order, labels and selection together.
  const auto labels = [](const std::vector<PrinterKindChip>& chips) {
    std::vector<std::string> out;
    for (const auto& c : chips) out.push_back(c.label + (c.selected ? "*" : ""));
    return out;
  };
  using V = std::vector<std::string>;
  // On the three desktop platforms USB is listed only when the current target is already USB, so
  // an existing USB setting stays visible and selected. The kiosk lists it always.
  for (PlatformKind desktop : {PlatformKind::Windows, PlatformKind::MacOs, PlatformKind::Linux}) {
    EXPECT_EQ(labels(printer_kind_chips(desktop, PrinterTarget{})), (V{"Yok*", "Ağ (TCP 9100)"}));
    EXPECT_EQ(labels(printer_kind_chips(desktop, network("x", 1))), (V{"Yok", "Ağ (TCP 9100)*"}));
    EXPECT_EQ(labels(printer_kind_chips(desktop, usb("/dev/x"))), (V{"Yok", "Ağ (TCP 9100)", "USB*"}));
  }
  EXPECT_EQ(labels(printer_kind_chips(PlatformKind::Kiosk, PrinterTarget{})), (V{"Yok*", "Ağ (TCP 9100)", "USB"}));
  const auto chips = printer_kind_chips(PlatformKind::Kiosk, PrinterTarget{});
  // Accessible names are the label with a printer prefix, so screen readers hear what the chip
  // sets.
  EXPECT_EQ(chips[1].accessible_name, "Yazıcı Ağ (TCP 9100)");
  EXPECT_EQ(chips[2].accessible_name, "Yazıcı USB");
}

TEST(PrinterKinds, AnotherKindTakesItsDefaultTheSameKindKeepsTheAddress) {
  const PrinterConfig typed{network("10.0.0.5", 515), CodePage::ASCII};
  // Choosing the kind already set returns the config untouched, keeping the typed address. Any
  // other kind replaces the target with that kind's default and keeps the code page.
  EXPECT_EQ(choose_printer_kind(typed, PrinterKind::Network), typed);
  EXPECT_EQ(choose_printer_kind(typed, PrinterKind::None), (PrinterConfig{PrinterTarget{}, CodePage::ASCII}));
  EXPECT_EQ(choose_printer_kind(typed, PrinterKind::Usb), (PrinterConfig{usb("/dev/usb/lp0"), CodePage::ASCII}));
  // An empty config switched to network gets the default host on port 9100. The checks after it
  // tie the field specs' placeholders and limits to the same constants, so a change to one side
  // breaks here.
  EXPECT_EQ(choose_printer_kind(PrinterConfig{}, PrinterKind::Network).target, network("192.168.1.100", 9100));
  // The editor's hints name the same defaults.
  EXPECT_EQ(pos_app::ui::field_spec(pos_app::ui::FieldUse::PrinterNetworkAddress).placeholder,
            std::string(default_printer_host) + ":9100");
  EXPECT_EQ(pos_app::ui::field_spec(pos_app::ui::FieldUse::PrinterUsbDevice).placeholder, default_usb_path);
  EXPECT_EQ(pos_app::ui::field_spec(pos_app::ui::FieldUse::PrinterNetworkAddress).max_chars, printer_address_max_chars);
  EXPECT_EQ(pos_app::ui::field_spec(pos_app::ui::FieldUse::ServerAddress).max_chars, server_address_max_chars);
  EXPECT_EQ(pos_app::ui::field_spec(pos_app::ui::FieldUse::SettingsPin).max_chars, pin_max_chars);
}

TEST(PrinterSection, SavedFollowsTheEditAgainstTheSavedSetting) {
  SettingsProps props;
  props.screen.unlocked = true;
  props.printer_status.config = PrinterConfig{network("10.0.0.5", 9100), CodePage::PC857};
  SettingsLocal local;
  local.printer_edit = props.printer_status.config;
  const SettingsEnvironment env{PlatformKind::Linux, 0, false};
  // printer_saved compares the local edit with the published config, and they start equal.
  EXPECT_TRUE(settings_view(props, local, env).printer_saved);

  // Changing only the code page makes them differ. Index 1 of code_pages is the ASCII chip here,
  // as its accessible name shows.
  local.printer_edit = choose_code_page(local.printer_edit, CodePage::ASCII);
  const SettingsView changed = settings_view(props, local, env);
  EXPECT_FALSE(changed.printer_saved);
  EXPECT_TRUE(changed.code_pages[1].selected);
  EXPECT_EQ(changed.code_pages[1].accessible_name, "Kod sayfası Harf çevirisi");

  local.printer_edit = choose_code_page(local.printer_edit, CodePage::PC857);
  // Switching back makes the two equal again, so saved is recomputed by comparison each time
  // rather than held as a sticky dirty flag.
  EXPECT_TRUE(settings_view(props, local, env).printer_saved) << "switched back: Kaydedildi again";

  // A port that differs is another setting.
  local.printer_edit.target = network("10.0.0.5", 9101);
  // A port of 9101 against the saved 9100 is enough to count as unsaved.
  EXPECT_FALSE(settings_view(props, local, env).printer_saved);
  // The status line describes the saved setting, not the edit.
  EXPECT_EQ(settings_view(props, local, env).printer_status.text, "Ağ yazıcısı 10.0.0.5:9100 · hazır");
}

TEST(PrinterSection, StatusLine) {
  // Each case is the saved target, the number of queued receipts, the last error, and the expected
  // text and flag. With no target the fixed notice wins. The flag is true whenever the queue is
  // non-empty. A queue plus an error joins the count and the error, and an error alone shows
  // without the flag.
  struct Case { PrinterTarget target; int queued; std::optional<std::string> error; StatusLine line; };
  const std::vector<Case> cases = {
      {PrinterTarget{}, 0, std::nullopt, {"Yazıcı tanımlı değil.", false}},
      {PrinterTarget{}, 1, "Yazıcı yanıt vermedi (3 sn).", {"Yazıcı tanımlı değil.", true}},
      {network("10.0.0.5", 9100), 2, "Yazıcı yanıt vermedi (3 sn).",
       {"2 fiş basılamadı: Yazıcı yanıt vermedi (3 sn).", true}},
      {network("10.0.0.5", 9100), 1, std::nullopt, {"1 fiş basılamadı", true}},
      {network("10.0.0.5", 9100), 0, "Yazıcı yanıt vermedi (3 sn).", {"Yazıcı yanıt vermedi (3 sn).", false}},
      {network("10.0.0.5", 9100), 0, std::nullopt, {"Ağ yazıcısı 10.0.0.5:9100 · hazır", false}},
      {usb("/dev/usb/lp0"), 0, std::nullopt, {"USB yazıcı /dev/usb/lp0 · hazır", false}},
  };
  for (const auto& c : cases) {
    PrinterStatus status;
    status.config.target = c.target;
    // The queued entries' text is irrelevant; only their count reaches the line.
    for (int i = 0; i < c.queued; ++i) status.queued.push_back("Mutfak fişi");
    status.last_error = c.error;
    EXPECT_EQ(printer_status_line(status), c.line) << c.line.text;
  }
}

// ---- device, server, update ----

TEST(DeviceSections, NetworkKeyboardAndRotationPerPlatform) {
  pos_core::NetworkStatus wifi;
  wifi.managed = true;
  wifi.kind = pos_core::network::ConnectionKind::Wifi;
  wifi.ssid = "Kafe";
  wifi.signal = 72;
  // A managed Wi-Fi status on the kiosk gives a title, no hint, a summary of kind, SSID and signal
  // percent, and a true last field. Desktops get a hint pointing at their own system settings and
  // no summary.
  EXPECT_EQ(network_section(PlatformKind::Kiosk, wifi), (NetworkSection{"Wi-Fi ve ağ", std::nullopt, "Wi-Fi · Kafe · %72", true}));
  EXPECT_EQ(network_section(PlatformKind::Linux, wifi),
            (NetworkSection{"Ağ", "Ağ bağlantısını masaüstünüzün ağ ayarlarından yönetin.", std::nullopt, false}));
  EXPECT_EQ(network_section(PlatformKind::Windows, {}).hint,
            "Ağ bağlantısını Windows'ta Ayarlar → Ağ ve İnternet bölümünden yönetin.");
  EXPECT_EQ(network_section(PlatformKind::MacOs, {}).hint, "Ağ bağlantısını macOS'ta Sistem Ayarları → Ağ bölümünden yönetin.");

  SettingsProps props;
  props.screen.unlocked = true;
  props.screen.rotation = 90;
  // keyboard_kind 255 hides the keyboard switch. The kiosk also gets a rotation section and no
  // scrolling.
  const SettingsView kiosk = settings_view(props, {}, SettingsEnvironment{PlatformKind::Kiosk, 255, true});
  EXPECT_FALSE(kiosk.keyboard_section) << "no keyboard section when keyboard_kind is 255";
  EXPECT_TRUE(kiosk.rotation_section);
  EXPECT_FALSE(kiosk.scrolls);
  ASSERT_EQ(kiosk.rotation.size(), 4u);
  // The second of the four chips is 90°, and it is selected because the props' rotation is 90.
  EXPECT_EQ(kiosk.rotation[1], (RotationChip{"90°", "Döndür 90", 90, true}));
  const SettingsView desktop = settings_view(props, {}, SettingsEnvironment{PlatformKind::Linux, 0, false});
  EXPECT_TRUE(desktop.keyboard_section);
  EXPECT_FALSE(desktop.rotation_section);
  EXPECT_TRUE(desktop.rotation.empty());
  EXPECT_TRUE(desktop.scrolls);
  // A desktop build that forces the keyboard has no switch either.
  EXPECT_FALSE(settings_view(props, {}, SettingsEnvironment{PlatformKind::Linux, 255, true}).keyboard_section);

  // A stored value that matches no chip, 45 or 360, selects none; 360 is not folded onto 0.
  for (std::uint16_t stored : {std::uint16_t{45}, std::uint16_t{360}}) {
    for (const auto& chip : rotation_chips(stored)) EXPECT_FALSE(chip.selected) << stored;
  }
}

TEST(VersionSection, KioskInstallsDesktopDownloads) {
  SettingsScreen screen;
  screen.app_version = "0.1.0";
  screen.image_version = "2026.03";
  screen.device_name = "Kasa 1";
  // staged sets only the first field; newer sets the second field and a link. The outcome depends
  // on the platform and on which field is set.
  ReleaseInfo staged{"0.2.0", std::nullopt, std::nullopt};
  ReleaseInfo newer{std::nullopt, "0.3.0", "https://dl.example/duvo"};

  // Kiosk with a staged release gives Install. Kiosk without one gives KioskCurrent, and desktop
  // with a newer release gives Download. Desktop given only the staged release gives
  // DesktopCurrent, as the later checks show.
  const VersionSection kiosk = version_section(PlatformKind::Kiosk, screen, staged);
  EXPECT_EQ(kiosk.app_line, "Duvo uygulaması 0.1.0");
  EXPECT_EQ(kiosk.image_line, "İmaj 2026.03");
  EXPECT_EQ(kiosk.device_line, "Cihaz adı Kasa 1");
  EXPECT_EQ(kiosk.update, UpdateKind::Install);
  EXPECT_EQ(kiosk.update_text, "Güncelleme hazır: 0.2.0");
  const VersionSection kiosk_current = version_section(PlatformKind::Kiosk, SettingsScreen{}, newer);
  // With an empty SettingsScreen the kiosk's image line shows a dash, and the device line is left
  // out entirely.
  EXPECT_EQ(kiosk_current.image_line, "İmaj —");
  EXPECT_EQ(kiosk_current.device_line, std::nullopt);
  EXPECT_EQ(kiosk_current.update, UpdateKind::KioskCurrent);
  EXPECT_EQ(kiosk_current.update_text, "Güncel. Yeni sürüm gün dönümünde kendiliğinden kurulur.");

  const VersionSection desktop = version_section(PlatformKind::Linux, screen, newer);
  // Desktops have no image line at all, even when the screen carries an image version.
  EXPECT_EQ(desktop.image_line, std::nullopt);
  EXPECT_EQ(desktop.update, UpdateKind::Download);
  EXPECT_EQ(desktop.update_text, "Yeni sürüm var: 0.3.0");
  const VersionSection desktop_current = version_section(PlatformKind::Windows, screen, staged);
  EXPECT_EQ(desktop_current.update, UpdateKind::DesktopCurrent);
  EXPECT_EQ(desktop_current.update_text, "Güncel. Yeni sürüm çıkınca burada indirme bağlantısı görünür.");
}

TEST(VersionSection, DownloadOpensOnlyAWebAddress) {
  // The fallback is the platform's default server address plus a fixed download path. The
  // dereference relies on default_server_url giving a value for Linux.
  const std::string built_in = std::string(*pos_app::platform::default_server_url(PlatformKind::Linux)) + "/duvo/indir";
  // Only http or https links with a host are opened as given. A missing or empty link, another
  // scheme, a link without a scheme and one without a host all fall back.
  struct Case { std::optional<std::string> link; std::string opened; };
  const std::vector<Case> cases = {
      {"https://dl.example/duvo-0.3.0", "https://dl.example/duvo-0.3.0"},
      {"http://dl.example/duvo", "http://dl.example/duvo"},
      {std::nullopt, built_in},
      {"", built_in},
      {"file:///etc/passwd", built_in},
      {"javascript:alert(1)", built_in},
      {"dl.example/duvo", built_in},
      {"https:///nohost", built_in},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(download_address(PlatformKind::Linux, ReleaseInfo{std::nullopt, "0.3.0", c.link}), c.opened)
        << c.link.value_or("(none)");
  }
}

TEST(KeyboardPreference, SavedToDesktopJsonOrTheFailureWithoutAPath) {
  TempDir dir;
  const fs::path config = dir.path() / "config";
  // Success returns nullopt, and loading the desktop config from the same directory reflects the
  // flag both ways.
  EXPECT_EQ(save_keyboard_preference(true, config, 0), std::nullopt);
  EXPECT_TRUE(pos_app::platform::config::load_desktop_config(config).on_screen_keyboard);
  EXPECT_EQ(save_keyboard_preference(false, config, 0), std::nullopt);
  EXPECT_FALSE(pos_app::platform::config::load_desktop_config(config).on_screen_keyboard);

  // Nothing to save: no directory, or a build that forces the keyboard.
  EXPECT_EQ(save_keyboard_preference(true, std::nullopt, 0), std::nullopt);
  const fs::path forced = dir.path() / "forced";
  // keyboard_kind 255 means nothing is saved. The directory is not even created, as the next check
  // proves.
  EXPECT_EQ(save_keyboard_preference(true, forced, 255), std::nullopt);
  EXPECT_FALSE(fs::exists(forced));

  // A file where the directory should be.
  const fs::path blocked = dir.path() / "blocked";
  // A regular file where the config directory should go makes the save fail, and the failure comes
  // back as display text.
  std::ofstream(blocked) << "x";
  const auto error = save_keyboard_preference(true, blocked, 0);
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->starts_with("Tercih kaydedilemedi: ")) << *error;
  EXPECT_GT(error->size(), std::string("Tercih kaydedilemedi: ").size());
  // The error text must reveal neither the directory path nor the file name, only the fixed prefix
  // and some reason after it.
  EXPECT_EQ(error->find(dir.path().string()), std::string::npos) << *error;
  EXPECT_EQ(error->find("desktop.json"), std::string::npos) << *error;
}

// ---- day close ----

pos_core::Bill bill(std::string table, std::string number, std::int64_t remaining,
                    pos_core::BillStatus status = pos_core::BillStatus::Open) {
  // The id is derived from the number, so distinct numbers give distinct bills. The remaining
  // amount is in minor units: 45000 shows as 450,00 ₺.
  pos_core::Bill b;
  b.id = "bill-" + number;
  b.number_label = std::move(number);
  b.table.label = std::move(table);
  b.remaining_minor = remaining;
  b.status = status;
  return b;
}

pos_core::Order order(pos_core::OrderStatus status) {
  pos_core::Order o;
  // The id comes from the status's numeric value, so two orders of the same status get the same
  // id, as in waiting below.
  o.id = "order-" + std::to_string(static_cast<int>(status));
  o.status = status;
  return o;
}

std::shared_ptr<pos_core::Snapshot> snapshot(std::vector<pos_core::Bill> bills = {},
                                             std::vector<pos_core::Order> orders = {}) {
  auto s = std::make_shared<pos_core::Snapshot>();
  // The snapshot and open_day share one business day, so the date on the close command can be
  // checked against either.
  s->business_day = pos_core::json::Date{2026, 3, 14};
  s->open_bills = std::move(bills);
  s->active_orders = std::move(orders);
  return s;
}

pos_core::BusinessDay open_day() {
  pos_core::BusinessDay day;
  day.date = pos_core::json::Date{2026, 3, 14};
  auto& s = day.summary;
  // All amounts are minor units: 1234567 shows as 12.345,67 ₺, and the average 102880 as 1.028,80
  // ₺.
  s.revenue_minor = 1234567;
  s.discount_minor = 5000;
  s.complimentary_minor = 1250;
  s.collected_minor = 1200000;
  s.tips_minor = 2500;
  s.bill_count = 12;
  s.average_bill_minor = 102880;
  s.order_count = 31;
  // A named Other payment is labelled with its name, and an unnamed one gets the generic label.
  // The zero-amount line is still listed, as the expected collections show.
  s.payments = {{pos_core::PaymentMethod::Cash, std::nullopt, 5, 400000, 0},
                {pos_core::PaymentMethod::Card, std::nullopt, 6, 700000, 2500},
                {pos_core::PaymentMethod::Other, "Yemek kartı", 1, 100000, 0},
                {pos_core::PaymentMethod::Other, std::nullopt, 1, 0, 0}};
  return day;
}

DayCloseProps props_of(std::shared_ptr<pos_core::Snapshot> s, std::optional<pos_core::BusinessDay> day,
                       bool closing = false) {
  DayCloseProps p;
  p.snapshot = std::move(s);
  p.screen.day = std::move(day);
  // closing is the published flag that a close is under way. day_close_view's second argument is
  // the screen's local confirmation flag.
  p.closing = closing;
  return p;
}

std::vector<std::string> labels(const std::vector<InfoRow>& rows) {
  std::vector<std::string> out;
  // Joins label and value so a whole row list compares as one vector of strings.
  for (const auto& r : rows) out.push_back(r.label + " = " + r.value);
  return out;
}

TEST(DayClose, BeforeTheFirstFetchEveryFigureIsAnEllipsis) {
  // Without a loaded day every figure is an ellipsis and the status reads as loading. The date
  // still comes from the snapshot, and the close area is Blocked with a plain caption.
  const DayCloseView v = day_close_view(props_of(snapshot(), std::nullopt), false);
  EXPECT_EQ(v.date_text, "İş günü 14.03.2026");
  EXPECT_EQ(v.status_text, "Okunuyor…");
  EXPECT_FALSE(v.closed);
  using V = std::vector<std::string>;
  EXPECT_EQ(labels(v.sales), (V{"Ciro = …", "İndirim = …", "İkram = …", "Adisyon · ortalama = …", "Sipariş = …"}));
  EXPECT_EQ(labels(v.collections), (V{"Tahsilat = …", "Bahşiş = …"}));
  // The first row of each group (revenue, collected) is the emphasised one.
  EXPECT_TRUE(v.sales[0].emphasised);
  EXPECT_TRUE(v.collections[0].emphasised);
  EXPECT_TRUE(v.categories.empty());
  EXPECT_EQ(v.open_bills_title, "Açık adisyon yok");
  EXPECT_EQ(v.open_bills_caption, "Gün kapanabilir.");
  EXPECT_EQ(v.close_area, CloseArea::Blocked);
  EXPECT_EQ(v.pill_caption, "Günü kapat");
}

TEST(DayClose, FiguresAndPaymentLines) {
  const DayCloseView v = day_close_view(props_of(snapshot(), open_day()), false);
  EXPECT_EQ(v.status_text, "Açık");
  using V = std::vector<std::string>;
  EXPECT_EQ(labels(v.sales), (V{"Ciro = 12.345,67 ₺", "İndirim = 50,00 ₺", "İkram = 12,50 ₺",
                                "Adisyon · ortalama = 12 · 1.028,80 ₺", "Sipariş = 31"}));
  EXPECT_EQ(labels(v.collections), (V{"Tahsilat = 12.000,00 ₺", "Nakit · 5 = 4.000,00 ₺", "Kart · 6 = 7.000,00 ₺",
                                      "Yemek kartı · 1 = 1.000,00 ₺", "Diğer · 1 = 0,00 ₺", "Bahşiş = 25,00 ₺"}));
  EXPECT_EQ(v.close_area, CloseArea::Button);
  // The same props with the local confirmation flag true turn Button into Confirming.
  EXPECT_EQ(day_close_view(props_of(snapshot(), open_day()), true).close_area, CloseArea::Confirming);
}

TEST(DayClose, OnlyTheFirstSixCategories) {
  pos_core::BusinessDay day = open_day();
  // Seven categories with count i and amount i*1000. Only the first six are kept, labelled "count
  // × name", so 1000 minor shows as 10,00 ₺.
  for (int i = 1; i <= 7; ++i) day.summary.categories.push_back({"Kategori " + std::to_string(i), static_cast<std::uint32_t>(i), i * 1000});
  const DayCloseView v = day_close_view(props_of(snapshot(), day), false);
  ASSERT_EQ(v.categories.size(), 6u);
  EXPECT_EQ(v.categories.front(), (InfoRow{"1 × Kategori 1", "10,00 ₺", false}));
  EXPECT_EQ(v.categories.back().label, "6 × Kategori 6");
  // An empty category list yields no rows.
  EXPECT_EQ(day_close_info_rows({}).size(), 0u);
}

TEST(DayClose, BlockersOpenBillsNamedBeforeWaitingOrders) {
  using pos_core::BillStatus;
  using pos_core::OrderStatus;
  // Of four bills the Closed and the Void one are left out, even with a remaining amount. The open
  // ones are listed as table and number with their remaining amount.
  const auto bills = std::vector<pos_core::Bill>{bill("3", "A-12", 45000), bill("5", "A-13", 0, BillStatus::Closed),
                                                 bill("7", "A-14", 100, BillStatus::Void), bill("9", "A-15", 1250)};
  // Only PendingConfirmation counts as waiting, which gives two here; New and Ready do not block.
  const auto waiting = std::vector<pos_core::Order>{order(OrderStatus::PendingConfirmation), order(OrderStatus::New),
                                                    order(OrderStatus::Ready), order(OrderStatus::PendingConfirmation)};
  struct Case {
    std::vector<pos_core::Bill> bills;
    std::vector<pos_core::Order> orders;
    std::vector<std::string> rows;
    std::string title;
    std::optional<std::string> caption;
    std::optional<std::string> pending;
    std::string pill;
  };
  using V = std::vector<std::string>;
  // Open bills block first and are named in the pill. With no open bills, waiting orders block.
  // With neither, the caption says the day can close and the pill is empty.
  const std::vector<Case> cases = {
      {bills, waiting, V{"Masa 3 · A-12 = kalan 450,00 ₺", "Masa 9 · A-15 = kalan 12,50 ₺"}, "Açık adisyonlar",
       std::nullopt, "2 sipariş onay bekliyor.", "Günü kapat · önce açık adisyonlar kapanmalı"},
      {{}, waiting, V{}, "Açık adisyon yok", "Onay bekleyen siparişler bitmeli.", "2 sipariş onay bekliyor.",
       "Günü kapat · önce siparişler onaylanmalı"},
      // CLOSED and VOID bills and confirmed orders keep nothing open.
      {{bills[1], bills[2]}, {order(OrderStatus::New), order(OrderStatus::Delivered)}, V{}, "Açık adisyon yok",
       "Gün kapanabilir.", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const DayCloseView v = day_close_view(props_of(snapshot(c.bills, c.orders), open_day()), false);
    EXPECT_EQ(labels(v.open_bills), c.rows) << c.pill;
    EXPECT_EQ(v.open_bills_title, c.title);
    EXPECT_EQ(v.open_bills_caption, c.caption);
    EXPECT_EQ(v.pending_line, c.pending);
    // An empty expected pill means the Button area; any pill text means Blocked.
    EXPECT_EQ(v.close_area, c.pill.empty() ? CloseArea::Button : CloseArea::Blocked) << c.pill;
    EXPECT_EQ(v.pill_caption, c.pill);
  }
}

TEST(DayClose, ClosingWinsOverTheConfirmationAndTheClosedDayOverAll) {
  // The published closing flag beats the local confirmation, giving Blocked with the closing
  // caption.
  const DayCloseView closing = day_close_view(props_of(snapshot(), open_day(), true), true);
  EXPECT_EQ(closing.close_area, CloseArea::Blocked);
  EXPECT_EQ(closing.pill_caption, "Kapatılıyor…");
  // Even with open bills: the close that is being sent is what staff need to know.
  EXPECT_EQ(day_close_view(props_of(snapshot({bill("1", "A-1", 10)}), open_day(), true), false).pill_caption,
            "Kapatılıyor…");

  pos_core::BusinessDay closed = open_day();
  closed.status = pos_core::BusinessDayStatus::Closed;
  // A closed day shows the Closed area whatever the bills or the confirmation, yet its open bills
  // are still listed.
  const DayCloseView v = day_close_view(props_of(snapshot({bill("1", "A-1", 10)}), closed), true);
  EXPECT_TRUE(v.closed);
  EXPECT_EQ(v.status_text, "Kapalı");
  EXPECT_EQ(v.close_area, CloseArea::Closed);
  EXPECT_EQ(v.open_bills.size(), 1u) << "the bills are still listed";
  const DayCloseView empty_closed = day_close_view(props_of(snapshot(), closed), false);
  EXPECT_EQ(empty_closed.open_bills_caption, "Gün kapalı; özet donduruldu.");
  // The auto_ flag changes only the status text.
  closed.auto_ = true;
  EXPECT_EQ(day_close_view(props_of(snapshot(), closed), false).status_text, "Otomatik kapandı");

  // The close moved the cloud on to the next day: the closed day keeps its own date.
  auto moved_on = snapshot();
  moved_on->business_day = pos_core::json::Date{2026, 3, 15};
  // Once a day is loaded, the date text comes from that day, not from the snapshot's current day.
  EXPECT_EQ(day_close_view(props_of(moved_on, closed), false).date_text, "İş günü 14.03.2026");
}

TEST(DayClose, ModeTextErrorAndCommand) {
  auto s = snapshot();
  struct Case { pos_core::DayCloseMode mode; std::string text; };
  // The mode text depends only on the snapshot's settings, so it shows even before the day is
  // read.
  for (const Case& c : std::vector<Case>{
           {pos_core::DayCloseMode::Off, "Elle: gün yalnız elle kapatılır."},
           {pos_core::DayCloseMode::Notify,
            "Bildirim: gün dönümünden 1 saat sonra yöneticilere “Gün kapanışa hazır” iletisi gider."},
           {pos_core::DayCloseMode::Auto,
            "Otomatik: açık adisyon yoksa gün dönümünden 1 saat sonra kendiliğinden kapanır."}}) {
    s->settings.day_close_mode = c.mode;
    EXPECT_EQ(day_close_view(props_of(s, std::nullopt), false).mode_text, c.text);
  }
  DayCloseProps failed = props_of(s, open_day());
  // An error sits alongside the figures already read rather than replacing them.
  failed.screen.error = "Sunucuya ulaşılamıyor. Ağ bağlantısını denetleyin.";
  const DayCloseView v = day_close_view(failed, false);
  EXPECT_EQ(v.error, failed.screen.error);
  EXPECT_EQ(v.sales[0].value, "12.345,67 ₺") << "what was read before stays";

  // close_day wraps a CloseBusinessDay remote command carrying the day's date. Empty props give no
  // command, as the last check shows.
  const auto command = close_day(failed);
  ASSERT_TRUE(command);
  const auto* remote = command->get_if<controller::Command::Remote>();
  ASSERT_TRUE(remote);
  const auto* close = std::get_if<pos_core::api::RemoteCommand::CloseBusinessDay>(&remote->command.value);
  ASSERT_TRUE(close);
  EXPECT_EQ(close->date, (pos_core::json::Date{2026, 3, 14}));
  EXPECT_FALSE(close_day(DayCloseProps{}));
}

TEST(DayClose, EscapeClosesTheConfirmationFirstWhateverTheModifiers) {
  // Escape with no modifiers and with all four set behaves alike.
  for (const Modifiers m : {Modifiers{}, Modifiers{true, true, true, true}}) {
    EXPECT_EQ(day_close_on_key(named(NamedKey::Escape, m), true), DayCloseKey::CloseConfirmation);
    EXPECT_EQ(day_close_on_key(named(NamedKey::Escape, m), false), DayCloseKey::Leave);
  }
  // Enter does not confirm the close; only the confirmation's own button does, so every other key
  // yields None.
  for (const KeyEvent& other : {named(NamedKey::Enter), named(NamedKey::F5), ch("q")}) {
    EXPECT_EQ(day_close_on_key(other, true), DayCloseKey::None);
  }
}

// ---- the view models against a published state ----

// A controller that is built but never run: its state cell is driven here and its command
// queue read back.
struct Harness {
  Harness() {
    gui_app();
    // The bridge reads the idle controller's UI state as a Linux till, and Commands sends into its
    // queue. The controller never runs, so commands pile up until take_all drains them.
    bridge.attach(till.ui().state(), PlatformKind::Linux);
    commands.set_sender(till.ui().sender());
  }

  controller::StateSender& state() { return till.state(); }
  // Delivers queued Qt events so published state changes reach the attached models. Each state
  // change below is followed by this before any model is read.
  void settle() { QCoreApplication::processEvents(); }
  std::vector<controller::Command> received() {
    // Settling first lets commands still travelling as events arrive. take_all then empties the
    // queue, so each call sees only the commands sent since the last one.
    settle();
    return till.take_all();
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& c : received()) out.emplace_back(c.name());
    return out;
  }

  IdleController till;
  pos_app::app::StateBridge bridge;
  pos_app::ui::Commands commands;
};

pos_app::platform::Platform desktop_platform(std::optional<fs::path> config_dir = std::nullopt) {
  pos_app::platform::Platform p;
  p.kind = PlatformKind::Linux;
  p.keyboard_kind = 0;
  p.config_dir = std::move(config_dir);
  // A no-op opener, so a download in a test opens nothing unless a test replaces it.
  p.open_url = [](const std::string&) {};
  return p;
}

// model.key takes the key wrapped in this value type.
KeyEventValue key(KeyEvent e) { return KeyEventValue(std::move(e)); }

TEST(SettingsModel, ThePinGoesOutOnceAndTheFieldIsEmptyAfterEverySubmit) {
  Harness h;
  // The state is published before the model attaches, so attach must take the current state. A
  // default SettingsScreen is locked.
  h.state().show_settings(SettingsScreen{});
  h.settle();
  SettingsModel model;
  model.set_environment(desktop_platform(), nullptr);
  model.attach(&h.bridge, &h.commands);
  EXPECT_EQ(model.current().view, SettingsViewKind::Locked);

  // The model routes keys through the PIN logic, so the ninth digit is dropped here as well.
  for (const char* d : {"1", "2", "3", "4", "5", "6", "7", "8", "9"}) model.key(key(ch(d)), false);
  EXPECT_EQ(model.pin()->value(), "12345678");
  model.key(key(named(NamedKey::Enter)), false);
  EXPECT_EQ(model.pin()->value(), "");
  // Setting the cell directly stands for the on-screen pad, which bypasses the key path.
  model.pin()->set_value("4321");  // from the pad
  model.submitPin();
  EXPECT_EQ(model.pin()->value(), "");
  model.submitPin();  // an empty PIN goes too: the gate answers
  const auto got = h.received();
  // Three submits give three commands in call order, each with the PIN as it was and the field
  // emptied after it.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].get_if<controller::Command::UnlockSettings>()->pin, "12345678");
  EXPECT_EQ(got[1].get_if<controller::Command::UnlockSettings>()->pin, "4321");
  EXPECT_EQ(got[2].get_if<controller::Command::UnlockSettings>()->pin, "");

  // A message with no unlock keeps the screen locked and shows the message.
  h.state().set_unlock_result(std::string("PIN yanlış. Kalan deneme: 4."));
  h.settle();
  EXPECT_EQ(model.current().message, "PIN yanlış. Kalan deneme: 4.");
  model.key(key(named(NamedKey::Escape)), false);
  // Escape on the locked screen sends CloseSettings, and names() drains it by name.
  EXPECT_EQ(h.names(), std::vector<std::string>{"CloseSettings"});

  h.state().set_unlock_result(std::nullopt);
  h.settle();
  // nullopt unlocks the screen. From then on digit keys no longer reach the PIN cell.
  EXPECT_EQ(model.current().view, SettingsViewKind::Main);
  model.key(key(ch("1")), false);
  EXPECT_EQ(model.pin()->value(), "") << "the main view types nothing";
}

TEST(SettingsModel, ThePrinterIsEditedFromTheSettingOfTheOpeningAndSavedAsEdited) {
  Harness h;
  h.state().publish_printer_config(PrinterConfig{network("10.0.0.5", 9100), CodePage::PC857});
  SettingsScreen open;
  open.unlocked = true;
  h.state().show_settings(open);
  h.settle();
  SettingsModel model;
  model.set_environment(desktop_platform(), nullptr);
  model.attach(&h.bridge, &h.commands);
  EXPECT_TRUE(model.current().printer_saved);

  // A later status does not reset the edit.
  h.state().publish_printer_config(PrinterConfig{usb("/dev/usb/lp3"), CodePage::ASCII});
  h.settle();
  EXPECT_EQ(model.local().printer_edit.target, network("10.0.0.5", 9100));
  EXPECT_EQ(model.current().printer_status.text, "USB yazıcı /dev/usb/lp3 · hazır");

  model.openPrinterEditor();
  EXPECT_EQ(model.current().view, SettingsViewKind::PrinterEditor);
  EXPECT_EQ(model.printer_text()->value(), "10.0.0.5:9100");
  model.printer_text()->set_value("abandoned");
  // Escape closes the editor without applying the typed text. Reopening refills the cell from the
  // edit, dropping that text.
  model.key(key(named(NamedKey::Escape)), false);
  EXPECT_EQ(model.current().view, SettingsViewKind::Main);
  EXPECT_EQ(model.local().printer_edit.target, network("10.0.0.5", 9100)) << "Escape applies nothing";
  model.openPrinterEditor();
  EXPECT_EQ(model.printer_text()->value(), "10.0.0.5:9100") << "the abandoned typing is dropped";
  model.printer_text()->set_value(" 127.0.0.1:+515 ");
  // Enter applies the text through apply_printer_address, so trimming and the single leading plus
  // give port 515.
  model.key(key(named(NamedKey::Enter)), false);
  EXPECT_EQ(model.local().printer_edit.target, network("127.0.0.1", 515));
  EXPECT_EQ(model.current().view, SettingsViewKind::Main);

  model.printTestPage();
  // SavePrinter carries the edited target with the code page kept from the published setting.
  model.savePrinter();
  const auto got = h.received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0].is<controller::Command::PrintTestPage>());
  EXPECT_EQ(got[1].get_if<controller::Command::SavePrinter>()->config,
            (PrinterConfig{network("127.0.0.1", 515), CodePage::PC857}));

  // Both editors open: the printer's is shown.
  model.openServerEditor();
  model.openPrinterEditor();
  EXPECT_EQ(model.current().view, SettingsViewKind::PrinterEditor);
  model.closePrinterEditor();
  EXPECT_EQ(model.current().view, SettingsViewKind::ServerEditor);
}

TEST(SettingsModel, ServerAddressGoesAsTypedAndEscapeClosesTheConfirmationFirst) {
  Harness h;
  SettingsScreen open;
  open.unlocked = true;
  open.server_url = "https://panel.example";
  h.state().show_settings(open);
  h.settle();
  SettingsModel model;
  model.set_environment(desktop_platform(), nullptr);
  model.attach(&h.bridge, &h.commands);

  model.openServerEditor();
  EXPECT_EQ(model.server_text()->value(), "https://panel.example");
  model.key(key(ch("/")), false);
  // The slash is appended to the prefilled address, and Enter sends it exactly as typed, then
  // returns to Main.
  model.key(key(named(NamedKey::Enter)), false);
  EXPECT_EQ(model.current().view, SettingsViewKind::Main);
  model.openServerEditor();
  model.key(key(named(NamedKey::Escape)), false);  // leaves without sending
  EXPECT_EQ(model.current().view, SettingsViewKind::Main);

  model.setRotation(90);
  // The already-selected rotation is sent again, so the model does not filter repeats.
  model.setRotation(90);  // the selected chip sends again
  model.askUnpairConfirmation();
  // The first Escape only closes the confirmation and sends nothing. The second leaves the screen.
  model.key(key(named(NamedKey::Escape)), false);
  EXPECT_FALSE(model.current().confirming_unpair);
  model.key(key(named(NamedKey::Escape)), false);
  const auto got = h.received();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].get_if<controller::Command::SaveServerUrl>()->url, "https://panel.example/");
  EXPECT_EQ(got[1].get_if<controller::Command::SetRotation>()->degrees, 90);
  EXPECT_EQ(got[2].get_if<controller::Command::SetRotation>()->degrees, 90);
  EXPECT_TRUE(got[3].is<controller::Command::CloseSettings>());

  // Once the state reports the address as saved, the view shows it from the props.
  h.state().server_url_saved("https://panel.example", true);
  h.settle();
  EXPECT_EQ(model.current().server_address, "https://panel.example");
}

TEST(SettingsModel, KeyboardSwitchFlipsTheFlagAndShowsASaveFailure) {
  Harness h;
  SettingsScreen open;
  open.unlocked = true;
  h.state().show_settings(open);
  h.settle();
  TempDir dir;
  const fs::path blocked = dir.path() / "blocked";
  std::ofstream(blocked) << "x";
  // The shared keyboard visibility object, which the model sets directly when the switch is
  // toggled.
  pos_app::ui::OnScreenKeyboard flag;
  flag.set_shown(false);
  SettingsModel model;
  model.set_environment(desktop_platform(blocked), &flag);
  model.attach(&h.bridge, &h.commands);
  EXPECT_FALSE(model.current().on_screen_keyboard);

  // The argument is the switch's current value, and the flag becomes its opposite. Here the save
  // fails because a file blocks the directory.
  model.toggleOnScreenKeyboard(false);
  EXPECT_TRUE(flag.shown()) << "the running till follows although the file was not written";
  EXPECT_TRUE(model.current().on_screen_keyboard);
  ASSERT_TRUE(model.current().keyboard_error);
  EXPECT_TRUE(model.current().keyboard_error->starts_with("Tercih kaydedilemedi: "));

  // Pointing the environment at a fresh directory lets the save succeed, and the error clears.
  model.set_environment(desktop_platform(dir.path() / "ok"), &flag);
  model.toggleOnScreenKeyboard(true);
  EXPECT_FALSE(flag.shown());
  EXPECT_EQ(model.current().keyboard_error, std::nullopt);
  EXPECT_TRUE(h.received().empty()) << "the preference is the screen's own, no command";
}

TEST(SettingsModel, DownloadOpensTheReleaseLinkThroughThePlatform) {
  Harness h;
  SettingsScreen open;
  open.unlocked = true;
  h.state().show_settings(open);
  // A link with a scheme other than http or https is refused, so the first download opens the
  // fallback address.
  h.state().set_available_release(controller::ReleaseOffer{"0.3.0", "ftp://dl.example/duvo"});
  h.settle();
  std::vector<std::string> opened;
  auto platform = desktop_platform();
  // Records each opened address in order instead of opening it.
  platform.open_url = [&](const std::string& url) { opened.push_back(url); };
  SettingsModel model;
  model.set_environment(platform, nullptr);
  model.attach(&h.bridge, &h.commands);
  EXPECT_EQ(model.current().version.update, UpdateKind::Download);
  model.download();
  h.state().set_available_release(controller::ReleaseOffer{"0.3.0", "https://dl.example/duvo"});
  h.settle();
  model.download();
  EXPECT_EQ(opened, (std::vector<std::string>{
                        std::string(*pos_app::platform::default_server_url(PlatformKind::Linux)) + "/duvo/indir",
                        "https://dl.example/duvo"}));
}

TEST(DayCloseModel, TheCloseConfirmsThenSendsTheSnapshotsDay) {
  Harness h;
  // The snapshot and the opened screen come before attach, with no day yet, so the status reads as
  // loading.
  h.state().set_snapshot_state(snapshot());
  h.state().open_day_close();
  h.settle();
  DayCloseModel model;
  model.attach(&h.bridge, &h.commands);
  EXPECT_EQ(model.current().status_text, "Okunuyor…");
  h.state().day_loaded(open_day());
  h.settle();
  EXPECT_EQ(model.current().close_area, CloseArea::Button);

  model.askConfirmation();
  EXPECT_EQ(model.current().close_area, CloseArea::Confirming);
  // Escape closes the confirmation and sends nothing, leaving the Button area.
  model.key(key(named(NamedKey::Escape)));
  EXPECT_EQ(model.current().close_area, CloseArea::Button);
  model.askConfirmation();
  // closeDay sends the command and drops the local confirmation at once, without waiting for the
  // state.
  model.closeDay();
  EXPECT_FALSE(model.confirming());
  // An in-flight entry for the day makes the props' closing flag true, and the pill switches to
  // the closing caption.
  h.state().add_in_flight("day:2026-03-14");
  h.settle();
  EXPECT_EQ(model.current().pill_caption, "Kapatılıyor…");
  model.printDaySummary();
  model.key(key(named(NamedKey::Escape)));
  const auto got = h.received();
  ASSERT_EQ(got.size(), 3u);
  const auto* remote = got[0].get_if<controller::Command::Remote>();
  ASSERT_TRUE(remote);
  EXPECT_EQ(std::get<pos_core::api::RemoteCommand::CloseBusinessDay>(remote->command.value).date,
            (pos_core::json::Date{2026, 3, 14}));
  EXPECT_TRUE(got[1].is<controller::Command::PrintDaySummary>());
  EXPECT_TRUE(got[2].is<controller::Command::CloseDayClose>());

  // The part going away leaves the last view in place while the page unmounts.
  h.state().close_day_close();
  h.settle();
  EXPECT_EQ(model.current().pill_caption, "Kapatılıyor…");
}

}  // namespace
