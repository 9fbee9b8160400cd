/*
 * Holds the Wi-Fi screen's logic as plain functions over two inputs. WifiProps is copied from the
 * controller's published state by wifi_props; WifiCells holds the screen's own dialog, field
 * texts, focus, form error and pending marker. Handlers change the cells and return the Command to
 * send, if any, while the view builders only read. A submit stores the current answers value in
 * pending. apply_command_result must then see each new props, so that once that value moves the
 * dialog either shows the controller's error or closes.
 */
#include "wifi/wifi.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "platform/platform.hpp"
#include "utf8.hpp"

namespace pos_app::wifi {

using pos_core::network::ConnectionKind;
// Networks are kept and sent by their SSID's bytes; only what is shown is text.
using pos_core::network::ssid_text;

namespace {

// The least PIN length pin_missing accepts, counted in characters, not bytes.
constexpr unsigned min_pin_chars = 4;
// Shown in place of a value that is absent or empty.
constexpr std::string_view missing = "\u2014";

std::string or_dash(const std::optional<std::string>& text) {
  // A missing value and an empty one both give the dash.
  return text && !text->empty() ? *text : std::string(missing);
}

// The gap goes only between parts: {"a", "b"} with ", " gives "a, b", one part gives that part,
// and none gives "".
std::string joined(const std::vector<std::string>& parts, std::string_view gap) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += gap;
    out += part;
  }
  return out;
}

// The PIN check of every dialog; the controller checks the PIN itself, this only asks for one.
bool pin_missing(const WifiCells& cells, const WifiProps& props) {
  // Only counts when a PIN is required: "123" is missing, "1234" is not.
  return props.pin_required && pos_core::utf8::count(cells.pin_text) < min_pin_chars;
}

std::optional<std::string> pin_of(const WifiCells& cells, const WifiProps& props) {
  // Without a required PIN the command carries none, even if the PIN field holds text.
  if (!props.pin_required) return std::nullopt;
  return cells.pin_text;
}

// Keys for the rows: the network's id, its SSID without one; a repeated key gets the number
// of its repetition, so every listed network has a row.
std::vector<std::string> row_keys(const std::vector<WifiNetwork>& networks) {
  std::vector<std::string> keys;
  keys.reserve(networks.size());
  for (const auto& network : networks) {
    // With no id, the key comes from the SSID. Two networks with no id and SSID "Cafe" get
    // "ssid:Cafe" and "ssid:Cafe#2", and a third gets "ssid:Cafe#3".
    std::string base = network.id.empty() ? "ssid:" + network.ssid : network.id;
    std::string key = base;
    for (int n = 2; std::find(keys.begin(), keys.end(), key) != keys.end(); ++n) key = fmt::format("{}#{}", base, n);
    keys.push_back(std::move(key));
  }
  return keys;
}

}  // namespace

WifiProps wifi_props(const pos_core::controller::PosState& state) {
  WifiProps props;
  // The status is copied even with no network screen open; every other field then keeps its
  // default.
  props.status = state.network;
  if (const auto& screen = state.network_screen) {
    props.networks = screen->networks;
    props.connecting = screen->connecting;
    props.error = screen->error;
    props.answers = screen->completed;
    props.loading = screen->scanning;
    props.pin_required = screen->pin_required;
  }
  // The screen's flag is what the controller knew when the screen opened (during pairing: no
  // PIN yet); once a snapshot is loaded, the controller asks for the PIN exactly when that
  // snapshot carries a PIN hash, so the dialogs follow it while the screen stays open.
  if (const pos_core::Snapshot* snapshot = state.phase.snapshot(); snapshot && state.network_screen) {
    props.pin_required = snapshot->device.pin_hash.has_value();
  }
  return props;
}

// ---- security ----

bool needs_password(WifiSecurity security) noexcept {
  // Open and Enterprise take no password here; Enterprise networks are refused before any dialog
  // opens.
  return security == WifiSecurity::Wpa2 || security == WifiSecurity::Wpa3 || security == WifiSecurity::Wpa2Wpa3;
}

