#pragma once
// Kitchen tickets: printed for every order the kitchen has to make from now on, found by
// comparing each fetched snapshot with the one shown. Nothing is remembered between snapshots:
// an order prints when it first shows up in a kitchen status (ACCEPTED, PREPARING, READY) while
// it was waiting (PENDING_CONFIRMATION, NEW) or absent in the shown snapshot.

#include "controller/context.hpp"
#include "order.hpp"
#include "snapshot.hpp"

#include <memory>
#include <vector>

namespace pos_core::controller {

// Copies of the orders of `now` in a kitchen status whose first namesake in `before` is waiting
// or missing (every one when `before` is empty), in the order of `now`.
std::vector<Order> newly_accepted_orders(const std::vector<Order>& now, const std::vector<Order>& before);

// The one way a fetched snapshot enters the published state. With a printer configured, a
// snapshot already shown and the new snapshot's kitchen_ticket setting on, it first asks for one
// kitchen ticket per newly accepted order (each its own print job); then it publishes the
// snapshot and gives a staged release the chance to install itself.
void apply_snapshot(const std::shared_ptr<ControllerContext>& context, std::shared_ptr<const Snapshot> snapshot);

}  // namespace pos_core::controller
