#pragma once
// The state the controller publishes for the screens: PosState in named parts, and the
// controller's end of its watch cell (StateSender) with every update the controller makes.
//
// Only the controller writes; each update is one call that takes the write lock, changes one
// part (or two closely tied ones), steps the version and wakes every reader, also when nothing
// changed (an update addressed to a screen part that is absent drops its payload). Nothing here
// waits, does I/O or logs. Screens read through a StateReceiver and send Commands instead of
// writing.
//
// The loaded snapshot is shared and immutable, so copying the state for a screen costs a
// pointer for it; the other parts are small.

#include "api/commands.hpp"
#include "api/error.hpp"
#include "bill.hpp"
#include "business_day.hpp"
#include "controller/command.hpp"
#include "controller/watch.hpp"
#include "network/network.hpp"
#include "printer/printer.hpp"
#include "snapshot.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace pos_core::controller {

// A wall-clock instant (UTC).
using UtcTime = std::chrono::system_clock::time_point;

// The one message line shown to staff.
struct Notice {
  std::string text;
  bool error = false;  // shown in red
  bool operator==(const Notice&) const = default;
};

// Present while the Wi-Fi and network screen is open.
struct NetworkScreen {
  std::vector<WifiNetwork> networks;
  std::optional<std::string> connecting;  // the network being connected
  std::optional<std::string> error;       // outcome of the last finished Wi-Fi command
  std::uint32_t completed = 0;            // Wi-Fi commands finished since the screen opened
  bool scanning = false;                  // a refresh of the list is under way
  bool pin_required = false;              // the till has a PIN: Wi-Fi changes ask for it
  bool operator==(const NetworkScreen&) const = default;
};

// Present while a table's bill screen is open.
struct BillView {
  std::string table_id;                 // empty when opened for a bill id alone
  std::optional<std::string> bill_id;   // none while the table has no open bill
  std::optional<BillDetail> detail;     // the bill as last fetched
  std::optional<std::string> error;     // failure text of the last remote command on this bill
  std::uint32_t revision = 0;           // remote-command outcomes applied, success or failure
  bool loading = false;                 // a fetch of the bill is under way
  bool closed_elsewhere = false;        // shown as open, found closed, void or gone later
  bool operator==(const BillView&) const = default;
};

// Present while the settings screen is open.
struct SettingsScreen {
  std::string server_url;                    // the address this run uses
  std::string app_version;                   // "0.1.0"
  std::string device_name;                   // from the loaded snapshot; empty without one
  std::optional<std::string> message;        // PIN errors, the address format error
  std::optional<std::string> image_version;  // the kiosk's image version
  std::uint16_t rotation = 0;                // the stored screen rotation, degrees
  bool unlocked = false;                     // no PIN is set, or the PIN was accepted
  bool operator==(const SettingsScreen&) const = default;
};

// Present while the day-close screen is open.
struct DayCloseScreen {
  std::optional<BusinessDay> day;     // as last fetched or as the day close answered
  std::optional<std::string> error;   // failure text of the last fetch or day close
  std::uint32_t revision = 0;         // day-close outcomes applied
  bool loading = false;               // a fetch of the business day is under way
  bool operator==(const DayCloseScreen&) const = default;
};

// The hint line of the pairing screen.
struct PairingNote {
  struct Requesting {
    bool operator==(const Requesting&) const = default;
  };
  struct Waiting {
    bool operator==(const Waiting&) const = default;
  };
  struct Denied {
    bool operator==(const Denied&) const = default;
  };
  struct Expired {
    bool operator==(const Expired&) const = default;
  };
  struct Revoked {
    bool operator==(const Revoked&) const = default;
  };
  struct Error {
    std::string text;
    bool operator==(const Error&) const = default;
  };
  using Value = std::variant<Requesting, Waiting, Denied, Expired, Revoked, Error>;
  Value value;

  PairingNote() = default;
  PairingNote(Value v) : value(std::move(v)) {}
  template <class C>
    requires std::is_constructible_v<Value, C&&> && (!std::is_same_v<std::remove_cvref_t<C>, PairingNote>)
  PairingNote(C&& c) : value(std::forward<C>(c)) {}

  template <class C>
  bool is() const noexcept {
    return std::holds_alternative<C>(value);
  }

  bool operator==(const PairingNote&) const = default;
};

struct PairingView {
  std::string panel_address;  // the API client's base address; not shown
  std::optional<std::string> user_code;
  std::optional<std::string> verification_link;
  PairingNote note;
  std::optional<UtcTime> expires_at;
  bool operator==(const PairingView&) const = default;
};

struct LoadedState {
  std::shared_ptr<const Snapshot> snapshot;  // never null
  std::optional<std::string> selected_room_id;
  bool list_view = false;  // true: list, false: floor plan

