/*
 * Carries out the UI's commands that can finish without the session or the cloud, plus the helpers
 * those commands use. handle_command visits the command's variant with a LocalHandler whose
 * overloads either act on the published state, the store, the printer or the task hooks and answer
 * handled, or answer given_back so the caller's loop gets the command unchanged. Anything that
 * could take time is spawned detached on the context's executor or passed to a hook, so handling
 * always returns at once. Commands that change settings check settings_unlocked at the moment they
 * are visited.
 */
#include "controller/handle.hpp"

#include "controller/controller.hpp"
#include "controller/pin_gate.hpp"
#include "json/datetime.hpp"
#include "printer/escpos.hpp"
#include "store/store.hpp"
#include "utf8.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <fmt/format.h>

#include <charconv>

namespace pos_core::controller {

namespace asio = boost::asio;

// ---- helpers ----

std::string normalise_server_url(std::string_view typed) {
  std::string_view text = typed;
  while (!text.empty()) {
    // Leading trimming stops at the first malformed sequence or non-white-space code point, so
    // malformed leading bytes stay in the address.
    const utf8::Step step = utf8::next(text);
    if (!step.valid || !json::is_unicode_white_space(step.code_point)) break;
    text.remove_prefix(step.length);
  }
  while (!text.empty()) {
    // The start of the last code point: step back over continuation bytes.
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const utf8::Step step = utf8::next(text.substr(start));
    // The last code point must decode to exactly the rest of the text; stray continuation bytes
    // stop the trimming instead of being cut off.
    if (!step.valid || step.length != text.size() - start || !json::is_unicode_white_space(step.code_point)) break;
    text.remove_suffix(text.size() - start);
  }
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return std::string(text);
}

bool valid_server_url(std::string_view address) {
  // The scheme is checked as typed (case matters); the rest as the client will read it, so that
  // an address that could never be reached is never kept for the next start.
  if (!address.starts_with("https://") && !address.starts_with("http://")) return false;
  return !api::server_address_fault(address);
}

std::optional<std::uint16_t> parse_rotation(std::string_view text) noexcept {
  // Only one "+" is dropped: "++90" fails the digit check below.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint16_t value = 0;
  // from_chars reports values above 65535 as out of range, so "70000" gives nullopt while "+270"
  // gives 270.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool valid_rotation(std::uint16_t degrees) noexcept {
  return degrees == 0 || degrees == 90 || degrees == 180 || degrees == 270;
}

date::local_seconds local_time(UtcTime at, const TimeZone& zone) noexcept {
  // Flooring drops the fraction; the zone's offset at that second is then added and the count
  // relabelled as local time: 12:00:30.9 UTC at +3 h gives 15:00:30.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(at);
  return date::local_seconds{(seconds + zone.utc_offset(seconds)).time_since_epoch()};
}

TimeZone ticket_zone(const Snapshot* snapshot) noexcept {
  // A null snapshot falls back to the Europe/Istanbul zone.
  return snapshot ? snapshot->time_zone() : business_time_zone("Europe/Istanbul");
}

// ---- print tasks ----

namespace {

asio::awaitable<void> print_task(std::shared_ptr<ControllerContext> context, std::string title,
                                 std::vector<std::uint8_t> bytes) {
  // The title is copied because the original is still needed for finish_print after the job ends.
  std::string job_title = title;
  const printer::SendResult result = co_await context->printer->print(std::move(job_title), std::move(bytes));
  std::optional<std::string> error;
  if (!result) error = result.error().text();
  // The printer status is read after the job so the published state reflects its outcome; error
  // stays empty on success.
  context->state.finish_print(context->printer->status(), std::move(error), title);
}

asio::awaitable<void> resend_task(std::shared_ptr<ControllerContext> context) {
  const printer::RetryResult result = co_await context->printer->retry_queue();
  context->state.finish_resend(context->printer->status(), result);
}

}  // namespace

void request_print(const std::shared_ptr<ControllerContext>& context, std::string title,
                   std::vector<std::uint8_t> bytes) {
  // Without a target only the notice is published: the printing mark is not set and no task is
  // spawned.
  if (context->printer->config().target.is_none()) {
    context->state.notice_no_printer();
    return;
  }
  // The printing mark is published before the task starts; finish_print publishes the outcome
  // later.
  context->state.mark_printing();
  asio::co_spawn(context->executor, print_task(context, std::move(title), std::move(bytes)), asio::detached);
}

// ---- view commands ----

void apply_view_command(Controller& controller, const Command& command) {
  StateSender& state = controller.context->state;
  // Any other command kind falls through and changes nothing.
  if (const auto* c = command.get_if<Command::SelectRoom>())
    state.select_room(c->room_id);
  else if (const auto* c = command.get_if<Command::SetTablesView>())
    state.set_tables_view(c->list_view);
}

void open_bill_view(Controller& controller, const Command& command) {
  StateSender& state = controller.context->state;
  if (const auto* c = command.get_if<Command::OpenTable>())
    state.show_bill_view(*c);
  else if (const auto* c = command.get_if<Command::OpenBill>())
    state.show_bill_view(*c);
}

// ---- local handling ----

namespace {

constexpr bool handled = true;
constexpr bool given_back = false;

// One visit per command kind: true when it is handled here.
struct LocalHandler {
  Controller& controller;
  // These members initialise in declaration order: context is read from controller and state from
  // context, so reordering the fields would read an unbound reference.
  const std::shared_ptr<ControllerContext>& context = controller.context;
  StateSender& state = context->state;

