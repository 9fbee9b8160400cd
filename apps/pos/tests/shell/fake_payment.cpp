#include "fake_payment.hpp"

#include <QCoreApplication>
#include <QQmlEngine>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/root_component.hpp"
#include "controller/controller.hpp"
#include "fake_business.hpp"
#include "fake_till.hpp"
#include "json/read.hpp"
#include "network/network.hpp"
#include "printer/escpos.hpp"
#include "store/store.hpp"

namespace asio = boost::asio;
namespace fs = std::filesystem;
namespace controller = pos_core::controller;
using pos_app::bill::BillModeKind;

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

std::string text_of(const fake_cloud::json::Value& value) {
  if (value.is_string()) return value.as_string();
  return fake_cloud::json::write(value);
}

std::optional<pos_core::BillDetail> read_bill(const fake_cloud::Business& business, const std::string& id) {
  const auto json = business.bill(id);
  if (!json) return std::nullopt;
  auto detail = pos_core::json::from_text<pos_core::BillDetail>(fake_cloud::json::write(*json));
  if (!detail) qFatal("the business's bill does not read: %s", detail.error().message.c_str());
  return std::move(*detail);
}

}  // namespace

// ---- the bill screen's answer rule ----

void SettlingBillContext::showPayment() { set_mode({BillModeKind::Payment, {}, {}, {}}); }

void SettlingBillContext::closeBill() {
  if (const auto* d = detail()) send_awaited(pos_core::api::RemoteCommand::CloseBill{d->bill.id});
}

QString SettlingBillContext::billId() const { return detail() ? qs(detail()->bill.id) : QString(); }

void SettlingBillContext::props_taken() {
  if (!pending() || *pending() == answers()) return;
  set_pending(std::nullopt);
  if (view().error) {
    set_error(view().error);
    return;
  }
  set_error(std::nullopt);
  const bool something_left = detail() && detail()->bill.remaining_minor > 0;
  if (!(mode().kind == BillModeKind::Payment && something_left)) set_mode({});
}

// ---- a real till against the demo business ----

