/*
 * Implements the payment panel's logic without Qt. figures() combines the bill's remaining amount
 * with the panel cells into the amounts for one render. The handlers change PanelState in response
 * to presses. submit() runs figures, then check, then record_payment, and yields either a message
 * or the command. share_chips, quick_chips and panel_texts only read a Figures computed from the
 * same state, so a caller computes figures first and passes it on. Running sums and differences go
 * through the money helpers' saturating operations rather than plain + and −.
 */
#include "payment/payment.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "money.hpp"

namespace pos_app::payment {

namespace money = pos_core::money;
using pos_core::api::PaymentRequest;
using pos_core::api::RemoteCommand;

std::string_view label(SplitMode mode) {
  switch (mode) {
    case SplitMode::Full: return "Tamamı";
    case SplitMode::Equal: return "Eşit böl";
    case SplitMode::ByLine: return "Kaleme göre";
    case SplitMode::Free: return "Serbest";
  }
  // Reached only for a value outside the four enumerators, such as one cast from an unchecked int;
  // it gives an empty label.
  return "";
}

std::optional<SplitMode> split_mode_from_int(int value) {
  // The range check comes before the cast, so only 0..3 become modes; for example 4 or −1 gives
  // nullopt.
  if (value < 0 || value >= split_mode_count) return std::nullopt;
  return static_cast<SplitMode>(value);
}

std::optional<PaymentMethod> method_from_int(int value) {
  switch (value) {
    case 0: return PaymentMethod::Cash;
    case 1: return PaymentMethod::Card;
    case 2: return PaymentMethod::Other;
    default: return std::nullopt;
  }
}

// The comparison is strict, so a share counts only once it is fully covered. With parts {3334,
// 3333, 3333}: paid 0 gives 0; paid 3334 passes the first total (3334 is not above 3334) and stops
// at 6667, giving 1; paid 3000 still gives 0.
std::size_t next_share_index(const std::vector<std::int64_t>& parts, std::int64_t paid_since_base) {
  std::int64_t running = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    running = money::saturating_add(running, parts[i]);
    if (running > paid_since_base) return i;
  }
  return parts.size();
}

Figures figures(const pos_core::BillDetail& bill, const PanelState& state) {
  Figures f;
  f.remaining = bill.bill.remaining_minor;
  const std::int64_t r = f.remaining;

  // The base is frozen only while an equal split is chosen; otherwise it is the current R, so P is
  // 0.
  f.base = state.split_base.value_or(r);
  f.parts = money::split_equal(f.base, state.persons);
  // Example: base 10000 frozen and R now 6666 give P = 3334, so with parts {3334, 3333, 3333} the
  // next share is index 1.
  f.paid_since_base = money::saturating_sub(f.base, r);
  f.next_share = next_share_index(f.parts, f.paid_since_base);

  switch (state.split) {
    case SplitMode::Full:
      f.amount = r;
      break;
    case SplitMode::Equal:
      // Charges the next share, capped at R. When every share counts as paid, d equals the number
      // of parts and the whole of R is charged instead.
      f.amount = f.next_share < f.parts.size() ? std::min(r, f.parts[f.next_share]) : r;
      break;
    case SplitMode::ByLine:
      // Capping at R means ticked lines can never ask for more than remains on the bill.
      f.amount = std::min(r, bill.selected_lines_total(state.selected_lines));
      break;
    case SplitMode::Free:
      // Empty or unreadable text counts as 0, which check then rejects as nothing to charge.
      f.amount = money::parse_minor(state.amount_text).value_or(0);
      break;
  }

  // Only cash reads a tendered amount. For other methods it stays empty, so change is 0 and the
  // tendered check is skipped.
  if (state.method == PaymentMethod::Cash) f.tendered = money::parse_minor(state.tendered_text);
  // Tip text typed while the tip is off is kept but not counted.
  f.tip = state.tip_on ? money::parse_minor(state.tip_text).value_or(0) : 0;
  f.due = money::saturating_add(f.amount, f.tip);
  // Change is computed only when an amount was tendered.
  f.change = f.tendered ? money::clamp_sub(*f.tendered, f.due) : 0;
  if (state.method == PaymentMethod::Cash) f.quick = money::quick_cash_amounts(f.due);
  if (state.split == SplitMode::ByLine) f.line_ids = state.selected_lines;
  return f;
}

