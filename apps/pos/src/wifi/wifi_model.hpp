#pragma once
// WifiPage's view model: the page's props from the published state, its local cells (wifi.hpp)
// and the commands its handlers give. The typed SSID, password and PIN are text cells owned
// here, which the on-screen keyboards type into; nothing else keeps a copy of them and nothing
// logs them (Commands announces a command by name only).
//
//   WifiModel { id: model }                     // in WifiPage.qml
//   Repeater { model: model.rows; WifiNetworkRow { … } }
//   PinPad { target: model.pin; maxLength: 8 }

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

#include "app/keyed_list_model.hpp"
#include "app/screen_model.hpp"
#include "interaction/cells.hpp"
#include "wifi/wifi.hpp"

namespace pos_app::wifi {

class WifiModel : public app::ScreenModel {
  Q_OBJECT
  QML_ELEMENT
  // {switchShown, wifiOn, stateText}
  Q_PROPERTY(QVariantMap header READ header_map NOTIFY headerChanged)
  // {label, notConnected, managed, rows: [{label, value}], unmanagedText}
  Q_PROPERTY(QVariantMap panel READ panel_map NOTIFY panelChanged)
  // {listText ("" while rows are shown), rescanLabel, bannerShown, bannerText, bannerColour,
  //  bannerError}
  Q_PROPERTY(QVariantMap body READ body_map NOTIFY bodyChanged)
  // key, ssid, accessibleName, here, fill, borderColour, borderWidth, level, barsName, colour,
  // statusLabel ("" for none), statusColour, connecting, securityLine, forgetName ("" when not
  // saved)
  Q_PROPERTY(pos_app::app::KeyedListModel* rows READ rows CONSTANT)
  // None 0, Connect 1, Forget 2, TurnOff 3.
  Q_PROPERTY(int dialogKind READ dialog_kind NOTIFY dialogChanged)
  // Connect: {title, securityLine, hidden, chips: [{value, label, accessibleName, selected}],
  //  passwordShown, openWarning, pinShown, focus, showPassword, error, hasError, idle, input
  //  (None 0, Text 1, Pin 2), keyboardLimit}
  // Forget, TurnOff: {title, text, pinShown, error, hasError, idle, confirmLabel}
  Q_PROPERTY(QVariantMap dialog READ dialog_map NOTIFY dialogChanged)
  // The cell the text keyboard types into now: the SSID or the password.
  Q_PROPERTY(pos_app::interaction::TextCell* keyboardTarget READ keyboard_target NOTIFY dialogChanged)
  Q_PROPERTY(pos_app::interaction::TextCell* ssid READ ssid CONSTANT)
  Q_PROPERTY(pos_app::interaction::TextCell* password READ password CONSTANT)
  Q_PROPERTY(pos_app::interaction::TextCell* pin READ pin CONSTANT)
  Q_PROPERTY(pos_app::interaction::BoolCell* keyboardSymbols READ keyboard_symbols CONSTANT)
  Q_PROPERTY(pos_app::interaction::BoolCell* keyboardShift READ keyboard_shift CONSTANT)

 public:
  explicit WifiModel(QObject* parent = nullptr);

  const WifiProps& props() const { return props_; }
  const WifiCells& cells() const { return cells_; }

  QVariantMap header_map() const { return header_map_; }
  QVariantMap panel_map() const { return panel_map_; }
  QVariantMap body_map() const { return body_map_; }
  app::KeyedListModel* rows() const { return rows_; }
  int dialog_kind() const { return static_cast<int>(cells_.dialog.value.index()); }
  QVariantMap dialog_map() const { return dialog_map_; }
  interaction::TextCell* keyboard_target() const;
  interaction::TextCell* ssid() const { return ssid_; }
  interaction::TextCell* password() const { return password_; }
  interaction::TextCell* pin() const { return pin_; }
  interaction::BoolCell* keyboard_symbols() const { return symbols_; }
  interaction::BoolCell* keyboard_shift() const { return shift_; }

  Q_INVOKABLE void leave();
  Q_INVOKABLE void toggleWifi();
  Q_INVOKABLE void rescan();
  Q_INVOKABLE void tapNetwork(const QString& key);
  Q_INVOKABLE void forgetNetwork(const QString& key);
  Q_INVOKABLE void openHiddenNetwork();
  Q_INVOKABLE void closeDialog();
  Q_INVOKABLE void focusField(int field);
  Q_INVOKABLE void chooseSecurity(int security);
  Q_INVOKABLE void toggleShowPassword();
  Q_INVOKABLE void submitConnect();
  Q_INVOKABLE void confirmForget();
  Q_INVOKABLE void confirmWifiOff();

 signals:
  void headerChanged();
  void panelChanged();
  void bodyChanged();
  void dialogChanged();

 protected:
  void take(const pos_core::controller::PosState& state) override;

 private:
  // After a handler or new props: the focus kept on a shown field, the text cells brought to
  // the cells' texts, the command (if any) sent, and what changed signalled.
  void settle(std::optional<Command> command = std::nullopt);
  void read_texts();
  void write_texts();
  void show_props();
  void show_dialog();

  WifiProps props_;
  WifiCells cells_;
  bool have_props_ = false;

  interaction::TextCell* ssid_;
  interaction::TextCell* password_;
  interaction::TextCell* pin_;
  interaction::BoolCell* symbols_;
  interaction::BoolCell* shift_;
  app::KeyedListModel* rows_;

  std::optional<Header> shown_header_;
  std::optional<ConnectionPanel> shown_panel_;
  QVariantMap header_map_, panel_map_, body_map_, dialog_map_;
  std::optional<ConnectView> shown_connect_;
  std::optional<ConfirmView> shown_confirm_;
  int shown_kind_ = -1;
};

}  // namespace pos_app::wifi
