#include "fake_bill.hpp"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QtQml/qqml.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <unistd.h>

#include "app/root_component.hpp"
#include "async/clock.hpp"
#include "controller/controller.hpp"
#include "controller/remote.hpp"
#include "fake_business.hpp"
#include "fake_till.hpp"
#include "json.hpp"
#include "json/read.hpp"
#include "json/value.hpp"
#include "platform/platform.hpp"
#include "snapshot.hpp"
#include "ui/commands.hpp"

namespace asio = boost::asio;
namespace controller = pos_core::controller;
using pos_core::api::RemoteCommand;

namespace {

std::filesystem::path fresh_dir() {
  static std::atomic<int> counter{0};
  auto path = std::filesystem::temp_directory_path() /
              ("pos_fake_bill_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path;
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

pos_app::platform::Platform desktop() {
  pos_app::platform::Platform platform;
  platform.kind = pos_app::platform::PlatformKind::Linux;
  platform.keyboard_kind = pos_app::platform::keyboard_kind_of(platform.kind);
  platform.open_url = [](const std::string&) {};
  return platform;
}

// A controller built but never run: its command queue is where the screen's commands land.
struct Catcher {
  explicit Catcher(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    auto store = pos_core::store::Store::open(dir);
    if (!store) qFatal("store: %s", store.error().text().c_str());
    controller::ControllerConfig config;
    config.server_url = "http://127.0.0.1:9";
    controller::ControllerRuntime runtime;
    runtime.executor = io.get_executor();
    runtime.blocking = io.get_executor();
    runtime.clock = std::make_shared<pos_core::async::SteadyClock>(io.get_executor());
    auto built = controller::Controller::create(config, std::move(*store), std::make_shared<pos_core::Unmanaged>(),
                                                std::move(runtime), controller::TaskHooks{});
    if (!built) qFatal("controller: %s", built.error().c_str());
    parked.emplace(std::move(built->first));
    ui.emplace(std::move(built->second));
  }
  asio::io_context io;
  std::optional<controller::Controller> parked;
  std::optional<controller::UiHandle> ui;
};

// The demo business served on loopback and a paired till's controller running against it.
struct Till {
  Till() : business(fake_cloud::Business::demo()), dir(fresh_dir()) {}
  ~Till() { stop(); }

  bool start(QQmlEngine& engine) {
    auto store = pos_core::store::Store::open(dir);
    if (!store || !store->save_device_token(business.issue_token())) return false;
    controller::ControllerConfig config;
    config.server_url = business.base_url();
    config.device_label = "Test";
    config.app_version = "0.1.0";
    controller::ControllerRuntime runtime;
    runtime.executor = io.get_executor();
    runtime.blocking = pool.get_executor();
    runtime.clock = std::make_shared<pos_core::async::SteadyClock>(io.get_executor());
    auto built = controller::Controller::create(config, std::move(*store), std::make_shared<pos_core::Unmanaged>(),
                                                std::move(runtime), controller::TaskHooks{});
    if (!built) return false;
    ui.emplace(std::move(built->second));
    pos_app::app::prepare_root(engine, desktop(), ui->state(), ui->sender());
    asio::co_spawn(io, controller::Controller::run(std::move(built->first)),
                   [done = done](std::exception_ptr) { done->store(true); });
    for (auto& t : threads) t = std::thread([this] { io.run(); });
    return true;
  }

  void stop() {
    if (ui) {
      ui.reset();  // closes the queue: the main task ends
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!done->load() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    work.reset();
    io.stop();
    for (auto& t : threads)
      if (t.joinable()) t.join();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  fake_cloud::Business business;
  std::filesystem::path dir;
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  asio::thread_pool pool{1};
  std::thread threads[2];
  std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
  std::optional<controller::UiHandle> ui;
};

}  // namespace

struct FakeBill::Impl {
  fake_cloud::Business& business() {
    if (!demo) demo.emplace(fake_cloud::Business::demo());
    return *demo;
  }
  controller::StateSender& state() { return FakeTill::current()->sender(); }

  std::optional<fake_cloud::Business> demo;
  std::filesystem::path dir = fresh_dir();
  std::optional<Catcher> catcher;
  std::optional<RemoteCommand> last_remote;
  std::optional<pos_core::BillDetail> shown;
  std::optional<Till> till;
};

FakeBill::FakeBill(QObject* parent) : QObject(parent), impl_(std::make_unique<Impl>()) {}

FakeBill::~FakeBill() {
  stopTill();
  std::error_code ec;
  std::filesystem::remove_all(impl_->dir, ec);
}

void FakeBill::loadDemo() {
  auto snapshot = pos_core::Snapshot::deserialize(fake_cloud::json::write(impl_->business().snapshot()));
  if (!snapshot) qFatal("the demo snapshot does not read: %s", snapshot.error().message.c_str());
  impl_->state().set_snapshot_state(std::make_shared<pos_core::Snapshot>(std::move(*snapshot)));
}

void FakeBill::openTable(const QString& tableId, bool load) {
  const std::string table = tableId.toStdString();
  impl_->state().show_bill_view(controller::Command::OpenTable{table});
  impl_->shown.reset();
  if (!load) return;
  const std::optional<std::string> id = impl_->business().open_bill_of(table);
  if (!id) {
    impl_->state().bill_idle();
    return;
  }
  auto detail = pos_core::json::from_text<pos_core::BillDetail>(fake_cloud::json::write(*impl_->business().bill(*id)));
  if (!detail) qFatal("the demo bill does not read: %s", detail.error().message.c_str());
  impl_->shown = *detail;
  impl_->state().bill_loaded(std::move(*detail), *id, false);
}

void FakeBill::closeElsewhere() {
  if (!impl_->shown) return;
  pos_core::BillDetail closed = *impl_->shown;
  closed.bill.status = pos_core::BillStatus::Closed;
  impl_->shown = closed;
  impl_->state().bill_loaded(std::move(closed), impl_->shown->bill.id, true);
}

void FakeBill::addPayment(int method, double amountMinor, double tipMinor, bool voided, const QString& otherLabel) {
  if (!impl_->shown) return;
  pos_core::BillDetail& bill = *impl_->shown;
  pos_core::Payment payment;
  payment.id = "pay-" + std::to_string(bill.payments.size() + 1);
  payment.method = static_cast<pos_core::PaymentMethod>(method);
  if (!otherLabel.isEmpty()) payment.other_label = otherLabel.toStdString();
  payment.amount_minor = static_cast<std::int64_t>(amountMinor);
  payment.tip_minor = static_cast<std::int64_t>(tipMinor);
  payment.recorded_at = bill.bill.opened_at;
  payment.recorded_at.seconds += 60 * static_cast<std::int64_t>(bill.payments.size() + 20);
  payment.status = voided ? pos_core::PaymentStatus::Voided : pos_core::PaymentStatus::Recorded;
  if (!voided) {
    bill.bill.paid_minor += payment.amount_minor;
    bill.bill.tip_minor += payment.tip_minor;
    bill.bill.remaining_minor -= payment.amount_minor;
  }
  bill.payments.push_back(std::move(payment));
  impl_->state().bill_loaded(bill, bill.bill.id, false);
}

void FakeBill::setStatus(int status) {
  if (!impl_->shown) return;
  impl_->shown->bill.status = static_cast<pos_core::BillStatus>(status);
  impl_->state().bill_loaded(*impl_->shown, impl_->shown->bill.id, false);
}

void FakeBill::capture() {
  impl_->catcher.reset();
  impl_->catcher.emplace(impl_->dir / "catcher");
  QQmlEngine* engine = FakeTill::current()->engine();
  pos_app::ui::Commands::of(engine)->set_sender(impl_->catcher->ui->sender());
}

QVariantList FakeBill::takeCommands() {
  QVariantList out;
  if (!impl_->catcher) return out;
  while (auto command = impl_->catcher->parked->commands.try_pop()) {
    QVariantMap entry;
    const std::string_view name = command->name();
    entry["name"] = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    if (const auto* remote = command->get_if<controller::Command::Remote>()) {
      entry["path"] = qs(remote->command.route().path);
      entry["body"] = qs(pos_core::json::write_compact(remote->command.body()));
      impl_->last_remote = remote->command;
    } else if (const auto* t = command->get_if<controller::Command::TransitionOrder>()) {
      entry["order"] = qs(t->order_id);
      entry["version"] = t->version;
      entry["to"] = static_cast<int>(t->to);
      entry["reason"] = t->reason.has_value();
    }
    out.push_back(entry);
  }
  return out;
}

void FakeBill::fail(const QString& text) {
  if (!impl_->last_remote) return;
  impl_->state().command_failed(text.toStdString(), *impl_->last_remote);
}

void FakeBill::succeed() {
  if (!impl_->last_remote || !impl_->shown) return;
  pos_core::api::RemoteReply reply{*impl_->shown};
  std::string notice = controller::success_notice(*impl_->last_remote, reply);
  impl_->state().command_succeeded(std::move(notice), std::move(reply), *impl_->last_remote);
}

void FakeBill::setInFlight(const QString& key, bool on) {
  if (on)
    impl_->state().add_in_flight(key.toStdString());
  else
    impl_->state().remove_in_flight(key.toStdString());
}

QString FakeBill::billId() const { return impl_->shown ? qs(impl_->shown->bill.id) : QString(); }

bool FakeBill::startTill() {
  stopTill();
  impl_->till.emplace();
  return impl_->till->start(*FakeTill::current()->engine());
}

void FakeBill::stopTill() { impl_->till.reset(); }

bool FakeBill::tillLoaded() const {
  if (!impl_->till || !impl_->till->ui) return false;
  return impl_->till->ui->state().read([](const controller::PosState& s) {
    return s.phase.loaded() != nullptr && s.link.tag() == 1;
  });
}

void FakeBill::tillOpenTable(const QString& tableId) {
  if (impl_->till && impl_->till->ui) impl_->till->ui->send(controller::Command::OpenTable{tableId.toStdString()});
}

QString FakeBill::businessBill(const QString& tableId) const {
  if (!impl_->till) return {};
  const auto id = impl_->till->business.open_bill_of(tableId.toStdString());
  if (!id) return {};
  const auto bill = impl_->till->business.bill(*id);
  return bill ? qs(fake_cloud::json::write(*bill)) : QString();
}

QString FakeBill::businessOpenBillId(const QString& tableId) const {
  if (!impl_->till) return {};
  const auto id = impl_->till->business.open_bill_of(tableId.toStdString());
  return id ? qs(*id) : QString();
}

namespace {

void register_fake_bill() {
  qmlRegisterSingletonType<FakeBill>("Fakes", 1, 0, "FakeBill", [](QQmlEngine* engine, QJSEngine*) -> QObject* {
    return new FakeBill(engine);
  });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(register_fake_bill)
