/*
 * Gives the QML tests the fake business's records in the till's own types and a whole running
 * till. Snapshots and bills are written as JSON by the fake cloud and read back by the till's
 * readers, and a record that does not read ends the process through qFatal. CommandCatcher owns an
 * IdleController whose UI sender it installs in the engine's Commands, so commands from the
 * screens queue there until take() drains them. DemoTill::start opens a store in a temporary
 * directory and pairs it with a token from the business. It then builds the controller, points the
 * QML root at it and runs it on two io threads; the destructor winds this down in a fixed order.
 */
#include "fake_support.hpp"

#include <QQmlEngine>
#include <QtGlobal>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <chrono>

#include "app/root_component.hpp"
#include "async/clock.hpp"
#include "json.hpp"
#include "json/read.hpp"
#include "store/store.hpp"
#include "idle_controller.hpp"
#include "temp_dir.hpp"
#include "ui/commands.hpp"

namespace asio = boost::asio;
namespace controller = pos_core::controller;
using namespace std::chrono_literals;

namespace fake_support {

std::shared_ptr<pos_core::Snapshot> read_snapshot(const fake_cloud::Business& business) {
  // The business's snapshot goes through JSON text, so the till's own deserializer reads it as it
  // would read a server reply.
  auto snapshot = pos_core::Snapshot::deserialize(fake_cloud::json::write(business.snapshot()));
  if (!snapshot) qFatal("the business's snapshot does not read: %s", snapshot.error().message.c_str());
  return std::make_shared<pos_core::Snapshot>(std::move(*snapshot));
}

std::optional<pos_core::BillDetail> read_bill(const fake_cloud::Business& business, const std::string& id) {
  const auto json = business.bill(id);
  // A missing bill is not an error; only a bill that exists but does not read stops the run.
  if (!json) return std::nullopt;
  auto detail = pos_core::json::from_text<pos_core::BillDetail>(fake_cloud::json::write(*json));
  if (!detail) qFatal("the business's bill does not read: %s", detail.error().message.c_str());
  return std::move(*detail);
}

QString open_bill_json(const fake_cloud::Business& business, const QString& table_id) {
  const auto id = business.open_bill_of(table_id.toStdString());
  // A table with no open bill, or an id with no bill behind it, gives an empty QString.
  if (!id) return {};
  const auto bill = business.bill(*id);
  return bill ? QString::fromStdString(fake_cloud::json::write(*bill)) : QString();
}

pos_app::platform::PlatformKind kind_of(int kind) {
  // An int that names no known kind falls back to Kiosk.
  return pos_app::platform::platform_kind_from_int(kind).value_or(pos_app::platform::PlatformKind::Kiosk);
}

pos_app::platform::Platform platform_of(pos_app::platform::PlatformKind kind) {
  pos_app::platform::Platform platform;
  platform.kind = kind;
  platform.keyboard_kind = pos_app::platform::keyboard_kind_of(kind);
  // The browser callback ignores every URL, so a screen that opens a link leaves the test process
  // alone.
  platform.open_url = [](const std::string&) {};
  return platform;
}

// ---- the printer ----

pos_core::PrinterConfig PrinterListener::config() const {
  return {pos_core::PrinterTarget{pos_core::PrinterTarget::Network{"127.0.0.1", port()}}, pos_core::CodePage::PC857};
}

// ---- the command catcher ----

struct CommandCatcher::Parts {
  // Its queue receives the screens' commands; take() reads from it.
  IdleController controller;
};

CommandCatcher::CommandCatcher(QQmlEngine& engine) : parts_(std::make_unique<Parts>()) {
  // From here on, every command the engine's Commands sends lands in this controller's queue.
  pos_app::ui::Commands::of(&engine)->set_sender(parts_->controller.ui().sender());
}

CommandCatcher::~CommandCatcher() = default;

// Gives an empty optional once the queue is drained, which ends the callers' while loops.
std::optional<controller::Command> CommandCatcher::take() { return parts_->controller.take(); }

// ---- a whole till ----

// Declared in this order so that it is torn down in the opposite one: the till's end first,
// then its runtime, the store, the printer and last the business it talks to.
struct DemoTill::Parts {
  explicit Parts(const fake_cloud::json::Value& scenario) : business(scenario) {}

