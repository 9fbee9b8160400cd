/*
 * Pure derivations for the settings screen. settings_props copies the settings part, the network
 * and printer statuses and the release fields out of the controller state. settings_view combines
 * those props with the screen's local cells and the platform environment to pick one of four views
 * and, once unlocked, to fill each section. Key helpers edit the PIN or address text in place
 * through the shared interaction field handlers and report a KeyAction for the model to carry out.
 * Printer helpers turn chip choices and typed addresses into a new PrinterConfig, leaving the
 * saved status untouched.
 */
#include "admin/settings.hpp"

#include <fmt/format.h>

#include <utility>

#include "platform/config.hpp"
#include "platform/platform.hpp"
#include "ui/widgets.hpp"
#include "utf8.hpp"

namespace pos_app::admin {

using interaction::KeyEvent;
using interaction::KeyOutcome;
using interaction::NamedKey;

std::optional<SettingsProps> settings_props(const pos_core::controller::PosState& state) {
  // No settings part means the screen is not open, and the model receives nothing to derive.
  if (!state.settings) return std::nullopt;
  SettingsProps props;
  props.screen = *state.settings;
  props.network_status = state.network;
  props.printer_status = state.printer;
  // Field order matches ReleaseInfo: staged, then newer, then its download link.
  props.release_info = ReleaseInfo{state.staged_release, state.available_release, state.available_link};
  return props;
}

// Locked beats any open editor, and if both editor flags are set the printer editor wins.
SettingsViewKind choose_view(bool unlocked, bool printer_editor_open, bool server_editor_open) noexcept {
  if (!unlocked) return SettingsViewKind::Locked;
  if (printer_editor_open) return SettingsViewKind::PrinterEditor;
  if (server_editor_open) return SettingsViewKind::ServerEditor;
  return SettingsViewKind::Main;
}

// ---- PIN and keys ----

Command::UnlockSettings submit_pin(std::string& pin) {
  Command::UnlockSettings command{std::move(pin)};
  pin.clear();  // a moved-from string is valid but unspecified
  return command;
}

KeyAction pin_on_key(std::string& pin, const KeyEvent& event, bool control_has_focus) {
  // The digit handler edits the PIN in place, capped at pin_max_chars. Changed and Ignored both
  // yield None, since the edited text is already in the cell.
  switch (interaction::digit_field_key(pin, event, pin_max_chars, control_has_focus)) {
    case KeyOutcome::Submit: return KeyAction::SubmitPin;
    case KeyOutcome::Cancel: return KeyAction::CloseSettings;
    case KeyOutcome::Changed:
    case KeyOutcome::Ignored: break;
  }
  return KeyAction::None;
}

KeyAction settings_on_key(const KeyEvent& event, bool confirming_unpair) noexcept {
  // Any key other than Escape passes through as None.
  if (event.named != NamedKey::Escape) return KeyAction::None;
  return confirming_unpair ? KeyAction::CloseUnpairConfirmation : KeyAction::CloseSettings;
}

namespace {
// Shared by both editors: the text handler edits in place within max_chars, and only Submit and
// Cancel map to the caller's actions.
KeyAction editor_key(std::string& text, const KeyEvent& event, unsigned max_chars, bool control_has_focus,
                     KeyAction submit, KeyAction cancel) {
  switch (interaction::text_field_key(text, event, max_chars, control_has_focus)) {
    case KeyOutcome::Submit: return submit;
    case KeyOutcome::Cancel: return cancel;
    case KeyOutcome::Changed:
    case KeyOutcome::Ignored: break;
  }
  return KeyAction::None;
}
}  // namespace

KeyAction printer_editor_on_key(std::string& text, const KeyEvent& event, bool control_has_focus) {
  // Printer addresses are capped at 64 characters.
  return editor_key(text, event, printer_address_max_chars, control_has_focus, KeyAction::ApplyPrinterAddress,
                    KeyAction::ClosePrinterEditor);
}

KeyAction server_editor_on_key(std::string& text, const KeyEvent& event, bool control_has_focus) {
  // Server addresses are capped at 200 characters.
  return editor_key(text, event, server_address_max_chars, control_has_focus, KeyAction::SaveServerUrl,
                    KeyAction::CloseServerEditor);
}

// ---- printer ----

PrinterKind kind_of(const PrinterTarget& target) noexcept {
  // Checks the variant's alternative; anything other than Network or Usb counts as no printer.
  if (std::holds_alternative<PrinterTarget::Network>(target.kind)) return PrinterKind::Network;
  if (std::holds_alternative<PrinterTarget::Usb>(target.kind)) return PrinterKind::Usb;
  return PrinterKind::None;
}

PrinterTarget default_target(PrinterKind kind) {
  switch (kind) {
    case PrinterKind::Network:
      return PrinterTarget{PrinterTarget::Network{std::string(default_printer_host), PrinterTarget::default_port}};
    case PrinterKind::Usb: return PrinterTarget{PrinterTarget::Usb{std::string(default_usb_path)}};
    case PrinterKind::None: break;
  }
  // The None kind gives a default-constructed target.
  return PrinterTarget{};
}

std::vector<PrinterKindChip> printer_kind_chips(platform::PlatformKind kind, const PrinterTarget& edited) {
  const PrinterKind current = kind_of(edited);
  std::vector<PrinterKindChip> chips;
  const auto add = [&](std::string label, PrinterKind k) {
    // The accessible name prefixes the label, and a chip is selected when its kind matches the
    // edited target's.
    chips.push_back(PrinterKindChip{label, "Yazıcı " + label, k, k == current});
  };
  add("Yok", PrinterKind::None);
  add("Ağ (TCP 9100)", PrinterKind::Network);
  // Off the kiosk the USB chip still appears when the edited target is already USB, so the current
  // choice stays visible and selected.
  if (kind == platform::PlatformKind::Kiosk || current == PrinterKind::Usb) add("USB", PrinterKind::Usb);
  return chips;
}

PrinterConfig choose_printer_kind(const PrinterConfig& edit, PrinterKind kind) {
  // Choosing the kind already in place returns the edit unchanged, so an address already typed
  // survives.
  if (kind == kind_of(edit.target)) return edit;
  // Another kind resets the target; e.g. a USB edit switched to Network becomes the default host
  // on the default port, with the same code page.
  return PrinterConfig{default_target(kind), edit.code_page};
}

std::vector<CodePageChip> code_page_chips(CodePage edited) {
  std::vector<CodePageChip> chips;
  const auto add = [&](std::string label, CodePage page) {
    chips.push_back(CodePageChip{label, "Kod sayfası " + label, page, page == edited});
  };
  add("PC857 (Türkçe)", CodePage::PC857);
  add("Harf çevirisi", CodePage::ASCII);
  return chips;
}

PrinterConfig choose_code_page(const PrinterConfig& edit, CodePage code_page) {
  // Only the code page changes; the target, typed address included, is kept.
  return PrinterConfig{edit.target, code_page};
}

std::optional<std::string> printer_address_text(const PrinterTarget& target) {
  if (const auto* usb = std::get_if<PrinterTarget::Usb>(&target.kind)) return "Aygıt " + usb->path;
  if (const auto* net = std::get_if<PrinterTarget::Network>(&target.kind)) {
    return fmt::format("Adres {}:{}", net->host, net->port);
  }
  return std::nullopt;
}

std::string printer_editor_text(const PrinterTarget& target) {
  if (const auto* usb = std::get_if<PrinterTarget::Usb>(&target.kind)) return usb->path;
  if (const auto* net = std::get_if<PrinterTarget::Network>(&target.kind)) {
    return fmt::format("{}:{}", net->host, net->port);
  }
  return {};
}

std::uint16_t parse_port(std::string_view text) noexcept {
  // At most one leading '+' is dropped, so a lone "+" falls to the default and "++1" is rejected
  // at its second '+'.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return PrinterTarget::default_port;
  std::uint32_t value = 0;
  // Any non-digit, such as '-' in "-1", gives the default port.
  for (const char c : text) {
    if (c < '0' || c > '9') return PrinterTarget::default_port;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Checking after each digit keeps the 32-bit value from overflowing: "70000" passes at 7000
    // and fails at 70000, giving the default.
    if (value > 65535) return PrinterTarget::default_port;
  }
  return static_cast<std::uint16_t>(value);
}

PrinterConfig apply_printer_address(const PrinterConfig& edit, std::string_view text, bool network) {
  const std::string_view trimmed = pos_core::utf8::trim_white_space(text);
  // For USB the trimmed text becomes the path as it stands, even when empty.
  if (!network) return PrinterConfig{PrinterTarget{PrinterTarget::Usb{std::string(trimmed)}}, edit.code_page};
  PrinterTarget::Network target{std::string(trimmed), PrinterTarget::default_port};
  if (const auto colon = trimmed.rfind(':'); colon != std::string_view::npos) {
    target.host = std::string(trimmed.substr(0, colon));
    target.port = parse_port(trimmed.substr(colon + 1));
  }
  return PrinterConfig{PrinterTarget{std::move(target)}, edit.code_page};
}

StatusLine printer_status_line(const PrinterStatus& status) {
  // alert is taken before the no-printer check, so queued receipts still show red when no printer
  // is set.
  const bool alert = !status.queued.empty();
  if (status.config.target.is_none()) return {"Yazıcı tanımlı değil.", alert};
  if (!status.queued.empty()) {
    const std::string error = status.last_error ? ": " + *status.last_error : std::string();
    // E.g. two queued receipts and a last error append that error after ": "; without an error
    // only the count shows.
    return {fmt::format("{} fiş basılamadı{}", status.queued.size(), error), true};
  }
  // An error with nothing queued shows as plain text, not red.
  if (status.last_error) return {*status.last_error, false};
  return {fmt::format("{} · hazır", status.config.target.describe()), false};
}

// ---- device, server and update ----

NetworkSection network_section(platform::PlatformKind kind, const pos_core::NetworkStatus& status) {
  // Only the kiosk gets the Wi-Fi button and a network state line; desktop kinds get only a hint,
  // when the platform gives one.
  if (kind == platform::PlatformKind::Kiosk) {
    return NetworkSection{"Wi-Fi ve ağ", std::nullopt, platform::network_label(status), true};
  }
  const auto hint = platform::network_hint(kind);
  return NetworkSection{"Ağ", hint ? std::optional<std::string>(std::string(*hint)) : std::nullopt, std::nullopt,
                        false};
}

bool keyboard_section_shown(std::uint8_t keyboard_kind) noexcept {
  // keyboard_always marks a build that forces the on-screen keyboard, and then there is no choice
  // to offer.
  return keyboard_kind != platform::keyboard_always;
}

std::optional<std::string> save_keyboard_preference(bool on, const std::optional<std::filesystem::path>& config_dir,
                                                    std::uint8_t keyboard_kind) {
  // With no configuration directory or a forced keyboard nothing is written and no error is
  // returned.
  if (!config_dir || keyboard_kind == platform::keyboard_always) return std::nullopt;
  platform::config::DesktopConfig config = platform::config::load_desktop_config(*config_dir);
  config.on_screen_keyboard = on;
  auto saved = platform::config::save_desktop_config(config, *config_dir);
  // A successful save yields no text, so the screen clears any earlier failure.
  if (saved) return std::nullopt;
  // The store's texts for file errors are the system's message alone, without the path.
  return fmt::format("Tercih kaydedilemedi: {}", saved.error().text());
}

std::vector<RotationChip> rotation_chips(std::uint16_t rotation) {
  std::vector<RotationChip> chips;
  // One chip per entry of rotations; e.g. a stored 90 selects the "90°" chip.
  for (const std::uint16_t degrees : rotations) {
    chips.push_back(RotationChip{fmt::format("{}°", degrees), fmt::format("Döndür {}", degrees), degrees,
                                 degrees == rotation});
  }
  return chips;
}

VersionSection version_section(platform::PlatformKind kind, const SettingsScreen& screen, const ReleaseInfo& release) {
  VersionSection section;
  section.app_line = "Duvo uygulaması " + screen.app_version;
  const bool kiosk = kind == platform::PlatformKind::Kiosk;
  // Without an image version the line shows a dash.
  if (kiosk) section.image_line = "İmaj " + screen.image_version.value_or("—");
  if (!screen.device_name.empty()) section.device_line = "Cihaz adı " + screen.device_name;
  // The kiosk looks only at the staged version and the desktop kinds only at the newer version, so
  // each kind ignores the other's field.
  if (kiosk) {
    if (release.staged_version) {
      section.update = UpdateKind::Install;
      section.update_text = "Güncelleme hazır: " + *release.staged_version;
    } else {
      section.update = UpdateKind::KioskCurrent;
      section.update_text = "Güncel. Yeni sürüm gün dönümünde kendiliğinden kurulur.";
    }
  } else if (release.newer_version) {
    section.update = UpdateKind::Download;
    section.update_text = "Yeni sürüm var: " + *release.newer_version;
  } else {
    section.update = UpdateKind::DesktopCurrent;
    section.update_text = "Güncel. Yeni sürüm çıkınca burada indirme bağlantısı görünür.";
  }
  return section;
}

std::string download_address(platform::PlatformKind kind, const ReleaseInfo& release) {
  // Only a web address goes to the browser: the catalogue is outside input.
  if (release.download_url && platform::openable_url(*release.download_url)) return *release.download_url;
  const auto panel = platform::default_server_url(kind);
  // Otherwise the download path is joined to the platform's default server address; with no
  // default, the path alone remains.
  return std::string(panel.value_or("")) + "/duvo/indir";
}

// ---- the whole screen ----

SettingsView settings_view(const SettingsProps& props, const SettingsLocal& local, const SettingsEnvironment& env) {
  SettingsView v;
  // The view is chosen first because the locked view returns below before any section is derived.
  v.view = choose_view(props.screen.unlocked, local.printer_editor_open, local.server_editor_open);
  v.message = props.screen.message;
  v.on_screen_keyboard = env.on_screen_keyboard;
  v.scrolls = platform::is_desktop(env.kind);

  // Until unlocked nothing of the settings is derived: the locked view shows none of it.
  if (v.view == SettingsViewKind::Locked) return v;

  v.network = network_section(env.kind, props.network_status);
  v.keyboard_section = keyboard_section_shown(env.keyboard_kind);
  v.server_address = props.screen.server_url;
  v.rotation_section = env.kind == platform::PlatformKind::Kiosk;
  // Rotation chips are built only on the kiosk, where the section shows.
  if (v.rotation_section) v.rotation = rotation_chips(props.screen.rotation);

  v.printer_kinds = printer_kind_chips(env.kind, local.printer_edit.target);
  v.printer_address = printer_address_text(local.printer_edit.target);
  v.code_pages = code_page_chips(local.printer_edit.code_page);
  v.printer_status = printer_status_line(props.printer_status);
  // Compares the whole edited config, code page included, with the saved one, so changing only the
  // code page also unsets "Kaydedildi".
  v.printer_saved = local.printer_edit == props.printer_status.config;

  // Any kind other than Network, including no printer, takes the USB field's caption and
  // placeholder.
  const bool network = kind_of(local.printer_edit.target) == PrinterKind::Network;
  const ui::FieldSpec field =
      ui::field_spec(network ? ui::FieldUse::PrinterNetworkAddress : ui::FieldUse::PrinterUsbDevice);
  v.printer_editor_caption = std::string(field.caption);
  v.printer_editor_placeholder = std::string(field.placeholder);

  v.version = version_section(env.kind, props.screen, props.release_info);
  v.confirming_unpair = local.confirming_unpair;
  v.keyboard_error = local.keyboard_error;
  return v;
}

}  // namespace pos_app::admin
