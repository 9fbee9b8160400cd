#pragma once
// `FakeOrderEntry` (module "Fakes") for the order-entry tests: a bill view opened on FakeTill's
// state, and a whole till against the fake business, with a real controller, a store in a
// temporary directory and a kitchen printer listening on loopback, so an order taken on the
// panel can be followed to the business and to the printer.

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace fake_support {
class DemoTill;
}

class FakeOrderEntry : public QObject {
  Q_OBJECT

 public:
  explicit FakeOrderEntry(QObject* parent = nullptr);
  ~FakeOrderEntry() override;

  // On FakeTill's state: a bill view for the table, with no bill (the table is free).
  Q_INVOKABLE void openTable(const QString& tableId);
  // What "Sipariş ekle" does on the bill screen: the context's mode becomes order entry.
  Q_INVOKABLE void showOrderEntry(QObject* billContext);

  // The demo business on 127.0.0.1 and a till paired with it, its printer on a loopback
  // listener; the engine's `Pos` and `Commands` follow that till until FakeTill is reset.
  Q_INVOKABLE void startTill();
  Q_INVOKABLE void stopTill();
  // The till shows the business's snapshot and its link is up.
  Q_INVOKABLE bool tillReady() const;
  // Sends Command::OpenTable to the till.
  Q_INVOKABLE void tillOpenTable(const QString& tableId);
  // The bodies of the order requests the business received, in order.
  Q_INVOKABLE QStringList orderBodies() const;
  // The table's open bill with its orders as the business holds it (JSON); "" without one.
  Q_INVOKABLE QString businessBill(const QString& tableId) const;
  // Snapshots the till fetched so far.
  Q_INVOKABLE int snapshotsFetched() const;
  // An event that makes the till fetch the snapshot again.
  Q_INVOKABLE void touchBusiness();
  // Tickets the kitchen printer received, and whether ticket `index` holds `text`.
  Q_INVOKABLE int tickets() const;
  Q_INVOKABLE bool ticketHolds(int index, const QString& text) const;

 private:
  std::unique_ptr<fake_support::DemoTill> till_;
};