  // Snapshots compare by content (the same pointer is equal at once).
  bool operator==(const LoadedState& other) const;
};

struct SessionPhase {
  // Nothing known yet: the start-up screen.
  struct Starting {
    bool operator==(const Starting&) const = default;
  };
  using Value = std::variant<Starting, PairingView, LoadedState>;
  Value value;

  SessionPhase() = default;
  SessionPhase(Value v) : value(std::move(v)) {}
  template <class C>
    requires std::is_constructible_v<Value, C&&> && (!std::is_same_v<std::remove_cvref_t<C>, SessionPhase>)
  SessionPhase(C&& c) : value(std::forward<C>(c)) {}

  const PairingView* pairing() const noexcept { return std::get_if<PairingView>(&value); }
  PairingView* pairing() noexcept { return std::get_if<PairingView>(&value); }
  const LoadedState* loaded() const noexcept { return std::get_if<LoadedState>(&value); }
  LoadedState* loaded() noexcept { return std::get_if<LoadedState>(&value); }
  // The loaded snapshot, or null.
  const Snapshot* snapshot() const noexcept {
    const LoadedState* l = loaded();
    return l ? l->snapshot.get() : nullptr;
  }

  bool operator==(const SessionPhase&) const = default;
};

enum class OfflineReason : std::uint8_t {
  NoNetwork = 0,          // the till manages the network and no connection is up
  ServerUnreachable = 1,  // a network is up (or unmanaged) but the cloud does not answer
  ClockNotSynced = 2,     // as 1, but the clock shows a date before 2025
};

// The connection to the cloud. The variant's index is the tag: 0, 1, 2.
struct LinkStatus {
  struct Connecting {
    bool operator==(const Connecting&) const = default;
  };
  struct Online {
    bool operator==(const Online&) const = default;
  };
  struct Offline {
    OfflineReason reason = OfflineReason::ServerUnreachable;
    std::optional<UtcTime> last_online;
    UtcTime next_retry_at{};
    std::uint64_t retry_in_secs = 0;
    bool operator==(const Offline&) const = default;
  };
  using Value = std::variant<Connecting, Online, Offline>;
  Value value;

  LinkStatus() = default;
  LinkStatus(Value v) : value(std::move(v)) {}
  template <class C>
    requires std::is_constructible_v<Value, C&&> && (!std::is_same_v<std::remove_cvref_t<C>, LinkStatus>)
  LinkStatus(C&& c) : value(std::forward<C>(c)) {}

  std::uint8_t tag() const noexcept { return static_cast<std::uint8_t>(value.index()); }
  bool is_offline() const noexcept { return std::holds_alternative<Offline>(value); }

  bool operator==(const LinkStatus&) const = default;
};

// A newer published release and, when the catalogue named one, its download page.
struct ReleaseOffer {
  std::string version;
  std::optional<std::string> link;
  bool operator==(const ReleaseOffer&) const = default;
};

struct PosState {
  std::vector<std::string> in_flight;  // keys of the remote commands being sent now
  NetworkStatus network;
  PrinterStatus printer;
  std::optional<Notice> notice;
  std::optional<NetworkScreen> network_screen;
  std::optional<BillView> bill_view;
  std::optional<SettingsScreen> settings;
  std::optional<std::string> staged_release;     // kiosk: downloaded, verified, staged
  std::optional<std::string> available_release;  // desktop: a newer published version
  std::optional<std::string> available_link;     // its download page
  std::optional<DayCloseScreen> day_close;
  SessionPhase phase;
  LinkStatus link;

  // A new snapshot for the loaded phase, keeping the selected room valid: a room that is still
  // listed stays selected; otherwise the first room is (none without rooms). The list flag stays.
  static void set_snapshot(LoadedState& loaded, std::shared_ptr<const Snapshot> snapshot);

  bool operator==(const PosState&) const = default;
};

using StateReceiver = WatchReceiver<PosState>;

// The controller's end of the published state. Created once with the controller; every task
// that updates the state reaches it through the controller context.
class StateSender {
 public:
  // The cell with the initial state, and its first reader.
  static std::pair<StateSender, StateReceiver> create();

  StateReceiver receiver() const { return cell_.receiver(); }
  std::uint64_t version() const noexcept { return cell_.version(); }
  PosState get() const { return cell_.get(); }
  // `f` is called with the state under the read lock: copy what is needed and return.
  template <class F>
  decltype(auto) read(F&& f) const {
    return cell_.read(std::forward<F>(f));
  }

  // ---- remote commands ----
  void add_in_flight(std::string key);
  // Removes every entry equal to the key.
  void remove_in_flight(std::string_view key);
  // Notice = the success text; the answer goes to the day-close screen (a BusinessDay) or to
  // the bill view (an Order or a BillDetail), whichever is open.
  void command_succeeded(std::string text, api::RemoteReply answer, const api::RemoteCommand& command);
  // Notice "İşlem uygulanamadı: {text}"; the text goes to the day-close screen (the day close)
  // or to the bill view (every other command), whichever is open.
  void command_failed(std::string text, const api::RemoteCommand& command);