std::string_view security_label(WifiSecurity security) noexcept {
  switch (security) {
    case WifiSecurity::Open: return "Açık";
    case WifiSecurity::Wpa2: return "WPA2";
    case WifiSecurity::Wpa3: return "WPA3";
    case WifiSecurity::Wpa2Wpa3: return "WPA2/WPA3";
    case WifiSecurity::Enterprise: break;
  }
  // Enterprise, and any value outside the enum, get the unsupported label.
  return "Desteklenmiyor";
}

// ---- handlers ----

void open_dialog(WifiCells& cells, WifiDialog dialog) {
  // Every dialog starts with blank texts, a hidden password and no error, so nothing typed for one
  // network carries into the next.
  cells.show_password = false;
  cells.ssid_text.clear();
  cells.password_text.clear();
  cells.pin_text.clear();
  cells.form_error.reset();
  // Focus defaults to the PIN. A hidden network focuses the name and a secured one the password;
  // open networks and the Forget and TurnOff dialogs keep the PIN.
  cells.focus = Field::Pin;
  if (const auto* connect = dialog.get_if<WifiDialog::Connect>()) {
    if (connect->hidden) {
      cells.focus = Field::Ssid;
    } else if (needs_password(connect->security)) {
      cells.focus = Field::Password;
    }
  }
  cells.dialog = std::move(dialog);
}

void close_dialog(WifiCells& cells) {
  // Dropping pending means a late answer can no longer close a dialog or set an error through
  // apply_command_result.
  cells.pending.reset();
  cells.dialog = WifiDialog::None{};
}

Command leave() { return Command::CloseNetwork{}; }

std::optional<Command> toggle_wifi(WifiCells& cells, const WifiProps& props) {
  // Turning Wi-Fi on never asks for a PIN; only turning it off can.
  if (!props.status.wifi_enabled) return Command::SetWifiEnabled{true, std::nullopt};
  // With a PIN required, turning off goes through the TurnOff dialog and confirm_wifi_off, and
  // nothing is sent yet.
  if (props.pin_required) {
    open_dialog(cells, WifiDialog::TurnOff{});
    return std::nullopt;
  }
  return Command::SetWifiEnabled{false, std::nullopt};
}

Command rescan() { return Command::RescanNetworks{}; }

std::optional<Command> tap_network(WifiCells& cells, const WifiNetwork& network) {
  // Tapping the active network or an Enterprise one does nothing; a saved one reconnects at once,
  // with no dialog.
  if (network.security == WifiSecurity::Enterprise || network.active) return std::nullopt;
  if (network.saved_id) return Command::ConnectSavedNetwork{network.ssid};
  open_dialog(cells, WifiDialog::Connect{network.ssid, network.id, false, network.security});
  return std::nullopt;
}

std::optional<Command> forget(WifiCells& cells, const WifiNetwork& network, bool pin_required) {
  // Forgetting the active network asks for confirmation even without a PIN; other networks go
  // through the dialog only when a PIN is required.
  if (network.active || pin_required) {
    open_dialog(cells, WifiDialog::Forget{network.ssid, network.active});
    return std::nullopt;
  }
  return Command::ForgetNetwork{network.ssid, std::nullopt};
}

void open_hidden_network(WifiCells& cells) {
  // A hidden network starts at WPA2, the first chip; choose_security can change it.
  open_dialog(cells, WifiDialog::Connect{"", std::nullopt, true, WifiSecurity::Wpa2});
}

void focus_field(WifiCells& cells, Field field) { cells.focus = field; }

void choose_security(WifiCells& cells, WifiSecurity security) {
  if (!cells.dialog.is<WifiDialog::Connect>()) return;
  // Rebuilds the dialog as a hidden one with the new security. The typed name stays, because it
  // lives in the cells.
  cells.dialog = WifiDialog::Connect{"", std::nullopt, true, security};
}

void toggle_show_password(WifiCells& cells) { cells.show_password = !cells.show_password; }

