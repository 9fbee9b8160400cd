#pragma once
// The kiosk's Wi-Fi and network screen without a window: its props, its local cells (the open
// dialog, the typed texts, the awaited answer, the dialog's error line), the press handlers
// that change the cells and give the command to send, the handling of a command's answer, and
// what the page and its dialogs show. Pure; WifiModel holds the cells and sends the commands.
//
// The typed password and PIN live in the cells only: nothing here logs, and a view never
// carries them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "controller/command.hpp"
#include "controller/state.hpp"
#include "interaction/hover.hpp"
#include "network/network.hpp"
#include "ui/theme.hpp"

namespace pos_app::wifi {

using interaction::Rgba;
using pos_core::NetworkStatus;
using pos_core::WifiNetwork;
using pos_core::WifiSecurity;
using pos_core::controller::Command;

namespace palette = ui::palette;

// The page's props, from the published state (empty while the network screen is closed).
struct WifiProps {
  std::vector<WifiNetwork> networks;
  std::optional<std::string> connecting;
  std::optional<std::string> error;
  std::uint32_t answers = 0;  // network commands finished since the screen opened
  bool loading = false;       // a refresh with a scan runs
  bool pin_required = false;
  NetworkStatus status;
  bool operator==(const WifiProps&) const = default;
};

WifiProps wifi_props(const pos_core::controller::PosState& state);

struct WifiDialog {
  struct None {
    bool operator==(const None&) const = default;
  };
  struct Connect {
    std::string ssid;               // empty for a hidden network
    std::optional<std::string> id;  // the listed network's id; none for a hidden network
    bool hidden = false;            // staff type the name
    WifiSecurity security = WifiSecurity::Wpa2;
    bool operator==(const Connect&) const = default;
  };
  struct Forget {
    std::string ssid;
    bool connected = false;  // the network in use
    bool operator==(const Forget&) const = default;
  };
  struct TurnOff {
    bool operator==(const TurnOff&) const = default;
  };
  using Value = std::variant<None, Connect, Forget, TurnOff>;
  Value value;

  WifiDialog() = default;
  WifiDialog(Value v) : value(std::move(v)) {}
  template <class C>
    requires std::is_constructible_v<Value, C&&> && (!std::is_same_v<std::remove_cvref_t<C>, WifiDialog>)
  WifiDialog(C&& c) : value(std::forward<C>(c)) {}

