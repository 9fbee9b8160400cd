/*
 * Carries out every StateSender update as one lambda passed to the watch cell, so each public call
 * changes PosState once. Helpers in the anonymous namespace build notices and fresh bill views,
 * and fold a remote command's answer into the open bill view. Remote-command outcomes go to the
 * day-close screen or the bill view by the type of the answer or command. Bill fetches are checked
 * against the id the view now shows, and new snapshots pass through PosState::set_snapshot so the
 * selected room stays valid. Pairing calls move the phase between pairing views and back from the
 * loaded state.
 */
#include "controller/state.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace pos_core::controller {

namespace {

// The two helpers differ only in the error flag, which marks the notice as a failure line.
Notice info(std::string text) { return Notice{std::move(text), false}; }
Notice failure(std::string text) { return Notice{std::move(text), true}; }

// The bill in a command's path, for the two commands that carry a bill to another place.
const std::string* moved_bill_id(const api::RemoteCommand& command) {
  // The returned pointer points into the command, so it is valid only while the command lives.
  if (const auto* m = std::get_if<api::RemoteCommand::MoveBill>(&command.value)) return &m->bill_id;
  if (const auto* m = std::get_if<api::RemoteCommand::MergeBills>(&command.value)) return &m->bill_id;
  return nullptr;
}

// Takes the answer into the view only when it belongs to what the view shows; revision and error
// change in every case, so the screen sees each finished command even when its answer is dropped.
void apply_answer(BillView& view, api::RemoteReply&& answer, const api::RemoteCommand& command) {
  if (const Order* order = answer.order()) {
    // An Order only gives the view its bill id; the detail stays as last fetched.
    if (order->table.id == view.table_id) view.bill_id = order->bill_id;
  } else if (BillDetail* bill = std::get_if<BillDetail>(&answer.value)) {
    const std::string& id = bill->bill.id;
    const std::string* moved = moved_bill_id(command);
    // Three ways to match: the same bill, the same table, or the bill a move or merge carried
    // away. Example: the view shows bill "A"; MergeBills on "A" answers bill "B" at table "T2";
    // the third test holds, so the view follows to "B" at "T2".
    const bool takes = (view.bill_id && *view.bill_id == id) || view.table_id == bill->bill.table.id ||
                       (moved != nullptr && view.bill_id && *view.bill_id == *moved);
    if (takes) {
      view.bill_id = id;
      view.table_id = bill->bill.table.id;
      view.detail = std::move(*bill);
      // The detail comes straight from this command's answer, so an earlier closed-elsewhere mark
      // no longer applies.
      view.closed_elsewhere = false;
    }
  }
  view.revision += 1;
  view.error.reset();
}

// None when the snapshot lists no rooms.
std::optional<std::string> first_room_id(const Snapshot& snapshot) {
  if (snapshot.rooms.empty()) return std::nullopt;
  return snapshot.rooms.front().id;
}

// Everything not set here keeps its default: no detail, no error, revision 0, not closed
// elsewhere.
BillView fresh_bill_view(std::string table_id, std::optional<std::string> bill_id) {
  BillView view;
  view.table_id = std::move(table_id);
  view.bill_id = std::move(bill_id);
  view.loading = true;
  return view;
}

}  // namespace

// Room and list flag are compared first. The same pointer, including two nulls, is equal without a
// deep compare. A null against a non-null is unequal.
bool LoadedState::operator==(const LoadedState& other) const {
  if (selected_room_id != other.selected_room_id || list_view != other.list_view) return false;
  if (snapshot == other.snapshot) return true;
  return snapshot && other.snapshot && *snapshot == *other.snapshot;
}

// The snapshot is dereferenced at once, so it must not be null. Example: selected "r2", new rooms
// "r1", "r3": "r2" is gone, so "r1" is selected; with no rooms the selection becomes none.
void PosState::set_snapshot(LoadedState& loaded, std::shared_ptr<const Snapshot> snapshot) {
  const auto& rooms = snapshot->rooms;
  if (loaded.selected_room_id) {
    const bool listed = std::any_of(rooms.begin(), rooms.end(),
                                    [&](const Room& r) { return r.id == *loaded.selected_room_id; });
    if (!listed) loaded.selected_room_id = first_room_id(*snapshot);
  } else {
    loaded.selected_room_id = first_room_id(*snapshot);
  }
  // Moved last: the reads above go through the parameter, which is empty after the move.
  loaded.snapshot = std::move(snapshot);
}

