#include "fake_admin.hpp"

#include <QCoreApplication>
#include <QQmlEngine>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/root_component.hpp"
#include "async/clock.hpp"
#include "business_day.hpp"
#include "controller/controller.hpp"
#include "fake_business.hpp"
#include "fake_till.hpp"
#include "json.hpp"
#include "json/read.hpp"
#include "platform/platform.hpp"
#include "platform/platform_facts.hpp"
#include "snapshot.hpp"
#include "store/store.hpp"

namespace asio = boost::asio;
namespace controller = pos_core::controller;
namespace fj = fake_cloud::json;
using namespace std::chrono_literals;

namespace {

pos_app::platform::PlatformKind kind_of(int kind) {
  return pos_app::platform::platform_kind_from_int(kind).value_or(pos_app::platform::PlatformKind::Kiosk);
}

std::optional<std::string> text_or_none(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  return text.toStdString();
}

controller::StateSender& state() { return FakeTill::current()->sender(); }

// The demo snapshot as the till reads it.
std::shared_ptr<pos_core::Snapshot> demo_snapshot(const fake_cloud::Business& business) {
  auto snapshot = pos_core::Snapshot::deserialize(fj::write(business.snapshot()));
  if (!snapshot) qFatal("the demo snapshot does not read: %s", snapshot.error().message.c_str());
  return std::make_shared<pos_core::Snapshot>(std::move(*snapshot));
}

// A receipt printer on loopback: keeps what each connection sent.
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

fj::Value scenario(const QString& variant) {
  fj::Value s = fake_cloud::Business::demo();
  if (variant == "quiet") {
    s.set("orders", fj::Array{});
    s.set("guest_requests", fj::Array{});
  } else if (variant == "no-pin") {
    fj::Object device;
    for (const auto& [key, value] : s.find("device")->as_object()) {
      if (key != "pin_hash") device.emplace_back(key, value);
    }
    s.set("device", fj::Value(std::move(device)));
  }
  return s;
}

}  // namespace

// Declared in this order so that it is torn down in the opposite one: the till's end first,
// then its runtime, the store, the printer and last the business it talks to.
struct FakeAdmin::Till {
  explicit Till(const QString& variant) : business(scenario(variant)) {}

  fake_cloud::Business business;
  PrinterListener printer;
  TempDir dir;
  asio::io_context io{2};
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  asio::thread_pool blocking{1};
  std::vector<std::thread> workers;
  std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
  std::optional<controller::UiHandle> ui;

  ~Till() {
    ui.reset();  // closes the command queue: the main task ends
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!done->load() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
    if (!done->load()) qWarning("the till's main task did not end");
    work.reset();
    io.stop();
    for (auto& t : workers) t.join();
    blocking.stop();
    blocking.join();
  }
};

FakeAdmin::FakeAdmin(QObject* parent) : QObject(parent) {}

FakeAdmin::~FakeAdmin() {
  if (till_ && FakeTill::current()) stopTill();
}

// ---- settings ----

void FakeAdmin::openSettings(const QVariantMap& screen) {
  controller::SettingsScreen s;
  s.app_version = screen.value("appVersion", "0.1.0").toString().toStdString();
  s.unlocked = screen.value("unlocked").toBool();
  s.message = text_or_none(screen.value("message").toString());
  s.server_url = screen.value("serverUrl").toString().toStdString();
  s.rotation = static_cast<std::uint16_t>(screen.value("rotation").toInt());
  s.image_version = text_or_none(screen.value("imageVersion").toString());
  s.device_name = screen.value("deviceName").toString().toStdString();
  state().show_settings(std::move(s));
}

void FakeAdmin::unlockResult(const QString& error) { state().set_unlock_result(text_or_none(error)); }

void FakeAdmin::serverUrlSaved(const QString& url) { state().server_url_saved(url.toStdString(), true); }

void FakeAdmin::rotationSaved(int degrees) { state().rotation_saved(static_cast<std::uint16_t>(degrees), true); }

