/*
 * Implements the FakeBill QML singleton in two modes. In the driven mode, Impl builds the demo
 * business on first use, reads its snapshot and bills, and pushes them into the current FakeTill's
 * StateSender. It keeps a copy of the shown bill so that closeElsewhere, addPayment, setStatus and
 * setOrderStatus can edit it and republish it as a refresh would. capture must come before
 * takeCommands, which drains the catcher and remembers the last remote command so that fail and
 * succeed can answer it. In the end-to-end mode, startTill runs a DemoTill against the current
 * FakeTill's engine, and the remaining methods read its published state or its business.
 */
#include "fake_bill.hpp"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QtQml/qqml.h>

#include <optional>

#include "app/qml_text.hpp"
#include "controller/controller.hpp"
#include "controller/remote.hpp"
#include "fake_business.hpp"
#include "fake_support.hpp"
#include "fake_till.hpp"
#include "json/value.hpp"

namespace controller = pos_core::controller;
using pos_core::api::RemoteCommand;

namespace {

using pos_app::app::qs;

}  // namespace

// Every member is optional and appears only once its method has run: demo on the first business()
// call, catcher after capture, last_remote once takeCommands meets a remote command, shown after
// openTable with load, and till after startTill.
struct FakeBill::Impl {
  // Builds the demo business once and then returns the same one, so loadDemo's snapshot and
  // openTable's bills come from one business.
  fake_cloud::Business& business() {
    if (!demo) demo.emplace(fake_cloud::Business::demo());
    return *demo;
  }
  // Looks up FakeTill::current() on each call instead of caching it.
  controller::StateSender& state() { return FakeTill::current()->sender(); }

  std::optional<fake_cloud::Business> demo;
  std::optional<fake_support::CommandCatcher> catcher;
  std::optional<RemoteCommand> last_remote;
  std::optional<pos_core::BillDetail> shown;
  std::optional<fake_support::DemoTill> till;
};

FakeBill::FakeBill(QObject* parent) : QObject(parent), impl_(std::make_unique<Impl>()) {}

FakeBill::~FakeBill() { stopTill(); }

void FakeBill::loadDemo() { impl_->state().set_snapshot_state(fake_support::read_snapshot(impl_->business())); }

// The bill view is shown and the old copy dropped before anything loads. With load false the
// screen stays in its loading state, and later edits do nothing until a bill is loaded.
void FakeBill::openTable(const QString& tableId, bool load) {
  const std::string table = tableId.toStdString();
  impl_->state().show_bill_view(controller::Command::OpenTable{table});
  impl_->shown.reset();
  if (!load) return;
  const std::optional<std::string> id = impl_->business().open_bill_of(table);
  // A table with no open bill ends as an idle, empty bill view.
  if (!id) {
    impl_->state().bill_idle();
    return;
  }
  auto detail = fake_support::read_bill(impl_->business(), *id);
  // A bill the business names but cannot read stops the test run.
  if (!detail) qFatal("the demo has no bill %s", id->c_str());
  impl_->shown = *detail;
  // The last argument is false here and is true in this file only in closeElsewhere, the one case
  // presented as a change from another device.
  impl_->state().bill_loaded(std::move(*detail), *id, false);
}

void FakeBill::closeElsewhere() {
  if (!impl_->shown) return;
  // The closed copy is stored back before it is published, so later edits build on the closed
  // bill. shown is read for the id after closed has been moved from.
  pos_core::BillDetail closed = *impl_->shown;
  closed.bill.status = pos_core::BillStatus::Closed;
  impl_->shown = closed;
  impl_->state().bill_loaded(std::move(closed), impl_->shown->bill.id, true);
}