std::pair<StateSender, StateReceiver> StateSender::create() {
  // A default PosState starts in the Starting phase with the link Connecting, the first
  // alternative of each variant.
  auto [tx, rx] = watch_channel(PosState{});
  return {StateSender(std::move(tx)), std::move(rx)};
}

// ---- remote commands ----

void StateSender::add_in_flight(std::string key) {
  // A key already present is added again; remove_in_flight later erases every copy.
  update([&](PosState& s) { s.in_flight.push_back(std::move(key)); });
}

void StateSender::remove_in_flight(std::string_view key) {
  update([&](PosState& s) { std::erase(s.in_flight, key); });
}

// The notice is always set. A BusinessDay with no open day-close screen is dropped and never
// reaches the bill view.
void StateSender::command_succeeded(std::string text, api::RemoteReply answer, const api::RemoteCommand& command) {
  update([&](PosState& s) {
    s.notice = info(std::move(text));
    if (BusinessDay* day = std::get_if<BusinessDay>(&answer.value)) {
      if (s.day_close) {
        s.day_close->day = std::move(*day);
        s.day_close->revision += 1;
        s.day_close->error.reset();
      }
    } else if (s.bill_view) {
      apply_answer(*s.bill_view, std::move(answer), command);
    }
  });
}

void StateSender::command_failed(std::string text, const api::RemoteCommand& command) {
  update([&](PosState& s) {
    // The notice is formatted from a copy of the text before the text is moved into a screen's
    // error below.
    s.notice = failure(fmt::format("İşlem uygulanamadı: {}", text));
    // Only a failed day close goes to the day-close screen; every other command's failure lands on
    // the bill view, if one is open.
    if (std::holds_alternative<api::RemoteCommand::CloseBusinessDay>(command.value)) {
      if (s.day_close) {
        s.day_close->revision += 1;
        s.day_close->error = std::move(text);
      }
    } else if (s.bill_view) {
      s.bill_view->revision += 1;
      s.bill_view->error = std::move(text);
    }
  });
}

// ---- network ----

void StateSender::mark_scanning() {
  update([](PosState& s) {
    if (s.network_screen) s.network_screen->scanning = true;
  });
}

void StateSender::set_network_and_list(NetworkStatus status, std::vector<WifiNetwork> networks) {
  update([&](PosState& s) {
    s.network = std::move(status);
    if (s.network_screen) {
      s.network_screen->networks = std::move(networks);
      s.network_screen->scanning = false;
    }
  });
}

void StateSender::set_network_status(NetworkStatus status) {
  update([&](PosState& s) {
    if (s.network != status) s.network = std::move(status);
  });
}

void StateSender::open_network_screen(bool pin_required) {
  // Replaces any open screen, so the list is emptied, the error cleared and the completed count
  // set back to 0.
  update([&](PosState& s) {
    NetworkScreen screen;
    screen.scanning = true;
    screen.pin_required = pin_required;
    s.network_screen = std::move(screen);
  });
}

void StateSender::close_network_screen() {
  update([](PosState& s) { s.network_screen.reset(); });
}

void StateSender::set_connecting(std::string ssid) {
  update([&](PosState& s) {
    // With no screen open the call changes nothing.
    if (!s.network_screen) return;
    s.network_screen->connecting = std::move(ssid);
    s.network_screen->error.reset();
  });
}

void StateSender::finish_network_command(std::optional<std::string> outcome) {
  update([&](PosState& s) {
    if (!s.network_screen) return;
    s.network_screen->connecting.reset();
    s.network_screen->error = std::move(outcome);
    // The count moves even when the error text equals the last one, so a screen can tell a new
    // result from an old one.
    s.network_screen->completed += 1;
  });
}

// ---- printer ----

void StateSender::set_printer_status(PrinterStatus status) {
  update([&](PosState& s) { s.printer = std::move(status); });
}

void StateSender::publish_printer_config(PrinterConfig config) {
  // Starts from a default status, so any earlier printing flag or state is dropped along with the
  // old configuration.
  update([&](PosState& s) {
    PrinterStatus status;
    status.config = std::move(config);
    s.printer = std::move(status);
  });
}

void StateSender::mark_printing() {
  update([](PosState& s) { s.printer.printing = true; });
}

void StateSender::finish_print(PrinterStatus status, std::optional<std::string> error, std::string_view title) {
  update([&](PosState& s) {
    s.printer = std::move(status);
    // Without an error the notice is left as it was.
    if (error) s.notice = failure(fmt::format("{} basılamadı: {}", title, *error));
  });
}

