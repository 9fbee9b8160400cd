#include "bill/bill_context.hpp"

#include <algorithm>

namespace pos_app::bill {

namespace {
QString qs(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

BillProps bill_props(const pos_core::controller::PosState& state) {
  BillProps props;
  if (!state.bill_view) return props;
  props.view = *state.bill_view;
  if (const auto* loaded = state.phase.loaded()) props.snapshot = loaded->snapshot;
  props.in_flight = state.in_flight;
  const auto& view = props.view;
  props.sending = std::any_of(props.in_flight.begin(), props.in_flight.end(), [&](const std::string& key) {
    return (view.bill_id && key == *view.bill_id) || (!view.table_id.empty() && key == view.table_id);
  });
  return props;
}

BillContext::BillContext(QObject* parent) : app::ScreenModel(parent) {}

bool BillContext::is_open() const {
  return props_.view.detail && props_.view.detail->bill.status == pos_core::BillStatus::Open;
}

QString BillContext::table_id() const { return qs(props_.view.table_id); }

void BillContext::take(const pos_core::controller::PosState& state) {
  BillProps next = bill_props(state);
  if (next == props_) return;
  const bool was_busy = busy();
  props_ = std::move(next);
  props_taken();
  emit propsChanged();
  emit_busy_if_changed(was_busy);
}

void BillContext::set_mode(BillMode mode) {
  if (!error_ && mode == mode_) return;
  error_.reset();
  mode_ = std::move(mode);
  emit cellsChanged();
}

void BillContext::set_pending(std::optional<std::uint32_t> pending) {
  if (pending == pending_) return;
  const bool was_busy = busy();
  pending_ = pending;
  emit cellsChanged();
  emit_busy_if_changed(was_busy);
}

void BillContext::set_error(std::optional<std::string> error) {
  if (error == error_) return;
  error_ = std::move(error);
  emit cellsChanged();
}

void BillContext::send_awaited(pos_core::api::RemoteCommand command) {
  set_error(std::nullopt);
  set_pending(props_.view.revision);
  send(pos_core::controller::Command::Remote{std::move(command)});
}

void BillContext::send_remote(pos_core::api::RemoteCommand command) {
  send(pos_core::controller::Command::Remote{std::move(command)});
}

QString BillContext::line_id() const { return qs(mode_.line_id); }
QString BillContext::line_text() const { return qs(mode_.line_text); }
QString BillContext::payment_id() const { return qs(mode_.payment_id); }
QString BillContext::error_text() const { return error_ ? qs(*error_) : QString(); }

void BillContext::emit_busy_if_changed(bool before) {
  if (busy() != before) emit busyChanged();
}

}  // namespace pos_app::bill