void FakeAdmin::closeSettings() { state().close_settings(); }

void FakeAdmin::setPrinter(const QString& kind, const QString& address, int port, const QString& codePage, int queued,
                           const QString& lastError) {
  pos_core::PrinterStatus status;
  if (kind == "network") {
    status.config.target = pos_core::PrinterTarget{
        pos_core::PrinterTarget::Network{address.toStdString(), static_cast<std::uint16_t>(port)}};
  } else if (kind == "usb") {
    status.config.target = pos_core::PrinterTarget{pos_core::PrinterTarget::Usb{address.toStdString()}};
  }
  status.config.code_page = codePage == "ASCII" ? pos_core::CodePage::ASCII : pos_core::CodePage::PC857;
  for (int i = 0; i < queued; ++i) status.queued.push_back("Mutfak fişi");
  status.last_error = text_or_none(lastError);
  state().set_printer_status(std::move(status));
}

void FakeAdmin::setReleases(const QString& staged, const QString& available, const QString& link) {
  state().set_staged_release(text_or_none(staged));
  if (available.isEmpty()) {
    state().set_available_release(std::nullopt);
  } else {
    state().set_available_release(controller::ReleaseOffer{available.toStdString(), text_or_none(link)});
  }
}

void FakeAdmin::setPlatform(int kind, int keyboardKind, const QString& configDir) {
  pos_app::platform::Platform platform;
  platform.kind = kind_of(kind);
  platform.keyboard_kind = static_cast<std::uint8_t>(keyboardKind);
  if (!configDir.isEmpty()) platform.config_dir = std::filesystem::path(configDir.toStdString());
  platform.open_url = [this](const std::string& url) {
    opened_urls_.append(QString::fromStdString(url));
    emit openedUrlsChanged();
  };
  pos_app::platform::PlatformFacts::of(FakeTill::current()->engine())->set(std::move(platform));
}

QString FakeAdmin::tempDir() {
  dirs_.push_back(std::make_unique<TempDir>());
  return QString::fromStdString(dirs_.back()->path().string());
}

QString FakeAdmin::blockedDir() {
  const std::filesystem::path file = std::filesystem::path(tempDir().toStdString()) / "not-a-directory";
  std::ofstream(file) << "x";
  return QString::fromStdString(file.string());
}

bool FakeAdmin::fileExists(const QString& path) const {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(path.toStdString()), ec);
}

// ---- day close ----

void FakeAdmin::openDayClose() { state().open_day_close(); }

bool FakeAdmin::loadDemoDay(const QString& status, bool automatic) {
  const fake_cloud::Business business(fake_cloud::Business::demo());
  auto json = business.business_day(business.current_business_day());
  if (!json) return false;
  json->set("status", status.toStdString());
  json->set("auto", automatic);
  auto day = pos_core::json::from_text<pos_core::BusinessDay>(fj::write(*json));
  if (!day) {
    qWarning("the demo's business day does not read: %s", day.error().message.c_str());
    return false;
  }
  state().day_loaded(std::move(*day));
  return true;
}

void FakeAdmin::dayFailed(const QString& text) { state().day_failed(text.toStdString()); }

void FakeAdmin::loadDemoWith(int closedBills, int voidBills, bool confirmWaiting) {
  const fake_cloud::Business business(fake_cloud::Business::demo());
  auto snapshot = demo_snapshot(business);
  for (auto& bill : snapshot->open_bills) {
    if (closedBills > 0) {
      bill.status = pos_core::BillStatus::Closed;
      --closedBills;
    } else if (voidBills > 0) {
      bill.status = pos_core::BillStatus::Void;
      --voidBills;
    }
  }
  if (confirmWaiting) {
    for (auto& order : snapshot->active_orders) {
      if (order.status == pos_core::OrderStatus::PendingConfirmation) order.status = pos_core::OrderStatus::New;
    }
  }
  state().set_snapshot_state(std::move(snapshot));
}

// ---- a whole till ----

