/*
 * Connects the pure Wi-Fi page functions to QML by holding the page's cells and the latest props.
 * take() turns each published state into props, applies a command's answer to the cells when the
 * answer count or error changed, and redraws. Each press handler runs its pure handler on cells_
 * and then settle(), which corrects the focus, pushes the texts to the keyboard cells, rebuilds
 * the header, panel, body, rows and dialog maps, and only then sends the command, if any. A change
 * signal fires only for a map that really changed.
 */
#include "wifi/wifi_model.hpp"
#include "app/qml_text.hpp"

#include <QColor>

#include <type_traits>

namespace pos_app::wifi {

namespace {

using app::qs;

// Both dialog maps start from these entries, so QML reads the error line the same way in every
// dialog; with no error the text is an empty string and "hasError" is false.
QVariantMap error_entries(const std::optional<std::string>& error) {
  return QVariantMap{{"error", error ? qs(*error) : QString()}, {"hasError", error.has_value()}};
}

// A chip's "value" is the WifiSecurity number, which chooseSecurity casts back; "hidden" means the
// SSID field is shown.
QVariantMap connect_map(const ConnectView& view) {
  QVariantList chips;
  for (const auto& chip : view.chips) {
    chips.append(QVariantMap{{"value", static_cast<int>(chip.security)},
                             {"label", qs(chip.label)},
                             {"accessibleName", qs(chip.accessible_name)},
                             {"selected", chip.selected}});
  }
  QVariantMap map = error_entries(view.error);
  map.insert({{"title", qs(view.title)},
              {"securityLine", qs(view.security_line)},
              {"hidden", view.fields.ssid},
              {"chips", chips},
              {"passwordShown", view.fields.password},
              {"openWarning", view.open_warning},
              {"pinShown", view.fields.pin},
              {"focus", static_cast<int>(view.focus)},
              {"idle", view.idle},
              {"input", static_cast<int>(view.input)},
              {"keyboardField", static_cast<int>(view.keyboard_target)},
              {"keyboardLimit", static_cast<int>(view.keyboard_limit)}});
  return map;
}

QVariantMap confirm_map(const ConfirmView& view) {
  QVariantMap map = error_entries(view.error);
  map.insert({{"title", qs(view.title)},
              {"text", qs(view.text)},
              {"pinShown", view.pin},
              {"idle", view.idle},
              {"confirmLabel", qs(view.confirm_label)}});
  return map;
}

// Assigns and tells whether the map changed.
bool replace(QVariantMap& held, QVariantMap next) {
  // An equal map returns false, so the caller emits no change signal and QML bindings are not
  // re-evaluated on every settle.
  if (held == next) return false;
  held = std::move(next);
  return true;
}

}  // namespace

// The text and bool cells and the row model take this as parent. The role names must stay in the
// same order as the values each row gives in show_props.
WifiModel::WifiModel(QObject* parent)
    : app::ScreenModel(parent),
      ssid_(new interaction::TextCell(this)),
      password_(new interaction::TextCell(this)),
      pin_(new interaction::TextCell(this)),
      symbols_(new interaction::BoolCell(this)),
      shift_(new interaction::BoolCell(this)),
      rows_(new app::KeyedListModel({"ssid", "accessibleName", "here", "fill", "borderColour", "borderWidth", "level",
                                     "barsName", "colour", "statusLabel", "statusColour", "connecting",
                                     "securityLine", "forgetName"},
                                    this)) {
  // The keyboards type into the cells; the handlers read the typed texts from cells_.
  connect(ssid_, &interaction::TextCell::valueChanged, this,
          [this] { cells_.ssid_text = ssid_->value().toStdString(); });
  connect(password_, &interaction::TextCell::valueChanged, this,
          [this] { cells_.password_text = password_->value().toStdString(); });
  connect(pin_, &interaction::TextCell::valueChanged, this, [this] { cells_.pin_text = pin_->value().toStdString(); });
  // Draws the page once before any state arrives, so QML starts from filled maps.
  settle();
}

interaction::TextCell* WifiModel::keyboard_target() const {
  // Any focus other than the password, the PIN included, gives the SSID cell.
  return cells_.focus == Field::Password ? password_ : ssid_;
}


void WifiModel::take(const pos_core::controller::PosState& state) {
  WifiProps next = wifi_props(state);
  // A state that changes nothing on this page returns here; the first state always passes.
  if (have_props_ && next == props_) return;
  // The first props only set a baseline, so answers counted before the screen mounted never end a
  // wait. For example, answers going from 4 to 5, or a new error, counts as an answer.
  const bool answered = have_props_ && (next.answers != props_.answers || next.error != props_.error);
  props_ = std::move(next);
  have_props_ = true;
  // Applied before settle so that a closed dialog and an emptied PIN show in the same redraw.
  if (answered) apply_command_result(cells_, props_);
  settle();
}

void WifiModel::settle(std::optional<Command> command) {
  // The focus is corrected first because write_texts, the dialog map and keyboard_target all read
  // it.
  keep_focus_on_shown_field(cells_, props_.pin_required);
  // Pushes the cells' texts back into the keyboard cells, so a PIN or password emptied by a
  // handler also clears what the keyboard shows.
  write_texts();
  show_props();
  show_dialog();
  if (command) send(std::move(*command));
}

void WifiModel::write_texts() {
  ssid_->set_value(qs(cells_.ssid_text));
  password_->set_value(qs(cells_.password_text));
  pin_->set_value(qs(cells_.pin_text));
}

void WifiModel::show_props() {
  const Header head = header(props_.status);
  if (replace(header_map_, QVariantMap{{"switchShown", head.switch_shown},
                                       {"wifiOn", head.wifi_on},
                                       {"stateText", qs(head.state_text)}})) {
    emit headerChanged();
  }

  const ConnectionPanel panel = connection_panel(props_.status);
  QVariantList detail;
  for (const auto& row : panel.rows) detail.append(QVariantMap{{"label", qs(row.label)}, {"value", qs(row.value)}});
  if (replace(panel_map_, QVariantMap{{"label", qs(panel.label)},
                                      {"notConnected", panel.not_connected},
                                      {"managed", !panel.unmanaged_text.has_value()},
                                      {"rows", detail},
                                      {"unmanagedText", qs(panel.unmanaged_text.value_or(""))}})) {
    emit panelChanged();
  }

  const std::optional<std::string> text = list_text(props_);
  const std::optional<Banner> line = banner(props_);
  if (replace(body_map_, QVariantMap{{"listText", qs(text.value_or(""))},
                                     {"rescanLabel", qs(rescan_label(props_.loading))},
                                     {"bannerShown", line.has_value()},
                                     {"bannerText", line ? qs(line->text) : QString()},
                                     {"bannerColour", ui::to_qcolor(line ? line->colour : palette::ink)},
                                     {"bannerError", line && line->error}})) {
    emit bodyChanged();
  }

  std::vector<app::KeyedListModel::Row> rows;
  // A list text stands in for the rows, so the row list is synced empty then.
  if (!text) {
    for (const auto& row : network_rows(props_)) {
      // The row key is the network's id, which tapNetwork and forgetNetwork get back to find the
      // network.
      rows.push_back({qs(row.key),
                      {qs(row.ssid), qs(row.accessible_name), row.here, ui::to_qcolor(row.fill), ui::to_qcolor(row.border),
                       row.border_width, row.level, qs(row.bars_name),
                       ui::to_qcolor(row.colour), row.status ? qs(row.status->label) : QString(),
                       ui::to_qcolor(row.status ? row.status->colour : palette::grey), row.connecting.has_value(),
                       qs(row.security_line), qs(row.forget_name.value_or(""))}});
    }
  }
  rows_->sync(std::move(rows));
}

void WifiModel::show_dialog() {
  QVariantMap map;
  // For None no branch runs, so the map holds only the kind and "showPassword".
  std::visit(
      [&](const auto& dialog) {
        using D = std::decay_t<decltype(dialog)>;
        if constexpr (std::is_same_v<D, WifiDialog::Connect>) {
          map = connect_map(connect_view(dialog, cells_, props_));
        } else if constexpr (std::is_same_v<D, WifiDialog::Forget>) {
          map = confirm_map(forget_view(dialog, cells_, props_));
        } else if constexpr (std::is_same_v<D, WifiDialog::TurnOff>) {
          map = confirm_map(wifi_off_view(cells_, props_));
        }
      },
      cells_.dialog.value);
  map.insert("kind", dialog_kind());
  map.insert("showPassword", cells_.show_password);
  if (replace(dialog_map_, std::move(map))) emit dialogChanged();
}

// Leave and rescan change no cell, so they send without a redraw.
void WifiModel::leave() { send(wifi::leave()); }

void WifiModel::toggleWifi() { settle(toggle_wifi(cells_, props_)); }

void WifiModel::rescan() { send(wifi::rescan()); }

void WifiModel::tapNetwork(const QString& key) {
  // The key is looked up in the current props; a row whose network is no longer listed gives null
  // and the press is ignored.
  const WifiNetwork* network = network_by_key(props_, key.toStdString());
  if (network == nullptr) return;
  settle(tap_network(cells_, *network));
}

void WifiModel::forgetNetwork(const QString& key) {
  const WifiNetwork* network = network_by_key(props_, key.toStdString());
  if (network == nullptr) return;
  settle(forget(cells_, *network, props_.pin_required));
}

void WifiModel::openHiddenNetwork() {
  open_hidden_network(cells_);
  settle();
}

void WifiModel::closeDialog() {
  close_dialog(cells_);
  settle();
}

void WifiModel::focusField(int field) {
  // Only the three Field numbers, 0 to 2, are accepted.
  if (field < 0 || field > 2) return;
  focus_field(cells_, static_cast<Field>(field));
  settle();
}

void WifiModel::chooseSecurity(int security) {
  // The chips offer Wpa2, Wpa3 and Open; an enterprise network cannot be joined from the till.
  if (security < 0 || security >= static_cast<int>(WifiSecurity::Enterprise)) return;
  choose_security(cells_, static_cast<WifiSecurity>(security));
  settle();
}

void WifiModel::toggleShowPassword() {
  toggle_show_password(cells_);
  settle();
}

// settle sends the connect command only when every check passed; otherwise it just shows the
// dialog's error line.
void WifiModel::submitConnect() { settle(submit_connect(cells_, props_)); }

void WifiModel::confirmForget() { settle(confirm_forget(cells_, props_)); }

void WifiModel::confirmWifiOff() { settle(confirm_wifi_off(cells_, props_)); }

}  // namespace pos_app::wifi
