/*
 * Carries staff commands to the cloud and keeps two screens fresh. execute_remote marks a command
 * in flight, sends it with its idempotency key, then shows a success_notice text, parks the
 * command in the caller's slot on a transport failure, reports a revocation, or shows the refusal.
 * refresh_bill and refresh_business_day copy their target out of the published state under its
 * read lock, fetch it, and publish the result, returning true only on a revocation.
 * remote_command_of and answer_unsent map UI commands to remote ones and settle those that will
 * not be sent.
 */
#include "controller/remote.hpp"

#include "controller/controller.hpp"
#include "log.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace pos_core::controller {

namespace asio = boost::asio;

bool is_revocation(const api::ApiError& error) noexcept {
  const api::ApiError::Api* refusal = error.as_api();
  // Only refusals from the API itself qualify; network and decode errors never count as a
  // revocation.
  return refusal != nullptr && (refusal->code == "DEVICE_REVOKED" || refusal->code == "DEVICE_UNAUTHORIZED");
}

std::optional<api::RemoteCommand> remote_command_of(Command command) {
  // The transition's order, target status, reason and version are moved into an API request; the
  // command is taken by value so its fields can be moved.
  if (auto* t = command.get_if<Command::TransitionOrder>()) {
    api::RemoteCommand::TransitionOrder transition;
    transition.order_id = std::move(t->order_id);
    transition.request.to = t->to;
    transition.request.reason = std::move(t->reason);
    transition.request.version = t->version;
    return api::RemoteCommand(std::move(transition));
  }
  if (auto* r = command.get_if<Command::Remote>()) return std::move(r->command);
  return std::nullopt;
}

void answer_unsent(StateSender& state, const api::RemoteCommand& command) {
  // Answered with the same text a transport failure gives, so the screen treats it as one.
  state.command_failed(api::ApiError::network("not sent").user_message(), command);
}

void answer_if_remote(StateSender& state, const Command& command) {
  if (std::optional<api::RemoteCommand> remote = remote_command_of(command)) answer_unsent(state, *remote);
}

std::string success_notice(const api::RemoteCommand& command, const api::RemoteReply& answer) {
  // By the command's number.
  static constexpr std::array<std::string_view, 12> texts = {
      "{} güncellendi.",
      "{} açıldı.",
      "{} mutfağa gönderildi.",
      "{}: ödeme kaydedildi.",
      "{}: ödeme iptal edildi.",
      "{}: indirim güncellendi.",
      "{}: kalem güncellendi.",
      "{}: adisyon kapatıldı.",
      "{}: adisyon yeniden açıldı.",
      "Adisyon {}'ya taşındı.",
      "{}: adisyonlar birleştirildi.",
      "{} iş günü kapatıldı.",
  };
  static_assert(texts.size() == std::variant_size_v<api::RemoteCommand::Value>);

  std::string subject;
  // The subject is taken from the order first, then the bill, then the day; an answer with none of
  // them leaves it empty in the text.
  if (const Order* order = answer.order()) {
    subject = order->number_label;
  } else if (const BillDetail* bill = answer.bill()) {
    subject = fmt::format("Masa {}", bill->bill.table.label);
  } else if (const BusinessDay* day = answer.day()) {
    const json::Date& d = day->date;
    // The parts are printed as zero-padded numbers: day 4, month 3, year 2026 gives "04.03.2026".
    subject = fmt::format("{:02}.{:02}.{:04}", unsigned{d.day}, unsigned{d.month}, d.year);
  }
  // fmt::runtime, since the format text is chosen at run time.
  return fmt::format(fmt::runtime(texts[command.value.index()]), subject);
}

