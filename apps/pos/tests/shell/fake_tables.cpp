/*
 * Backs a QML singleton named FakeTables, in module Fakes 1.0, that tests use to drive the tables
 * screen. It keeps an optional command catcher and an optional fake business. describe() turns
 * each caught command into one line of text. Calls that change the business (guest orders, waiter
 * calls, status overrides) each republish the whole business snapshot through
 * FakeTill::current()'s sender. The other calls write state to that sender directly, so a FakeTill
 * must exist and have been reset first. Calls that need the business do nothing, or return "",
 * until loadDemo has run.
 */
#include "fake_tables.hpp"

#include <QCoreApplication>
#include <QtQml/qqml.h>

#include <map>
#include <optional>
#include <variant>

#include "controller/controller.hpp"
#include "fake_business.hpp"
#include "fake_support.hpp"
#include "fake_till.hpp"

namespace controller = pos_core::controller;

struct FakeTables::Impl {
  // Null until capture(); take() then yields an empty list.
  std::unique_ptr<fake_support::CommandCatcher> queue;
  // Null until loadDemo(); every business call checks for it first.
  std::unique_ptr<fake_cloud::Business> business;
  // Orders shown in another status than the business's (OrderStatus), version one higher.
  std::map<std::string, int> statuses;
};

FakeTables::FakeTables(QObject* parent) : QObject(parent), impl_(std::make_unique<Impl>()) {}

FakeTables::~FakeTables() = default;

// Builds the new catcher before the old one goes, so the new one's sender is the one installed.
void FakeTables::capture() { impl_->queue = std::make_unique<fake_support::CommandCatcher>(*FakeTill::current()->engine()); }

