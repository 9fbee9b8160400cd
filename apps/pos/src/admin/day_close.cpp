/*
 * Derives the day-close screen from controller state. day_close_props gathers the loaded snapshot,
 * the screen part and whether a close is in flight. day_close_view turns those props plus the
 * model's confirming flag into texts, row lists and a close-area choice. Summary figures come from
 * the screen's fetched business day, while open bills and pending orders are counted from the
 * snapshot, so either side can be missing and then shows as an ellipsis or as nothing. close_day
 * builds the remote close command from the snapshot's business date.
 */
#include "admin/day_close.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "business.hpp"
#include "money.hpp"
#include "ui/root.hpp"

namespace pos_app::admin {

using pos_core::BillStatus;
using pos_core::BusinessDayStatus;
using pos_core::OrderStatus;
using pos_core::PaymentMethod;
using pos_core::money::format_minor;

// Equal when closing and the screen match and the two snapshots are the same pointer (both null
// included) or are both non-null with equal contents.
bool DayCloseProps::operator==(const DayCloseProps& other) const {
  if (closing != other.closing || !(screen == other.screen)) return false;
  if (snapshot == other.snapshot) return true;
  // Reached only when the pointers differ, so a null on just one side makes the props unequal.
  return snapshot && other.snapshot && *snapshot == *other.snapshot;
}

// Outside a loaded phase the props still come back, with a null snapshot, so the screen can show
// the fetched day without blockers.
std::optional<DayCloseProps> day_close_props(const pos_core::controller::PosState& state) {
  if (!state.day_close) return std::nullopt;
  DayCloseProps props;
  if (const auto* loaded = state.phase.loaded()) props.snapshot = loaded->snapshot;
  props.screen = *state.day_close;
  props.closing = ui::day_closing(state.in_flight);
  return props;
}

// Input order is kept with no sorting, so which six lines show depends on the order the summary
// supplies; e.g. quantity 3 and name "Çay" give "3 × Çay".
std::vector<InfoRow> day_close_info_rows(const std::vector<pos_core::DaySalesLine>& lines) {
  std::vector<InfoRow> rows;
  for (const auto& line : lines) {
    if (rows.size() == day_close_category_rows) break;
    rows.push_back(InfoRow{fmt::format("{} × {}", line.quantity, line.name), format_minor(line.amount_minor), false});
  }
  return rows;
}

// Makes no status check of its own; day_close_view passes it the result of open_bill_list.
std::vector<InfoRow> blocking_bill_rows(const std::vector<pos_core::Bill>& open_bills) {
  std::vector<InfoRow> rows;
  for (const auto& bill : open_bills) {
    rows.push_back(InfoRow{fmt::format("Masa {} · {}", bill.table.label, bill.number_label),
                           "kalan " + format_minor(bill.remaining_minor), false});
  }
  return rows;
}

// The snapshot's open_bills may hold bills in other statuses; only those with status Open are
// kept, and they are the ones that block the close.
std::vector<pos_core::Bill> open_bill_list(const pos_core::Snapshot& snapshot) {
  std::vector<pos_core::Bill> bills;
  std::copy_if(snapshot.open_bills.begin(), snapshot.open_bills.end(), std::back_inserter(bills),
               [](const pos_core::Bill& bill) { return bill.status == BillStatus::Open; });
  return bills;
}

std::size_t pending_count(const pos_core::Snapshot& snapshot) {
  // count_if returns a signed count that is never negative, so the cast cannot wrap.
  return static_cast<std::size_t>(
      std::count_if(snapshot.active_orders.begin(), snapshot.active_orders.end(),
                    [](const pos_core::Order& order) { return order.status == OrderStatus::PendingConfirmation; }));
}

std::string day_status_text(const std::optional<pos_core::BusinessDay>& day) {
  // No day means the business day has not been read yet; any status other than Closed reads as
  // open.
  if (!day) return "Okunuyor…";
  if (day->status == BusinessDayStatus::Closed) return day->auto_ ? "Otomatik kapandı" : "Kapalı";
  return "Açık";
}

namespace {

constexpr std::string_view missing = "…";

// Cash and Card ignore the line's label; Other falls out of the switch and uses its label when
// non-empty, else "Diğer".
std::string method_name(const pos_core::DayPaymentLine& line) {
  switch (line.method) {
    case PaymentMethod::Cash: return "Nakit";
    case PaymentMethod::Card: return "Kart";
    case PaymentMethod::Other: break;
  }
  return line.label && !line.label->empty() ? *line.label : std::string("Diğer");
}

}  // namespace

DayCloseView day_close_view(const DayCloseProps& props, bool confirming) {
  DayCloseView v;
  const pos_core::Snapshot* snapshot = props.snapshot.get();
  const std::optional<pos_core::BusinessDay>& day = props.screen.day;

  // The day read, once there is one: a closed day stays shown under its own date after the
  // cloud has moved on to the next.
  if (day || snapshot) {
    // The fetched day's own date wins, so a closed day keeps its date; the snapshot's business day
    // is used only while the day is unread.
    const auto& d = day ? day->date : snapshot->business_day;
    // The fields are converted to unsigned so fmt prints them as zero-padded numbers; day 4, month
    // 3, year 2026 gives "İş günü 04.03.2026".
    v.date_text = fmt::format("İş günü {:02}.{:02}.{:04}", unsigned{d.day}, unsigned{d.month}, d.year);
  } else {
    v.date_text = fmt::format("İş günü {}", missing);
  }
  v.status_text = day_status_text(day);
  v.closed = day && day->status == BusinessDayStatus::Closed;

  // Takes a pointer to a DaySummary member, so every money row shares one fallback: the ellipsis
  // while the day is unread.
  const auto money = [&](auto field) -> std::string {
    return day ? format_minor(day->summary.*field) : std::string(missing);
  };
  using pos_core::DaySummary;
  v.sales = {
      {"Ciro", money(&DaySummary::revenue_minor), true},
      {"İndirim", money(&DaySummary::discount_minor), false},
      {"İkram", money(&DaySummary::complimentary_minor), false},
      {"Adisyon · ortalama",
       day ? fmt::format("{} · {}", day->summary.bill_count, format_minor(day->summary.average_bill_minor))
           : std::string(missing),
       false},
      {"Sipariş", day ? std::to_string(day->summary.order_count) : std::string(missing), false},
  };
  // Collections run total first, then one row per payment method, then tips last; without a day
  // only the total and tips rows appear, both as ellipses.
  v.collections.push_back({"Tahsilat", money(&DaySummary::collected_minor), true});
  if (day) {
    // One row per method, e.g. "Kart · 12" beside that method's amount.
    for (const auto& line : day->summary.payments) {
      v.collections.push_back(
          {fmt::format("{} · {}", method_name(line), line.count), format_minor(line.amount_minor), false});
    }
    v.categories = day_close_info_rows(day->summary.categories);
  }
  v.collections.push_back({"Bahşiş", money(&DaySummary::tips_minor), false});

  // Without a snapshot there are no bills and no pending orders, so only the missing day or an
  // in-flight close can still block.
  const std::vector<pos_core::Bill> bills = snapshot ? open_bill_list(*snapshot) : std::vector<pos_core::Bill>{};
  const std::size_t pending = snapshot ? pending_count(*snapshot) : 0;
  if (!bills.empty()) {
    v.open_bills_title = "Açık adisyonlar";
    v.open_bills = blocking_bill_rows(bills);
  } else {
    v.open_bills_title = "Açık adisyon yok";
    // Caption priority: a closed day first, then pending orders, else the day can close.
    v.open_bills_caption = v.closed      ? "Gün kapalı; özet donduruldu."
                           : pending > 0 ? "Onay bekleyen siparişler bitmeli."
                                         : "Gün kapanabilir.";
  }
  if (pending > 0) v.pending_line = fmt::format("{} sipariş onay bekliyor.", pending);
  // Without a snapshot the text is the explanation for DayCloseMode::Off.
  v.mode_text =
      std::string(pos_core::explanation(snapshot ? snapshot->settings.day_close_mode : pos_core::DayCloseMode::Off));
  v.error = props.screen.error;

  // Any one of these blocks: the day is unread, an order awaits confirmation, a bill is open, or a
  // close is already being sent.
  const bool blocked = !day || pending > 0 || !bills.empty() || props.closing;
  // A closed day takes precedence over every blocker, even when bills are still open.
  if (v.closed) {
    v.close_area = CloseArea::Closed;
  } else if (blocked) {
    v.close_area = CloseArea::Blocked;
    // Caption priority: in-flight close, then open bills, then pending orders; plain "Günü kapat"
    // remains when only the day is unread.
    v.pill_caption = props.closing    ? "Kapatılıyor…"
                     : !bills.empty() ? "Günü kapat · önce açık adisyonlar kapanmalı"
                     : pending > 0    ? "Günü kapat · önce siparişler onaylanmalı"
                                      : "Günü kapat";
  } else if (confirming) {
    // The confirming flag counts only when nothing blocks; if it is left set while blocked, the
    // view stays Blocked.
    v.close_area = CloseArea::Confirming;
  } else {
    v.close_area = CloseArea::Button;
  }
  return v;
}

std::optional<pos_core::controller::Command> close_day(const DayCloseProps& props) {
  // Closes the snapshot's business_day, not the fetched day's date; without a snapshot there is
  // nothing to send.
  if (!props.snapshot) return std::nullopt;
  return pos_core::controller::Command::Remote{
      pos_core::api::RemoteCommand::CloseBusinessDay{props.snapshot->business_day}};
}

DayCloseKey day_close_on_key(const interaction::KeyEvent& event, bool confirming) noexcept {
  if (event.named != interaction::NamedKey::Escape) return DayCloseKey::None;
  return confirming ? DayCloseKey::CloseConfirmation : DayCloseKey::Leave;
}

}  // namespace pos_app::admin