  template <class C>
  bool is() const noexcept {
    return std::holds_alternative<C>(value);
  }
  template <class C>
  const C* get_if() const noexcept {
    return std::get_if<C>(&value);
  }
  bool open() const noexcept { return !is<None>(); }
  bool operator==(const WifiDialog&) const = default;
};

// The connect dialog's fields, by the number the focus cell holds.
enum class Field : std::uint8_t { Ssid = 0, Password = 1, Pin = 2 };

// The page's local cells, from mount to close.
struct WifiCells {
  WifiDialog dialog;
  Field focus = Field::Password;
  std::string ssid_text;
  std::string password_text;  // secret
  std::string pin_text;       // secret
  bool show_password = false;
  std::optional<std::uint32_t> pending;  // answers when a dialog sent its command
  std::optional<std::string> form_error;
  bool operator==(const WifiCells&) const = default;
};

// Limits of the typed texts, kept by the keyboards, in characters.
inline constexpr unsigned ssid_limit = 32;
inline constexpr unsigned password_limit = 63;
inline constexpr unsigned pin_limit = 8;

// ---- security ----
// Wpa2, Wpa3 and Wpa2Wpa3.
bool needs_password(WifiSecurity security) noexcept;
// "Açık", "WPA2", "WPA3", "WPA2/WPA3", "Desteklenmiyor".
std::string_view security_label(WifiSecurity security) noexcept;

// ---- handlers: each changes the cells and gives the command to send, if any ----
// The only way a dialog opens: texts, error and "show password" start afresh, the focus goes to
// the first field of the dialog; `pending` stays.
void open_dialog(WifiCells& cells, WifiDialog dialog);
// "Vazgeç": forgets the awaited answer; the typed texts stay until the next opening.
void close_dialog(WifiCells& cells);
Command leave();
// Off → on without PIN; on → the confirmation when a PIN is required, else off without PIN.
std::optional<Command> toggle_wifi(WifiCells& cells, const WifiProps& props);
// Also while a scan runs.
Command rescan();
// Enterprise or connected: nothing; saved: joins it (no PIN, no dialog); else the connect dialog.
std::optional<Command> tap_network(WifiCells& cells, const WifiNetwork& network);
// The connected network, or a PIN required: the confirmation; else forgets it without PIN.
std::optional<Command> forget(WifiCells& cells, const WifiNetwork& network, bool pin_required);
void open_hidden_network(WifiCells& cells);
void focus_field(WifiCells& cells, Field field);
// A hidden network's security chip: the typed texts and the focus stay (the focus then moves
// off a field that is no longer shown).
void choose_security(WifiCells& cells, WifiSecurity security);
void toggle_show_password(WifiCells& cells);
// "Bağlan": the first failing check goes to the error line and nothing is sent; else the
// connect command, and its answer is awaited.
std::optional<Command> submit_connect(WifiCells& cells, const WifiProps& props);
std::optional<Command> confirm_forget(WifiCells& cells, const WifiProps& props);
std::optional<Command> confirm_wifi_off(WifiCells& cells, const WifiProps& props);

// Whenever `answers` or `error` changes: a different count ends the wait; the PIN is always
// emptied; an error stays in the dialog, a success closes it and empties the password.
void apply_command_result(WifiCells& cells, const WifiProps& props);

// No dialog command awaited and no connect running.
bool idle(const WifiCells& cells, const WifiProps& props) noexcept;

// Which fields the connect dialog shows now.
struct ShownFields {
  bool ssid = false;
  bool password = false;
  bool pin = false;
  bool any() const noexcept { return ssid || password || pin; }
  bool operator==(const ShownFields&) const = default;
};
ShownFields shown_fields(const WifiDialog::Connect& dialog, bool pin_required) noexcept;

// A focus on a field that is not shown (the password after choosing "Açık", the PIN once none
// is required) moves to the first shown field, so the keyboard never types into a hidden one.
// Left alone when no field is shown.
void keep_focus_on_shown_field(WifiCells& cells, bool pin_required);

// ---- what the page shows ----
struct Header {
  bool switch_shown = false;  // managed networks only
  bool wifi_on = false;
  std::string state_text;     // "Wi-Fi açık" / "Wi-Fi kapalı"; empty without the switch
  bool operator==(const Header&) const = default;
};
Header header(const NetworkStatus& status);

struct DetailRow {
  std::string label;
  std::string value;
  bool operator==(const DetailRow&) const = default;
};

struct ConnectionPanel {
  std::string label;        // platform::network_label
  bool not_connected = false;  // red label
  std::vector<DetailRow> rows;  // managed: IPv4, gateway, DNS, MAC, cable
  std::optional<std::string> unmanaged_text;
  bool operator==(const ConnectionPanel&) const = default;
};
ConnectionPanel connection_panel(const NetworkStatus& status);

struct Banner {
  std::string text;
  Rgba colour;
  bool error = false;  // named "Wi-Fi hatası"
  bool operator==(const Banner&) const = default;
};
// The running connect first, else the last error, else nothing.
std::optional<Banner> banner(const WifiProps& props);

struct StatusChip {
  std::string label;
  Rgba colour;
  bool operator==(const StatusChip&) const = default;
};

struct NetworkRow {
  std::string key;              // the network's id (its SSID without one)
  std::string ssid;             // as text (network::ssid_text)
  std::string accessible_name;  // "Ağ {}"
  bool here = false;            // being joined now
  Rgba fill;                    // light orange while being joined, else white
  Rgba border;                  // primary while being joined
  int border_width = 1;
  int level = 0;                // signal level, 0 to 3
  std::string bars_name;        // "Sinyal {} / 4"
  Rgba colour;                  // grey for an enterprise network
  std::optional<StatusChip> status;      // "Bağlı" or "Kayıtlı"
  std::optional<StatusChip> connecting;  // "Bağlanıyor…"
  std::string security_line;
  std::optional<std::string> forget_name;  // "Unut {}" when saved
  bool operator==(const NetworkRow&) const = default;
};

// 0 below 25, 1 below 50, 2 below 75, else 3.
int signal_level(std::uint8_t signal) noexcept;
NetworkRow network_row(const WifiNetwork& network, const std::optional<std::string>& connecting);
// One row per network, in list order.
std::vector<NetworkRow> network_rows(const WifiProps& props);
// The text that stands in for the rows; none while rows are shown.
std::optional<std::string> list_text(const WifiProps& props);
// "Taranıyor…" while loading, else "Yenile".
std::string_view rescan_label(bool loading) noexcept;

// The network a row's key names, if it is still listed.
const WifiNetwork* network_by_key(const WifiProps& props, std::string_view key);

// ---- what a dialog shows ----
enum class Input : std::uint8_t { None = 0, Text = 1, Pin = 2 };

struct SecurityChip {
  WifiSecurity security;
  std::string label;
  std::string accessible_name;  // "Güvenlik {}"
  bool selected = false;
  bool operator==(const SecurityChip&) const = default;
};

struct ConnectView {
  std::string title;
  std::string security_line;
  ShownFields fields;
  std::vector<SecurityChip> chips;  // hidden networks: Wpa2, Wpa3, Open
  bool open_warning = false;        // instead of the password field
  Field focus = Field::Password;
  std::optional<std::string> error;
  bool idle = true;                 // "Bağlan", else "Bağlanıyor… (en çok 30 sn)"
  Input input = Input::None;
  Field keyboard_target = Field::Password;  // with Input::Text: the SSID or the password
  unsigned keyboard_limit = 0;
  bool operator==(const ConnectView&) const = default;
};
ConnectView connect_view(const WifiDialog::Connect& dialog, const WifiCells& cells, const WifiProps& props);

// The forget and Wi-Fi-off confirmations.
struct ConfirmView {
  std::string title;
  std::string text;
  bool pin = false;  // the PIN field and pad
  std::optional<std::string> error;
  bool idle = true;  // the destructive button, else "İşleniyor…"
  std::string confirm_label;
  bool operator==(const ConfirmView&) const = default;
};
ConfirmView forget_view(const WifiDialog::Forget& dialog, const WifiCells& cells, const WifiProps& props);
ConfirmView wifi_off_view(const WifiCells& cells, const WifiProps& props);

}  // namespace pos_app::wifi
