#pragma once
// What the bill screen shows and sends, derived from its props and cells: the header, the
// totals, the close rule, which content fills the screen, the order cards and payment rows, the
// dialogs with their fixed choices and move/merge targets, and what a key does. Pure: no Qt, no
// window.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "api/commands.hpp"
#include "bill.hpp"
#include "business.hpp"
#include "controller/state.hpp"
#include "floor.hpp"
#include "interaction/keys.hpp"

namespace pos_app::bill {

struct BillMode;

// A cloud instant as a clock time; instants beyond the clock's range are held at its ends.
std::chrono::system_clock::time_point to_time_point(const pos_core::json::Instant& at) noexcept;
// "%H:%M" of the instant in the business's zone.
std::string clock_text(const pos_core::json::Instant& at, const pos_core::TimeZone& zone);

// ---- header ----

struct Header {
  std::string table_label;  // "" when neither the detail nor the tables name it
  std::string room_name;
  bool has_detail = false;
  // With a detail only:
  std::string number_label;
  std::string opened;  // "Açılış 19:42"
  pos_core::BillStatus status = pos_core::BillStatus::Open;
  bool operator==(const Header&) const = default;
};

// The detail's table, or the table of the view in `tables` while there is no detail.
Header bill_header(const pos_core::controller::BillView& view, std::span<const pos_core::Table> tables,
                   const pos_core::TimeZone& zone);

// ---- what fills the screen below the header ----

enum class Content : std::uint8_t {
  Loading = 0,     // "Adisyon yükleniyor…"
  EmptyTable = 1,  // the table has no open bill
  Bill = 2,        // the orders, totals, payments and actions
  OrderEntry = 3,
  Payment = 4,
  Dialog = 5,  // the dialog named by the mode
};

Content content_for(const pos_core::controller::BillView& view, const BillMode& mode);

// ---- totals and actions ----

struct TotalRow {
  std::string label;
  std::int64_t amount = 0;
  bool emphasised = false;
  bool operator==(const TotalRow&) const = default;
};

// Ara toplam, İndirim (when there is one), Toplam, Ödenen and Bahşiş (when above 0), Kalan.
std::vector<TotalRow> total_rows(const pos_core::BillDetail& detail);
// The row's accessible name: the label and the formatted amount.
std::string total_row_name(const TotalRow& row);

// A percentage of basis points as the discount row writes it: 1000 → "10", 1250 → "12.5".
std::string percent_text(std::uint16_t basis_points);
// "İndirim (%12.5)" for a percentage discount, "İndirim" otherwise.
std::string discount_row_label(const std::optional<pos_core::DiscountInfo>& discount);

struct CloseRule {
  bool closable = false;
  std::string_view caption;
  bool operator==(const CloseRule&) const = default;
};

// Closable with nothing left to pay and no order awaiting confirmation; the caption says what
// stands in the way, pending orders first.
CloseRule close_rule(const pos_core::Bill& bill);

// "Öde · 12,50 ₺".
std::string pay_label(std::int64_t remaining);

// ---- order cards ----

struct OrderAction {
  std::string_view label;
  pos_core::OrderStatus to;
  bool needs_reason = false;
};

// The order buttons of a status, in display order; none for DELIVERED, CANCELLED, REJECTED.
std::span<const OrderAction> order_action_table(pos_core::OrderStatus status);

// The bill's orders oldest first; orders of the same instant keep the bill's order.
std::vector<const pos_core::Order*> orders_by_time(const std::vector<pos_core::Order>& orders);

// Byte for byte one of the keys.
bool is_in_flight(std::span<const std::string> in_flight, std::string_view id);

struct CardButton {
  std::string label;
  std::string accessible_name;  // "Kabul et #12"
  pos_core::OrderStatus to;
  bool operator==(const CardButton&) const = default;
};

struct ItemLine {
  std::string id;
  std::string name;  // name_tr
  std::string text;  // "2 × Adana (Acılı, Pilav)"
  std::string note;  // "" without one
  std::int64_t total = 0;
  bool voided = false;
  bool tappable = false;
  bool operator==(const ItemLine&) const = default;
};

struct OrderCardView {
  std::string id;
  std::string number_label;
  std::string source;  // "Misafir", "Duvo / garson"
  std::string time;    // "%H:%M"
  std::string status;  // the status label
  bool refused = false;  // CANCELLED or REJECTED: shown in red, no line opens a dialog
  std::vector<ItemLine> lines;
  std::string note;  // "" without one
  bool sending = false;
  std::vector<CardButton> buttons;  // empty while sending
  std::int32_t version = 0;
  bool operator==(const OrderCardView&) const = default;
};

// "{quantity} × {name}", then " (mod, mod)" when the item has modifiers.
std::string item_line_text(const pos_core::OrderItem& item);
// The bill is open, the line stands and its order was not cancelled or rejected.
bool line_tappable(bool bill_open, const pos_core::OrderItem& item, pos_core::OrderStatus order_status);

OrderCardView order_card(const pos_core::Order& order, bool bill_open, bool sending, const pos_core::TimeZone& zone);
// Every order of the bill, in the order of orders_by_time.
std::vector<OrderCardView> order_cards(const pos_core::BillDetail& detail, std::span<const std::string> in_flight,
                                       const pos_core::TimeZone& zone);

// ---- payment rows ----

struct PaymentRowView {
  std::string id;
  std::string text;    // "19:42 · Nakit", "19:42 · Kart · iptal"
  std::string amount;  // amount and tip
  bool voided = false;
  bool cancellable = false;  // the bill is open and the payment stands
  bool operator==(const PaymentRowView&) const = default;
};

PaymentRowView payment_row(const pos_core::Payment& payment, bool bill_open, const pos_core::TimeZone& zone);

// ---- dialogs ----

// The discount dialog's choice: a preset percentage, or the amount typed in its own cell.
struct DiscountChoice {
  std::optional<std::uint16_t> basis_points = 1000;  // none: an amount
  bool operator==(const DiscountChoice&) const = default;
};

inline constexpr std::array<std::uint16_t, 5> discount_presets{500, 1000, 1500, 2000, 2500};
inline constexpr std::array<std::string_view, 4> discount_reasons{"Müdavim", "Personel", "Telafi", "Kampanya"};
inline constexpr std::array<std::string_view, 3> payment_void_reasons{"Yanlış tutar", "Yanlış yöntem",
                                                                     "Müşteriye iade"};
inline constexpr std::array<std::string_view, 3> reopen_reasons{"Eksik ödeme", "Yanlış kapanış", "Ek sipariş"};

struct LineVoidChoice {
  std::string_view label;
  pos_core::api::VoidReason reason;
  bool primary = false;
};
// İkram (complimentary), Yanlış sipariş, Müşteri vazgeçti.
const std::array<LineVoidChoice, 3>& line_void_reasons();

// "%10" for 1000 basis points.
std::string preset_label(std::uint16_t basis_points);
// The typed amount as shown: "12,5 ₺", "0 ₺" while nothing is typed.
std::string typed_amount(std::string_view text);
// The discount "Uygula" sends: the preset, or the typed amount when it reads as above 0.
std::optional<pos_core::Discount> discount_to_apply(const DiscountChoice& choice, std::string_view amount_text);

struct MoveMergeTarget {
  std::string table_id;
  std::string label;
  std::optional<pos_core::OpenBillSummary> open_bill;
  bool operator==(const MoveMergeTarget&) const = default;
};

// Tables of every room in snapshot order, not archived, not the bill's own: free ones for a
// move, ones with an open bill for a merge.
std::vector<MoveMergeTarget> move_merge_targets(std::span<const pos_core::Table> tables, std::string_view own_table_id,
                                                bool merge);
// Moving the bill to the target's table, or merging the target's bill into this one; none for a
// merge target without an open bill.
std::optional<pos_core::api::RemoteCommand> move_or_merge(const std::string& bill_id, const MoveMergeTarget& target,
                                                          bool merge);

// ---- the dialog of the mode, as drawn ----

// A reason button (or, in the discount dialog, chip), in the order offered.
struct ReasonButton {
  std::string label;
  std::string accessible_name;  // "Kalem İkram", "Gerekçe Müdavim"
  bool primary = false;         // the line dialog's "İkram"
  bool selected = false;        // the discount dialog's reason
  bool operator==(const ReasonButton&) const = default;
};

struct PresetChip {
  std::uint16_t basis_points = 0;
  std::string label;            // "%10"
  std::string accessible_name;  // "İndirim %10"
  bool selected = false;
  bool operator==(const PresetChip&) const = default;
};

struct TargetCard {
  MoveMergeTarget target;
  std::string accessible_name;  // "Hedef masa 7"
  std::string total;            // the open bill's total; "" for a free table
  bool operator==(const TargetCard&) const = default;
};

struct DiscountBody {
  std::vector<PresetChip> presets;
  bool amount_chosen = false;  // "Tutar" selected: the amount row is shown
  std::string amount_shown;    // the typed amount, "0 ₺" while nothing is typed
  std::vector<ReasonButton> reasons;
  bool has_discount = false;  // "İndirimi kaldır" is offered
  bool operator==(const DiscountBody&) const = default;
};

// The line, cancel-payment and reopen dialogs: one row of fixed reasons.
struct ReasonsBody {
  std::vector<ReasonButton> reasons;
  bool operator==(const ReasonsBody&) const = default;
};

struct TargetsBody {
  bool merge = false;
  std::string empty_text;  // shown instead of the cards when there is none
  std::vector<TargetCard> targets;
  bool operator==(const TargetsBody&) const = default;
};

struct DialogView {
  std::string title;
  std::string explanation;
  // None while the mode is the bill or a panel.
  std::variant<std::monostate, DiscountBody, ReasonsBody, TargetsBody> body;
  bool operator==(const DialogView&) const = default;
};

// The discount dialog's cells as they are now.
struct DiscountCells {
  DiscountChoice choice;
  std::string_view amount;
  std::string_view reason;
};

// The dialog that `mode` names, for the bill's detail (drawn only with one) and the loaded
// snapshot's tables.
DialogView dialog_view(const BillMode& mode, const pos_core::BillDetail* detail,
                       std::span<const pos_core::Table> tables, const DiscountCells& discount);

// ---- keys ----

struct KeyAction {
  enum class Kind : std::uint8_t { None, Leave, ShowBill, EditAmount };
  Kind kind = Kind::None;
  std::string amount;  // EditAmount: the new discount amount text
  bool operator==(const KeyAction&) const = default;
};

// Escape leaves the bill or closes what is open; while the discount dialog takes an amount, the
// amount keys edit it. Nothing else.
KeyAction bill_key(const BillMode& mode, const DiscountChoice& choice, std::string_view discount_amount,
                   const interaction::KeyEvent& event);

}  // namespace pos_app::bill
