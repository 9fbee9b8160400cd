#include "record_lists.hpp"

namespace pos_core {

std::vector<std::reference_wrapper<const Bill>> bills_still_open(const std::vector<Bill>& bills) {
  std::vector<std::reference_wrapper<const Bill>> open;
  for (const Bill& bill : bills) {
    if (bill.status == BillStatus::Open) open.emplace_back(bill);
  }
  return open;
}

}  // namespace pos_core
