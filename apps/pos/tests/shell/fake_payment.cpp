/*
 * Implements the payment panel's test fakes. SettlingBillContext adds the bill screen's handling
 * of an awaited answer to BillContext through props_taken. FakePayment owns a Till bundle. start
 * builds a DemoTill whose printer is a USB path inside the till's directory, with a sender that
 * copies the bytes into printed under the mutex, so tickets are caught without a device. stop
 * resets the current FakeTill before the till is destroyed. The queries read the business's bill
 * JSON, its request log and the caught bytes, and showDemoBill puts a demo bill into the fake
 * state with no till.
 */
#include "fake_payment.hpp"

#include <QCoreApplication>
#include <QQmlEngine>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/qml_text.hpp"
#include "controller/controller.hpp"
#include "fake_business.hpp"
#include "fake_support.hpp"
#include "fake_till.hpp"
#include "json.hpp"

namespace asio = boost::asio;
namespace controller = pos_core::controller;
using pos_app::bill::BillModeKind;

namespace {

using pos_app::app::qs;

// A string gives its contents; any other value gives its written JSON, so a number comes back as
// its digits.
std::string text_of(const fake_cloud::json::Value& value) {
  if (value.is_string()) return value.as_string();
  return fake_cloud::json::write(value);
}

}  // namespace

// ---- the bill screen's answer rule ----

void SettlingBillContext::showPayment() { set_mode({BillModeKind::Payment, {}, {}, {}}); }

// Does nothing without a loaded bill; otherwise sends CloseBill for its id as an awaited command.
void SettlingBillContext::closeBill() {
  if (const auto* d = detail()) send_awaited(pos_core::api::RemoteCommand::CloseBill{d->bill.id});
}

QString SettlingBillContext::billId() const { return detail() ? qs(detail()->bill.id) : QString(); }

// Acts only while an answer is awaited and pending differs from answers(). An error keeps the mode
// and shows the error line; a success clears the error and returns to the bill, unless payment
// mode still has something left. For example, paying 300 of 1000 leaves 700 and the panel stays;
// paying the last 700 leaves 0 and the mode resets.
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

// The printed tickets are kept before the till so that they outlast it.
struct FakePayment::Till {
  // Guards printed, which the sender fills while informationTickets may read it.
  mutable std::mutex mutex;
  std::vector<std::vector<std::uint8_t>> printed;
  fake_support::DemoTill till;
};

FakePayment::FakePayment(QObject* parent) : QObject(parent) {}
// At the engine's end the root is going too: only the till stops.
FakePayment::~FakePayment() { till_.reset(); }

// stop runs first, so at most one till exists.
void FakePayment::start() {
  stop();
  till_ = std::make_unique<Till>();
  Till& till = *till_;
  fake_support::TillSetup setup;
  // A printer whose tickets stay here, in the ASCII code page so that tests read them as text.
  setup.printer = pos_core::PrinterConfig{
      pos_core::PrinterTarget{pos_core::PrinterTarget::Usb{(till.till.dir() / "lp0").string()}},
      pos_core::CodePage::ASCII};
  // Every send is stored whole and answered with a default SendResult, so each print counts as
  // done.
  setup.printer_sender = [&till](pos_core::PrinterTarget, std::span<const std::uint8_t> bytes)
      -> asio::awaitable<pos_core::printer::SendResult> {
    std::lock_guard lock(till.mutex);
    till.printed.emplace_back(bytes.begin(), bytes.end());
    co_return pos_core::printer::SendResult{};
  };
  const std::string failed = till.till.start(*FakeTill::current()->engine(), std::move(setup));
  // A start failure stops the run.
  if (!failed.empty()) qFatal("the till does not start: %s", failed.c_str());
}

void FakePayment::stop() {
  if (!till_) return;
  // The root leaves the till before the till goes.
  if (FakeTill* fake = FakeTill::current()) fake->reset(2);
  till_.reset();
}

// Unlike the order-entry fake's check, this one needs only a loaded phase, not the link.
bool FakePayment::loaded() const {
  if (!till_) return false;
  return till_->till.ui()->state().read([](const controller::PosState& s) { return s.phase.loaded() != nullptr; });
}

void FakePayment::openTable(const QString& tableId) {
  if (till_) till_->till.ui()->send(controller::Command::OpenTable{tableId.toStdString()});
}

// True only once the bill view exists and holds a detail, not while it is still loading.
bool FakePayment::billShown() const {
  if (!till_) return false;
  return till_->till.ui()->state().read(
      [](const controller::PosState& s) { return s.bill_view && s.bill_view->detail.has_value(); });
}

void FakePayment::printInformationTicket() {
  if (till_) till_->till.ui()->send(controller::Command::PrintInformationTicket{});
}

// Fields the JSON lacks are left out. payments is -1 when it is absent or not an array, so a test
// can tell that apart from zero payments.
QVariantMap FakePayment::bill(const QString& billId) const {
  QVariantMap out;
  if (!till_) return out;
  const auto json = till_->till.business().bill(billId.toStdString());
  if (!json) return out;
  for (const char* key : {"status", "remaining_minor", "paid_minor", "tip_minor", "change_minor"}) {
    if (const auto* value = json->find(key)) out.insert(QString::fromLatin1(key), qs(text_of(*value)));
  }
  const auto* payments = json->find("payments");
  out.insert("payments", payments && payments->is_array() ? static_cast<int>(payments->as_array().size()) : -1);
  return out;
}

// A payment is a POST whose path starts with the bills prefix and ends in /payments, for example
// /api/v1/pos/bills/b-1/payments.
QStringList FakePayment::paymentBodies() const {
  QStringList out;
  if (!till_) return out;
  for (const auto& request : till_->till.business().server().requests()) {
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
        // ESC or GS followed by '@' drops two bytes. Any other ESC or GS drops three, counting the
        // loop's own step: ESC, 'a', 1 leaves nothing behind.
        i += (i + 1 < bytes.size() && (bytes[i + 1] == '@')) ? 1 : 2;
        continue;
      }
      if (b == '\n' || (b >= 0x20 && b < 0x7F)) text.push_back(static_cast<char>(b));
    }
    // Only texts containing the information-ticket heading are returned.
    if (text.find("Bilgi fisi") != std::string::npos) out.append(qs(text));
  }
  return out;
}

// Stops any till and loads the demo into the fake state, then reads the table's bill from a
// separate demo business built here. Returns empty without a current FakeTill or a readable open
// bill, and in that case the demo snapshot stays loaded with no bill view.
QString FakePayment::showDemoBill(const QString& tableId) {
  FakeTill* fake = FakeTill::current();
  if (fake == nullptr) return {};
  stop();
  fake->loadDemo();
  const fake_cloud::Business business(fake_cloud::Business::demo());
  const std::string table = tableId.toStdString();
  const auto id = business.open_bill_of(table);
  if (!id) return {};
  auto detail = fake_support::read_bill(business, *id);
  if (!detail) return {};
  fake->sender().show_bill_view(controller::Command::OpenTable{table});
  fake->sender().bill_loaded(std::move(*detail), *id, false);
  return qs(*id);
}

namespace {

// The context is registered as a creatable type, and FakePayment as a singleton.
void register_fakes() {
  qmlRegisterType<SettlingBillContext>("Fakes", 1, 0, "SettlingBillContext");
  qmlRegisterSingletonType<FakePayment>("Fakes", 1, 0, "FakePayment",
                                        [](QQmlEngine*, QJSEngine*) -> QObject* { return new FakePayment; });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(register_fakes)