struct FakePayment::Till {
  Till() : dir(make_dir()), business(fake_cloud::Business::demo()) {}
  ~Till() {
    ui.reset();  // closes the command queue: the main task ends
    work.reset();
    io.stop();
    for (auto& t : threads)
      if (t.joinable()) t.join();
    pool.join();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  static fs::path make_dir() {
    std::string pattern = (fs::temp_directory_path() / "duvo-payment-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary directory");
    return pattern;
  }

  fs::path dir;
  fake_cloud::Business business;
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  asio::thread_pool pool{1};
  std::thread threads[2];
  std::optional<controller::UiHandle> ui;
  mutable std::mutex mutex;
  std::vector<std::vector<std::uint8_t>> printed;
};

FakePayment::FakePayment(QObject* parent) : QObject(parent) {}
// At the engine's end the root is going too: only the till stops.
FakePayment::~FakePayment() { till_.reset(); }

void FakePayment::start() {
  stop();
  till_ = std::make_unique<Till>();
  Till& till = *till_;

  auto store = pos_core::store::Store::open(till.dir);
  if (!store) qFatal("store: %s", store.error().text().c_str());
  if (!store->save_device_token(till.business.issue_token())) qFatal("the device token was not stored");
  // A printer whose tickets stay here, in the ASCII code page so that tests read them as text.
  const pos_core::PrinterConfig printer{
      pos_core::PrinterTarget{pos_core::PrinterTarget::Usb{(till.dir / "lp0").string()}}, pos_core::CodePage::ASCII};
  if (!store->set_setting("printer", printer.serialize())) qFatal("the printer setting was not stored");

  controller::ControllerRuntime runtime;
  runtime.executor = till.io.get_executor();
  runtime.blocking = till.pool.get_executor();
  runtime.clock = std::make_shared<pos_core::async::SteadyClock>(till.io.get_executor());
  runtime.printer_sender = [&till](pos_core::PrinterTarget, std::span<const std::uint8_t> bytes)
      -> asio::awaitable<pos_core::printer::SendResult> {
    std::lock_guard lock(till.mutex);
    till.printed.emplace_back(bytes.begin(), bytes.end());
    co_return pos_core::printer::SendResult{};
  };
  controller::ControllerConfig config{till.business.base_url(), "Test", "0.1.0", std::nullopt, std::nullopt,
                                      std::nullopt,              std::nullopt, true};
  auto built = controller::Controller::create(std::move(config), std::move(*store),
                                              std::make_shared<pos_core::network::Unmanaged>(), std::move(runtime));
  if (!built) qFatal("controller: %s", built.error().c_str());
  till.ui.emplace(std::move(built->second));
  asio::co_spawn(till.io, controller::Controller::run(std::move(built->first)), asio::detached);
  for (auto& t : till.threads) t = std::thread([&till] { till.io.run(); });

  pos_app::platform::Platform platform;
  platform.kind = pos_app::platform::PlatformKind::Linux;
  platform.keyboard_kind = pos_app::platform::keyboard_kind_of(platform.kind);
  platform.open_url = [](const std::string&) {};
  pos_app::app::prepare_root(*FakeTill::current()->engine(), platform, till.ui->state(), till.ui->sender());
}

void FakePayment::stop() {
  if (!till_) return;
  // The root leaves the till before the till goes.
  if (FakeTill* fake = FakeTill::current()) fake->reset(2);
  till_.reset();
}

bool FakePayment::loaded() const {
  if (!till_) return false;
  return till_->ui->state().read([](const controller::PosState& s) { return s.phase.loaded() != nullptr; });
}

void FakePayment::openTable(const QString& tableId) {
  if (till_) till_->ui->send(controller::Command::OpenTable{tableId.toStdString()});
}

bool FakePayment::billShown() const {
  if (!till_) return false;
  return till_->ui->state().read(
      [](const controller::PosState& s) { return s.bill_view && s.bill_view->detail.has_value(); });
}

void FakePayment::printInformationTicket() {
  if (till_) till_->ui->send(controller::Command::PrintInformationTicket{});
}

QVariantMap FakePayment::bill(const QString& billId) const {
  QVariantMap out;
  if (!till_) return out;
  const auto json = till_->business.bill(billId.toStdString());
  if (!json) return out;
  for (const char* key : {"status", "remaining_minor", "paid_minor", "tip_minor", "change_minor"}) {
    if (const auto* value = json->find(key)) out.insert(QString::fromLatin1(key), qs(text_of(*value)));
  }
  const auto* payments = json->find("payments");
  out.insert("payments", payments && payments->is_array() ? static_cast<int>(payments->as_array().size()) : -1);
  return out;
}

QStringList FakePayment::paymentBodies() const {
  QStringList out;
  if (!till_) return out;
  for (const auto& request : till_->business.server().requests()) {
    const bool payment = request.method == "POST" && request.path.starts_with("/api/v1/pos/bills/") &&
                         request.path.ends_with("/payments");
    if (payment) out.append(qs(request.body));
  }
  return out;
}

QStringList FakePayment::informationTickets() const {
  QStringList out;
  if (!till_) return out;
  std::lock_guard lock(till_->mutex);
  for (const auto& bytes : till_->printed) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const std::uint8_t b = bytes[i];
      // ESC and GS sequences of this printer carry one or two argument bytes.
      if (b == 0x1B || b == 0x1D) {
        i += (i + 1 < bytes.size() && (bytes[i + 1] == '@')) ? 1 : 2;
        continue;
      }
      if (b == '\n' || (b >= 0x20 && b < 0x7F)) text.push_back(static_cast<char>(b));
    }
    if (text.find("Bilgi fisi") != std::string::npos) out.append(qs(text));
  }
  return out;
}

QString FakePayment::showDemoBill(const QString& tableId) {
  FakeTill* fake = FakeTill::current();
  if (fake == nullptr) return {};
  stop();
  fake->loadDemo();
  const fake_cloud::Business business(fake_cloud::Business::demo());
  const std::string table = tableId.toStdString();
  const auto id = business.open_bill_of(table);
  if (!id) return {};
  auto detail = read_bill(business, *id);
  if (!detail) return {};
  fake->sender().show_bill_view(controller::Command::OpenTable{table});
  fake->sender().bill_loaded(std::move(*detail), *id, false);
  return qs(*id);
}

namespace {

void register_fakes() {
  qmlRegisterType<SettlingBillContext>("Fakes", 1, 0, "SettlingBillContext");
  qmlRegisterSingletonType<FakePayment>("Fakes", 1, 0, "FakePayment",
                                        [](QQmlEngine*, QJSEngine*) -> QObject* { return new FakePayment; });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(register_fakes)
