#pragma once
// The settings screen's view model: its props from the published state, its own cells (the
// typed PIN and addresses, the edited printer setting, the open editors and the unpairing
// confirmation) and every press and key of its four views. It lives as long as one opening of
// the screen; the next opening starts from the first values again.
//
//   SettingsModel { id: model }                      // in SettingsPage.qml
//   PinPad { target: model.pin; maxLength: 8 }
//   Button { label: "Aç"; onPressed: model.submitPin() }

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "admin/settings.hpp"
#include "app/screen_model.hpp"
#include "interaction/cells.hpp"
#include "interaction/key_event_value.hpp"
#include "platform/platform.hpp"

namespace pos_app::ui {
class OnScreenKeyboard;
}

namespace pos_app::admin {

class SettingsModel : public app::ScreenModel {
  Q_OBJECT
  QML_ELEMENT
  // Everything the views show, as settings_view derives it; see view_to_variant.
  Q_PROPERTY(QVariantMap view READ view NOTIFY viewChanged)
  Q_PROPERTY(pos_app::interaction::TextCell* pin READ pin CONSTANT)
  Q_PROPERTY(pos_app::interaction::TextCell* printerText READ printer_text CONSTANT)
  Q_PROPERTY(pos_app::interaction::TextCell* serverText READ server_text CONSTANT)
  Q_PROPERTY(pos_app::interaction::BoolCell* keyboardSymbols READ keyboard_symbols CONSTANT)
  Q_PROPERTY(pos_app::interaction::BoolCell* keyboardShift READ keyboard_shift CONSTANT)

 public:
  explicit SettingsModel(QObject* parent = nullptr);

  // The platform facts and the on-screen-keyboard flag; from the engine when the model is
  // declared in QML, given by tests otherwise. A null flag counts as on.
  void set_environment(platform::Platform platform, ui::OnScreenKeyboard* keyboard);

  QVariantMap view() const { return view_variant_; }
  const SettingsView& current() const { return view_; }
  const std::optional<SettingsProps>& props() const { return props_; }
  const SettingsLocal& local() const { return local_; }

  interaction::TextCell* pin() const { return pin_; }
  interaction::TextCell* printer_text() const { return printer_text_; }
  interaction::TextCell* server_text() const { return server_text_; }
  interaction::BoolCell* keyboard_symbols() const { return keyboard_symbols_; }
  interaction::BoolCell* keyboard_shift() const { return keyboard_shift_; }

  // The locked view.
  Q_INVOKABLE void submitPin();
  Q_INVOKABLE void closeSettings();
  // One physical key for the view shown now; the layer has checked that it is on top.
  Q_INVOKABLE void key(const pos_app::interaction::KeyEventValue& event, bool controlHasFocus);
  // Whether the key submits the PIN (Enter in the locked view, while nothing else takes it):
  // the page then presses "Ayarları aç", so that the key counts as that button's press.
  Q_INVOKABLE bool isSubmitPinKey(const pos_app::interaction::KeyEventValue& event, bool controlHasFocus) const;

  // Printer.
  Q_INVOKABLE void choosePrinterKind(int kind);
  Q_INVOKABLE void chooseCodePage(int codePage);
  Q_INVOKABLE void openPrinterEditor();
  Q_INVOKABLE void applyPrinterAddress();
  Q_INVOKABLE void closePrinterEditor();
  Q_INVOKABLE void savePrinter();
  Q_INVOKABLE void printTestPage();

  // Device, server, update.
  Q_INVOKABLE void openNetwork();
  // `shownWhenPressed`: the flag as the switch showed it.
  Q_INVOKABLE void toggleOnScreenKeyboard(bool shownWhenPressed);
  Q_INVOKABLE void openServerEditor();
  Q_INVOKABLE void closeServerEditor();
  Q_INVOKABLE void saveServerUrl();
  Q_INVOKABLE void setRotation(int degrees);
  Q_INVOKABLE void installUpdate();
  Q_INVOKABLE void download();
  Q_INVOKABLE void askUnpairConfirmation();
  Q_INVOKABLE void cancelUnpair();
  Q_INVOKABLE void unpair();

  void componentComplete() override;

 signals:
  void viewChanged();

 protected:
  void take(const pos_core::controller::PosState& state) override;

 private:
  void set_local(SettingsLocal local);
  SettingsEnvironment environment() const;
  void rebuild();

  platform::Platform platform_ = platform::Platform::fallback();
  QPointer<ui::OnScreenKeyboard> keyboard_;
  QMetaObject::Connection keyboard_connection_;

  std::optional<SettingsProps> props_;
  SettingsLocal local_;
  bool printer_edit_seeded_ = false;
  SettingsView view_;
  QVariantMap view_variant_;

  interaction::TextCell* pin_;
  interaction::TextCell* printer_text_;
  interaction::TextCell* server_text_;
  interaction::BoolCell* keyboard_symbols_;
  interaction::BoolCell* keyboard_shift_;
};

QVariantMap view_to_variant(const SettingsView& view);

}  // namespace pos_app::admin
