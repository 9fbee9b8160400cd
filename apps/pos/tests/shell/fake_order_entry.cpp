#include "fake_order_entry.hpp"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QTemporaryDir>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/root_component.hpp"
#include "bill/bill_context.hpp"
#include "async/clock.hpp"
#include "controller/controller.hpp"
#include "fake_business.hpp"
#include "fake_till.hpp"
#include "platform/platform.hpp"
#include "store/store.hpp"

namespace controller = pos_core::controller;
namespace asio = boost::asio;

namespace {

// The kitchen printer: a TCP listener on loopback that keeps what each connection sent.
class PrinterListener {
 public:
  PrinterListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 8);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        std::string got;
        char buf[65536];
        for (;;) {
          const ssize_t n = ::read(c, buf, sizeof buf);
          if (n <= 0) break;
          got.append(buf, static_cast<std::size_t>(n));
        }
        ::close(c);
        std::lock_guard lock(mutex_);
        tickets_.push_back(std::move(got));
      }
    });
  }
  ~PrinterListener() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }

  std::uint16_t port() const { return port_; }
  std::vector<std::string> tickets() const {
    std::lock_guard lock(mutex_);
    return tickets_;
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> tickets_;
  std::thread thread_;
};

QObject* make_fake(QQmlEngine*, QJSEngine*) { return new FakeOrderEntry; }

void register_fake() { qmlRegisterSingletonType<FakeOrderEntry>("Fakes", 1, 0, "FakeOrderEntry", make_fake); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(register_fake)

struct FakeOrderEntry::Till {
  Till() : business(fake_cloud::Business::demo()) {}

  ~Till() {
    if (ui) {
      ui.reset();  // closes the queue: the main task ends
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!done->load() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    work.reset();
    io.stop();
    for (auto& t : threads)
      if (t.joinable()) t.join();
  }

  fake_cloud::Business business;
  PrinterListener printer;
  QTemporaryDir dir;
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  asio::thread_pool pool{1};
  std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
  std::optional<controller::UiHandle> ui;
  std::vector<std::thread> threads;
};

FakeOrderEntry::FakeOrderEntry(QObject* parent) : QObject(parent) {}

FakeOrderEntry::~FakeOrderEntry() = default;

void FakeOrderEntry::openTable(const QString& tableId) {
  auto& state = FakeTill::current()->sender();
  state.show_bill_view(controller::Command::OpenTable{tableId.toStdString()});
  state.bill_idle();
}

void FakeOrderEntry::showOrderEntry(QObject* billContext) {
  auto* bill = qobject_cast<pos_app::bill::BillContext*>(billContext);
  if (bill == nullptr) qFatal("showOrderEntry: not a BillContext");
  pos_app::bill::BillMode mode;
  mode.kind = pos_app::bill::BillModeKind::OrderEntry;
  bill->set_mode(mode);
}

void FakeOrderEntry::startTill() {
  stopTill();
  auto till = std::make_unique<Till>();
  auto store = pos_core::store::Store::open(till->dir.path().toStdString());
  if (!store) qFatal("the store does not open: %s", store.error().text().c_str());
  if (!store->save_device_token(till->business.issue_token())) qFatal("the token is not stored");
  // The kitchen printer as the settings screen would have stored it.
  const pos_core::PrinterConfig printer{
      pos_core::PrinterTarget{pos_core::PrinterTarget::Network{"127.0.0.1", till->printer.port()}},
      pos_core::CodePage::PC857};
  if (!store->set_setting("printer", printer.serialize())) qFatal("the printer is not stored");

  controller::ControllerConfig config;
  config.server_url = till->business.base_url();
  config.device_label = "Test";
  config.app_version = "0.1.0";
  controller::ControllerRuntime runtime;
  runtime.executor = till->io.get_executor();
  runtime.blocking = till->pool.get_executor();
  runtime.clock = std::make_shared<pos_core::async::SteadyClock>(till->io.get_executor());
  auto built = controller::Controller::create(config, std::move(*store), std::make_shared<pos_core::Unmanaged>(),
                                              std::move(runtime));
  if (!built) qFatal("the controller is not built: %s", built.error().c_str());
  till->ui.emplace(std::move(built->second));
  asio::co_spawn(till->io, controller::Controller::run(std::move(built->first)),
                 [done = till->done](std::exception_ptr) { done->store(true); });
  for (int i = 0; i < 2; ++i) till->threads.emplace_back([io = &till->io] { io->run(); });

  pos_app::platform::Platform platform;
  platform.kind = pos_app::platform::PlatformKind::Linux;
  platform.keyboard_kind = pos_app::platform::keyboard_kind_of(platform.kind);
  platform.open_url = [](const std::string&) {};
  pos_app::app::prepare_root(*FakeTill::current()->engine(), platform, till->ui->state(), till->ui->sender());
  till_ = std::move(till);
}

void FakeOrderEntry::stopTill() { till_.reset(); }

bool FakeOrderEntry::tillReady() const {
  if (!till_) return false;
  return till_->ui->state().read([](const controller::PosState& s) { return s.phase.loaded() && s.link.tag() == 1; });
}

void FakeOrderEntry::tillOpenTable(const QString& tableId) {
  if (till_) till_->ui->send(controller::Command::OpenTable{tableId.toStdString()});
}

QStringList FakeOrderEntry::orderBodies() const {
  QStringList bodies;
  if (!till_) return bodies;
  for (const auto& request : till_->business.server().requests()) {
    if (request.method == "POST" && request.path == "/api/v1/pos/orders") bodies.append(QString::fromStdString(request.body));
  }
  return bodies;
}

QString FakeOrderEntry::businessBill(const QString& tableId) const {
  if (!till_) return {};
  const auto bill_id = till_->business.open_bill_of(tableId.toStdString());
  if (!bill_id) return {};
  const auto bill = till_->business.bill(*bill_id);
  return bill ? QString::fromStdString(fake_cloud::json::write(*bill)) : QString();
}

int FakeOrderEntry::snapshotsFetched() const {
  if (!till_) return 0;
  const auto requests = till_->business.server().requests();
  return static_cast<int>(std::count_if(requests.begin(), requests.end(), [](const auto& r) {
    return r.method == "QUERY" && r.path == "/api/v1/pos/snapshot";
  }));
}

void FakeOrderEntry::touchBusiness() {
  if (till_) till_->business.emit_event();
}

int FakeOrderEntry::tickets() const { return till_ ? static_cast<int>(till_->printer.tickets().size()) : 0; }

bool FakeOrderEntry::ticketHolds(int index, const QString& text) const {
  if (!till_) return false;
  const auto tickets = till_->printer.tickets();
  if (index < 0 || static_cast<std::size_t>(index) >= tickets.size()) return false;
  return tickets[static_cast<std::size_t>(index)].find(text.toStdString()) != std::string::npos;
}