  fake_cloud::Business business;
  PrinterListener printer;
  TempDir dir;
  // The concurrency hint of 2 matches the two worker threads that start() launches.
  asio::io_context io{2};
  // Keeps io.run() from returning while nothing is queued, so the workers live until the
  // destructor releases the guard.
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  // A single thread for the runtime's blocking work, apart from the io threads.
  asio::thread_pool blocking{1};
  std::vector<std::thread> workers;
  // Shared, so the completion handler of the main task can hold its own copy of the flag.
  std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
  // Empty until start() succeeds; its presence also marks the till as running.
  std::optional<controller::UiHandle> ui;
};

DemoTill::DemoTill(const fake_cloud::json::Value& scenario) : parts_(std::make_unique<Parts>(scenario)) {}

DemoTill::~DemoTill() {
  Parts& p = *parts_;
  if (p.ui) {
    p.ui.reset();  // closes the command queue: the main task ends
    // Polls the flag every millisecond for at most 30 seconds. If the time runs out, teardown goes
    // on anyway and only a warning is logged.
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (!p.done->load() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
    if (!p.done->load()) qWarning("the till's main task did not end");
  }
  // The guard is released and the context stopped before the joins, because otherwise io.run()
  // would never return and join would block.
  p.work.reset();
  p.io.stop();
  for (auto& t : p.workers) t.join();
  p.blocking.stop();
  p.blocking.join();
}

std::string DemoTill::start(QQmlEngine& engine, TillSetup setup) {
  Parts& p = *parts_;
  // A second start is refused and leaves the running till untouched.
  if (p.ui) return "the till runs already";
  auto store = pos_core::store::Store::open(p.dir.path());
  if (!store) return "the store does not open: " + store.error().text();
  // Saving a token issued by the business means the controller starts already paired.
  if (!store->save_device_token(p.business.issue_token())) return "the device token is not stored";
  if (setup.printer && !store->set_setting("printer", setup.printer->serialize())) {
    return "the printer setting is not stored";
  }

  controller::ControllerConfig config;
  config.server_url = p.business.base_url();
  config.device_label = "Test";
  config.app_version = "0.1.0";
  // Every kind except Kiosk counts as desktop.
  config.desktop = setup.kind != pos_app::platform::PlatformKind::Kiosk;
  controller::ControllerRuntime runtime;
  runtime.executor = p.io.get_executor();
  runtime.blocking = p.blocking.get_executor();
  runtime.clock = std::make_shared<pos_core::async::SteadyClock>(p.io.get_executor());
  // Without an injected sender, the runtime keeps its default printer path.
  if (setup.printer_sender) runtime.printer_sender = std::move(setup.printer_sender);
  // create yields a pair: first the controller, which run() consumes, and second the UI handle the
  // tests and QML use.
  auto built = controller::Controller::create(config, std::move(*store), std::make_shared<pos_core::Unmanaged>(),
                                              std::move(runtime), std::move(setup.hooks));
  if (!built) return "the controller is not built: " + built.error();
  p.ui.emplace(std::move(built->second));

  pos_app::app::prepare_root(engine, platform_of(setup.kind), p.ui->state(), p.ui->sender());
  asio::co_spawn(p.io, controller::Controller::run(std::move(built->first)),
                 [done = p.done](std::exception_ptr) { done->store(true); });
  // The workers capture Parts by reference. This holds because Parts sits behind a unique_ptr and
  // the destructor joins the workers before Parts goes.
  for (int i = 0; i < 2; ++i) p.workers.emplace_back([&p] { p.io.run(); });
  return {};
}

fake_cloud::Business& DemoTill::business() { return parts_->business; }

const fake_cloud::Business& DemoTill::business() const { return parts_->business; }

const PrinterListener& DemoTill::printer() const { return parts_->printer; }

const std::filesystem::path& DemoTill::dir() const { return parts_->dir.path(); }

// nullptr before a successful start.
controller::UiHandle* DemoTill::ui() { return parts_->ui ? &*parts_->ui : nullptr; }

}  // namespace fake_support
