/*
 * Qt view model for the day-close screen. take receives each published state and keeps the last
 * non-empty props. rebuild reruns day_close_view with the local confirming flag, converts the
 * result to a QVariantMap for QML and emits viewChanged only when the derived view changed. QML
 * presses and keys either toggle the confirming flag, which also rebuilds, or send controller
 * commands through the base class's send.
 */
#include "admin/day_close_model.hpp"
#include "app/qml_text.hpp"

#include <QVariantList>

namespace pos_app::admin {

namespace {

using app::qs;

QVariantList rows_to_variant(const std::vector<InfoRow>& rows) {
  QVariantList out;
  for (const InfoRow& row : rows) {
    // Each row becomes a map with the keys "label", "value" and "emphasised" that QML reads.
    out.append(QVariantMap{{"label", qs(row.label)}, {"value", qs(row.value)}, {"emphasised", row.emphasised}});
  }
  return out;
}

}  // namespace

// Each optional text is paired with a has… flag so QML can tell absent from empty, and closeArea
// goes as the enum's integer value.
QVariantMap day_close_to_variant(const DayCloseView& v) {
  return QVariantMap{
      {"dateText", qs(v.date_text)},
      {"statusText", qs(v.status_text)},
      {"closed", v.closed},
      {"sales", rows_to_variant(v.sales)},
      {"collections", rows_to_variant(v.collections)},
      {"categories", rows_to_variant(v.categories)},
      {"openBills", rows_to_variant(v.open_bills)},
      {"openBillsTitle", qs(v.open_bills_title)},
      {"hasOpenBillsCaption", v.open_bills_caption.has_value()},
      {"openBillsCaption", qs(v.open_bills_caption)},
      {"hasPendingLine", v.pending_line.has_value()},
      {"pendingLine", qs(v.pending_line)},
      {"modeText", qs(v.mode_text)},
      {"hasError", v.error.has_value()},
      {"error", qs(v.error)},
      {"closeArea", static_cast<int>(v.close_area)},
      {"pillCaption", qs(v.pill_caption)},
  };
}

DayCloseModel::DayCloseModel(QObject* parent) : app::ScreenModel(parent) {
  // Built from empty props so QML has a complete view before the first state arrives: no day and
  // no snapshot give the Blocked area with ellipses.
  view_ = day_close_view(DayCloseProps{}, false);
  view_variant_ = day_close_to_variant(view_);
}

void DayCloseModel::take(const pos_core::controller::PosState& state) {
  // While the screen goes away the part is already gone: keep showing the last props.
  std::optional<DayCloseProps> next = day_close_props(state);
  // A state without the day-close part leaves the last props in place; equal props skip a rebuild.
  if (!next || next == props_) return;
  props_ = std::move(next);
  rebuild();
}

void DayCloseModel::rebuild() {
  // Empty props stand in until the first take, which matters only when the confirming flag changes
  // before any state arrives.
  DayCloseView next = day_close_view(props_.value_or(DayCloseProps{}), confirming_);
  // An unchanged view leaves the variant and the signal alone, so QML does not redraw.
  if (next == view_) return;
  view_ = std::move(next);
  view_variant_ = day_close_to_variant(view_);
  emit viewChanged();
}

void DayCloseModel::set_confirming(bool confirming) {
  if (confirming == confirming_) return;
  confirming_ = confirming;
  rebuild();
}

void DayCloseModel::leaveDayClose() { send(pos_core::controller::Command::CloseDayClose{}); }

void DayCloseModel::printDaySummary() { send(pos_core::controller::Command::PrintDaySummary{}); }

void DayCloseModel::askConfirmation() { set_confirming(true); }

void DayCloseModel::cancelConfirmation() { set_confirming(false); }

void DayCloseModel::closeDay() {
  // The confirmation is cleared before sending, so the view leaves Confirming even when no props
  // or no snapshot means nothing is sent.
  set_confirming(false);
  if (props_) {
    if (auto command = close_day(*props_)) send(std::move(*command));
  }
}

void DayCloseModel::key(const interaction::KeyEventValue& event) {
  // While confirming, Escape only cancels the confirmation; a second Escape then leaves the
  // screen.
  switch (day_close_on_key(event.event(), confirming_)) {
    case DayCloseKey::None: break;
    case DayCloseKey::CloseConfirmation: set_confirming(false); break;
    case DayCloseKey::Leave: leaveDayClose(); break;
  }
}

}  // namespace pos_app::admin
