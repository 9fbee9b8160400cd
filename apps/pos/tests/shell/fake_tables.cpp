#include "fake_tables.hpp"

#include <QCoreApplication>
#include <QtQml/qqml.h>

#include <boost/asio/io_context.hpp>

#include <optional>
#include <variant>

#include "async/clock.hpp"
#include "controller/controller.hpp"
#include "fake_business.hpp"
#include "fake_till.hpp"
#include "json.hpp"
#include "snapshot.hpp"
#include "temp_dir.hpp"
#include "ui/commands.hpp"

namespace controller = pos_core::controller;

struct FakeTables::Impl {
  // A controller that is never run: only its command queue is used.
  struct Queue {
    TempDir dir;
    boost::asio::io_context io;
    std::optional<controller::Controller> controller;
    std::optional<controller::UiHandle> ui;
  };
  std::unique_ptr<Queue> queue;
  std::unique_ptr<fake_cloud::Business> business;
};

FakeTables::FakeTables(QObject* parent) : QObject(parent), impl_(std::make_unique<Impl>()) {}

FakeTables::~FakeTables() = default;

void FakeTables::capture() {
  auto queue = std::make_unique<Impl::Queue>();
  auto store = pos_core::store::Store::open(queue->dir.path());
  if (!store) qFatal("store: %s", store.error().text().c_str());
  controller::ControllerConfig config;
  config.server_url = "http://127.0.0.1:9";
  controller::ControllerRuntime runtime;
  runtime.executor = queue->io.get_executor();
  runtime.blocking = queue->io.get_executor();
  runtime.clock = std::make_shared<pos_core::async::SteadyClock>(queue->io.get_executor());
  auto built = controller::Controller::create(config, std::move(*store), std::make_shared<pos_core::Unmanaged>(),
                                              std::move(runtime));
  if (!built) qFatal("controller: %s", built.error().c_str());
  queue->controller.emplace(std::move(built->first));
  queue->ui.emplace(std::move(built->second));
  pos_app::ui::Commands::of(FakeTill::current()->engine())->set_sender(queue->ui->sender());
  impl_->queue = std::move(queue);
}

namespace {

QString describe(const controller::Command& command) {
  using C = controller::Command;
  if (const auto* c = command.get_if<C::OpenTable>()) return "OpenTable " + QString::fromStdString(c->table_id);
  if (const auto* c = command.get_if<C::SelectRoom>()) return "SelectRoom " + QString::fromStdString(c->room_id);
  if (const auto* c = command.get_if<C::SetTablesView>()) {
    return QStringLiteral("SetTablesView ") + (c->list_view ? "true" : "false");
  }
  if (const auto* c = command.get_if<C::TransitionOrder>()) {
    QString text = QStringLiteral("TransitionOrder %1 %2 %3")
                       .arg(QString::fromStdString(c->order_id))
                       .arg(c->version)
                       .arg(QString::fromUtf8(pos_core::wire_name(c->to).data()));
    if (c->reason) {
      using R = pos_core::api::RejectReason;
      if (std::holds_alternative<R::NoOneAtTable>(c->reason->value)) text += " NO_ONE_AT_TABLE";
      else if (std::holds_alternative<R::WrongTable>(c->reason->value)) text += " WRONG_TABLE";
      else text += " OTHER";
    }
    return text;
  }
  const std::string_view name = command.name();
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

QStringList FakeTables::take() {
  QStringList out;
  if (!impl_->queue) return out;
  while (auto command = impl_->queue->controller->commands.try_pop()) out.append(describe(*command));
  return out;
}

void FakeTables::publish() {
  auto snapshot = pos_core::Snapshot::deserialize(fake_cloud::json::write(impl_->business->snapshot()));
  if (!snapshot) qFatal("the snapshot does not read: %s", snapshot.error().message.c_str());
  FakeTill::current()->sender().set_snapshot_state(std::make_shared<pos_core::Snapshot>(std::move(*snapshot)));
}

void FakeTables::loadDemo() {
  impl_->business = std::make_unique<fake_cloud::Business>(fake_cloud::Business::demo());
  publish();
}

QString FakeTables::addGuestOrder(const QString& tableId) {
  if (!impl_->business) return {};
  const std::string id = impl_->business->add_random_guest_order(tableId.toStdString());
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
    table.x_half = 4 * ((i - 1) % 12);
    table.y_half = 4 * (((i - 1) / 12) % 8);
    snapshot->tables.push_back(std::move(table));
  }
  FakeTill::current()->sender().set_snapshot_state(std::move(snapshot));
}

void FakeTables::selectRoom(const QString& id) { FakeTill::current()->sender().select_room(id.toStdString()); }

void FakeTables::setListView(bool list) { FakeTill::current()->sender().set_tables_view(list); }

void FakeTables::setRelease(const QString& version, const QString& link) {
  if (version.isEmpty()) {
    FakeTill::current()->sender().set_available_release(std::nullopt);
    return;
  }
  controller::ReleaseOffer offer;
  offer.version = version.toStdString();
  if (!link.isEmpty()) offer.link = link.toStdString();
  FakeTill::current()->sender().set_available_release(std::move(offer));
}

void FakeTables::removeInFlight(const QString& key) { FakeTill::current()->sender().remove_in_flight(key.toStdString()); }

namespace {

void register_fake_tables() {
  qmlRegisterSingletonType<FakeTables>("Fakes", 1, 0, "FakeTables",
                                       [](QQmlEngine*, QJSEngine*) -> QObject* { return new FakeTables; });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(register_fake_tables)