void StateSender::finish_resend(PrinterStatus status, const printer::RetryResult& result) {
  update([&](PosState& s) {
    s.printer = std::move(status);
    // On success the dereferenced result, the count of receipts, goes into the notice; otherwise
    // the error's text does.
    if (result)
      s.notice = info(fmt::format("{} fiş basıldı.", *result));
    else
      s.notice = failure(fmt::format("Yeniden yazdırılamadı: {}", result.error().text()));
  });
}

void StateSender::printer_saved(PrinterStatus status, bool saved) {
  update([&](PosState& s) {
    s.printer = std::move(status);
    s.notice = saved ? info("Yazıcı ayarı kaydedildi.") : failure("Yazıcı ayarı kaydedilemedi.");
  });
}

void StateSender::notice_no_printer() {
  update([](PosState& s) { s.notice = failure("Yazıcı tanımlı değil; Ayarlar'dan ekleyin."); });
}

void StateSender::clear_notice() {
  update([](PosState& s) { s.notice.reset(); });
}

// ---- bill view ----

void StateSender::show_bill_view(const Command::OpenTable& command) {
  update([&](PosState& s) {
    std::optional<std::string> bill_id;
    if (const Snapshot* snapshot = s.phase.snapshot()) {
      const auto& tables = snapshot->tables;
      // The bill id stays none when nothing is loaded, the table is not in the snapshot or it has
      // no open bill.
      auto it = std::find_if(tables.begin(), tables.end(), [&](const Table& t) { return t.id == command.table_id; });
      if (it != tables.end() && it->open_bill) bill_id = it->open_bill->id;
    }
    s.bill_view = fresh_bill_view(command.table_id, std::move(bill_id));
  });
}

void StateSender::show_bill_view(const Command::OpenBill& command) {
  // The table id stays empty until bill_loaded takes it from the fetched bill.
  update([&](PosState& s) { s.bill_view = fresh_bill_view(std::string(), command.bill_id); });
}

void StateSender::close_bill_view() {
  update([](PosState& s) { s.bill_view.reset(); });
}

void StateSender::bill_loaded(BillDetail detail, std::string_view asked_id, bool was_open) {
  update([&](PosState& s) {
    if (!s.bill_view) return;
    BillView& view = *s.bill_view;
    // Example: the view asked for "A", then switched to "B"; the late answer for "A" is dropped. A
    // view with no bill id yet accepts any asked id.
    if (view.bill_id && *view.bill_id != asked_id) return;  // the view has moved on
    // This only sets the mark; a later fetch that finds the bill open does not clear it.
    if (was_open && detail.bill.status != BillStatus::Open) view.closed_elsewhere = true;
    view.bill_id = std::string(asked_id);
    view.table_id = detail.bill.table.id;
    view.detail = std::move(detail);
    view.loading = false;
  });
}

void StateSender::bill_missing(bool was_open) {
  update([&](PosState& s) {
    if (!s.bill_view) return;
    // Like a fetched bill, a refresh never clears the mark.
    if (was_open) s.bill_view->closed_elsewhere = true;
    s.bill_view->loading = false;
  });
}

void StateSender::bill_idle() {
  update([](PosState& s) {
    if (s.bill_view) s.bill_view->loading = false;
  });
}

// ---- settings ----

void StateSender::show_settings(SettingsScreen screen) {
  update([&](PosState& s) { s.settings = std::move(screen); });
}

void StateSender::close_settings() {
  update([](PosState& s) { s.settings.reset(); });
}

void StateSender::set_unlock_result(std::optional<std::string> error) {
  update([&](PosState& s) {
    if (!s.settings) return;
    // No error means unlocked; any refusal text locks the screen.
    s.settings->unlocked = !error.has_value();
    s.settings->message = std::move(error);
  });
}

void StateSender::server_url_saved(std::string url, bool saved) {
  update([&](PosState& s) {
    // The notice is written even when the settings screen has been closed in the meantime.
    if (s.settings) s.settings->server_url = std::move(url);
    s.notice = saved ? info("Sunucu adresi kaydedildi; duvo yeniden başlatılınca geçerli olur.")
                     : failure("Sunucu adresi kaydedilemedi.");
  });
}

void StateSender::server_url_invalid() {
  update([](PosState& s) {
    if (s.settings) s.settings->message = "Adres http:// ya da https:// ile başlamalı.";
  });
}