std::optional<Command> submit_connect(WifiCells& cells, const WifiProps& props) {
  const auto* dialog = cells.dialog.get_if<WifiDialog::Connect>();
  // Refuses while its own earlier command is pending or the controller is connecting, so a
  // repeated tap cannot send twice.
  if (dialog == nullptr || !idle(cells, props)) return std::nullopt;
  const std::string ssid =
      dialog->hidden ? std::string(pos_core::utf8::trim_white_space(cells.ssid_text)) : dialog->ssid;
  if (ssid.empty()) {
    cells.form_error = "Ağ adını girin.";
    return std::nullopt;
  }
  const bool password = needs_password(dialog->security);
  // Checks run in the order name, password, PIN; the first failure sets form_error and sends
  // nothing.
  if (password && !pos_core::network::valid_password(cells.password_text)) {
    cells.form_error = "Parola 8–63 karakter olmalı.";
    return std::nullopt;
  }
  if (pin_missing(cells, props)) {
    cells.form_error = "Duvo PIN'ini girin.";
    return std::nullopt;
  }
  cells.form_error.reset();
  // Records the answers value at send time; apply_command_result reads any later change as this
  // command's answer.
  cells.pending = props.answers;
  Command::ConnectNetwork command;
  command.ssid = ssid;
  // The password goes only with a secured network, so text typed before choosing Open is not sent.
  if (password) command.password = cells.password_text;
  command.id = dialog->id;
  command.pin = pin_of(cells, props);
  command.security = dialog->security;
  return command;
}

std::optional<Command> confirm_forget(WifiCells& cells, const WifiProps& props) {
  const auto* dialog = cells.dialog.get_if<WifiDialog::Forget>();
  if (dialog == nullptr || !idle(cells, props)) return std::nullopt;
  if (pin_missing(cells, props)) {
    cells.form_error = "Duvo PIN'ini girin.";
    return std::nullopt;
  }
  cells.pending = props.answers;
  return Command::ForgetNetwork{dialog->ssid, pin_of(cells, props)};
}

std::optional<Command> confirm_wifi_off(WifiCells& cells, const WifiProps& props) {
  if (!cells.dialog.is<WifiDialog::TurnOff>() || !idle(cells, props)) return std::nullopt;
  if (pin_missing(cells, props)) {
    cells.form_error = "Duvo PIN'ini girin.";
    return std::nullopt;
  }
  cells.pending = props.answers;
  return Command::SetWifiEnabled{false, pin_of(cells, props)};
}

void apply_command_result(WifiCells& cells, const WifiProps& props) {
  // Nothing happens without a pending command, or while the answers value still equals the one
  // recorded at submit.
  if (!cells.pending || *cells.pending == props.answers) return;
  cells.pending.reset();
  // The PIN is cleared on failure as well as success, so a retry needs it again; the password is
  // kept on failure and cleared on success.
  cells.pin_text.clear();
  if (props.error) {
    cells.form_error = *props.error;
    return;
  }
  cells.form_error.reset();
  cells.password_text.clear();
  cells.dialog = WifiDialog::None{};
}

bool idle(const WifiCells& cells, const WifiProps& props) noexcept {
  // Both its own pending command and a connection the controller is making for any reason block
  // new submits.
  return !cells.pending && !props.connecting;
}

ShownFields shown_fields(const WifiDialog::Connect& dialog, bool pin_required) noexcept {
  return ShownFields{dialog.hidden, needs_password(dialog.security), pin_required};
}

void keep_focus_on_shown_field(WifiCells& cells, bool pin_required) {
  const auto* dialog = cells.dialog.get_if<WifiDialog::Connect>();
  if (dialog == nullptr) return;
  const ShownFields shown = shown_fields(*dialog, pin_required);
  // The focused field can vanish. For example, picking Open on a hidden network hides the
  // password.
  const bool focused_shown = (cells.focus == Field::Ssid && shown.ssid) ||
                             (cells.focus == Field::Password && shown.password) ||
                             (cells.focus == Field::Pin && shown.pin);
  if (focused_shown || !shown.any()) return;
  // Falls back to the first shown field, in the order name, password, PIN. With no field shown,
  // focus is left as it was.
  if (shown.ssid) {
    cells.focus = Field::Ssid;
  } else if (shown.password) {
    cells.focus = Field::Password;
  } else {
    cells.focus = Field::Pin;
  }
}

// ---- the page ----

