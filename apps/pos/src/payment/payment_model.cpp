/*
 * Bridges the payment logic to QML. PaymentModel owns a PanelState, mirrors its three typed texts
 * into TextCells, and exposes three keyed lists: payable lines, equal shares and quick cash. Edits
 * arrive two ways. Typing into a cell runs take_cell_texts and then refresh. Handlers run through
 * change(), which updates the state, writes the texts back into the cells with writing_cells_ set,
 * and then refreshes. refresh recomputes Figures and PanelTexts, syncs the lists and emits changed
 * only when something it tracks differs. When the bill context's props change and the bill's
 * payment count has changed, the typed entries are cleared.
 */
#include "payment/payment_model.hpp"

#include <algorithm>
#include <utility>

#include "app/qml_text.hpp"
#include "money.hpp"

namespace pos_app::payment {

namespace {

using app::qs;

// Lets figures and refresh run on an empty bill when no context or detail is attached, instead of
// dereferencing null.
const pos_core::BillDetail& no_bill() {
  static const pos_core::BillDetail empty;
  return empty;
}

}  // namespace

PaymentModel::PaymentModel(QObject* parent)
    : BillPanelModel(parent),
      amount_(new interaction::TextCell(this)),
      tendered_(new interaction::TextCell(this)),
      tip_(new interaction::TextCell(this)),
      lines_(new app::KeyedListModel({"text", "total", "accessibleName", "ticked"}, this)),
      shares_(new app::KeyedListModel({"text", "accessibleName", "kind"}, this)),
      quick_(new app::KeyedListModel({"label", "accessibleName", "selected"}, this)) {
  // While change() writes the cells one at a time, the guard stops each write from reading the
  // others back; otherwise the cells not yet written would overwrite the new state with their old
  // texts.
  for (auto* cell : {amount_, tendered_, tip_}) {
    connect(cell, &interaction::TextCell::valueChanged, this, [this] {
      if (writing_cells_) return;
      take_cell_texts();
      refresh();
    });
  }
  // Fills the texts and lists before any bill is attached.
  refresh();
}

void PaymentModel::follow(bill::BillContext& bill) {
  // Only a props change can change the payment count, so only it goes through follow_bill; cell
  // and busy changes only need a refresh.
  connect(&bill, &bill::BillContext::propsChanged, this, &PaymentModel::follow_bill);
  connect(&bill, &bill::BillContext::cellsChanged, this, &PaymentModel::refresh);
  connect(&bill, &bill::BillContext::busyChanged, this, &PaymentModel::refresh);
}

void PaymentModel::bill_replaced() { follow_bill(); }

const pos_core::BillDetail& PaymentModel::detail() const {
  const pos_core::BillDetail* detail = bill() ? bill()->detail() : nullptr;
  return detail ? *detail : no_bill();
}

void PaymentModel::follow_bill() {
  // A recorded (or cancelled) payment changes the count: what was typed for it is done with.
  const std::size_t payments = detail().payments.size();
  if (payments_seen_ != payments) {
    payments_seen_ = payments;
    // change() ends with refresh, so returning here avoids a second refresh.
    change([](PanelState& s) { reset_entries(s); });
    return;
  }
  refresh();
}

template <class F>
void PaymentModel::change(F&& f) {
  std::forward<F>(f)(state_);
  writing_cells_ = true;
  amount_->set_value(qs(state_.amount_text));
  tendered_->set_value(qs(state_.tendered_text));
  tip_->set_value(qs(state_.tip_text));
  writing_cells_ = false;
  refresh();
}

void PaymentModel::take_cell_texts() {
  // All three texts are re-read, whichever cell fired.
  state_.amount_text = amount_->value().toStdString();
  state_.tendered_text = tendered_->value().toStdString();
  state_.tip_text = tip_->value().toStdString();
}

void PaymentModel::refresh() {
  const pos_core::BillDetail& bill = detail();
  Figures next_figures = figures(bill, state_);
  const auto* context = BillPanelModel::bill();
  // Read for panel_texts, which prefers the panel's own error.
  const std::optional<std::string> bill_error = context ? context->error() : std::nullopt;
  PanelTexts next_texts = panel_texts(state_, next_figures, bill_error);
  const bool next_busy = context && context->busy();

  std::vector<app::KeyedListModel::Row> rows;
  for (const PayableLine& line : payable_lines(bill)) {
    const bool ticked = std::find(state_.selected_lines.begin(), state_.selected_lines.end(), line.id) !=
                        state_.selected_lines.end();
    // Rows are keyed by line id, which is the id that toggleLine receives back.
    rows.push_back({qs(line.id),
                    {qs(line_text(line, ticked)), qs(pos_core::money::format_minor(line.total)),
                     qs(line_accessible_name(line)), ticked}});
  }
  lines_->sync(std::move(rows));

  rows.clear();
  int index = 0;
  for (const ShareChip& chip : share_chips(next_figures)) {
    // Share rows are keyed by position. The kind is sent as the ShareKind number 0..2.
    rows.push_back({QString::number(index++), {qs(chip.text), qs(chip.accessible_name), static_cast<int>(chip.kind)}});
  }
  shares_->sync(std::move(rows));

  rows.clear();
  for (const QuickChip& chip : quick_chips(next_figures)) {
    // Quick rows are keyed by the amount in decimal, which chooseQuickCash parses back.
    rows.push_back({QString::number(chip.amount), {qs(chip.label), qs(chip.accessible_name), chip.selected}});
  }
  quick_->sync(std::move(rows));

  // Comparing the shown state as well means a change that moves no figure or text, such as a new
  // pad target, still emits changed.
  const bool same = next_figures == figures_ && next_texts == texts_ && next_busy == busy_ && shown_ == state_;
  figures_ = std::move(next_figures);
  texts_ = std::move(next_texts);
  busy_ = next_busy;
  shown_ = state_;
  if (!same) emit changed();
}

// Picks the same target as pad_text, but as a cell.
interaction::TextCell* PaymentModel::pad_cell() const {
  switch (state_.pad_target) {
    case PadTarget::Tendered: return tendered_;
    case PadTarget::Tip: return tip_;
    case PadTarget::Amount: break;
  }
  return amount_;
}

QString PaymentModel::remaining_text() const { return qs(texts_.remaining); }
QString PaymentModel::due_text() const { return qs(texts_.due); }
QString PaymentModel::due_name() const { return qs(texts_.due_name); }
QString PaymentModel::total_text() const { return qs(texts_.total); }
QString PaymentModel::change_text() const { return qs(texts_.change); }
QString PaymentModel::change_name() const { return qs(texts_.change_name); }
QString PaymentModel::submit_label() const { return qs(texts_.submit); }
QString PaymentModel::persons_name() const { return qs(texts_.persons_name); }
// An empty QString means there is no error.
QString PaymentModel::error_text() const { return texts_.error ? qs(*texts_.error) : QString(); }

QStringList PaymentModel::method_labels() const {
  QStringList out;
  // The list order Cash, Card, Other matches method_from_int, so a label's index is what
  // chooseMethod receives.
  for (const auto method : {PaymentMethod::Cash, PaymentMethod::Card, PaymentMethod::Other}) {
    const std::string_view text = pos_core::label(method);
    out.append(qs(text));
  }
  return out;
}

QStringList PaymentModel::split_labels() const {
  QStringList out;
  // Each index is the SplitMode value, in chip order.
  for (int i = 0; i < split_mode_count; ++i) {
    const std::string_view text = label(static_cast<SplitMode>(i));
    out.append(qs(text));
  }
  return out;
}

void PaymentModel::chooseMethod(int method) {
  const auto chosen = method_from_int(method);
  // An index out of range is ignored without any change.
  if (!chosen) return;
  change([&](PanelState& s) { choose_method(s, *chosen); });
}

void PaymentModel::chooseSplit(int mode) {
  const auto chosen = split_mode_from_int(mode);
  if (!chosen) return;
  // The remaining amount on screen now is what an equal split freezes.
  const std::int64_t remaining = figures_.remaining;
  // Uses the R of the last render, taken before change() recomputes anything.
  change([&](PanelState& s) { choose_split(s, *chosen, remaining); });
}

// The pure handlers are passed directly as the callable for change().
void PaymentModel::fewerPersons() { change(fewer_persons); }
void PaymentModel::morePersons() { change(more_persons); }

void PaymentModel::toggleLine(const QString& id) {
  const std::string line = id.toStdString();
  change([&](PanelState& s) { toggle_line(s, line); });
}

void PaymentModel::editAmount() { change([](PanelState& s) { s.pad_target = PadTarget::Amount; }); }
void PaymentModel::editTendered() { change([](PanelState& s) { s.pad_target = PadTarget::Tendered; }); }
void PaymentModel::editTip() { change([](PanelState& s) { s.pad_target = PadTarget::Tip; }); }

void PaymentModel::chooseQuickCash(const QString& key) {
  bool ok = false;
  const qlonglong amount = key.toLongLong(&ok);
  // A key that is not a number is ignored.
  if (!ok) return;
  change([&](PanelState& s) { choose_quick_cash(s, amount); });
}

void PaymentModel::toggleTip() { change(toggle_tip); }

void PaymentModel::submit() {
  // While an answer is awaited the button is gone; a press already on its way records nothing twice.
  if (!bill() || !bill()->detail() || busy_) return;
  // Checks the state as it stands now. A failed check stores its message through change() so that
  // it is displayed; on success the old message is cleared before the command is sent.
  SubmitOutcome outcome = payment::submit(*bill()->detail(), state_);
  if (auto* error = std::get_if<std::string>(&outcome)) {
    change([&](PanelState& s) { s.error = std::move(*error); });
    return;
  }
  change([](PanelState& s) { s.error.reset(); });
  bill()->send_awaited(std::get<pos_core::api::RemoteCommand::RecordPayment>(std::move(outcome)));
}

void PaymentModel::cancel() {
  if (bill()) bill()->set_mode({});
}

bool PaymentModel::isSubmitKey(const interaction::KeyEventValue& event, bool controlHasFocus) const {
  // Makes the same decision as key(), so the panel can learn in advance whether Enter would
  // submit.
  return decide_key(event.event(), busy_, controlHasFocus).action == KeyAction::Submit;
}

bool PaymentModel::key(const interaction::KeyEventValue& event, bool controlHasFocus) {
  // Returns whether the key was used; None returns false so the event can travel on.
  const KeyDecision decision = decide_key(event.event(), busy_, controlHasFocus);
  switch (decision.action) {
    case KeyAction::Submit:
      submit();
      return true;
    case KeyAction::Close:
      cancel();
      return true;
    case KeyAction::Pad:
      change([&](PanelState& s) { press_pad_key(s, decision.pad_key); });
      return true;
    case KeyAction::None:
      break;
  }
  return false;
}

}  // namespace pos_app::payment