void StateSender::rotation_saved(std::uint16_t degrees, bool saved) {
  update([&](PosState& s) {
    if (s.settings) s.settings->rotation = degrees;
    s.notice = saved ? info("Ekran yönü kaydedildi; yeniden başlatınca uygulanır.")
                     : failure("Ekran yönü kaydedilemedi.");
  });
}

// ---- releases ----

void StateSender::set_staged_release(std::optional<std::string> version) {
  update([&](PosState& s) { s.staged_release = std::move(version); });
}

void StateSender::set_available_release(std::optional<ReleaseOffer> offer) {
  update([&](PosState& s) {
    if (offer) {
      s.available_release = std::move(offer->version);
      s.available_link = std::move(offer->link);
    } else {
      s.available_release.reset();
      s.available_link.reset();
    }
  });
}

// ---- day close ----

void StateSender::open_day_close() {
  update([](PosState& s) {
    DayCloseScreen screen;
    screen.loading = true;
    s.day_close = std::move(screen);
  });
}

void StateSender::close_day_close() {
  update([](PosState& s) { s.day_close.reset(); });
}

void StateSender::day_loaded(BusinessDay day) {
  update([&](PosState& s) {
    // A day fetched after the screen closed is dropped.
    if (!s.day_close) return;
    s.day_close->day = std::move(day);
    s.day_close->loading = false;
  });
}

void StateSender::day_failed(std::string text) {
  update([&](PosState& s) {
    if (!s.day_close) return;
    s.day_close->error = std::move(text);
    s.day_close->loading = false;
  });
}

// ---- session ----

void StateSender::set_snapshot_state(std::shared_ptr<const Snapshot> snapshot) {
  update([&](PosState& s) {
    // Already loaded: the selected room and the list flag carry over through set_snapshot.
    if (LoadedState* loaded = s.phase.loaded()) {
      PosState::set_snapshot(*loaded, std::move(snapshot));
      return;
    }
    LoadedState loaded;
    // Coming from Starting or pairing, the first room is selected and the floor plan is shown. The
    // snapshot is read before it is moved.
    loaded.selected_room_id = first_room_id(*snapshot);
    loaded.snapshot = std::move(snapshot);
    s.phase = std::move(loaded);
  });
}

void StateSender::select_room(std::string room_id) {
  update([&](PosState& s) {
    // The id is not checked against the snapshot; the next snapshot drops it if that snapshot does
    // not list it.
    if (LoadedState* loaded = s.phase.loaded()) loaded->selected_room_id = std::move(room_id);
  });
}

void StateSender::set_tables_view(bool list_view) {
  update([&](PosState& s) {
    if (LoadedState* loaded = s.phase.loaded()) loaded->list_view = list_view;
  });
}

void StateSender::set_online() {
  update([](PosState& s) { s.link = LinkStatus::Online{}; });
}

void StateSender::set_offline(LinkStatus::Offline offline) {
  update([&](PosState& s) { s.link = std::move(offline); });
}

// ---- pairing ----

void StateSender::start_pairing(std::string panel_address, const PairingNote& current_note) {
  update([&](PosState& s) {
    s.link = LinkStatus::Connecting{};
    // A fresh view when no pairing view is shown or the note is still Requesting; otherwise the
    // shown view and its note, say Denied or Expired, stay while the link turns Connecting.
    if (s.phase.pairing() == nullptr || current_note.is<PairingNote::Requesting>()) {
      PairingView view;
      view.panel_address = std::move(panel_address);
      view.note = PairingNote::Requesting{};
      s.phase = std::move(view);
    }
  });
}

void StateSender::show_pairing_code(PairingView view) {
  update([&](PosState& s) {
    s.link = LinkStatus::Online{};
    // A code on screen means the request has been answered.
    if (view.note.is<PairingNote::Requesting>()) view.note = PairingNote::Waiting{};
    s.phase = std::move(view);
  });
}

void StateSender::pairing_failed(LinkStatus link, const api::ApiError& error) {
  update([&](PosState& s) {
    s.link = std::move(link);
    // Outside the pairing phase only the link changes.
    if (PairingView* view = s.phase.pairing()) view->note = PairingNote::Error{error.pairing_message()};
  });
}

void StateSender::reset_to_pairing(PairingNote note) {
  update([&](PosState& s) {
    // Only screens tied to a session close; the network screen, notice, printer status and
    // in-flight keys stay. The new view has no panel address.
    s.bill_view.reset();
    s.settings.reset();
    s.day_close.reset();
    PairingView view;
    view.note = std::move(note);
    s.phase = std::move(view);
  });
}

}  // namespace pos_core::controller