Header header(const NetworkStatus& status) {
  Header out;
  // An unmanaged device gets no switch and no state text.
  if (!status.managed) return out;
  out.switch_shown = true;
  out.wifi_on = status.wifi_enabled;
  out.state_text = status.wifi_enabled ? "Wi-Fi açık" : "Wi-Fi kapalı";
  return out;
}

ConnectionPanel connection_panel(const NetworkStatus& status) {
  ConnectionPanel panel;
  panel.label = platform::network_label(status);
  // Not connected means no connection kind is known.
  panel.not_connected = !status.kind.has_value();
  // An unmanaged device shows only the label and a notice, no detail rows.
  if (!status.managed) {
    panel.unmanaged_text = "NetworkManager bu cihazda bulunamadı; ağ buradan yönetilemiyor.";
    return panel;
  }
  // Any missing value shows the dash; several DNS servers are joined with commas.
  panel.rows = {
      {"IPv4 adresi", or_dash(status.ipv4)},
      {"Ağ geçidi", or_dash(status.gateway)},
      {"DNS", status.dns.empty() ? std::string(missing) : joined(status.dns, ", ")},
      {"MAC", or_dash(status.mac)},
      {"Ethernet kablosu", status.ethernet_carrier ? "Takılı" : "Takılı değil"},
  };
  return panel;
}

std::optional<Banner> banner(const WifiProps& props) {
  if (props.connecting) {
    // Connecting takes precedence over an error, so only one banner shows at a time.
    return Banner{fmt::format("“{}” ağına bağlanılıyor… (en çok 30 sn)", ssid_text(*props.connecting)), palette::amber,
                  false};
  }
  if (props.error) return Banner{fmt::format("Bağlanılamadı: {}", *props.error), palette::red, true};
  return std::nullopt;
}

int signal_level(std::uint8_t signal) noexcept {
  // Treats the signal as a percentage: 0–24 is level 0, 25–49 is 1, 50–74 is 2, and 75 or more,
  // values above 100 included, is 3.
  if (signal < 25) return 0;
  if (signal < 50) return 1;
  if (signal < 75) return 2;
  return 3;
}

NetworkRow network_row(const WifiNetwork& network, const std::optional<std::string>& connecting) {
  const bool enterprise = network.security == WifiSecurity::Enterprise;
  NetworkRow row;
  // A provisional key; network_rows replaces it with the deduplicated one.
  row.key = network.id.empty() ? "ssid:" + network.ssid : network.id;
  row.ssid = ssid_text(network.ssid);
  row.accessible_name = fmt::format("Ağ {}", row.ssid);
  // Compared by SSID, so every listed row with the SSID being joined is marked.
  row.here = connecting == network.ssid;
  row.fill = row.here ? palette::highlight_fill : palette::white;
  row.border = row.here ? palette::primary : palette::border;
  row.border_width = row.here ? 2 : 1;
  row.level = signal_level(network.signal);
  // Levels 0–3 are named 1 to 4 of 4.
  row.bars_name = fmt::format("Sinyal {} / 4", row.level + 1);
  row.colour = enterprise ? palette::grey : palette::ink;
  if (network.active) {
    // Active wins over saved; a network that is neither shows no status chip.
    row.status = StatusChip{"Bağlı", palette::green};
  } else if (network.saved_id) {
    row.status = StatusChip{"Kayıtlı", palette::grey};
  }
  if (row.here) row.connecting = StatusChip{"Bağlanıyor…", palette::amber};
  row.security_line = enterprise ? std::string("Kurumsal ağ · Desteklenmiyor")
                                 : fmt::format("{} · %{}", security_label(network.security),
                                               static_cast<unsigned>(network.signal));
  // Only saved networks get a forget name.
  if (network.saved_id) row.forget_name = fmt::format("Unut {}", row.ssid);
  return row;
}

std::vector<NetworkRow> network_rows(const WifiProps& props) {
  // Keys are built over the whole list, so they line up by index with the networks and match what
  // network_by_key computes.
  const std::vector<std::string> keys = row_keys(props.networks);
  std::vector<NetworkRow> rows;
  rows.reserve(props.networks.size());
  for (std::size_t i = 0; i < props.networks.size(); ++i) {
    NetworkRow row = network_row(props.networks[i], props.connecting);
    row.key = keys[i];
    rows.push_back(std::move(row));
  }
  return rows;
}

