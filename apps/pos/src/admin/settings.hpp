#pragma once
// What the settings screen derives from its props and its own cells: which of its four views
// is shown, the printer, device, server and update sections, and the decisions of its key
// handlers. Pure; the view model (settings_model.hpp) holds the cells and sends the commands.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controller/command.hpp"
#include "controller/state.hpp"
#include "interaction/keys.hpp"
#include "platform/platform_kind.hpp"
#include "printer/printer.hpp"

namespace pos_app::admin {

using pos_core::CodePage;
using pos_core::PrinterConfig;
using pos_core::PrinterStatus;
using pos_core::PrinterTarget;
using pos_core::controller::Command;
using pos_core::controller::SettingsScreen;

inline constexpr unsigned pin_max_chars = 8;
inline constexpr unsigned printer_address_max_chars = 64;
inline constexpr unsigned server_address_max_chars = 200;
// The network printer a fresh choice of "Ağ (TCP 9100)" points at; also the editor's hint.
inline constexpr std::string_view default_printer_host = "192.168.1.100";
inline constexpr std::string_view default_usb_path = "/dev/usb/lp0";

// The release part of the state as the screen reads it.
struct ReleaseInfo {
  std::optional<std::string> staged_version;  // kiosk
  std::optional<std::string> newer_version;   // desktop kinds
  std::optional<std::string> download_url;    // goes with newer_version
  bool operator==(const ReleaseInfo&) const = default;
};

struct SettingsProps {
  SettingsScreen screen;
  pos_core::NetworkStatus network_status;
  PrinterStatus printer_status;
  ReleaseInfo release_info;
  bool operator==(const SettingsProps&) const = default;
};

// None while the state holds no settings part.
std::optional<SettingsProps> settings_props(const pos_core::controller::PosState& state);

// The values are the QML side's.
enum class SettingsViewKind : std::uint8_t { Locked = 0, PrinterEditor = 1, ServerEditor = 2, Main = 3 };

// Locked until the controller unlocks; then an open editor, the printer's first.
SettingsViewKind choose_view(bool unlocked, bool printer_editor_open, bool server_editor_open) noexcept;

// ---- PIN and keys ----

// Takes the typed PIN out of its cell, leaving the cell empty, for the unlock command. The text
// goes as typed, also when empty: the controller's gate decides.
Command::UnlockSettings submit_pin(std::string& pin);

// What a key asks of the screen once its field (if any) has been edited.
enum class KeyAction : std::uint8_t {
  None,
  SubmitPin,
  CloseSettings,
  CloseUnpairConfirmation,
  ApplyPrinterAddress,
  ClosePrinterEditor,
  SaveServerUrl,
  CloseServerEditor,
};

// The locked view: digits into the PIN (at most 8), Enter submits, Escape leaves.
KeyAction pin_on_key(std::string& pin, const interaction::KeyEvent& event, bool control_has_focus);
// The main view: only Escape, which closes the unpairing confirmation first.
KeyAction settings_on_key(const interaction::KeyEvent& event, bool confirming_unpair) noexcept;
// The editor views: text into the address, Enter applies or saves, Escape closes unapplied.
KeyAction printer_editor_on_key(std::string& text, const interaction::KeyEvent& event, bool control_has_focus);
KeyAction server_editor_on_key(std::string& text, const interaction::KeyEvent& event, bool control_has_focus);

// ---- printer ----

// The values are the QML side's.
enum class PrinterKind : std::uint8_t { None = 0, Network = 1, Usb = 2 };

PrinterKind kind_of(const PrinterTarget& target) noexcept;
// What choosing a kind puts in place: no printer, the default network printer on 9100, or the
// default USB device.
PrinterTarget default_target(PrinterKind kind);

struct PrinterKindChip {
  std::string label;
  std::string accessible_name;  // "Yazıcı {label}"
  PrinterKind kind = PrinterKind::None;
  bool selected = false;
  bool operator==(const PrinterKindChip&) const = default;
};

// "Yok", "Ağ (TCP 9100)" and, on the kiosk or when the edited target is already USB, "USB".
std::vector<PrinterKindChip> printer_kind_chips(platform::PlatformKind kind, const PrinterTarget& edited);
// Another kind replaces the target with its default, keeping the code page; the selected kind
// changes nothing (an address already typed stays).
PrinterConfig choose_printer_kind(const PrinterConfig& edit, PrinterKind kind);

struct CodePageChip {
  std::string label;
  std::string accessible_name;  // "Kod sayfası {label}"
  CodePage code_page = CodePage::PC857;
  bool selected = false;
  bool operator==(const CodePageChip&) const = default;
};

std::vector<CodePageChip> code_page_chips(CodePage edited);
PrinterConfig choose_code_page(const PrinterConfig& edit, CodePage code_page);

// The address row's text: none for no printer, "Aygıt {path}", "Adres {host}:{port}".
std::optional<std::string> printer_address_text(const PrinterTarget& target);
// The editor's starting text: "", the path, "{host}:{port}".
std::string printer_editor_text(const PrinterTarget& target);
// A decimal port with at most one leading "+"; 9100 for an empty text, any other character or
// a value above 65535.
std::uint16_t parse_port(std::string_view text) noexcept;
// The typed address, white space trimmed: for a network printer the last ":" splits host and
// port (no ":": the whole text is the host, port 9100); otherwise the text is the USB path.
// Nothing is refused. The code page stays.
PrinterConfig apply_printer_address(const PrinterConfig& edit, std::string_view text, bool network);

struct StatusLine {
  std::string text;
  bool alert = false;  // red: prints wait for a resend
  bool operator==(const StatusLine&) const = default;
};

// Always the saved setting's state, never the one being edited.
StatusLine printer_status_line(const PrinterStatus& status);

// ---- device, server and update ----

struct NetworkSection {
  std::string title;                  // "Ağ" or, on the kiosk, "Wi-Fi ve ağ"
  std::optional<std::string> hint;    // desktop kinds: where the system manages the network
  std::optional<std::string> state;   // kiosk: the one-line network state
  bool wifi_button = false;           // kiosk
  bool operator==(const NetworkSection&) const = default;
};

NetworkSection network_section(platform::PlatformKind kind, const pos_core::NetworkStatus& status);

// Left out when the build forces the on-screen keyboard.
bool keyboard_section_shown(std::uint8_t keyboard_kind) noexcept;

// Writes the preference to desktop.json (read first, so other keys of a later version are not
// the concern here) when there is a configuration directory and the keyboard is not forced.
// The failure text for staff, "Tercih kaydedilemedi: {}" with the error's message (never a
// path); none when saved or when nothing was to be saved.
std::optional<std::string> save_keyboard_preference(bool on, const std::optional<std::filesystem::path>& config_dir,
                                                    std::uint8_t keyboard_kind);

struct RotationChip {
  std::string label;            // "90°"
  std::string accessible_name;  // "Döndür 90"
  std::uint16_t degrees = 0;
  bool selected = false;
  bool operator==(const RotationChip&) const = default;
};

inline constexpr std::uint16_t rotations[] = {0, 90, 180, 270};
// Selected: the stored rotation; none of them when it is another value.
std::vector<RotationChip> rotation_chips(std::uint16_t rotation);

// The values are the QML side's.
enum class UpdateKind : std::uint8_t {
  Install = 0,         // kiosk: "Güncelleme hazır: {}" and "Şimdi güncelle"
  KioskCurrent = 1,    // kiosk: nothing staged
  Download = 2,        // desktop: "Yeni sürüm var: {}" and "İndir"
  DesktopCurrent = 3,  // desktop: nothing newer
};

struct VersionSection {
  std::string app_line;                     // "Duvo uygulaması {}"
  std::optional<std::string> image_line;    // kiosk: "İmaj {}" or "İmaj —"
  std::optional<std::string> device_line;   // "Cihaz adı {}" when the device has a name
  UpdateKind update = UpdateKind::KioskCurrent;
  std::string update_text;
  bool operator==(const VersionSection&) const = default;
};

VersionSection version_section(platform::PlatformKind kind, const SettingsScreen& screen, const ReleaseInfo& release);

// What "İndir" opens: the release's own page when it is an http:// or https:// address, else
// the built-in panel's download page.
std::string download_address(platform::PlatformKind kind, const ReleaseInfo& release);

// ---- the whole screen ----

// The screen's own cells that the view reads (the typed texts are not among them).
struct SettingsLocal {
  PrinterConfig printer_edit;
  bool printer_editor_open = false;
  bool server_editor_open = false;
  bool confirming_unpair = false;
  std::optional<std::string> keyboard_error;
  bool operator==(const SettingsLocal&) const = default;
};

struct SettingsEnvironment {
  platform::PlatformKind kind = platform::PlatformKind::Kiosk;
  std::uint8_t keyboard_kind = 255;
  bool on_screen_keyboard = true;
  bool operator==(const SettingsEnvironment&) const = default;
};

struct SettingsView {
  SettingsViewKind view = SettingsViewKind::Locked;
  std::optional<std::string> message;
  bool on_screen_keyboard = true;  // the PIN pad, or the typing hint; the editors' keyboard
  bool scrolls = false;            // the main view scrolls on the desktop kinds

  NetworkSection network;
  bool keyboard_section = false;
  std::string server_address;
  bool rotation_section = false;
  std::vector<RotationChip> rotation;

  std::vector<PrinterKindChip> printer_kinds;
  std::optional<std::string> printer_address;
  std::vector<CodePageChip> code_pages;
  StatusLine printer_status;
  bool printer_saved = false;  // "Kaydedildi", secondary; else "Kaydet", primary

  std::string printer_editor_caption;      // "IP adresi ve port" or "USB aygıtı"
  std::string printer_editor_placeholder;  // "192.168.1.100:9100" or "/dev/usb/lp0"

  VersionSection version;
  bool confirming_unpair = false;
  std::optional<std::string> keyboard_error;

  bool operator==(const SettingsView&) const = default;
};

SettingsView settings_view(const SettingsProps& props, const SettingsLocal& local, const SettingsEnvironment& env);

}  // namespace pos_app::admin