void FakeBill::addPayment(int method, double amountMinor, double tipMinor, bool voided, const QString& otherLabel) {
  if (!impl_->shown) return;
  pos_core::BillDetail& bill = *impl_->shown;
  pos_core::Payment payment;
  // Ids count from the payments already present, so a bill with two payments gets pay-3. That
  // payment is recorded 60 × (2 + 20) = 1320 seconds, or 22 minutes, after the bill opened, and
  // each later payment one minute after the one before.
  payment.id = "pay-" + std::to_string(bill.payments.size() + 1);
  payment.method = static_cast<pos_core::PaymentMethod>(method);
  if (!otherLabel.isEmpty()) payment.other_label = otherLabel.toStdString();
  // QML numbers arrive as double and are truncated to whole minor units.
  payment.amount_minor = static_cast<std::int64_t>(amountMinor);
  payment.tip_minor = static_cast<std::int64_t>(tipMinor);
  payment.recorded_at = bill.bill.opened_at;
  payment.recorded_at.seconds += 60 * static_cast<std::int64_t>(bill.payments.size() + 20);
  payment.status = voided ? pos_core::PaymentStatus::Voided : pos_core::PaymentStatus::Recorded;
  // A voided payment is listed but changes no totals. A recorded payment of 500 with a tip of 50
  // adds 500 to paid and 50 to tip, and takes 500 off remaining.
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

void FakeBill::setOrderStatus(const QString& orderId, int status) {
  if (!impl_->shown) return;
  // Every order with a matching id is changed and its version raised by one. With no match, the
  // bill is still republished unchanged.
  for (pos_core::Order& order : impl_->shown->orders) {
    if (order.id != orderId.toStdString()) continue;
    order.status = static_cast<pos_core::OrderStatus>(status);
    ++order.version;
  }
  impl_->state().bill_loaded(*impl_->shown, impl_->shown->bill.id, false);
}

// Drops any earlier catcher, then places a new one on the current FakeTill's engine.
void FakeBill::capture() {
  impl_->catcher.reset();
  impl_->catcher.emplace(*FakeTill::current()->engine());
}

// Drains the catcher until take returns nothing. Remote commands add their route path and compact
// body, and each one overwrites last_remote, so answers go to the latest one. Transitions add the
// order, version, target status as an int, and whether a reason was given.
QVariantList FakeBill::takeCommands() {
  QVariantList out;
  if (!impl_->catcher) return out;
  while (auto command = impl_->catcher->take()) {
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

// Does nothing until a remote command has been taken. last_remote is not cleared here, so the same
// command can be answered again.
void FakeBill::fail(const QString& text) {
  if (!impl_->last_remote) return;
  impl_->state().command_failed(text.toStdString(), *impl_->last_remote);
}

void FakeBill::succeed() {
  if (!impl_->last_remote || !impl_->shown) return;
  // The reply carries the shown bill as it stands, and its notice comes from the controller's own
  // success_notice.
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

// Any previous till is stopped first, and the setup gets empty TaskHooks. An empty string from
// start means success; otherwise the reason is logged and false is returned.
bool FakeBill::startTill() {
  stopTill();
  impl_->till.emplace();
  fake_support::TillSetup setup;
  setup.hooks = controller::TaskHooks{};
  const std::string failed = impl_->till->start(*FakeTill::current()->engine(), std::move(setup));
  if (!failed.empty()) qWarning("the till does not start: %s", failed.c_str());
  return failed.empty();
}

void FakeBill::stopTill() { impl_->till.reset(); }

// False without a till or its ui; otherwise true once the phase is loaded and the link's tag
// equals 1.
bool FakeBill::tillLoaded() const {
  if (!impl_->till || !impl_->till->ui()) return false;
  return impl_->till->ui()->state().read([](const controller::PosState& s) {
    return s.phase.loaded() != nullptr && s.link.tag() == 1;
  });
}

void FakeBill::tillOpenTable(const QString& tableId) {
  if (impl_->till && impl_->till->ui()) impl_->till->ui()->send(controller::Command::OpenTable{tableId.toStdString()});
}

QString FakeBill::businessBill(const QString& tableId) const {
  return impl_->till ? fake_support::open_bill_json(impl_->till->business(), tableId) : QString();
}

QString FakeBill::businessOpenBillId(const QString& tableId) const {
  if (!impl_->till) return {};
  const auto id = impl_->till->business().open_bill_of(tableId.toStdString());
  return id ? qs(*id) : QString();
}

namespace {

// Each engine gets its own instance, parented to that engine. Registration runs at application
// start.
void register_fake_bill() {
  qmlRegisterSingletonType<FakeBill>("Fakes", 1, 0, "FakeBill", [](QQmlEngine* engine, QJSEngine*) -> QObject* {
    return new FakeBill(engine);
  });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(register_fake_bill)
