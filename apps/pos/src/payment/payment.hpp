#pragma once
// The payment panel's arithmetic and decisions, without Qt: the panel's own cells, what they and
// the bill give on every render (amount, tip, total, change, suggested cash, equal shares), the
// handlers that change the cells, the checks and the command that records one payment, and the
// panel's key decision. Every sum is held at the int64 limits.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "api/commands.hpp"
#include "bill.hpp"
#include "interaction/keys.hpp"

namespace pos_app::payment {

using pos_core::PaymentMethod;

// How the remaining amount is split; the values are the chips' order.
enum class SplitMode : std::uint8_t { Full = 0, Equal = 1, ByLine = 2, Free = 3 };
inline constexpr int split_mode_count = 4;
std::string_view label(SplitMode mode);  // "Tamamı", "Eşit böl", "Kaleme göre", "Serbest"
std::optional<SplitMode> split_mode_from_int(int value);
std::optional<PaymentMethod> method_from_int(int value);

// The text that the amount keypad and the typed keys edit.
enum class PadTarget : std::uint8_t { Amount = 0, Tendered = 1, Tip = 2 };

inline constexpr std::uint32_t min_persons = 2;
inline constexpr std::uint32_t max_persons = 20;

// The panel's cells: made when the panel is shown, dropped when it closes.
struct PanelState {
  PaymentMethod method = PaymentMethod::Cash;
  SplitMode split = SplitMode::Full;
  std::uint32_t persons = min_persons;
  std::optional<std::int64_t> split_base;   // the remaining amount when "Eşit böl" was pressed
  std::vector<std::string> selected_lines;  // order-item ids, in the order they were ticked
  std::string amount_text;
  std::string tendered_text;
  std::string tip_text;
  bool tip_on = false;
  PadTarget pad_target = PadTarget::Amount;
  std::optional<std::string> error;
  bool operator==(const PanelState&) const = default;
};

// What the bill and the cells give, recomputed on every render.
struct Figures {
  std::int64_t remaining = 0;                // R
  std::int64_t base = 0;                     // B: the frozen base, else R
  std::vector<std::int64_t> parts;           // the equal shares of B
  std::int64_t paid_since_base = 0;          // P = B − R; negative when the bill grew
  std::size_t next_share = 0;                // d
  std::int64_t amount = 0;                   // E: toward the bill
  std::optional<std::int64_t> tendered;      // cash only
  std::int64_t tip = 0;                      // T
  std::int64_t due = 0;                      // D = E + T
  std::int64_t change = 0;
  std::vector<std::int64_t> quick;           // cash only
  std::optional<std::vector<std::string>> line_ids;  // by line only
  bool operator==(const Figures&) const = default;
};

// The index of the next equal share: the first whose running total exceeds what was paid
// since the base was frozen; the number of shares when none does.
std::size_t next_share_index(const std::vector<std::int64_t>& parts, std::int64_t paid_since_base);

Figures figures(const pos_core::BillDetail& bill, const PanelState& state);

// ---- handlers ----
void choose_method(PanelState& state, PaymentMethod method);
// `remaining` is the R on screen when the chip was pressed: an equal split freezes it.
void choose_split(PanelState& state, SplitMode mode, std::int64_t remaining);
void fewer_persons(PanelState& state);
void more_persons(PanelState& state);
void toggle_line(PanelState& state, std::string_view line_id);
void choose_quick_cash(PanelState& state, std::int64_t amount);
void toggle_tip(PanelState& state);
// After a payment was recorded (the number of payments changed): the typed texts and the
// line selection start again; the choices and the frozen base stay.
void reset_entries(PanelState& state);

std::string& pad_text(PanelState& state, PadTarget target);
// One amount-pad key ("0".."9", "," or "⌫") applied to the designated text, shown or not.
void press_pad_key(PanelState& state, std::string_view key);

// ---- recording ----
inline constexpr std::string_view error_no_amount = "Ödenecek tutarı girin.";
inline constexpr std::string_view error_above_remaining = "Tutar kalandan büyük olamaz.";
inline constexpr std::string_view error_tendered_short = "Alınan tutar ödenecekten az.";

// The first failing check, in order: nothing to charge, more than remains, too little cash.
std::optional<std::string_view> check(const Figures& figures);

pos_core::api::RemoteCommand::RecordPayment record_payment(const std::string& bill_id, PaymentMethod method,
                                                            const Figures& figures);

// What a press of the submit button leads to: the message of a failed check, or the command.
using SubmitOutcome = std::variant<std::string, pos_core::api::RemoteCommand::RecordPayment>;
SubmitOutcome submit(const pos_core::BillDetail& bill, const PanelState& state);

// ---- keys ----
enum class KeyAction : std::uint8_t { None, Submit, Close, Pad };
struct KeyDecision {
  KeyAction action = KeyAction::None;
  std::string pad_key;  // Pad only
  bool operator==(const KeyDecision&) const = default;
};
// Enter submits unless busy or a control holds the focus; Escape closes; amount keys edit.
KeyDecision decide_key(const interaction::KeyEvent& event, bool busy, bool control_has_focus);

// ---- what the panel shows ----
// A bill line that can be paid by itself: not voided, with a total above 0.
struct PayableLine {
  std::string id;
  std::string name;
  std::int16_t quantity = 0;
  std::int64_t total = 0;
  bool operator==(const PayableLine&) const = default;
};
std::vector<PayableLine> payable_lines(const pos_core::BillDetail& bill);
std::string line_text(const PayableLine& line, bool ticked);  // "☑ 2 × Adana"
std::string line_accessible_name(const PayableLine& line);    // "Öde kalem Adana"

enum class ShareKind : std::uint8_t { Paid = 0, Next = 1, Later = 2 };
struct ShareChip {
  std::string text;             // "2. kişi 33,33 ₺", with " ✓" once paid
  std::string accessible_name;  // "Pay 2 33,33 ₺"
  ShareKind kind = ShareKind::Later;
  bool operator==(const ShareChip&) const = default;
};
std::vector<ShareChip> share_chips(const Figures& figures);

struct QuickChip {
  std::int64_t amount = 0;
  std::string label;            // "50,00 ₺"
  std::string accessible_name;  // "Hızlı 50,00 ₺"
  bool selected = false;        // the tendered text reads as this amount
  bool operator==(const QuickChip&) const = default;
};
std::vector<QuickChip> quick_chips(const Figures& figures);

// The texts of the panel for one render.
struct PanelTexts {
  std::string remaining;       // "Kalan 123,45 ₺"
  std::string due;             // E
  std::string due_name;        // "Ödenecek tutar {E}"
  bool tip_included = false;   // T ≥ 1: the "Bahşiş dahil" row
  std::string total;           // D
  std::string change;
  std::string change_name;     // "Para üstü {change}"
  std::string submit;          // "Ödemeyi kaydet · {D}"
  std::string persons_name;    // "Kişi sayısı {n}"
  std::optional<std::string> error;  // the panel's own, else the bill screen's
  bool operator==(const PanelTexts&) const = default;
};
PanelTexts panel_texts(const PanelState& state, const Figures& figures,
                       const std::optional<std::string>& bill_error);

}  // namespace pos_app::payment
