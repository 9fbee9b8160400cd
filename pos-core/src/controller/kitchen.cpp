/*
 * Compares each fetched snapshot with the one on screen, asks for one kitchen ticket print per
 * order that has just reached a kitchen status, then publishes the snapshot and offers a staged
 * release its install hook.
 */
#include "controller/kitchen.hpp"

#include "controller/handle.hpp"
#include "printer/escpos.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace pos_core::controller {

namespace {

bool kitchen_status(OrderStatus s) {
  return s == OrderStatus::Accepted || s == OrderStatus::Preparing || s == OrderStatus::Ready;
}

bool waiting_status(OrderStatus s) { return s == OrderStatus::PendingConfirmation || s == OrderStatus::New; }

}  // namespace

std::vector<Order> newly_accepted_orders(const std::vector<Order>& now, const std::vector<Order>& before) {
  std::vector<Order> taken;
  for (const Order& order : now) {
    if (!kitchen_status(order.status)) continue;
    // Orders are matched by id, and only the first earlier order with that id counts. An order
    // absent from `before` (created and accepted between two fetches) also prints.
    auto earlier = std::find_if(before.begin(), before.end(), [&](const Order& o) { return o.id == order.id; });
    if (earlier == before.end() || waiting_status(earlier->status)) taken.push_back(order);
  }
  return taken;
}

void apply_snapshot(const std::shared_ptr<ControllerContext>& context, std::shared_ptr<const Snapshot> snapshot) {
  std::vector<Order> tickets;
  // With no printer target, no tickets are made and the state is not even read.
  if (!context->printer->config().target.is_none()) {
    tickets = context->state.read([&](const PosState& s) {
      const Snapshot* shown = s.phase.snapshot();
      // With no snapshot shown yet, nothing prints, so orders already active in the first snapshot
      // get no ticket. The setting is taken from the new snapshot, not the shown one.
      if (shown == nullptr || !snapshot->settings.kitchen_ticket) return std::vector<Order>{};
      return newly_accepted_orders(snapshot->active_orders, shown->active_orders);
    });
  }

  if (!tickets.empty()) {
    const CodePage code_page = context->printer->config().code_page;
    const TimeZone zone = snapshot->time_zone();
    for (const Order& order : tickets) {
      auto bytes = escpos::kitchen_ticket(order, local_time(context->utc_now(), zone), code_page);
      request_print(context, fmt::format("Mutfak fişi {} Masa {}", order.number_label, order.table.label),
                    std::move(bytes));
    }
  }

  // Read before publishing. The hook runs after `set_snapshot_state`, so it sees the new snapshot,
  // and it runs only when a release was staged and the hook is set.
  const bool staged = context->release.with([](const ReleaseBookkeeping& r) { return r.staged.has_value(); });
  context->state.set_snapshot_state(std::move(snapshot));
  if (staged && context->hooks.install_staged_release) context->hooks.install_staged_release(context, false);
}

}  // namespace pos_core::controller
