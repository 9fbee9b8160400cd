#pragma once
// What the day-close screen derives from its props: the business date and the day's state, the
// summary's figures, what blocks the close, and the close area. The figures come from the
// fetched business day; the blockers and the date from the live snapshot. Pure.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "business_day.hpp"
#include "controller/command.hpp"
#include "controller/state.hpp"
#include "interaction/keys.hpp"
#include "snapshot.hpp"

namespace pos_app::admin {

struct DayCloseProps {
  std::shared_ptr<const pos_core::Snapshot> snapshot;  // the loaded one; null outside Loaded
  pos_core::controller::DayCloseScreen screen;
  bool closing = false;  // the day close is being sent (a key in flight begins with "day:")

  // Snapshots compare by content (the same pointer is equal at once).
  bool operator==(const DayCloseProps& other) const;
};

// None while the state holds no day-close part.
std::optional<DayCloseProps> day_close_props(const pos_core::controller::PosState& state);

struct InfoRow {
  std::string label;
  std::string value;
  bool emphasised = false;
  bool operator==(const InfoRow&) const = default;
};

inline constexpr std::size_t day_close_category_rows = 6;

// The first six lines at most: "{quantity} × {name}" and the amount.
std::vector<InfoRow> day_close_info_rows(const std::vector<pos_core::DaySalesLine>& lines);
// One row per open bill: "Masa {table} · {number}" and "kalan {remaining}".
std::vector<InfoRow> blocking_bill_rows(const std::vector<pos_core::Bill>& open_bills);

// The snapshot's bills that are still OPEN, in snapshot order.
std::vector<pos_core::Bill> open_bill_list(const pos_core::Snapshot& snapshot);
// Orders waiting for staff to confirm them.
std::size_t pending_count(const pos_core::Snapshot& snapshot);

// "Okunuyor…", "Otomatik kapandı", "Kapalı" or "Açık".
std::string day_status_text(const std::optional<pos_core::BusinessDay>& day);

// The values are the QML side's.
enum class CloseArea : std::uint8_t {
  Closed = 0,      // "Gün kapalı. Yeniden açma yönetim panelinden yapılır."
  Blocked = 1,     // the grey pill with its reason
  Confirming = 2,  // "Vazgeç" and "Evet, kapat"
  Button = 3,      // "Günü kapat"
};

struct DayCloseView {
  std::string date_text;    // "İş günü 14.03.2026"
  std::string status_text;  // the badge
  bool closed = false;      // the badge is dark

  std::vector<InfoRow> sales;        // "Satış"
  std::vector<InfoRow> collections;  // "Tahsilat"
  std::vector<InfoRow> categories;   // "Kategoriler"; no card when empty

  std::vector<InfoRow> open_bills;                // "Açık adisyonlar"
  std::string open_bills_title;                   // "Açık adisyonlar" or "Açık adisyon yok"
  std::optional<std::string> open_bills_caption;  // under "Açık adisyon yok"
  std::optional<std::string> pending_line;        // "{} sipariş onay bekliyor."
  std::string mode_text;
  std::optional<std::string> error;

  CloseArea close_area = CloseArea::Blocked;
  std::string pill_caption;  // Blocked only

  bool operator==(const DayCloseView&) const = default;
};

DayCloseView day_close_view(const DayCloseProps& props, bool confirming);

// "Evet, kapat": the close of the snapshot's business day; none without a snapshot.
std::optional<pos_core::controller::Command> close_day(const DayCloseProps& props);

enum class DayCloseKey : std::uint8_t { None, CloseConfirmation, Leave };

// Escape, whatever the modifiers: the confirmation first, then the screen. Other keys pass.
DayCloseKey day_close_on_key(const interaction::KeyEvent& event, bool confirming) noexcept;

}  // namespace pos_app::admin