  bool settings_unlocked() const {
    // False when no settings screen is open, so every gated command is dropped then.
    return state.read([](const PosState& s) { return s.settings && s.settings->unlocked; });
  }

  template <class C>
    requires(std::is_same_v<C, Command::TransitionOrder> || std::is_same_v<C, Command::SelectRoom> ||
             std::is_same_v<C, Command::SetTablesView> || std::is_same_v<C, Command::RetryNow> ||
             std::is_same_v<C, Command::OpenTable> || std::is_same_v<C, Command::OpenBill> ||
             std::is_same_v<C, Command::OpenDayClose> || std::is_same_v<C, Command::Remote>)
  bool operator()(C&) const {
    // These kinds are left to the calling loop, untouched.
    return given_back;
  }

  bool operator()(Command::DismissNotice&) const {
    state.clear_notice();
    return handled;
  }

  bool operator()(Command::OpenNetwork&) const {
    // The screen opens even when the refresh hook is empty; the refresh asks for a scan first.
    state.open_network_screen(context->has_pin_hash());
    if (context->hooks.refresh_network) context->hooks.refresh_network(context, true);
    return handled;
  }

  bool operator()(Command::CloseNetwork&) const {
    state.close_network_screen();
    return handled;
  }

  bool operator()(Command::RescanNetworks&) const {
    if (context->hooks.refresh_network) context->hooks.refresh_network(context, true);
    return handled;
  }

  template <class C>
    requires(std::is_same_v<C, Command::ConnectSavedNetwork> || std::is_same_v<C, Command::ConnectNetwork> ||
             std::is_same_v<C, Command::ForgetNetwork> || std::is_same_v<C, Command::SetWifiEnabled>)
  bool operator()(C& command) const {
    // The command is moved into a new Command for the hook; the moved-from original is dropped by
    // handle_command because the answer is handled.
    if (context->hooks.run_network_command) context->hooks.run_network_command(context, Command(std::move(command)));
    return handled;
  }

  bool operator()(Command::CloseBillView&) const {
    state.close_bill_view();
    return handled;
  }

  bool operator()(Command::CloseDayClose&) const {
    state.close_day_close();
    return handled;
  }

  bool operator()(Command::OpenSettings&) const {
    // The settings screen starts unlocked only when no PIN hash is held; a missing, failing or
    // unparsable rotation shows as 0, and the device name is empty before a snapshot is loaded.
    const bool pin_set = context->has_pin_hash();
    std::uint16_t rotation = 0;
    if (auto stored = controller.store->get_setting("rotation"); stored && *stored)
      rotation = parse_rotation(**stored).value_or(0);

    const ControllerConfig& config = context->config;
    SettingsScreen screen;
    screen.server_url = config.server_url;
    screen.app_version = config.app_version;
    screen.device_name = state.read([](const PosState& s) {
      const Snapshot* snapshot = s.phase.snapshot();
      return snapshot ? snapshot->device.name : std::string();
    });
    screen.image_version = config.image_version;
    screen.rotation = rotation;
    screen.unlocked = !pin_set;
    state.show_settings(std::move(screen));
    return handled;
  }

  bool operator()(Command::UnlockSettings& command) const {
    // The PIN check runs as its own task, so this returns before the verification ends.
    asio::co_spawn(context->executor, unlock_settings(context, std::move(command.pin)), asio::detached);
    return handled;
  }

  bool operator()(Command::CloseSettings&) const {
    state.close_settings();
    return handled;
  }

  bool operator()(Command::SaveServerUrl& command) const {
    std::string address = normalise_server_url(command.url);
    // An address that normalises to nothing counts as invalid; an invalid one is reported even
    // while locked, a valid one while locked is dropped.
    const bool valid = !address.empty() && valid_server_url(address);
    if (valid && settings_unlocked()) {
      const bool saved = controller.store->set_setting("server_url", address).has_value();
      state.server_url_saved(std::move(address), saved);
    } else if (!valid) {
      state.server_url_invalid();
    }
    return handled;
  }

