#include "bill/bill_context.hpp"

#include <QColor>
#include <QVariantList>

#include <algorithm>

#include "app/qml_text.hpp"
#include "app/keyed_list_model.hpp"
#include "interaction/cells.hpp"
#include "money.hpp"
#include "ui/theme.hpp"

namespace pos_app::bill {

namespace core = pos_core;
using core::api::RemoteCommand;

namespace {

using app::qs;
using app::qs_name;

QString money_text(std::int64_t amount) { return qs(core::money::format_minor(amount)); }

QVariantMap header_map(const Header& h) {
  QVariantMap map;
  map["tableLabel"] = qs_name(h.table_label);
  map["roomName"] = qs_name(h.room_name);
  map["hasDetail"] = h.has_detail;
  map["numberLabel"] = qs(h.number_label);
  map["opened"] = qs(h.opened);
  map["statusText"] = h.has_detail ? qs(core::label(h.status)) : QString();
  map["statusFill"] = ui::to_qcolor(h.status == core::BillStatus::Open ? ui::palette::green : ui::palette::grey);
  return map;
}

QVariantMap summary_map(const core::BillDetail* detail) {
  QVariantMap map;
  if (detail == nullptr) {
    map["status"] = -1;
    return map;
  }
  const core::Bill& bill = detail->bill;
  map["status"] = static_cast<int>(bill.status);
  map["hasOrders"] = !detail->orders.empty();
  QVariantList totals;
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
  map["payPrimary"] = bill.remaining_minor > 0;
  const CloseRule rule = close_rule(bill);
  map["closable"] = rule.closable;
  map["closeCaption"] = qs(rule.caption);
  return map;
}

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
  return {qs(card.id),
          {qs(card.number_label), qs(card.source), qs(card.time), qs(card.status), card.refused, lines, qs(card.note),
           card.sending, buttons, card.version}};
}

app::KeyedListModel::Row payment_model_row(const PaymentRowView& row) {
  return {qs(row.id), {qs(row.text), qs(row.amount), row.voided, row.cancellable}};
}

QVariantList reason_list(std::span<const std::string_view> reasons, std::string_view name_prefix) {
  QVariantList list;
  for (std::size_t i = 0; i < reasons.size(); ++i) {
    QVariantMap r;
    r["index"] = static_cast<int>(i);
    r["label"] = qs(reasons[i]);
    r["name"] = qs(std::string(name_prefix) + std::string(reasons[i]));
    list.push_back(r);
  }
  return list;
}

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

BillContext::BillContext(QObject* parent)
    : app::ScreenModel(parent),
      discount_amount_(new interaction::TextCell(this)),
      orders_(new app::KeyedListModel({"numberLabel", "source", "time", "status", "refused", "lines", "note",
                                       "sending", "buttons", "version"},
                                      this)),
      payments_(new app::KeyedListModel({"text", "amount", "voided", "cancellable"}, this)) {
  connect(this, &BillContext::cellsChanged, this, &BillContext::refresh_cells_view);
  connect(discount_amount_, &interaction::TextCell::valueChanged, this, &BillContext::refresh_cells_view);
  refresh_props_view();
  refresh_cells_view();
}

bool BillContext::is_open() const {
  return props_.view.detail && props_.view.detail->bill.status == pos_core::BillStatus::Open;
}

QString BillContext::table_id() const { return qs(props_.view.table_id); }

pos_core::TimeZone BillContext::time_zone() const {
  return props_.snapshot ? props_.snapshot->time_zone() : pos_core::TimeZone();
}

std::int64_t BillContext::remaining() const {
  return props_.view.detail ? props_.view.detail->bill.remaining_minor : 0;
}

void BillContext::take(const pos_core::controller::PosState& state) {
  BillProps next = bill_props(state);
  if (next == props_) return;
  const bool was_busy = busy();
  props_ = std::move(next);
  props_taken();
  emit propsChanged();
  emit_busy_if_changed(was_busy);
}

void BillContext::props_taken() {
  settle_pending();
  refresh_props_view();
  refresh_cells_view();
}

// The outcome of the screen's own command: any answer counted since it was sent settles it. An
// error keeps whatever sent the command open with the text in its error line; a success returns
// to the bill, except that a payment panel stays while something is left to pay. The error, the
// count and the remaining amount arrive in one update, so a final payment closes the panel.
void BillContext::settle_pending() {
  Watched now{props_.view.error, props_.view.revision, remaining()};
  if (watched_ && *watched_ == now) return;
  watched_ = std::move(now);
  if (!pending_ || *pending_ == props_.view.revision) return;
  set_pending(std::nullopt);
  if (props_.view.error) {
    set_error(props_.view.error);
    return;
  }
  set_error(std::nullopt);
  if (mode_.kind == BillModeKind::Payment && remaining() > 0) return;
  set_mode({});
}

void BillContext::refresh_props_view() {
  const core::TimeZone zone = time_zone();
  const std::span<const core::Table> tables =
      props_.snapshot ? std::span<const core::Table>(props_.snapshot->tables) : std::span<const core::Table>();

  QVariantMap header = header_map(bill_header(props_.view, tables, zone));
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
  if (const core::BillDetail* d = detail()) {
    for (const OrderCardView& card : order_cards(*d, props_.in_flight, zone)) cards.push_back(card_row(card));
    const bool open = d->bill.status == core::BillStatus::Open;
    for (const core::Payment& payment : d->payments) payments.push_back(payment_model_row(payment_row(payment, open, zone)));
  }
  orders_->sync(std::move(cards));
  payments_->sync(std::move(payments));
}

void BillContext::refresh_cells_view() {
  const Content content = content_for(props_.view, mode_);
  if (content != content_) {
    content_ = content;
    emit contentChanged();
  }

  QVariantMap dialog;
  std::vector<MoveMergeTarget> targets;
  dialog["kind"] = static_cast<int>(mode_.kind);
  const core::BillDetail* d = detail();
  switch (mode_.kind) {
    case BillModeKind::Discount: {
      dialog["title"] = QStringLiteral("İndirim");
      dialog["explanation"] = QStringLiteral("Toplam %1").arg(d ? money_text(d->bill.subtotal_minor) : QString());
      QVariantList presets;
      for (const std::uint16_t bp : discount_presets) {
        QVariantMap p;
        p["basisPoints"] = bp;
        p["label"] = qs(preset_label(bp));
        p["name"] = QStringLiteral("İndirim %1").arg(qs(preset_label(bp)));
        p["selected"] = discount_choice_.basis_points == bp;
        presets.push_back(p);
      }
      dialog["presets"] = presets;
      dialog["amountChosen"] = !discount_choice_.basis_points.has_value();
      dialog["amountShown"] = qs(typed_amount(discount_amount_->value().toStdString()));
      QVariantList reasons = reason_list(discount_reasons, "Gerekçe ");
      for (QVariant& r : reasons) {
        QVariantMap m = r.toMap();
        m["selected"] = m["label"].toString().toStdString() == discount_reason_;
        r = m;
      }
      dialog["reasons"] = reasons;
      dialog["hasDiscount"] = d != nullptr && d->discount.has_value();
      break;
    }
    case BillModeKind::LineAction: {
      dialog["title"] = QStringLiteral("“%1”").arg(qs(mode_.line_text));
      dialog["explanation"] =
          QStringLiteral("İkram kalemi ücretsiz yapar; iptal kalemi adisyondan düşer. Gerekçe denetime yazılır.");
      QVariantList reasons;
      int i = 0;
      for (const LineVoidChoice& choice : line_void_reasons()) {
        QVariantMap r;
        r["index"] = i++;
        r["label"] = qs(choice.label);
        r["name"] = QStringLiteral("Kalem %1").arg(qs(choice.label));
        r["primary"] = choice.primary;
        reasons.push_back(r);
      }
      dialog["reasons"] = reasons;
      break;
    }
    case BillModeKind::CancelPayment:
      dialog["title"] = QStringLiteral("Ödemeyi iptal et");
      dialog["explanation"] =
          QStringLiteral("Ödeme silinmez; iptal edildi olarak işaretlenir ve kalan tutar geri gelir.");
      dialog["reasons"] = reason_list(payment_void_reasons, "Gerekçe ");
      break;
    case BillModeKind::Reopen:
      dialog["title"] = QStringLiteral("Adisyonu yeniden aç");
      dialog["explanation"] = QStringLiteral("Kapanmış adisyon gerekçeyle yeniden açılır; denetime yazılır.");
      dialog["reasons"] = reason_list(reopen_reasons, "Gerekçe ");
      break;
    case BillModeKind::Move:
    case BillModeKind::Merge: {
      const bool merge = mode_.kind == BillModeKind::Merge;
      dialog["merge"] = merge;
      dialog["title"] = merge ? QStringLiteral("Adisyon birleştir") : QStringLiteral("Masa taşı");
      dialog["explanation"] = merge ? QStringLiteral("Seçilen masanın adisyonu bu adisyona eklenir; o masa boşalır.")
                                    : QStringLiteral("Adisyon siparişleri ve ödemeleriyle seçilen boş masaya taşınır.");
      dialog["emptyText"] = merge ? QStringLiteral("Açık adisyonu olan başka masa yok.") : QStringLiteral("Boş masa yok.");
      if (d != nullptr && props_.snapshot) targets = move_merge_targets(props_.snapshot->tables, d->bill.table.id, merge);
      QVariantList list;
      for (std::size_t i = 0; i < targets.size(); ++i) {
        QVariantMap t;
        t["index"] = static_cast<int>(i);
        t["label"] = qs_name(targets[i].label);
        t["name"] = QStringLiteral("Hedef masa %1").arg(qs_name(targets[i].label));
        t["total"] = targets[i].open_bill ? money_text(targets[i].open_bill->total_minor) : QString();
        list.push_back(t);
      }
      dialog["targets"] = list;
      break;
    }
    case BillModeKind::Bill:
    case BillModeKind::OrderEntry:
    case BillModeKind::Payment:
      break;
  }
  targets_ = std::move(targets);
  if (dialog != dialog_) {
    dialog_ = std::move(dialog);
    emit dialogChanged();
  }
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

void BillContext::send_for_bill(RemoteCommand command) {
  // The dialogs are drawn only with a detail; a press that outlived it sends nothing.
  if (detail() == nullptr) return;
  send_awaited(std::move(command));
}

// ---- presses of the screen ----

void BillContext::leave() { send(core::controller::Command::CloseBillView{}); }

void BillContext::openBill() { send_awaited(RemoteCommand::OpenBill{{props_.view.table_id}}); }

void BillContext::closeBill() {
  const core::BillDetail* d = detail();
  if (d == nullptr || !close_rule(d->bill).closable) return;
  send_awaited(RemoteCommand::CloseBill{d->bill.id});
}

void BillContext::printInformationTicket() { send(core::controller::Command::PrintInformationTicket{}); }

void BillContext::showOrderEntry() { set_mode({BillModeKind::OrderEntry, {}, {}, {}}); }

void BillContext::showPayment() {
  if (remaining() <= 0) return;
  set_mode({BillModeKind::Payment, {}, {}, {}});
}

void BillContext::showDiscount() { set_mode({BillModeKind::Discount, {}, {}, {}}); }
void BillContext::showMove() { set_mode({BillModeKind::Move, {}, {}, {}}); }
void BillContext::showMerge() { set_mode({BillModeKind::Merge, {}, {}, {}}); }
void BillContext::showReopen() { set_mode({BillModeKind::Reopen, {}, {}, {}}); }

// ---- order cards and payment rows ----

void BillContext::transitionOrder(const QString& orderId, int version, int to) {
  if (to < 0 || to > static_cast<int>(core::OrderStatus::Rejected)) return;
  core::controller::Command::TransitionOrder transition;
  transition.order_id = orderId.toStdString();
  transition.version = version;
  transition.to = static_cast<core::OrderStatus>(to);
  send(std::move(transition));
}

void BillContext::openLineAction(const QString& lineId, const QString& lineText, bool tappable) {
  if (!tappable) return;
  set_mode({BillModeKind::LineAction, lineId.toStdString(), lineText.toStdString(), {}});
}

void BillContext::openCancelPayment(const QString& paymentId) {
  set_mode({BillModeKind::CancelPayment, {}, {}, paymentId.toStdString()});
}

// ---- dialogs ----

void BillContext::set_discount_choice(DiscountChoice choice) {
  if (choice == discount_choice_) return;
  discount_choice_ = choice;
  refresh_cells_view();
}

void BillContext::chooseDiscountPercent(int basisPoints) {
  if (basisPoints <= 0 || basisPoints > 10000) return;
  set_discount_choice({static_cast<std::uint16_t>(basisPoints)});
}

void BillContext::chooseDiscountAmount() { set_discount_choice({std::nullopt}); }

void BillContext::chooseDiscountReason(int index) {
  if (index < 0 || index >= static_cast<int>(discount_reasons.size())) return;
  const std::string reason(discount_reasons[static_cast<std::size_t>(index)]);
  if (reason == discount_reason_) return;
  discount_reason_ = reason;
  refresh_cells_view();
}

void BillContext::applyDiscount() {
  const core::BillDetail* d = detail();
  if (d == nullptr) return;
  std::optional<core::Discount> discount = discount_to_apply(discount_choice_, discount_amount_->value().toStdString());
  if (!discount) return;
  send_for_bill(RemoteCommand::SetDiscount{d->bill.id, {std::move(discount), discount_reason_}});
}

void BillContext::removeDiscount() {
  const core::BillDetail* d = detail();
  if (d == nullptr) return;
  send_for_bill(RemoteCommand::SetDiscount{d->bill.id, {std::nullopt, std::nullopt}});
}

void BillContext::voidLine(int reasonIndex) {
  const core::BillDetail* d = detail();
  const auto& reasons = line_void_reasons();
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
  if (d == nullptr || reasonIndex < 0 || reasonIndex >= static_cast<int>(reopen_reasons.size())) return;
  send_for_bill(
      RemoteCommand::ReopenBill{d->bill.id, {std::string(reopen_reasons[static_cast<std::size_t>(reasonIndex)])}});
}

void BillContext::moveOrMerge(int targetIndex) {
  const core::BillDetail* d = detail();
  const bool merge = mode_.kind == BillModeKind::Merge;
  if (d == nullptr || (mode_.kind != BillModeKind::Move && !merge) || targetIndex < 0 ||
      targetIndex >= static_cast<int>(targets_.size()))
    return;
  std::optional<RemoteCommand> command = move_or_merge(d->bill.id, targets_[static_cast<std::size_t>(targetIndex)], merge);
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
      set_mode({});
      break;
    case KeyAction::Kind::EditAmount:
      discount_amount_->set_value(qs(action.amount));
      break;
  }
}

QString BillContext::line_id() const { return qs(mode_.line_id); }
QString BillContext::line_text() const { return qs(mode_.line_text); }
QString BillContext::payment_id() const { return qs(mode_.payment_id); }
QString BillContext::error_text() const { return error_ ? qs(*error_) : QString(); }

void BillContext::emit_busy_if_changed(bool before) {
  if (busy() != before) emit busyChanged();
}

}  // namespace pos_app::bill