  // ---- network ----
  void mark_scanning();
  // The status; and the list when the screen is open (scanning ends), else the list is dropped.
  void set_network_and_list(NetworkStatus status, std::vector<WifiNetwork> networks);
  // Replaced only when it differs from the held status (readers are woken either way).
  void set_network_status(NetworkStatus status);
  void open_network_screen(bool pin_required);
  void close_network_screen();
  void set_connecting(std::string ssid);
  void finish_network_command(std::optional<std::string> outcome);

  // ---- printer ----
  void set_printer_status(PrinterStatus status);
  // The status of a fresh printer with this configuration.
  void publish_printer_config(PrinterConfig config);
  void mark_printing();
  // After a print task; a failure also writes "{title} basılamadı: {error}".
  void finish_print(PrinterStatus status, std::optional<std::string> error, std::string_view title);
  // After a resend: "{n} fiş basıldı." or "Yeniden yazdırılamadı: {error}".
  void finish_resend(PrinterStatus status, const printer::RetryResult& result);
  // After SavePrinter: "Yazıcı ayarı kaydedildi.", or, when the store refused it,
  // "Yazıcı ayarı kaydedilemedi." as an error (the configuration is in force either way).
  void printer_saved(PrinterStatus status, bool saved);
  // "Yazıcı tanımlı değil; Ayarlar'dan ekleyin."
  void notice_no_printer();
  void clear_notice();

  // ---- bill view ----
  // A fresh view (loading) for the table, with the table's open bill from the loaded snapshot.
  void show_bill_view(const Command::OpenTable& command);
  // A fresh view (loading) for the bill alone.
  void show_bill_view(const Command::OpenBill& command);
  void close_bill_view();
  // A fetched bill: dropped when the view is gone or shows another bill by now; taken
  // otherwise, marked closed elsewhere when it was open (`was_open`) and is no longer.
  void bill_loaded(BillDetail detail, std::string_view asked_id, bool was_open);
  // The server has no such bill (404).
  void bill_missing(bool was_open);
  // Nothing to fetch: the view stops loading.
  void bill_idle();

  // ---- settings ----
  void show_settings(SettingsScreen screen);
  void close_settings();
  // Unlocked with no error; locked with the refusal text.
  void set_unlock_result(std::optional<std::string> error);
  // The address on the settings screen, and "Sunucu adresi kaydedildi; duvo yeniden başlatılınca
  // geçerli olur." or the error "Sunucu adresi kaydedilemedi.".
  void server_url_saved(std::string url, bool saved);
  // The settings line "Adres http:// ya da https:// ile başlamalı.".
  void server_url_invalid();
  // The rotation on the settings screen, and "Ekran yönü kaydedildi; yeniden başlatınca
  // uygulanır." or, when the store or the file refused it, the error "Ekran yönü kaydedilemedi.".
  void rotation_saved(std::uint16_t degrees, bool saved);

  // ---- releases ----
  void set_staged_release(std::optional<std::string> version);
  // Both parts replaced; both none without an offer.
  void set_available_release(std::optional<ReleaseOffer> offer);

  // ---- day close ----
  void open_day_close();
  void close_day_close();
  void day_loaded(BusinessDay day);
  void day_failed(std::string text);

  // ---- session ----
  // The only way a fetched snapshot enters the state (through the kitchen-ticket trigger).
  void set_snapshot_state(std::shared_ptr<const Snapshot> snapshot);
  // The id as given, not checked; only while loaded.
  void select_room(std::string room_id);
  void set_tables_view(bool list_view);
  void set_online();
  void set_offline(LinkStatus::Offline offline);

  // ---- pairing ----
  // Link Connecting; a fresh pairing view (note Requesting) only when none is shown yet or the
  // loop's current note is Requesting, so that a note about the previous code stays visible.
  void start_pairing(std::string panel_address, const PairingNote& current_note);
  // Link Online and the code shown; the note is the view's, with Requesting turned into Waiting.
  void show_pairing_code(PairingView view);
  // The link as given; while pairing, the note becomes Error with the error's pairing text.
  void pairing_failed(LinkStatus link, const api::ApiError& error);
  // After unpairing or revocation: bill view, settings and day close closed, an empty pairing
  // view.
  void reset_to_pairing(PairingNote note);

 private:
  explicit StateSender(WatchSender<PosState> cell) : cell_(std::move(cell)) {}

  template <class F>
  void update(F&& change) {
    cell_.update(std::forward<F>(change));
  }

  WatchSender<PosState> cell_;
};

}  // namespace pos_core::controller
