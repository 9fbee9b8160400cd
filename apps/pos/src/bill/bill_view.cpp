/*
 * Pure functions that turn bill data into the screen's view structs: the header, the content
 * choice, the totals and close rule, the order cards, the payment rows, the dialogs of each mode,
 * and the key handling. None of them keeps state. They take the bill detail, the tables, the time
 * zone and the dialog cells as arguments, and the bill context calls them on each refresh. Times
 * are shown as hours and minutes in the given zone, and amounts through the core money formatter.
 * The order action tables and the reason lists are fixed constants that the cards and dialogs are
 * built from.
 */
#include "bill/bill_view.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "bill/bill_mode.hpp"
#include "money.hpp"
#include "order.hpp"
#include "printer/escpos.hpp"

namespace pos_app::bill {

namespace core = pos_core;
using core::OrderStatus;

std::chrono::system_clock::time_point to_time_point(const core::json::Instant& at) noexcept {
  // About ±285 years around 1970: whatever the clock's tick, the sum below cannot overflow.
  constexpr std::int64_t limit = 9'000'000'000;
  const std::int64_t seconds = std::clamp(at.seconds, -limit, limit);
  // The nanoseconds are added to the clamped seconds, and duration_cast then truncates the sum to
  // the system clock's tick.
  const auto since_epoch = std::chrono::seconds(seconds) + std::chrono::nanoseconds(at.nanos);
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch));
}

std::string clock_text(const core::json::Instant& at, const core::TimeZone& zone) {
  // Hours and minutes in the given zone, formatted the same way as on printed tickets.
  return core::escpos::format_hm(to_time_point(at), zone);
}

// ---- header ----

Header bill_header(const core::controller::BillView& view, std::span<const core::Table> tables,
                   const core::TimeZone& zone) {
  Header header;
  // With a detail, everything comes from the bill itself and the table list is not searched.
  if (view.detail) {
    const core::Bill& bill = view.detail->bill;
    header.table_label = bill.table.label;
    header.room_name = bill.table.room_name;
    header.has_detail = true;
    header.number_label = bill.number_label;
    header.opened = fmt::format("Açılış {}", clock_text(bill.opened_at, zone));
    header.status = bill.status;
    return header;
  }
  // Without a detail, only the table label is looked up by the view's table id. has_detail stays
  // false, and a table that is not found leaves the label empty.
  const auto it = std::find_if(tables.begin(), tables.end(),
                               [&](const core::Table& table) { return table.id == view.table_id; });
  if (it != tables.end()) header.table_label = it->label;
  return header;
}

// ---- content ----

Content content_for(const core::controller::BillView& view, const BillMode& mode) {
  // Without a detail, loading wins over any mode. Then only OrderEntry can show; every other mode
  // shows the empty table.
  if (!view.detail) {
    if (view.loading) return Content::Loading;
    return mode.kind == BillModeKind::OrderEntry ? Content::OrderEntry : Content::EmptyTable;
  }
  switch (mode.kind) {
    case BillModeKind::Bill:
      return Content::Bill;
    case BillModeKind::OrderEntry:
      return Content::OrderEntry;
    case BillModeKind::Payment:
      // A bill closed elsewhere takes the panel away by itself.
      return view.detail->bill.status == core::BillStatus::Open ? Content::Payment : Content::Bill;
    case BillModeKind::Discount:
    case BillModeKind::LineAction:
    case BillModeKind::CancelPayment:
    case BillModeKind::Move:
    case BillModeKind::Merge:
    case BillModeKind::Reopen:
      return Content::Dialog;
  }
  // Reached only by a kind value outside the enum, which falls back to the bill.
  return Content::Bill;
}

// ---- totals and actions ----

std::string percent_text(std::uint16_t basis_points) {
  // The shortest text that reads back as the same float.
  return fmt::format("{}", static_cast<float>(basis_points) / 100.0f);
}