std::optional<std::string> list_text(const WifiProps& props) {
  // The Wi-Fi-off text wins over the list, even if networks are still listed.
  if (props.status.managed && !props.status.wifi_enabled) return "Wi-Fi kapalı. Ağları görmek için sağ üstten açın.";
  if (!props.networks.empty()) return std::nullopt;
  if (props.loading) return "Ağlar taranıyor…";
  return "Ağ bulunamadı. Yenile'ye dokunun.";
}

std::string_view rescan_label(bool loading) noexcept { return loading ? "Taranıyor…" : "Yenile"; }

const WifiNetwork* network_by_key(const WifiProps& props, std::string_view key) {
  // Rebuilds the same keys as network_rows, so a row's key finds its network while the list is
  // unchanged; otherwise the result is null.
  const std::vector<std::string> keys = row_keys(props.networks);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == key) return &props.networks[i];
  }
  return nullptr;
}

// ---- dialogs ----

ConnectView connect_view(const WifiDialog::Connect& dialog, const WifiCells& cells, const WifiProps& props) {
  ConnectView view;
  view.title = dialog.hidden ? std::string("Gizli ağa bağlan") : ssid_text(dialog.ssid);
  view.security_line = dialog.security == WifiSecurity::Open
                           ? std::string("Açık ağ")
                           : fmt::format("Güvenlik: {}", security_label(dialog.security));
  view.fields = shown_fields(dialog, props.pin_required);
  if (dialog.hidden) {
    // Only hidden networks offer chips, in the order WPA2, WPA3, Open, with the current security
    // marked selected.
    for (WifiSecurity security : {WifiSecurity::Wpa2, WifiSecurity::Wpa3, WifiSecurity::Open}) {
      const std::string label(security_label(security));
      view.chips.push_back(SecurityChip{security, label, "Güvenlik " + label, security == dialog.security});
    }
  }
  // The warning shows whenever there is no password field, that is, for an open network.
  view.open_warning = !view.fields.password;
  view.focus = cells.focus;
  view.error = cells.form_error;
  view.idle = idle(cells, props);
  // The keyboard is given only when idle and some field is shown; while a command is pending, no
  // input is offered.
  if (view.idle && view.fields.any()) {
    if (cells.focus == Field::Pin) {
      view.input = Input::Pin;
      view.keyboard_target = Field::Pin;
      view.keyboard_limit = pin_limit;
    } else {
      view.input = Input::Text;
      // Any focus other than Pin or Password targets the network name with its limit.
      view.keyboard_target = cells.focus == Field::Password ? Field::Password : Field::Ssid;
      view.keyboard_limit = cells.focus == Field::Password ? password_limit : ssid_limit;
    }
  }
  return view;
}

ConfirmView forget_view(const WifiDialog::Forget& dialog, const WifiCells& cells, const WifiProps& props) {
  ConfirmView view;
  view.title = fmt::format("“{}” ağını unut", ssid_text(dialog.ssid));
  view.text = dialog.connected ? "Bu ağ şu an kullanılıyor. Unutulursa duvo bağlantısını kaybedecek."
                               : "Kayıtlı parola silinir; yeniden bağlanmak için parola gerekir.";
  // The PIN field shows only when one is required; the controller still checks the PIN itself.
  view.pin = props.pin_required;
  view.error = cells.form_error;
  view.idle = idle(cells, props);
  view.confirm_label = "Bu ağı unut";
  return view;
}

ConfirmView wifi_off_view(const WifiCells& cells, const WifiProps& props) {
  ConfirmView view;
  view.title = "Wi-Fi kapatılsın mı?";
  view.text = "Ethernet kablosu takılı değilse duvo bağlantısını kaybedecek.";
  view.pin = props.pin_required;
  view.error = cells.form_error;
  view.idle = idle(cells, props);
  view.confirm_label = "Wi-Fi'yi kapat";
  return view;
}

}  // namespace pos_app::wifi