  bool operator()(Command::SetRotation& command) const {
    // Degrees other than 0, 90, 180 or 270, or a locked screen, drop the command silently.
    if (!valid_rotation(command.degrees) || !settings_unlocked()) return handled;
    const std::string text = std::to_string(command.degrees);
    // Both the setting and the rotation file are written; either failure reports the rotation as
    // not saved, though the setting may already be stored.
    bool saved = controller.store->set_setting("rotation", text).has_value();
    // A rotation the image reads at start must never be left half written.
    if (!store::replace_file(controller.store->data_dir() / "rotation", text, 0644)) saved = false;
    state.rotation_saved(command.degrees, saved);
    return handled;
  }

  bool operator()(Command::Unpair&) const {
    // While locked, Unpair is swallowed; once unlocked, the settings screen closes and the loop
    // gets the command.
    if (!settings_unlocked()) return handled;
    state.close_settings();
    return given_back;
  }

  bool operator()(Command::InstallUpdate&) const {
    // manual is true, so the hook may end the process here; it returns only when nothing was
    // installed.
    if (settings_unlocked() && context->hooks.install_staged_release)
      context->hooks.install_staged_release(context, true);
    return handled;
  }

  bool operator()(Command::PrintInformationTicket&) const {
    const PrinterConfig config = context->printer->config();
    struct Job {
      std::string header;
      BillDetail detail;
      TimeZone zone;
    };
    // The header, bill detail and zone are copied inside the state read so the ticket is built
    // outside the lock; without an open bill view with detail nothing is printed.
    std::optional<Job> job = state.read([](const PosState& s) -> std::optional<Job> {
      if (!s.bill_view || !s.bill_view->detail) return std::nullopt;
      const Snapshot* snapshot = s.phase.snapshot();
      return Job{snapshot ? snapshot->business.name : std::string(), *s.bill_view->detail, ticket_zone(snapshot)};
    });
    if (!job) return handled;
    const Bill& bill = job->detail.bill;
    std::string title = fmt::format("Bilgi fişi Masa {} {}", bill.table.label, bill.number_label);
    auto bytes = escpos::information_ticket(job->header, job->detail, local_time(context->utc_now(), job->zone),
                                            config.code_page);
    request_print(context, std::move(title), std::move(bytes));
    return handled;
  }

  bool operator()(Command::PrintDaySummary&) const {
    const PrinterConfig config = context->printer->config();
    struct Job {
      std::shared_ptr<const Snapshot> snapshot;
      std::optional<BusinessDay> day;
    };
    std::optional<Job> job = state.read([](const PosState& s) -> std::optional<Job> {
      // Nothing prints before a snapshot is loaded; the day comes from the day-close screen when
      // it is open.
      const LoadedState* loaded = s.phase.loaded();
      if (loaded == nullptr) return std::nullopt;
      std::optional<BusinessDay> day;
      if (s.day_close) day = s.day_close->day;
      return Job{loaded->snapshot, std::move(day)};
    });
    if (!job) return handled;
    // Printed under the date of the day it shows: after a close the snapshot has already moved
    // on to the next day.
    if (job->day && job->day->date != job->snapshot->business_day) {
      // The snapshot is shared and const, so a copy carries the closed day's date and the
      // published snapshot is left as it is.
      auto dated = std::make_shared<Snapshot>(*job->snapshot);
      dated->business_day = job->day->date;
      job->snapshot = std::move(dated);
    }
    auto bytes = escpos::day_summary(*job->snapshot, job->day,
                                     local_time(context->utc_now(), job->snapshot->time_zone()), config.code_page);
    request_print(context, "Gün sonu özeti", std::move(bytes));
    return handled;
  }

  bool operator()(Command::PrintTestPage&) const {
    const PrinterConfig config = context->printer->config();
    // With no target set, request_print only shows the no-printer notice.
    request_print(context, "Test sayfası", escpos::test_page(config.target.describe(), config.code_page));
    return handled;
  }

  bool operator()(Command::RetryPrintQueue&) const {
    // Unlike request_print, the resend is marked and spawned whether or not a target is
    // configured.
    state.mark_printing();
    asio::co_spawn(context->executor, resend_task(context), asio::detached);
    return handled;
  }

  bool operator()(Command::ClearPrintQueue&) const {
    // The cleared queue changes the printer status, so it is published straight after.
    context->printer->clear_queue();
    state.set_printer_status(context->printer->status());
    return handled;
  }

  bool operator()(Command::SavePrinter& command) const {
    if (!settings_unlocked()) return handled;
    // The config is serialised before it is moved into the printer below.
    const bool saved = controller.store->set_setting("printer", command.config.serialize()).has_value();
    // In force for this run even when it could not be stored.
    context->printer->set_config(std::move(command.config));
    state.printer_saved(context->printer->status(), saved);
    return handled;
  }
};

}  // namespace

std::optional<Command> handle_command(Controller& controller, Command command) {
  LocalHandler local{controller};
  // Every overload answers with a bool, so the visit's result says whether the command was
  // consumed; given-back commands return unchanged.
  const bool done = std::visit([&](auto& c) { return local(c); }, command.value);
  if (done) return std::nullopt;
  return command;
}

}  // namespace pos_core::controller
