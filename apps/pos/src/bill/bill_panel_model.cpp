/*
 * Switches the panel to another bill context: disconnects the old one, follows the new, then
 * notifies.
 */
#include "bill/bill_panel_model.hpp"

namespace pos_app::bill {

void BillPanelModel::set_bill(BillContext* bill) {
  if (bill == bill_) return;
  // Drops every connection from the old context to this panel, so none of its signals reach the
  // panel after the switch.
  if (bill_) disconnect(bill_, nullptr, this, nullptr);
  bill_ = bill;
  // A null context is stored without follow, and bill_replaced still runs.
  if (bill_) follow(*bill_);
  emit billChanged();
  bill_replaced();
}

}  // namespace pos_app::bill