void choose_method(PanelState& state, PaymentMethod method) {
  state.method = method;
  // Only cash has a tendered field to type into.
  if (method != PaymentMethod::Cash && state.pad_target == PadTarget::Tendered) state.pad_target = PadTarget::Amount;
}

void choose_split(PanelState& state, SplitMode mode, std::int64_t remaining) {
  state.split = mode;
  // Freezing R at the moment of the press lets later payments show as paid shares. Every other
  // mode drops the base, so choosing Equal again freezes the R current at that press.
  if (mode == SplitMode::Equal) state.split_base = remaining;
  else state.split_base.reset();
  // Free mode reads only the amount text, so the pad is moved there.
  if (mode == SplitMode::Free) state.pad_target = PadTarget::Amount;
}

void fewer_persons(PanelState& state) {
  // Keeps persons within min_persons..max_persons; pressing at 2 stays at 2.
  state.persons = state.persons > min_persons ? state.persons - 1 : min_persons;
}

void more_persons(PanelState& state) { state.persons = state.persons < max_persons ? state.persons + 1 : max_persons; }

void toggle_line(PanelState& state, std::string_view line_id) {
  auto& lines = state.selected_lines;
  const auto before = lines.size();
  // Removes every copy of the id. If nothing was removed, the id is appended instead, which keeps
  // the ticks in the order they were made.
  std::erase_if(lines, [&](const std::string& id) { return id == line_id; });
  if (lines.size() == before) lines.emplace_back(line_id);
}

void choose_quick_cash(PanelState& state, std::int64_t amount) {
  // Writes the chosen amount as typed text and points the pad at it, so later keys edit from that
  // amount.
  state.tendered_text = money::format_input(amount);
  state.pad_target = PadTarget::Tendered;
}

void toggle_tip(PanelState& state) {
  state.tip_on = !state.tip_on;
  // Turning the tip off sends the pad to the amount, even if it was on tendered before.
  state.pad_target = state.tip_on ? PadTarget::Tip : PadTarget::Amount;
}

void reset_entries(PanelState& state) {
  state.amount_text.clear();
  state.tendered_text.clear();
  state.tip_text.clear();
  state.selected_lines.clear();
}

std::string& pad_text(PanelState& state, PadTarget target) {
  switch (target) {
    case PadTarget::Tendered: return state.tendered_text;
    case PadTarget::Tip: return state.tip_text;
    case PadTarget::Amount: break;
  }
  // Amount, and any value outside the enumerators, edits the amount text.
  return state.amount_text;
}

void press_pad_key(PanelState& state, std::string_view key) {
  std::string& text = pad_text(state, state.pad_target);
  text = money::edit_amount_text(text, key);
}

std::optional<std::string_view> check(const Figures& f) {
  // The checks run in this order, so a zero amount reports only the missing amount, even when the
  // cash is also short.
  if (f.amount <= 0) return error_no_amount;
  if (f.amount > f.remaining) return error_above_remaining;
  // Compares against D rather than E, so the cash must cover the tip too.
  if (f.tendered && *f.tendered < f.due) return error_tendered_short;
  return std::nullopt;
}

RemoteCommand::RecordPayment record_payment(const std::string& bill_id, PaymentMethod method, const Figures& f) {
  PaymentRequest request;
  request.method = method;
  request.amount_minor = f.amount;
  // A zero tip is left out of the request. The tendered amount and the line ids are passed as they
  // are, which means they are present only for cash and for the by-line mode.
  if (f.tip > 0) request.tip_minor = f.tip;
  request.tendered_minor = f.tendered;
  request.line_ids = f.line_ids;
  return RemoteCommand::RecordPayment{bill_id, std::move(request)};
}

