/*
 * Backs the settings screen in QML from three inputs: this screen's props from the published state
 * (through take), the screen's own edits in a SettingsLocal, and the platform facts plus the
 * on-screen keyboard flag. Every change to any of them ends in rebuild, which derives a
 * SettingsView with settings_view and republishes the QVariantMap only when the view differs.
 * Presses either change the local state through set_local or send a Command to the controller.
 * Physical keys go through key to the handler of the view shown now, and its KeyAction is mapped
 * onto those same press methods.
 */
#include "admin/settings_model.hpp"

#include <QQmlEngine>
#include <QVariantList>

#include "app/qml_text.hpp"
#include "platform/platform_facts.hpp"
#include "ui/on_screen_keyboard.hpp"

namespace pos_app::admin {

namespace {

using app::qs;

}  // namespace

// Each optional value gets a separate has… flag beside its text, so QML need not infer absence
// from the converted string; enums go out as plain ints.
QVariantMap view_to_variant(const SettingsView& v) {
  QVariantList rotation;
  // int{...} makes the QVariant hold a plain int whatever the chip's integer type is, and the
  // braces reject a narrowing conversion at compile time.
  for (const RotationChip& chip : v.rotation) {
    rotation.append(QVariantMap{{"label", qs(chip.label)},
                                {"accessibleName", qs(chip.accessible_name)},
                                {"degrees", int{chip.degrees}},
                                {"selected", chip.selected}});
  }
  QVariantList kinds;
  // kind and codePage go out as the enum's ints, the same numbers choosePrinterKind and
  // chooseCodePage accept back from QML.
  for (const PrinterKindChip& chip : v.printer_kinds) {
    kinds.append(QVariantMap{{"label", qs(chip.label)},
                             {"accessibleName", qs(chip.accessible_name)},
                             {"kind", static_cast<int>(chip.kind)},
                             {"selected", chip.selected}});
  }
  QVariantList pages;
  for (const CodePageChip& chip : v.code_pages) {
    pages.append(QVariantMap{{"label", qs(chip.label)},
                             {"accessibleName", qs(chip.accessible_name)},
                             {"codePage", static_cast<int>(chip.code_page)},
                             {"selected", chip.selected}});
  }
  return QVariantMap{
      {"view", static_cast<int>(v.view)},
      {"hasMessage", v.message.has_value()},
      {"message", qs(v.message)},
      {"onScreenKeyboard", v.on_screen_keyboard},
      {"scrolls", v.scrolls},
      {"networkTitle", qs(v.network.title)},
      {"hasNetworkHint", v.network.hint.has_value()},
      {"networkHint", qs(v.network.hint)},
      {"networkState", qs(v.network.state)},
      {"wifiButton", v.network.wifi_button},
      {"keyboardSection", v.keyboard_section},
      {"hasKeyboardError", v.keyboard_error.has_value()},
      {"keyboardError", qs(v.keyboard_error)},
      {"serverAddress", qs(v.server_address)},
      {"rotationSection", v.rotation_section},
      {"rotation", rotation},
      {"printerKinds", kinds},
      {"hasPrinterAddress", v.printer_address.has_value()},
      {"printerAddress", qs(v.printer_address)},
      {"codePages", pages},
      {"printerStatus", qs(v.printer_status.text)},
      {"printerStatusAlert", v.printer_status.alert},
      {"printerSaved", v.printer_saved},
      {"printerEditorCaption", qs(v.printer_editor_caption)},
      {"printerEditorPlaceholder", qs(v.printer_editor_placeholder)},
      {"appLine", qs(v.version.app_line)},
      {"hasImageLine", v.version.image_line.has_value()},
      {"imageLine", qs(v.version.image_line)},
      {"hasDeviceLine", v.version.device_line.has_value()},
      {"deviceLine", qs(v.version.device_line)},
      {"update", static_cast<int>(v.version.update)},
      {"updateText", qs(v.version.update_text)},
      {"confirmingUnpair", v.confirming_unpair},
  };
}

SettingsModel::SettingsModel(QObject* parent)
    : app::ScreenModel(parent),
      pin_(new interaction::TextCell(this)),
      printer_text_(new interaction::TextCell(this)),
      server_text_(new interaction::TextCell(this)),
      keyboard_symbols_(new interaction::BoolCell(this)),
      keyboard_shift_(new interaction::BoolCell(this)) {
  // Built once here because rebuild publishes only when the view differs; if the first derived
  // view equalled the default one, view would otherwise stay an empty map.
  view_variant_ = view_to_variant(view_);
}

// The old connection is cut first so a keyboard given earlier no longer triggers rebuilds; rebuild
// runs at once because environment() reads both the platform and the keyboard.
void SettingsModel::set_environment(platform::Platform platform, ui::OnScreenKeyboard* keyboard) {
  platform_ = std::move(platform);
  QObject::disconnect(keyboard_connection_);
  keyboard_ = keyboard;
  if (keyboard_) {
    // The view depends on keyboard_->shown() through environment(), so each show or hide must
    // derive the view again.
    keyboard_connection_ = connect(keyboard_, &ui::OnScreenKeyboard::shownChanged, this, &SettingsModel::rebuild);
  }
  rebuild();
}

void SettingsModel::componentComplete() {
  // Outside a QML engine nothing is fetched: the fallback platform stays and there is no keyboard,
  // which environment() counts as shown. An engine without PlatformFacts also gets the fallback.
  if (QQmlEngine* engine = qmlEngine(this)) {
    platform::PlatformFacts* facts = platform::PlatformFacts::of(engine);
    set_environment(facts ? facts->get() : platform::Platform::fallback(), ui::OnScreenKeyboard::of(engine));
  }
  app::ScreenModel::componentComplete();
}

SettingsEnvironment SettingsModel::environment() const {
  // No keyboard, whether none was given or the QPointer cleared when it was destroyed, reads as
  // shown.
  return SettingsEnvironment{platform_.kind, platform_.keyboard_kind, !keyboard_ || keyboard_->shown()};
}

void SettingsModel::take(const pos_core::controller::PosState& state) {
  // While the screen goes away the part is already gone: keep showing the last props. (A copy
  // from before the screen opened can also come first.)
  std::optional<SettingsProps> next = settings_props(state);
  // Equal props are dropped so rebuild runs only when this screen's slice of the state really
  // changed.
  if (!next || next == props_) return;
  if (!printer_edit_seeded_) {
    // Edited from the saved setting of the moment the screen opened; never refreshed after.
    printer_edit_seeded_ = true;
    // local_ is written directly rather than through set_local because the rebuild below covers
    // both this and the new props at once.
    local_.printer_edit = next->printer_status.config;
  }
  props_ = std::move(next);
  rebuild();
}

void SettingsModel::set_local(SettingsLocal local) {
  if (local == local_) return;
  local_ = std::move(local);
  rebuild();
}

void SettingsModel::rebuild() {
  // Before any props arrive a default SettingsProps stands in, so the view still derives; an equal
  // result emits nothing.
  SettingsView next = settings_view(props_.value_or(SettingsProps{}), local_, environment());
  if (next == view_) return;
  view_ = std::move(next);
  view_variant_ = view_to_variant(view_);
  emit viewChanged();
}

// ---- locked view and keys ----

void SettingsModel::submitPin() {
  // Out of the cell first: the field is empty whatever the gate answers.
  std::string typed = pin_->value().toStdString();
  pin_->set_value(QString());
  send(submit_pin(typed));
}

void SettingsModel::closeSettings() { send(Command::CloseSettings{}); }

bool SettingsModel::isSubmitPinKey(const interaction::KeyEventValue& event, bool controlHasFocus) const {
  // Only the locked view has a PIN to submit; every other view answers false without asking the
  // handler.
  if (view_.view != SettingsViewKind::Locked) return false;
  std::string pin = pin_->value().toStdString();  // a copy: asking edits nothing
  return pin_on_key(pin, event.event(), controlHasFocus) == KeyAction::SubmitPin;
}

void SettingsModel::key(const interaction::KeyEventValue& event, bool controlHasFocus) {
  const interaction::KeyEvent& e = event.event();
  // Edits the view's field and writes it back when the key changed it.
  const auto edit = [&](interaction::TextCell* cell, auto handler) {
    std::string text = cell->value().toStdString();
    const KeyAction action = handler(text, e, controlHasFocus);
    const QString edited = QString::fromStdString(text);
    // Written back only when the text differs, so keys that leave the field unchanged do not set
    // the cell.
    if (edited != cell->value()) cell->set_value(edited);
    return action;
  };
  KeyAction action = KeyAction::None;
  switch (view_.view) {
    case SettingsViewKind::Locked: action = edit(pin_, pin_on_key); break;
    case SettingsViewKind::PrinterEditor: action = edit(printer_text_, printer_editor_on_key); break;
    case SettingsViewKind::ServerEditor: action = edit(server_text_, server_editor_on_key); break;
    // The main view has no text field; its handler decides from the key and whether the unpair
    // confirmation is showing.
    case SettingsViewKind::Main: action = settings_on_key(e, local_.confirming_unpair); break;
  }
  // Runs after the edit is written back, so for example SubmitPin reads the PIN with this key's
  // change already in it.
  switch (action) {
    case KeyAction::None: break;
    case KeyAction::SubmitPin: submitPin(); break;
    case KeyAction::CloseSettings: closeSettings(); break;
    case KeyAction::CloseUnpairConfirmation: cancelUnpair(); break;
    case KeyAction::ApplyPrinterAddress: applyPrinterAddress(); break;
    case KeyAction::ClosePrinterEditor: closePrinterEditor(); break;
    case KeyAction::SaveServerUrl: saveServerUrl(); break;
    case KeyAction::CloseServerEditor: closeServerEditor(); break;
  }
}

// ---- printer ----

void SettingsModel::choosePrinterKind(int kind) {
  // Numbers outside 0 through PrinterKind::Usb are ignored, so a bad value from QML leaves the
  // edit unchanged.
  if (kind < 0 || kind > static_cast<int>(PrinterKind::Usb)) return;
  // Copy, change one field, hand it to set_local; set_local skips the rebuild when the result
  // equals the current state.
  SettingsLocal next = local_;
  next.printer_edit = choose_printer_kind(local_.printer_edit, static_cast<PrinterKind>(kind));
  set_local(std::move(next));
}

void SettingsModel::chooseCodePage(int codePage) {
  // Only these two code pages are accepted; any other int is ignored.
  if (codePage != static_cast<int>(CodePage::PC857) && codePage != static_cast<int>(CodePage::ASCII)) return;
  SettingsLocal next = local_;
  next.printer_edit = choose_code_page(local_.printer_edit, static_cast<CodePage>(codePage));
  set_local(std::move(next));
}

void SettingsModel::openPrinterEditor() {
  // The text starts from the edited setting; whatever was typed and abandoned is dropped.
  printer_text_->set_value(QString::fromStdString(printer_editor_text(local_.printer_edit.target)));
  SettingsLocal next = local_;
  next.printer_editor_open = true;
  set_local(std::move(next));
}

void SettingsModel::applyPrinterAddress() {
  SettingsLocal next = local_;
  // Whether the text is read as a network address follows the kind chosen in the edited setting at
  // the moment of applying.
  const bool network = kind_of(local_.printer_edit.target) == PrinterKind::Network;
  next.printer_edit = apply_printer_address(local_.printer_edit, printer_text_->value().toStdString(), network);
  // Applying closes the editor; the address stays local until savePrinter sends the whole edit.
  next.printer_editor_open = false;
  set_local(std::move(next));
}

void SettingsModel::closePrinterEditor() {
  SettingsLocal next = local_;
  next.printer_editor_open = false;
  set_local(std::move(next));
}

// Sends the edited setting as a whole, with every kind, code page and address change made since
// the screen opened.
void SettingsModel::savePrinter() { send(Command::SavePrinter{local_.printer_edit}); }

void SettingsModel::printTestPage() { send(Command::PrintTestPage{}); }

// ---- device, server, update ----

void SettingsModel::openNetwork() { send(Command::OpenNetwork{}); }

void SettingsModel::toggleOnScreenKeyboard(bool shownWhenPressed) {
  // The argument is the state before the press, so the new state is its negation: pressed while
  // shown turns it off.
  const bool on = !shownWhenPressed;
  if (keyboard_) keyboard_->set_shown(on);  // every screen follows at once
  SettingsLocal next = local_;
  // The keyboard is switched before saving, so it changes even when saving reports an error; the
  // result lands in keyboard_error for the view.
  next.keyboard_error = save_keyboard_preference(on, platform_.config_dir, platform_.keyboard_kind);
  set_local(std::move(next));
}

void SettingsModel::openServerEditor() {
  // Starts from the server URL in the current props, or empty before any props arrived; earlier
  // typing is dropped.
  server_text_->set_value(props_ ? QString::fromStdString(props_->screen.server_url) : QString());
  SettingsLocal next = local_;
  next.server_editor_open = true;
  set_local(std::move(next));
}

void SettingsModel::closeServerEditor() {
  SettingsLocal next = local_;
  next.server_editor_open = false;
  set_local(std::move(next));
}

void SettingsModel::saveServerUrl() {
  // Sent as typed: the controller trims it and says what it refuses.
  send(Command::SaveServerUrl{server_text_->value().toStdString()});
  // Closes right after sending, without waiting for the controller's answer.
  closeServerEditor();
}

void SettingsModel::setRotation(int degrees) {
  // Bounds match std::uint16_t so the cast cannot wrap: for example -90 or 70000 are dropped
  // rather than sent.
  if (degrees < 0 || degrees > 65535) return;
  send(Command::SetRotation{static_cast<std::uint16_t>(degrees)});
}

void SettingsModel::installUpdate() { send(Command::InstallUpdate{}); }

void SettingsModel::download() {
  // Without props a default ReleaseInfo is passed.
  const std::string url = download_address(platform_.kind, props_ ? props_->release_info : ReleaseInfo{});
  // A platform with no open_url does nothing on this press.
  if (platform_.open_url) platform_.open_url(url);
}

void SettingsModel::askUnpairConfirmation() {
  // The confirmation is only local view state; nothing reaches the controller until unpair.
  SettingsLocal next = local_;
  next.confirming_unpair = true;
  set_local(std::move(next));
}

void SettingsModel::cancelUnpair() {
  SettingsLocal next = local_;
  next.confirming_unpair = false;
  set_local(std::move(next));
}

// Sends regardless of confirming_unpair; the confirmation step is kept by the view, not checked
// here.
void SettingsModel::unpair() { send(Command::Unpair{}); }

}  // namespace pos_app::admin