std::string discount_row_label(const std::optional<core::DiscountInfo>& discount) {
  // Only a percent discount names its rate in the label. An amount discount, or missing discount
  // info, gets the plain label.
  if (discount) {
    if (const auto* percent = std::get_if<core::DiscountPercent>(&discount->discount))
      return fmt::format("İndirim (%{})", percent_text(percent->basis_points));
  }
  return "İndirim";
}

std::vector<TotalRow> total_rows(const core::BillDetail& detail) {
  const core::Bill& bill = detail.bill;
  std::vector<TotalRow> rows;
  rows.push_back({"Ara toplam", bill.subtotal_minor, false});
  if (bill.discount_minor > 0)
    rows.push_back({discount_row_label(detail.discount), core::money::saturating_sub(0, bill.discount_minor), false});
  rows.push_back({"Toplam", bill.total_minor, false});
  if (bill.paid_minor > 0) rows.push_back({"Ödenen", bill.paid_minor, false});
  if (bill.tip_minor > 0) rows.push_back({"Bahşiş", bill.tip_minor, false});
  // The remaining row is always present, and it is the only emphasised row.
  rows.push_back({"Kalan", bill.remaining_minor, true});
  return rows;
}

std::string total_row_name(const TotalRow& row) {
  // The spoken name joins the label and the formatted amount, so both can be read out.
  return fmt::format("{} {}", row.label, core::money::format_minor(row.amount));
}

CloseRule close_rule(const core::Bill& bill) {
  // Pending orders are checked first, so their caption is the one shown when both conditions
  // block.
  if (bill.pending_orders != 0) return {false, "Kapatmak için bekleyen sipariş bitmeli"};
  // Any non-zero remainder blocks closing, a negative one included.
  if (bill.remaining_minor != 0) return {false, "Kapatmak için kalan ödenmeli"};
  return {true, "Adisyonu kapat"};
}

std::string pay_label(std::int64_t remaining) {
  return fmt::format("Öde · {}", core::money::format_minor(remaining));
}

// ---- order cards ----

namespace {

// A pending order has two actions. The second needs a reason, so order_card never draws it.
constexpr OrderAction pending_actions[] = {{"Onayla", OrderStatus::New, false},
                                           {"Reddet", OrderStatus::Rejected, true}};
constexpr OrderAction new_actions[] = {{"Kabul et", OrderStatus::Accepted, false}};
constexpr OrderAction accepted_actions[] = {{"Hazırlanıyor", OrderStatus::Preparing, false}};
constexpr OrderAction preparing_actions[] = {{"Hazır", OrderStatus::Ready, false}};
constexpr OrderAction ready_actions[] = {{"Teslim edildi", OrderStatus::Delivered, false}};

// Cancelled and Rejected orders are refused. Their cards are marked, and their lines cannot be
// tapped.
bool refused(OrderStatus status) { return status == OrderStatus::Cancelled || status == OrderStatus::Rejected; }

// A note that is only white space counts as none.
std::string shown_note(const std::optional<std::string>& note) {
  if (!note) return {};
  const auto first = note->find_first_not_of(" \t\r\n");
  // A note that is not blank is returned as it stands, surrounding white space included.
  return first == std::string::npos ? std::string() : *note;
}

}  // namespace

std::span<const OrderAction> order_action_table(OrderStatus status) {
  switch (status) {
    case OrderStatus::PendingConfirmation:
      return pending_actions;
    case OrderStatus::New:
      return new_actions;
    case OrderStatus::Accepted:
      return accepted_actions;
    case OrderStatus::Preparing:
      return preparing_actions;
    case OrderStatus::Ready:
      return ready_actions;
    case OrderStatus::Delivered:
    case OrderStatus::Cancelled:
    case OrderStatus::Rejected:
      // Delivered, cancelled and rejected orders fall through to an empty span, so their cards
      // have no buttons.
      break;
  }
  return {};
}