bool FakeAdmin::startTill(int kind, const QString& variant) {
  stopTill();
  kind_ = kind;
  till_ = std::make_unique<Till>(variant);
  Till& t = *till_;

  auto store = pos_core::store::Store::open(t.dir.path());
  if (!store) return false;
  if (!store->save_device_token(t.business.issue_token())) return false;
  if (variant == "quiet") {
    const pos_core::PrinterConfig printer{
        pos_core::PrinterTarget{pos_core::PrinterTarget::Network{"127.0.0.1", t.printer.port()}},
        pos_core::CodePage::PC857};
    if (!store->set_setting("printer", printer.serialize())) return false;
  }

  controller::ControllerConfig config;
  config.server_url = t.business.base_url();
  config.device_label = "Test";
  config.app_version = "0.1.0";
  config.desktop = kind_of(kind) != pos_app::platform::PlatformKind::Kiosk;
  controller::ControllerRuntime runtime;
  runtime.executor = t.io.get_executor();
  runtime.blocking = t.blocking.get_executor();
  runtime.clock = std::make_shared<pos_core::async::SteadyClock>(t.io.get_executor());
  controller::TaskHooks hooks = controller::TaskHooks::defaults();
  hooks.check_release = [](const auto&, const auto&, const auto&) {};
  auto built = controller::Controller::create(config, std::move(*store), std::make_shared<pos_core::Unmanaged>(),
                                              std::move(runtime), std::move(hooks));
  if (!built) return false;
  t.ui.emplace(std::move(built->second));

  pos_app::platform::Platform platform;
  platform.kind = kind_of(kind);
  platform.keyboard_kind = pos_app::platform::keyboard_kind_of(platform.kind);
  platform.open_url = [](const std::string&) {};
  pos_app::app::prepare_root(*FakeTill::current()->engine(), platform, t.ui->state(), t.ui->sender());

  asio::co_spawn(t.io, controller::Controller::run(std::move(built->first)),
                 [done = t.done](std::exception_ptr) { done->store(true); });
  for (int i = 0; i < 2; ++i) t.workers.emplace_back([&t] { t.io.run(); });
  return true;
}

void FakeAdmin::stopTill() {
  if (!till_) return;
  FakeTill::current()->reset(kind_);  // the screens leave the till's state before it goes
  till_.reset();
}

int FakeAdmin::printerPort() const { return till_ ? till_->printer.port() : 0; }

int FakeAdmin::tickets() const { return till_ ? static_cast<int>(till_->printer.tickets().size()) : 0; }

QString FakeAdmin::ticket(int index) const {
  if (!till_) return {};
  const auto all = till_->printer.tickets();
  if (index < 0 || index >= static_cast<int>(all.size())) return {};
  return QString::fromLatin1(all[static_cast<std::size_t>(index)].data(),
                             static_cast<qsizetype>(all[static_cast<std::size_t>(index)].size()));
}

QString FakeAdmin::businessDayStatus(const QString& date) const {
  if (!till_) return {};
  const auto day = till_->business.business_day(date.toStdString());
  if (!day) return {};
  const fj::Value* status = day->find("status");
  return status && status->is_string() ? QString::fromStdString(status->as_string()) : QString();
}

QString FakeAdmin::currentBusinessDay() const {
  return till_ ? QString::fromStdString(till_->business.current_business_day()) : QString();
}

QString FakeAdmin::storedSetting(const QString& key) const {
  if (!till_) return {};
  auto store = pos_core::store::Store::open(till_->dir.path());
  if (!store) return {};
  auto value = store->get_setting(key.toStdString());
  return value && *value ? QString::fromStdString(**value) : QString();
}

static void register_fake_admin() {
  qmlRegisterSingletonType<FakeAdmin>("Fakes", 1, 0, "FakeAdmin",
                                      [](QQmlEngine* engine, QJSEngine*) -> QObject* { return new FakeAdmin(); });
}
Q_COREAPP_STARTUP_FUNCTION(register_fake_admin)