asio::awaitable<RemoteOutcome> execute_remote(Controller& controller, const std::string& token,
                                              PendingCommand pending, std::optional<PendingCommand>& slot) {
  StateSender& state = controller.context->state;
  const std::string key = pending.command.pending_key();
  state.add_in_flight(key);
  api::Result<api::RemoteReply> reply =
      co_await controller.api.execute(token, pending.command, pending.idempotency_key);
  // Cleared whatever the answer, before any outcome is published.
  state.remove_in_flight(key);

  RemoteOutcome outcome = RemoteOutcome::Answered;
  if (reply) {
    std::string text = success_notice(pending.command, *reply);
    state.command_succeeded(std::move(text), std::move(*reply), pending.command);
  } else if (reply.error().is_network()) {
    // The slot holds one command: one parked before is answered as unsent and replaced.
    if (slot) answer_unsent(state, slot->command);
    // The whole command is parked, its idempotency key with it, so a resend is recognised as the
    // same command.
    slot = std::move(pending);
    outcome = RemoteOutcome::Parked;
  } else if (is_revocation(reply.error())) {
    // Nothing is shown; the caller ends the session.
    outcome = RemoteOutcome::Revoked;
  } else {
    state.command_failed(reply.error().user_message(), pending.command);
  }
  co_return outcome;
}

namespace {

// What a bill refresh needs of the published state, copied under the read lock.
struct BillTarget {
  std::optional<std::string> bill_id;
  bool was_open = false;
};

}  // namespace

asio::awaitable<bool> refresh_bill(Controller& controller, const std::string& token) {
  StateSender& state = controller.context->state;
  // Only plain values are copied out, so the lock is let go before the fetch.
  const std::optional<BillTarget> target = state.read([](const PosState& s) -> std::optional<BillTarget> {
    if (!s.bill_view) return std::nullopt;
    const BillView& view = *s.bill_view;
    BillTarget t;
    t.bill_id = view.bill_id;
    // A view with no bill of its own falls back to the open bill of its table in the shown
    // snapshot.
    if (!t.bill_id) {
      if (const Snapshot* snapshot = s.phase.snapshot()) {
        auto it = std::find_if(snapshot->tables.begin(), snapshot->tables.end(),
                               [&](const Table& table) { return table.id == view.table_id; });
        if (it != snapshot->tables.end() && it->open_bill) t.bill_id = it->open_bill->id;
      }
    }
    t.was_open = view.detail && view.detail->bill.status == BillStatus::Open;
    return t;
  });
  // No bill view: nothing to refresh. A view with no bill found is set idle instead.
  if (!target) co_return false;
  if (!target->bill_id) {
    state.bill_idle();
    co_return false;
  }

  const std::string& bill_id = *target->bill_id;
  api::Result<BillDetail> fetched = co_await controller.api.bill(token, bill_id);
  if (fetched) {
    state.bill_loaded(std::move(*fetched), bill_id, target->was_open);
    co_return false;
  }
  const api::ApiError& error = fetched.error();
  if (is_revocation(error)) co_return true;
  // A 404 marks the bill as gone; other failures are only logged and leave the screen as it is.
  if (const api::ApiError::Api* refusal = error.as_api(); refusal != nullptr && refusal->status == 404) {
    state.bill_missing(target->was_open);
  } else {
    log::warn(log_target, "bill refresh failed", {{"error", error.text()}});
  }
  co_return false;
}

std::optional<json::Date> day_close_date(const PosState& s) {
  const Snapshot* snapshot = s.phase.snapshot();
  if (!s.day_close || snapshot == nullptr) return std::nullopt;
  const std::optional<BusinessDay>& shown = s.day_close->day;
  // A closed day already on screen stays the one fetched, even after the snapshot's day has moved
  // on.
  if (shown && shown->status == BusinessDayStatus::Closed) return shown->date;
  return snapshot->business_day;
}

asio::awaitable<bool> refresh_business_day(Controller& controller, const std::string& token) {
  StateSender& state = controller.context->state;
  const std::optional<json::Date> date = state.read(day_close_date);
  if (!date) co_return false;

  const json::Date day = *date;
  api::Result<BusinessDay> fetched = co_await controller.api.business_day(token, day);
  if (fetched) {
    state.day_loaded(std::move(*fetched));
    co_return false;
  }
  if (is_revocation(fetched.error())) co_return true;
  // Any failure but a revocation is shown on the day-close screen with its user text.
  state.day_failed(fetched.error().user_message());
  co_return false;
}

}  // namespace pos_core::controller