std::vector<const core::Order*> orders_by_time(const std::vector<core::Order>& orders) {
  std::vector<const core::Order*> sorted;
  sorted.reserve(orders.size());
  for (const core::Order& order : orders) sorted.push_back(&order);
  // The sort is stable, so orders with the same creation time keep the order they had in the
  // detail.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const core::Order* a, const core::Order* b) { return a->created_at < b->created_at; });
  // The pointers point into `orders` and stay valid only while that vector is left untouched.
  return sorted;
}

bool is_in_flight(std::span<const std::string> in_flight, std::string_view id) {
  return std::find(in_flight.begin(), in_flight.end(), id) != in_flight.end();
}

std::string item_line_text(const core::OrderItem& item) {
  std::string modifiers;
  if (!item.modifiers.empty()) {
    std::vector<std::string_view> names;
    names.reserve(item.modifiers.size());
    for (const core::ModifierCopy& m : item.modifiers) names.push_back(m.name);
    // The modifier names are joined inside parentheses. For example, quantity 2 of an item with
    // modifiers A and B gives "2 × name (A, B)", and an item without modifiers has no parentheses.
    modifiers = fmt::format(" ({})", fmt::join(names, ", "));
  }
  return fmt::format("{} × {}{}", item.quantity, item.name_tr, modifiers);
}

bool line_tappable(bool bill_open, const core::OrderItem& item, OrderStatus order_status) {
  // A line can be tapped only when the bill is open, the item is not voided and its order is not
  // refused.
  return bill_open && !item.voided && !refused(order_status);
}

OrderCardView order_card(const core::Order& order, bool bill_open, bool sending, const core::TimeZone& zone) {
  OrderCardView card;
  card.id = order.id;
  card.number_label = order.number_label;
  card.source = std::string(core::label(order.source));
  card.time = clock_text(order.created_at, zone);
  card.status = std::string(core::label(order.status));
  card.refused = refused(order.status);
  card.lines.reserve(order.items.size());
  for (const core::OrderItem& item : order.items) {
    ItemLine line;
    line.id = item.id;
    line.name = item.name_tr;
    line.text = item_line_text(item);
    line.note = shown_note(item.note);
    line.total = item.line_total_minor;
    line.voided = item.voided;
    line.tappable = line_tappable(bill_open, item, order.status);
    card.lines.push_back(std::move(line));
  }
  card.note = shown_note(order.note);
  card.sending = sending;
  card.version = order.version;
  // While the order's id is in flight, the card shows no buttons, so a second transition cannot be
  // pressed before the first is answered.
  if (!sending) {
    for (const OrderAction& action : order_action_table(order.status)) {
      // Rejecting needs a reason, which the tables screen asks for.
      if (action.needs_reason) continue;
      card.buttons.push_back(
          {std::string(action.label), fmt::format("{} {}", action.label, order.number_label), action.to});
    }
  }
  return card;
}

std::vector<OrderCardView> order_cards(const core::BillDetail& detail, std::span<const std::string> in_flight,
                                       const core::TimeZone& zone) {
  // The bill's open state is worked out once and passed to every card.
  const bool open = detail.bill.status == core::BillStatus::Open;
  std::vector<OrderCardView> cards;
  cards.reserve(detail.orders.size());
  for (const core::Order* order : orders_by_time(detail.orders))
    cards.push_back(order_card(*order, open, is_in_flight(in_flight, order->id), zone));
  return cards;
}

// ---- payment rows ----

PaymentRowView payment_row(const core::Payment& payment, bool bill_open, const core::TimeZone& zone) {
  PaymentRowView row;
  row.id = payment.id;
  row.voided = payment.status == core::PaymentStatus::Voided;
  // An other_label, when present, replaces the method's label in the row text.
  const std::string_view method = payment.other_label ? std::string_view(*payment.other_label)
                                                      : core::label(payment.method);
  row.text = fmt::format("{} · {}{}", clock_text(payment.recorded_at, zone), method, row.voided ? " · iptal" : "");
  // The amount shown is the one amount_with_tip gives for the payment.
  row.amount = core::money::format_minor(core::amount_with_tip(payment));
  // A voided payment, or any payment on a bill that is not open, cannot be cancelled.
  row.cancellable = bill_open && !row.voided;
  return row;
}