namespace {

// Handles four command types with their content; every other command is described by its name
// alone.
QString describe(const controller::Command& command) {
  using C = controller::Command;
  if (const auto* c = command.get_if<C::OpenTable>()) return "OpenTable " + QString::fromStdString(c->table_id);
  if (const auto* c = command.get_if<C::SelectRoom>()) return "SelectRoom " + QString::fromStdString(c->room_id);
  if (const auto* c = command.get_if<C::SetTablesView>()) {
    return QStringLiteral("SetTablesView ") + (c->list_view ? "true" : "false");
  }
  if (const auto* c = command.get_if<C::TransitionOrder>()) {
    // Example: order "o1" at version 4 gives "TransitionOrder o1 4 " followed by the target's wire
    // name.
    QString text = QStringLiteral("TransitionOrder %1 %2 %3")
                       .arg(QString::fromStdString(c->order_id))
                       .arg(c->version)
                       .arg(QString::fromUtf8(pos_core::wire_name(c->to).data()));
    // A reason tag is appended only when a reason is present, and any reason other than the two
    // named ones reads OTHER.
    if (c->reason) {
      using R = pos_core::api::RejectReason;
      if (std::holds_alternative<R::NoOneAtTable>(c->reason->value)) text += " NO_ONE_AT_TABLE";
      else if (std::holds_alternative<R::WrongTable>(c->reason->value)) text += " WRONG_TABLE";
      else text += " OTHER";
    }
    return text;
  }
  const std::string_view name = command.name();
  // The name is passed with its length, since a string_view need not end in a NUL.
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

QStringList FakeTables::take() {
  QStringList out;
  if (!impl_->queue) return out;
  while (auto command = impl_->queue->take()) out.append(describe(*command));
  return out;
}

void FakeTables::publish() {
  // The snapshot is read fresh each time, so the version bump below is never stacked. An order at
  // version 3 with an override is published at version 4 however often publish runs.
  auto snapshot = fake_support::read_snapshot(*impl_->business);
  for (pos_core::Order& order : snapshot->active_orders) {
    // Overrides for orders that are not active are kept but have no effect.
    if (const auto it = impl_->statuses.find(order.id); it != impl_->statuses.end()) {
      order.status = static_cast<pos_core::OrderStatus>(it->second);
      ++order.version;
    }
  }
  FakeTill::current()->sender().set_snapshot_state(std::move(snapshot));
}

void FakeTables::loadDemo() {
  impl_->business = std::make_unique<fake_cloud::Business>(fake_cloud::Business::demo());
  // Overrides refer to the orders of the previous business, so they are dropped.
  impl_->statuses.clear();
  publish();
}

void FakeTables::setOrderStatus(const QString& orderId, int status) {
  if (!impl_->business) return;
  // A later call for the same order replaces the earlier status.
  impl_->statuses[orderId.toStdString()] = status;
  publish();
}

QString FakeTables::addGuestOrder(const QString& tableId) {
  if (!impl_->business) return {};
  // The same order every run: a test that looks at its card sees the same card.
  const auto snapshot = fake_support::read_snapshot(*impl_->business);
  // Returns "" and adds nothing when the first category is missing or has no products.
  if (snapshot->menu.categories.empty() || snapshot->menu.categories.front().products.empty()) return {};
  fake_cloud::GuestOrder order;
  order.table_id = tableId.toStdString();
  // One unit of that product, with no modifiers.
  order.items.push_back({snapshot->menu.categories.front().products.front().id, 1, {}, std::nullopt});
  const std::string id = impl_->business->add_guest_order(order);
  publish();
  return QString::fromStdString(id);
}

QString FakeTables::addGuestOrderLike(const QString& orderId, const QString& tableId) {
  if (!impl_->business) return {};
  const auto order = impl_->business->order(orderId.toStdString());
  const auto* items = order ? order->find("items") : nullptr;
  // An unknown order, or one without an items array, gives "" and adds nothing.
  if (items == nullptr || !items->is_array()) return {};
  fake_cloud::GuestOrder copy;
  copy.table_id = tableId.toStdString();
  for (const auto& item : items->as_array()) {
    fake_cloud::GuestItem line;
    line.product_id = item.find("product_id")->as_string();
    line.quantity = static_cast<int>(item.find("quantity")->as_int());
    if (const auto* modifiers = item.find("modifiers"); modifiers && modifiers->is_array()) {
      // Each modifier contributes only its "id".
      for (const auto& m : modifiers->as_array()) line.modifier_ids.push_back(m.find("id")->as_string());
    }
    copy.items.push_back(std::move(line));
  }
  const std::string id = impl_->business->add_guest_order(copy);
  publish();
  return QString::fromStdString(id);
}

QString FakeTables::addWaiterCall(const QString& tableId) {
  if (!impl_->business) return {};
  const std::string id = impl_->business->add_waiter_call(tableId.toStdString());
  publish();
  return QString::fromStdString(id);
}

void FakeTables::loadRoom(int count) {
  // Builds a snapshot from scratch and publishes it directly. The kept business and status
  // overrides are left as they are, but the screen no longer shows them.
  auto snapshot = std::make_shared<pos_core::Snapshot>();
  snapshot->business.name = "Deniz Lokantası";
  snapshot->business.timezone = "Europe/Istanbul";
  snapshot->device.name = "Kasa 2";
  snapshot->business_day = {2026, 12, 14};
  pos_core::Room room;
  room.id = "r-salon";
  room.name = "Salon";
  room.plan_width = 24;
  room.plan_height = 16;
  snapshot->rooms.push_back(room);
  for (int i = 1; i <= count; ++i) {
    pos_core::Table table;
    table.id = "t-" + std::to_string(i);
    table.room_id = room.id;
    table.label = std::to_string(i);
    table.width = 1;
    table.height = 1;
    // Twelve tables to a row, spaced 4 apart. Table 13 sits at x_half 0, y_half 4. From table 97
    // on, the rows wrap back to y_half 0.
    table.x_half = 4 * ((i - 1) % 12);
    table.y_half = 4 * (((i - 1) / 12) % 8);
    snapshot->tables.push_back(std::move(table));
  }
  FakeTill::current()->sender().set_snapshot_state(std::move(snapshot));
}

void FakeTables::selectRoom(const QString& id) { FakeTill::current()->sender().select_room(id.toStdString()); }

void FakeTables::setListView(bool list) { FakeTill::current()->sender().set_tables_view(list); }

void FakeTables::setRelease(const QString& version, const QString& link) {
  // An empty version withdraws any offer; the link is then ignored.
  if (version.isEmpty()) {
    FakeTill::current()->sender().set_available_release(std::nullopt);
    return;
  }
  controller::ReleaseOffer offer;
  offer.version = version.toStdString();
  // An empty link leaves the offer without one.
  if (!link.isEmpty()) offer.link = link.toStdString();
  FakeTill::current()->sender().set_available_release(std::move(offer));
}

void FakeTables::removeInFlight(const QString& key) { FakeTill::current()->sender().remove_in_flight(key.toStdString()); }

namespace {

void register_fake_tables() {
  // The callback's FakeTables is handed to the engine, which is what QML reaches as FakeTables.
  qmlRegisterSingletonType<FakeTables>("Fakes", 1, 0, "FakeTables",
                                       [](QQmlEngine*, QJSEngine*) -> QObject* { return new FakeTables; });
}

}  // namespace

// Runs when the QCoreApplication is constructed, so the type is registered before any test QML
// loads.
Q_COREAPP_STARTUP_FUNCTION(register_fake_tables)
