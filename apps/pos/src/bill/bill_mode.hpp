#pragma once
// What the bill screen's content area shows: the bill, one of the two panels or one dialog.

#include <cstdint>
#include <string>

namespace pos_app::bill {

// The values are the QML side's.
enum class BillModeKind : std::uint8_t {
  Bill = 0,
  OrderEntry = 1,
  Payment = 2,
  Discount = 3,
  LineAction = 4,
  CancelPayment = 5,
  Move = 6,
  Merge = 7,
  Reopen = 8,
};

struct BillMode {
  BillModeKind kind = BillModeKind::Bill;
  std::string line_id;     // LineAction
  std::string line_text;   // LineAction
  std::string payment_id;  // CancelPayment
  bool operator==(const BillMode&) const = default;
};

}  // namespace pos_app::bill
