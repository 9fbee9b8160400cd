/*
 * Turns the controller's published state into the bill screen's QML properties, and turns the
 * screen's presses into commands. take builds BillProps with bill_props and, only when they
 * differ, settles any awaited answer and rebuilds the header, summary, order rows and payment
 * rows. The cells (mode, pending, error and the discount dialog's choice, reason and amount)
 * rebuild the content and the dialog through refresh_cells_view, which cellsChanged and the amount
 * cell's valueChanged both trigger. An awaited command records the answer count as pending, and
 * settle_pending clears it once an update carries a different count. The anonymous helpers flatten
 * the view structs into QVariant maps and keyed rows.
 */
#include "bill/bill_context.hpp"

#include <QColor>
#include <QVariantList>

#include <algorithm>
#include <variant>

#include "app/qml_text.hpp"
#include "app/keyed_list_model.hpp"
#include "interaction/cells.hpp"
#include "money.hpp"
#include "overloaded.hpp"
#include "ui/theme.hpp"

namespace pos_app::bill {

namespace core = pos_core;
using core::api::RemoteCommand;

namespace {

using app::qs;
using app::qs_name;

// Minor units go through the core money formatter, so every amount on the screen reads the same
// way.
QString money_text(std::int64_t amount) { return qs(core::money::format_minor(amount)); }

QVariantMap header_map(const Header& h) {
  QVariantMap map;
  map["tableLabel"] = qs_name(h.table_label);
  map["roomName"] = qs_name(h.room_name);
  map["hasDetail"] = h.has_detail;
  map["numberLabel"] = qs(h.number_label);
  map["opened"] = qs(h.opened);
  // The status text is left empty without a detail, so the header shows no status label for an
  // empty table.
  map["statusText"] = h.has_detail ? qs(core::label(h.status)) : QString();
  // Only an open bill gets the green fill. Any other status, and the header of a table without a
  // detail, gets grey.
  map["statusFill"] = ui::to_qcolor(h.status == core::BillStatus::Open ? ui::palette::green : ui::palette::grey);
  return map;
}

QVariantMap summary_map(const core::BillDetail* detail) {
  QVariantMap map;
  // Without a detail only status is set, to -1, and the other keys stay absent. QML tells this
  // case apart by the -1.
  if (detail == nullptr) {
    map["status"] = -1;
    return map;
  }
  const core::Bill& bill = detail->bill;
  map["status"] = static_cast<int>(bill.status);
  map["hasOrders"] = !detail->orders.empty();
  QVariantList totals;
  // Rows come in total_rows' order. The name key joins the row's label and its amount.
  for (const TotalRow& row : total_rows(*detail)) {
    QVariantMap r;
    r["label"] = qs(row.label);
    r["amount"] = money_text(row.amount);
    r["emphasised"] = row.emphasised;
    r["name"] = qs(total_row_name(row));
    totals.push_back(r);
  }
  map["totals"] = totals;
  map["payLabel"] = qs(pay_label(bill.remaining_minor));
  // The pay button is primary only while something is left to pay. Zero or a negative remainder
  // makes it secondary.
  map["payPrimary"] = bill.remaining_minor > 0;
  // closable and its caption come from the same close_rule that closeBill checks before sending.
  const CloseRule rule = close_rule(bill);
  map["closable"] = rule.closable;
  map["closeCaption"] = qs(rule.caption);
  return map;
}

// Builds one order card row keyed by order id.
app::KeyedListModel::Row card_row(const OrderCardView& card) {
  QVariantList lines;
  for (const ItemLine& line : card.lines) {
    QVariantMap l;
    l["id"] = qs(line.id);
    l["name"] = qs_name(line.name);
    l["text"] = qs(line.text);
    l["note"] = qs(line.note);
    l["total"] = money_text(line.total);
    l["voided"] = line.voided;
    l["tappable"] = line.tappable;
    lines.push_back(l);
  }
  QVariantList buttons;
  for (const CardButton& button : card.buttons) {
    QVariantMap b;
    b["label"] = qs(button.label);
    b["name"] = qs(button.accessible_name);
    b["to"] = static_cast<int>(button.to);
    buttons.push_back(b);
  }
  // The values must stay in the same order as the role names given to orders_ in the constructor,
  // because the row is positional.
  return {qs(card.id),
          {qs(card.number_label), qs(card.source), qs(card.time), qs(card.status), card.refused, lines, qs(card.note),
           card.sending, buttons, card.version}};
}

app::KeyedListModel::Row payment_model_row(const PaymentRowView& row) {
  // Positional like card_row: text, amount, voided, cancellable, matching the payments_ role
  // names.
  return {qs(row.id), {qs(row.text), qs(row.amount), row.voided, row.cancellable}};
}

// Each choice with its place in the list, which the press hands back.
QVariantList reason_list(const std::vector<ReasonButton>& reasons) {
  QVariantList list;
  for (std::size_t i = 0; i < reasons.size(); ++i) {
    const ReasonButton& reason = reasons[i];
    list.push_back(QVariantMap{{"index", static_cast<int>(i)},
                               {"label", qs(reason.label)},
                               {"name", qs(reason.accessible_name)},
                               {"primary", reason.primary},
                               {"selected", reason.selected}});
  }
  return list;
}

// kind, title, explanation, and what the dialog of the kind offers.
QVariantMap bill_dialog_map(BillModeKind kind, const DialogView& view) {
  // kind is always set, so QML can tell which mode the dialog belongs to even when it has no body.
  QVariantMap map{{"kind", static_cast<int>(kind)}};
  // Bill, OrderEntry and Payment get an empty body from dialog_view, so their map holds only kind.
  if (std::holds_alternative<std::monostate>(view.body)) return map;
  map["title"] = qs(view.title);
  map["explanation"] = qs(view.explanation);
  std::visit(core::Overloaded{
                 [](std::monostate) {},
                 [&](const DiscountBody& body) {
                   QVariantList presets;
                   for (const PresetChip& chip : body.presets) {
                     presets.push_back(QVariantMap{{"basisPoints", chip.basis_points},
                                                   {"label", qs(chip.label)},
                                                   {"name", qs(chip.accessible_name)},
                                                   {"selected", chip.selected}});
                   }
                   // basisPoints goes back into chooseDiscountPercent, which accepts 1 to 10000.
                   map["presets"] = presets;
                   map["amountChosen"] = body.amount_chosen;
                   map["amountShown"] = qs(body.amount_shown);
                   map["reasons"] = reason_list(body.reasons);
                   map["hasDiscount"] = body.has_discount;
                 },
                 [&](const ReasonsBody& body) { map["reasons"] = reason_list(body.reasons); },
                 [&](const TargetsBody& body) {
                   map["merge"] = body.merge;
                   map["emptyText"] = qs(body.empty_text);
                   QVariantList targets;
                   // Each target's index is its place in the vector that refresh_cells_view also
                   // copies into targets_, so moveOrMerge(index) picks the card that was drawn.
                   for (std::size_t i = 0; i < body.targets.size(); ++i) {
                     const TargetCard& card = body.targets[i];
                     targets.push_back(QVariantMap{{"index", static_cast<int>(i)},
                                                   {"label", qs_name(card.target.label)},
                                                   {"name", qs_name(card.accessible_name)},
                                                   {"total", qs(card.total)}});
                   }
                   map["targets"] = targets;
                 },
             },
             view.body);
  return map;
}

}  // namespace

BillProps bill_props(const pos_core::controller::PosState& state) {
  BillProps props;
  // Without a bill view the props stay default: no detail, no snapshot, nothing in flight, not
  // sending.
  if (!state.bill_view) return props;
  props.view = *state.bill_view;
  // The snapshot is shared only while the phase is Loaded. Otherwise it stays null, and tables()
  // and time_zone() fall back.
  if (const auto* loaded = state.phase.loaded()) props.snapshot = loaded->snapshot;
  props.in_flight = state.in_flight;
  const auto& view = props.view;
  // Sending when any in-flight key equals the bill id, if there is one, or the table id, if it is
  // not empty. An empty table id never matches.
  props.sending = std::any_of(props.in_flight.begin(), props.in_flight.end(), [&](const std::string& key) {
    return (view.bill_id && key == *view.bill_id) || (!view.table_id.empty() && key == view.table_id);
  });
  return props;
}

BillContext::BillContext(QObject* parent)
    : app::ScreenModel(parent),
      discount_amount_(new interaction::TextCell(this)),
      orders_(new app::KeyedListModel({"numberLabel", "source", "time", "status", "refused", "lines", "note",
                                       "sending", "buttons", "version"},
                                      this)),
      payments_(new app::KeyedListModel({"text", "amount", "voided", "cancellable"}, this)) {
  // Each set_mode, set_pending and set_error emits cellsChanged, so this connection keeps content
  // and dialog in step with the cells.
  connect(this, &BillContext::cellsChanged, this, &BillContext::refresh_cells_view);
  // Typing an amount changes the discount dialog's shown amount, so the dialog is rebuilt on each
  // edit.
  connect(discount_amount_, &interaction::TextCell::valueChanged, this, &BillContext::refresh_cells_view);
  // The first build runs on default props, so content starts as Loading and the lists start empty.
  refresh_props_view();
  refresh_cells_view();
}

bool BillContext::is_open() const {
  // False without a detail, as well as for any status other than Open.
  return props_.view.detail && props_.view.detail->bill.status == pos_core::BillStatus::Open;
}

QString BillContext::table_id() const { return qs(props_.view.table_id); }

pos_core::TimeZone BillContext::time_zone() const {
  // A default TimeZone stands in while no snapshot is loaded.
  return props_.snapshot ? props_.snapshot->time_zone() : pos_core::TimeZone();
}

std::span<const pos_core::Table> BillContext::tables() const {
  // Without a snapshot the span is empty, so the header lookup and the move and merge targets find
  // nothing.
  return props_.snapshot ? std::span<const core::Table>(props_.snapshot->tables) : std::span<const core::Table>();
}

std::int64_t BillContext::remaining() const {
  return props_.view.detail ? props_.view.detail->bill.remaining_minor : 0;
}

// Called with each published state. Equal props end it at once, so no refresh runs and no signal
// is emitted.
void BillContext::take(const pos_core::controller::PosState& state) {
  BillProps next = bill_props(state);
  if (next == props_) return;
  // busy depends on props_.sending, so it is read before the swap to tell whether busyChanged is
  // due.
  const bool was_busy = busy();
  props_ = std::move(next);
  // Settling and refreshing run before propsChanged, so QML reading on that signal already sees
  // the settled mode and the rebuilt maps.
  props_taken();
  emit propsChanged();
  emit_busy_if_changed(was_busy);
}

void BillContext::props_taken() {
  // Settling comes first because it may change the mode or the error, which refresh_cells_view
  // then draws.
  settle_pending();
  refresh_props_view();
  refresh_cells_view();
}

// The outcome of the screen's own command: any answer counted since it was sent settles it. An
// error keeps whatever sent the command open with the text in its error line; a success returns
// to the bill, except that a payment panel stays while something is left to pay. The error, the
// count and the remaining amount arrive in one update, so a final payment closes the panel.
void BillContext::settle_pending() {
  // Only a change in the error, the answer count or the remaining amount is looked at. An update
  // that leaves all three the same changes nothing here.
  Watched now{props_.view.error, props_.view.revision, remaining()};
  if (watched_ && *watched_ == now) return;
  watched_ = std::move(now);
  // If nothing is awaited, or the count still equals the one recorded at send, no answer has come
  // yet. For example, sent at revision 4, an update at revision 4 waits and one at 5 settles.
  if (!pending_ || *pending_ == props_.view.revision) return;
  set_pending(std::nullopt);
  // On an error the mode is kept, so the dialog or panel that sent the command stays open and
  // shows the text.
  if (props_.view.error) {
    set_error(props_.view.error);
    return;
  }
  set_error(std::nullopt);
  // After a partial payment, for example remaining 1500 of 4000, the Payment panel stays. When
  // remaining reaches 0 in the same update, it falls through to the bill.
  if (mode_.kind == BillModeKind::Payment && remaining() > 0) return;
  // set_mode also clears the error, so the bill comes back without an error line.
  set_mode({});
}

void BillContext::refresh_props_view() {
  const core::TimeZone zone = time_zone();

  QVariantMap header = header_map(bill_header(props_.view, tables(), zone));
  // The header and the summary are compared as whole maps, so their signals fire only when some
  // value in them changed.
  if (header != header_) {
    header_ = std::move(header);
    emit headerChanged();
  }
  QVariantMap summary = summary_map(detail());
  if (summary != summary_) {
    summary_ = std::move(summary);
    emit summaryChanged();
  }

  std::vector<app::KeyedListModel::Row> cards;
  std::vector<app::KeyedListModel::Row> payments;
  // Without a detail both lists are synced to empty.
  if (const core::BillDetail* d = detail()) {
    for (const OrderCardView& card : order_cards(*d, props_.in_flight, zone)) cards.push_back(card_row(card));
    // Payment rows are cancellable only while the bill is open, which payment_row also checks
    // against the row's voided flag.
    const bool open = d->bill.status == core::BillStatus::Open;
    for (const core::Payment& payment : d->payments) payments.push_back(payment_model_row(payment_row(payment, open, zone)));
  }
  // Both models are synced on every refresh, also when the rows are unchanged.
  orders_->sync(std::move(cards));
  payments_->sync(std::move(payments));
}

void BillContext::refresh_cells_view() {
  const Content content = content_for(props_.view, mode_);
  // content depends on the view and the mode. It is rebuilt here because a mode change can alter
  // it without new props.
  if (content != content_) {
    content_ = content;
    emit contentChanged();
  }

  // The typed text is passed along as it stands. discount_to_apply parses it only when the
  // discount is applied.
  const std::string amount = discount_amount_->value().toStdString();
  const DialogView view = dialog_view(mode_, detail(), tables(), {discount_choice_, amount, discount_reason_});
  QVariantMap dialog = bill_dialog_map(mode_.kind, view);
  std::vector<MoveMergeTarget> targets;
  // targets_ is replaced on every refresh, and left empty outside Move and Merge. This keeps
  // moveOrMerge's index check matched to what is drawn.
  if (const auto* body = std::get_if<TargetsBody>(&view.body)) {
    for (const TargetCard& card : body->targets) targets.push_back(card.target);
  }
  targets_ = std::move(targets);
  if (dialog != dialog_) {
    dialog_ = std::move(dialog);
    emit dialogChanged();
  }
}

void BillContext::set_mode(BillMode mode) {
  // Setting the same mode is a no-op only while there is no error. With an error the call still
  // runs, and clears the error.
  if (!error_ && mode == mode_) return;
  error_.reset();
  mode_ = std::move(mode);
  emit cellsChanged();
}

void BillContext::set_pending(std::optional<std::uint32_t> pending) {
  // An unchanged pending value emits nothing, so busyChanged is not raised twice.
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
  // The answer count on screen is recorded. settle_pending treats the first update with another
  // count as the answer to this command.
  set_pending(props_.view.revision);
  send(pos_core::controller::Command::Remote{std::move(command)});
}

void BillContext::send_remote(pos_core::api::RemoteCommand command) {
  // No pending is set and the error is left alone, so the screen does not wait on this command.
  send(pos_core::controller::Command::Remote{std::move(command)});
}

void BillContext::send_for_bill(RemoteCommand command) {
  // The dialogs are drawn only with a detail; a press that outlived it sends nothing.
  if (detail() == nullptr) return;
  send_awaited(std::move(command));
}

// ---- presses of the screen ----

void BillContext::leave() { send(core::controller::Command::CloseBillView{}); }

// Awaited even without a detail, so an empty table can open a bill and see any error.
void BillContext::openBill() { send_awaited(RemoteCommand::OpenBill{{props_.view.table_id}}); }

void BillContext::closeBill() {
  const core::BillDetail* d = detail();
  // The same rule that draws the close caption guards the press. A bill with pending orders or an
  // unpaid remainder sends nothing.
  if (d == nullptr || !close_rule(d->bill).closable) return;
  send_awaited(RemoteCommand::CloseBill{d->bill.id});
}

// Local commands like this go out through send without pending, so they never make the screen
// busy.
void BillContext::printInformationTicket() { send(core::controller::Command::PrintInformationTicket{}); }

// OrderEntry is allowed without a detail. content_for then shows the panel in place of the empty
// table.
void BillContext::showOrderEntry() { set_mode({BillModeKind::OrderEntry, {}, {}, {}}); }

void BillContext::showPayment() {
  // Zero or a negative remainder keeps the bill in view. The same check in settle_pending closes
  // the panel once the remainder reaches zero.
  if (remaining() <= 0) return;
  set_mode({BillModeKind::Payment, {}, {}, {}});
}

void BillContext::showDiscount() { set_mode({BillModeKind::Discount, {}, {}, {}}); }
void BillContext::showMove() { set_mode({BillModeKind::Move, {}, {}, {}}); }
void BillContext::showMerge() { set_mode({BillModeKind::Merge, {}, {}, {}}); }
void BillContext::showReopen() { set_mode({BillModeKind::Reopen, {}, {}, {}}); }

// ---- order cards and payment rows ----

void BillContext::transitionOrder(const QString& orderId, int version, int to) {
  // Values from 0 up to Rejected's value are accepted, so a bad integer from QML sends nothing
  // instead of casting to an unknown status.
  if (to < 0 || to > static_cast<int>(core::OrderStatus::Rejected)) return;
  core::controller::Command::TransitionOrder transition;
  transition.order_id = orderId.toStdString();
  // The card's version is passed along with the target status.
  transition.version = version;
  transition.to = static_cast<core::OrderStatus>(to);
  send(std::move(transition));
}

void BillContext::openLineAction(const QString& lineId, const QString& lineText, bool tappable) {
  // Tappability is checked again here, so a stale QML press on a voided line, a refused order or a
  // closed bill does nothing.
  if (!tappable) return;
  // The line id and the line text are kept in the mode. voidLine sends the id, and the dialog
  // title quotes the text.
  set_mode({BillModeKind::LineAction, lineId.toStdString(), lineText.toStdString(), {}});
}

void BillContext::openCancelPayment(const QString& paymentId) {
  set_mode({BillModeKind::CancelPayment, {}, {}, paymentId.toStdString()});
}

// ---- dialogs ----

void BillContext::set_discount_choice(DiscountChoice choice) {
  // Pressing the same choice again does nothing, so the dialog is not rebuilt.
  if (choice == discount_choice_) return;
  discount_choice_ = choice;
  refresh_cells_view();
}

void BillContext::chooseDiscountPercent(int basisPoints) {
  // Basis points run from 1 to 10000, that is from 0.01% to 100%. For example, 1250 is 12.5%.
  if (basisPoints <= 0 || basisPoints > 10000) return;
  // The choice is changed directly rather than through a cell signal, so refresh_cells_view is
  // called here.
  set_discount_choice({static_cast<std::uint16_t>(basisPoints)});
}

void BillContext::chooseDiscountAmount() { set_discount_choice({std::nullopt}); }

void BillContext::chooseDiscountReason(int index) {
  // The index is the one reason_list handed out for discount_reasons. An index outside it does
  // nothing.
  if (index < 0 || index >= static_cast<int>(discount_reasons.size())) return;
  const std::string reason(discount_reasons[static_cast<std::size_t>(index)]);
  if (reason == discount_reason_) return;
  discount_reason_ = reason;
  refresh_cells_view();
}

void BillContext::applyDiscount() {
  const core::BillDetail* d = detail();
  if (d == nullptr) return;
  // A percent choice wins over any typed text. An amount choice needs text that parses to more
  // than 0, or nothing is sent.
  std::optional<core::Discount> discount = discount_to_apply(discount_choice_, discount_amount_->value().toStdString());
  if (!discount) return;
  // The chosen reason goes with the discount. It starts as the first of discount_reasons.
  send_for_bill(RemoteCommand::SetDiscount{d->bill.id, {std::move(discount), discount_reason_}});
}

void BillContext::removeDiscount() {
  const core::BillDetail* d = detail();
  if (d == nullptr) return;
  // Removing sends a SetDiscount with neither a discount nor a reason.
  send_for_bill(RemoteCommand::SetDiscount{d->bill.id, {std::nullopt, std::nullopt}});
}

void BillContext::voidLine(int reasonIndex) {
  const core::BillDetail* d = detail();
  const auto& reasons = line_void_reasons();
  // The mode must still be LineAction, so mode_.line_id names the line the dialog was opened for.
  if (d == nullptr || mode_.kind != BillModeKind::LineAction || reasonIndex < 0 ||
      reasonIndex >= static_cast<int>(reasons.size()))
    return;
  send_for_bill(
      RemoteCommand::VoidLine{d->bill.id, mode_.line_id, {reasons[static_cast<std::size_t>(reasonIndex)].reason}});
}

void BillContext::voidPayment(int reasonIndex) {
  const core::BillDetail* d = detail();
  if (d == nullptr || mode_.kind != BillModeKind::CancelPayment || reasonIndex < 0 ||
      reasonIndex >= static_cast<int>(payment_void_reasons.size()))
    return;
  send_for_bill(RemoteCommand::VoidPayment{
      d->bill.id, mode_.payment_id, {std::string(payment_void_reasons[static_cast<std::size_t>(reasonIndex)])}});
}

void BillContext::reopenBill(int reasonIndex) {
  const core::BillDetail* d = detail();
  // Unlike voidLine and voidPayment, the mode is not checked here, only the detail and the index.
  if (d == nullptr || reasonIndex < 0 || reasonIndex >= static_cast<int>(reopen_reasons.size())) return;
  send_for_bill(
      RemoteCommand::ReopenBill{d->bill.id, {std::string(reopen_reasons[static_cast<std::size_t>(reasonIndex)])}});
}

void BillContext::moveOrMerge(int targetIndex) {
  const core::BillDetail* d = detail();
  const bool merge = mode_.kind == BillModeKind::Merge;
  // The index refers to targets_, which only Move and Merge fill. In any other mode the press is
  // ignored.
  if (d == nullptr || (mode_.kind != BillModeKind::Move && !merge) || targetIndex < 0 ||
      targetIndex >= static_cast<int>(targets_.size()))
    return;
  std::optional<RemoteCommand> command = move_or_merge(d->bill.id, targets_[static_cast<std::size_t>(targetIndex)], merge);
  // A merge target with no open bill gives no command, and nothing is sent.
  if (command) send_for_bill(std::move(*command));
}

void BillContext::key(const interaction::KeyEventValue& event) {
  const KeyAction action =
      bill_key(mode_, discount_choice_, discount_amount_->value().toStdString(), event.event());
  switch (action.kind) {
    case KeyAction::Kind::None:
      break;
    case KeyAction::Kind::Leave:
      leave();
      break;
    case KeyAction::Kind::ShowBill:
      // Escape outside the bill returns to it, and clears any error through set_mode.
      set_mode({});
      break;
    case KeyAction::Kind::EditAmount:
      // Setting the cell emits valueChanged, which rebuilds the dialog through the connection made
      // in the constructor.
      discount_amount_->set_value(qs(action.amount));
      break;
  }
}

QString BillContext::line_id() const { return qs(mode_.line_id); }
QString BillContext::line_text() const { return qs(mode_.line_text); }
QString BillContext::payment_id() const { return qs(mode_.payment_id); }
QString BillContext::error_text() const { return error_ ? qs(*error_) : QString(); }

void BillContext::emit_busy_if_changed(bool before) {
  // Emits only when busy flipped since `before`, which callers read before changing sending or
  // pending.
  if (busy() != before) emit busyChanged();
}

}  // namespace pos_app::bill