// ---- dialogs ----

const std::array<LineVoidChoice, 3>& line_void_reasons() {
  using core::api::VoidReason;
  // Built once, on first use, and shared. Only the first reason is primary.
  static const std::array<LineVoidChoice, 3> choices{{
      {"İkram", VoidReason{VoidReason::Complimentary{}}, true},
      {"Yanlış sipariş", VoidReason{VoidReason::WrongOrder{}}, false},
      {"Müşteri vazgeçti", VoidReason{VoidReason::CustomerChanged{}}, false},
  }};
  return choices;
}

// Integer division drops any fraction, so 1250 basis points would be labelled %12.
std::string preset_label(std::uint16_t basis_points) { return fmt::format("%{}", basis_points / 100); }

// Empty typed text is shown as 0 with the currency sign.
std::string typed_amount(std::string_view text) { return fmt::format("{} ₺", text.empty() ? "0" : text); }

std::optional<core::Discount> discount_to_apply(const DiscountChoice& choice, std::string_view amount_text) {
  // A percent choice is returned whatever the typed text holds.
  if (choice.basis_points) return core::Discount{core::DiscountPercent{*choice.basis_points}};
  const std::optional<std::int64_t> amount = core::money::parse_minor(amount_text);
  // Text that does not parse, or that gives 0 or less, yields no discount.
  if (!amount || *amount <= 0) return std::nullopt;
  return core::Discount{core::DiscountAmount{*amount}};
}

std::vector<MoveMergeTarget> move_merge_targets(std::span<const core::Table> tables, std::string_view own_table_id,
                                                bool merge) {
  std::vector<MoveMergeTarget> targets;
  for (const core::Table& table : tables) {
    // Archived tables and the bill's own table are never offered.
    if (table.is_archived || table.id == own_table_id) continue;
    // A move lists only tables without an open bill, and a merge lists only tables with one.
    if (table.open_bill.has_value() != merge) continue;
    targets.push_back({table.id, table.label, table.open_bill});
  }
  return targets;
}

std::optional<core::api::RemoteCommand> move_or_merge(const std::string& bill_id, const MoveMergeTarget& target,
                                                      bool merge) {
  using core::api::RemoteCommand;
  // A move needs only the target table's id.
  if (!merge) return RemoteCommand(RemoteCommand::MoveBill{bill_id, {target.table_id}});
  // A merge needs the target's open bill, and a target without one gives no command.
  if (!target.open_bill) return std::nullopt;
  return RemoteCommand(RemoteCommand::MergeBills{bill_id, {target.open_bill->id}});
}

// ---- the dialog of the mode ----

namespace {

std::vector<ReasonButton> fixed_reason_buttons(std::span<const std::string_view> reasons) {
  std::vector<ReasonButton> buttons;
  // Fixed reasons are neither primary nor selected, and each accessible name adds a prefix to the
  // reason.
  for (const std::string_view reason : reasons)
    buttons.push_back({std::string(reason), fmt::format("Gerekçe {}", reason), false, false});
  return buttons;
}

DiscountBody discount_body(const core::BillDetail* detail, const DiscountCells& cells) {
  DiscountBody body;
  for (const std::uint16_t bp : discount_presets) {
    std::string label = preset_label(bp);
    std::string name = fmt::format("İndirim {}", label);
    // A preset is selected only when the current percent choice equals it exactly.
    body.presets.push_back({bp, std::move(label), std::move(name), cells.choice.basis_points == bp});
  }
  // The amount field counts as chosen whenever no percent is chosen.
  body.amount_chosen = !cells.choice.basis_points.has_value();
  body.amount_shown = typed_amount(cells.amount);
  body.reasons = fixed_reason_buttons(discount_reasons);
  // The selected reason is found by comparing labels with the reason in the cells.
  for (ReasonButton& reason : body.reasons) reason.selected = reason.label == cells.reason;
  body.has_discount = detail != nullptr && detail->discount.has_value();
  return body;
}

TargetsBody targets_body(const core::BillDetail* detail, std::span<const core::Table> tables, bool merge) {
  TargetsBody body;
  body.merge = merge;
  body.empty_text = merge ? "Açık adisyonu olan başka masa yok." : "Boş masa yok.";
  // Without a detail the body keeps its empty text and lists no targets.
  if (detail == nullptr) return body;
  for (MoveMergeTarget& target : move_merge_targets(tables, detail->bill.table.id, merge)) {
    std::string name = fmt::format("Hedef masa {}", target.label);
    // Only merge targets have an open bill whose total can be shown. Move targets get an empty
    // total.
    std::string total = target.open_bill ? core::money::format_minor(target.open_bill->total_minor) : std::string();
    body.targets.push_back({std::move(target), std::move(name), std::move(total)});
  }
  return body;
}

}  // namespace