SubmitOutcome submit(const pos_core::BillDetail& bill, const PanelState& state) {
  const Figures f = figures(bill, state);
  // Copies the constant message into the outcome as a std::string.
  if (const auto error = check(f)) return std::string(*error);
  return record_payment(bill.bill.id, state.method, f);
}

KeyDecision decide_key(const interaction::KeyEvent& event, bool busy, bool control_has_focus) {
  using interaction::NamedKey;
  if (event.named == NamedKey::Enter) {
    // An empty decision (None) leaves Enter to the focused control, or drops it while an answer is
    // awaited.
    if (busy || control_has_focus) return {};
    return {KeyAction::Submit, {}};
  }
  if (event.named == NamedKey::Escape) return {KeyAction::Close, {}};
  // Any other key becomes a pad edit only if interaction::pad_key maps it to a pad key.
  if (auto key = interaction::pad_key(event)) return {KeyAction::Pad, std::move(*key)};
  return {};
}

std::vector<PayableLine> payable_lines(const pos_core::BillDetail& bill) {
  std::vector<PayableLine> lines;
  for (const auto& order : bill.orders) {
    for (const auto& item : order.items) {
      // Voided lines and lines totalling 0 or less are not offered for separate payment.
      if (item.voided || item.line_total_minor <= 0) continue;
      lines.push_back(PayableLine{item.id, item.name_tr, item.quantity, item.line_total_minor});
    }
  }
  return lines;
}

std::string line_text(const PayableLine& line, bool ticked) {
  // Example: an unticked line with quantity 2 and name Adana gives "☐ 2 × Adana".
  return fmt::format("{}{} × {}", ticked ? "☑ " : "☐ ", line.quantity, line.name);
}

std::string line_accessible_name(const PayableLine& line) { return fmt::format("Öde kalem {}", line.name); }

std::vector<ShareChip> share_chips(const Figures& f) {
  std::vector<ShareChip> chips;
  chips.reserve(f.parts.size());
  for (std::size_t i = 0; i < f.parts.size(); ++i) {
    const std::string amount = money::format_minor(f.parts[i]);
    const bool paid = i < f.next_share;
    ShareChip chip;
    chip.text = fmt::format("{}. kişi {}{}", i + 1, amount, paid ? " ✓" : "");
    chip.accessible_name = fmt::format("Pay {} {}", i + 1, amount);
    // Shares before d are Paid, the share at d is Next, and later ones are Later. When d equals
    // the number of parts, every chip is Paid.
    chip.kind = paid ? ShareKind::Paid : i == f.next_share ? ShareKind::Next : ShareKind::Later;
    chips.push_back(std::move(chip));
  }
  return chips;
}

std::vector<QuickChip> quick_chips(const Figures& f) {
  std::vector<QuickChip> chips;
  chips.reserve(f.quick.size());
  for (const std::int64_t amount : f.quick) {
    QuickChip chip;
    chip.amount = amount;
    chip.label = money::format_minor(amount);
    chip.accessible_name = fmt::format("Hızlı {}", chip.label);
    // With no tendered amount, the empty optional never equals a chip's amount.
    chip.selected = f.tendered == amount;
    chips.push_back(std::move(chip));
  }
  return chips;
}

PanelTexts panel_texts(const PanelState& state, const Figures& f, const std::optional<std::string>& bill_error) {
  PanelTexts t;
  t.remaining = fmt::format("Kalan {}", money::format_minor(f.remaining));
  t.due = money::format_minor(f.amount);
  t.due_name = fmt::format("Ödenecek tutar {}", t.due);
  // Counts in minor units, so any tip of at least one unit shows the row.
  t.tip_included = f.tip >= 1;
  t.total = money::format_minor(f.due);
  t.change = money::format_minor(f.change);
  t.change_name = fmt::format("Para üstü {}", t.change);
  t.submit = fmt::format("Ödemeyi kaydet · {}", t.total);
  t.persons_name = fmt::format("Kişi sayısı {}", state.persons);
  // The panel's own error takes precedence; the bill screen's error is shown only when the panel
  // has none.
  t.error = state.error ? state.error : bill_error;
  return t;
}

}  // namespace pos_app::payment
