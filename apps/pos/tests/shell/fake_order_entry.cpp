/*
 * Implements the FakeOrderEntry QML singleton. openTable and showOrderEntry touch only the current
 * FakeTill's state and a given BillContext. startTill runs a DemoTill whose printer settings come
 * from that till's own printer listener. The remaining methods send to that till or read its fake
 * server's request log, its business and its printer. Each query answers false, zero or empty
 * while no till runs.
 */
#include "fake_order_entry.hpp"

#include <QCoreApplication>
#include <QQmlEngine>

#include <algorithm>

#include "bill/bill_context.hpp"
#include "controller/controller.hpp"
#include "fake_business.hpp"
#include "fake_support.hpp"
#include "fake_till.hpp"

namespace controller = pos_core::controller;

namespace {

QObject* make_fake(QQmlEngine*, QJSEngine*) { return new FakeOrderEntry; }

void register_fake() { qmlRegisterSingletonType<FakeOrderEntry>("Fakes", 1, 0, "FakeOrderEntry", make_fake); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(register_fake)

FakeOrderEntry::FakeOrderEntry(QObject* parent) : QObject(parent) {}

FakeOrderEntry::~FakeOrderEntry() = default;

// Shows the bill view and marks it idle at once, so the screen sees a free table without any bill
// being read.
void FakeOrderEntry::openTable(const QString& tableId) {
  auto& state = FakeTill::current()->sender();
  state.show_bill_view(controller::Command::OpenTable{tableId.toStdString()});
  state.bill_idle();
}

// Anything other than a BillContext stops the run. The new mode keeps its defaults apart from its
// kind.
void FakeOrderEntry::showOrderEntry(QObject* billContext) {
  auto* bill = qobject_cast<pos_app::bill::BillContext*>(billContext);
  if (bill == nullptr) qFatal("showOrderEntry: not a BillContext");
  pos_app::bill::BillMode mode;
  mode.kind = pos_app::bill::BillModeKind::OrderEntry;
  bill->set_mode(mode);
}

// The old till is stopped first, and the new one is kept only after it has started. A start
// failure stops the run instead of returning.
void FakeOrderEntry::startTill() {
  stopTill();
  auto till = std::make_unique<fake_support::DemoTill>();
  fake_support::TillSetup setup;
  // The kitchen printer as the settings screen would have stored it.
  setup.printer = till->printer().config();
  const std::string failed = till->start(*FakeTill::current()->engine(), std::move(setup));
  if (!failed.empty()) qFatal("the till does not start: %s", failed.c_str());
  till_ = std::move(till);
}

void FakeOrderEntry::stopTill() { till_.reset(); }

// Needs both a loaded phase and a link tag of 1.
bool FakeOrderEntry::tillReady() const {
  if (!till_) return false;
  return till_->ui()->state().read([](const controller::PosState& s) { return s.phase.loaded() && s.link.tag() == 1; });
}

void FakeOrderEntry::tillOpenTable(const QString& tableId) {
  if (till_) till_->ui()->send(controller::Command::OpenTable{tableId.toStdString()});
}

// Keeps only the POSTs on the orders path, in the order the server received them.
QStringList FakeOrderEntry::orderBodies() const {
  QStringList bodies;
  if (!till_) return bodies;
  for (const auto& request : till_->business().server().requests()) {
    if (request.method == "POST" && request.path == "/api/v1/pos/orders") bodies.append(QString::fromStdString(request.body));
  }
  return bodies;
}

QString FakeOrderEntry::businessBill(const QString& tableId) const {
  return till_ ? fake_support::open_bill_json(till_->business(), tableId) : QString();
}

// Counts QUERY requests on the snapshot path. Comparing the count before and after touchBusiness
// shows a refetch.
int FakeOrderEntry::snapshotsFetched() const {
  if (!till_) return 0;
  const auto requests = till_->business().server().requests();
  return static_cast<int>(std::count_if(requests.begin(), requests.end(), [](const auto& r) {
    return r.method == "QUERY" && r.path == "/api/v1/pos/snapshot";
  }));
}

void FakeOrderEntry::touchBusiness() {
  if (till_) till_->business().emit_event();
}

int FakeOrderEntry::tickets() const { return till_ ? static_cast<int>(till_->printer().tickets().size()) : 0; }

// An out-of-range index gives false. The match is a plain substring search for the UTF-8 of text
// within the ticket's bytes.
bool FakeOrderEntry::ticketHolds(int index, const QString& text) const {
  if (!till_) return false;
  const auto tickets = till_->printer().tickets();
  if (index < 0 || static_cast<std::size_t>(index) >= tickets.size()) return false;
  return tickets[static_cast<std::size_t>(index)].find(text.toStdString()) != std::string::npos;
}