DialogView dialog_view(const BillMode& mode, const core::BillDetail* detail, std::span<const core::Table> tables,
                       const DiscountCells& discount) {
  switch (mode.kind) {
    case BillModeKind::Discount:
      // The explanation shows the subtotal, or an empty amount when there is no detail.
      return {"İndirim",
              fmt::format("Toplam {}", detail ? core::money::format_minor(detail->bill.subtotal_minor) : ""),
              discount_body(detail, discount)};
    case BillModeKind::LineAction: {
      ReasonsBody body;
      for (const LineVoidChoice& choice : line_void_reasons())
        body.reasons.push_back({std::string(choice.label), fmt::format("Kalem {}", choice.label), choice.primary, false});
      // The title quotes the line text kept in the mode when the line was tapped.
      return {fmt::format("“{}”", mode.line_text),
              "İkram kalemi ücretsiz yapar; iptal kalemi adisyondan düşer. Gerekçe denetime yazılır.",
              std::move(body)};
    }
    case BillModeKind::CancelPayment:
      return {"Ödemeyi iptal et", "Ödeme silinmez; iptal edildi olarak işaretlenir ve kalan tutar geri gelir.",
              ReasonsBody{fixed_reason_buttons(payment_void_reasons)}};
    case BillModeKind::Reopen:
      return {"Adisyonu yeniden aç", "Kapanmış adisyon gerekçeyle yeniden açılır; denetime yazılır.",
              ReasonsBody{fixed_reason_buttons(reopen_reasons)}};
    case BillModeKind::Move:
      return {"Masa taşı", "Adisyon siparişleri ve ödemeleriyle seçilen boş masaya taşınır.",
              targets_body(detail, tables, false)};
    case BillModeKind::Merge:
      return {"Adisyon birleştir", "Seçilen masanın adisyonu bu adisyona eklenir; o masa boşalır.",
              targets_body(detail, tables, true)};
    case BillModeKind::Bill:
    case BillModeKind::OrderEntry:
    case BillModeKind::Payment:
      break;
  }
  // Bill, OrderEntry and Payment have no dialog, so they get a default view.
  return {};
}

// ---- keys ----

KeyAction bill_key(const BillMode& mode, const DiscountChoice& choice, std::string_view discount_amount,
                   const interaction::KeyEvent& event) {
  // Escape on the bill leaves the screen. In any other mode it returns to the bill.
  if (event.named == interaction::NamedKey::Escape)
    return {mode.kind == BillModeKind::Bill ? KeyAction::Kind::Leave : KeyAction::Kind::ShowBill, {}};
  // Other keys edit only the discount amount, and only while no percent is chosen. In every other
  // case nothing is done.
  if (mode.kind != BillModeKind::Discount || choice.basis_points) return {};
  const std::optional<std::string> key = interaction::pad_key(event);
  if (!key) return {};
  // The key pad's key is applied to the current text by edit_amount_text, and the result becomes
  // the new amount.
  return {KeyAction::Kind::EditAmount, core::money::edit_amount_text(discount_amount, *key)};
}

}  // namespace pos_app::bill
