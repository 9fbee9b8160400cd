#pragma once
// What the tables screen's QML tests drive beyond FakeTill: the commands sent with their
// content, the demo business kept alive so that guests can order, the room and view as the
// controller would set them, a published release, and keys leaving the in-flight list.
//
//   FakeTables.capture()                 // after till.reset(kind)
//   mouseClick(tile); compare(FakeTables.take(), ["OpenTable t-s1"])

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class FakeTables : public QObject {
  Q_OBJECT

 public:
  explicit FakeTables(QObject* parent = nullptr);
  ~FakeTables() override;

  // From now on the screens' commands go to a queue of this fake (till.reset replaces it).
  Q_INVOKABLE void capture();
  // The commands sent since the last call, oldest first: "OpenTable t-s1", "SelectRoom r-bahce",
  // "SetTablesView true", "TransitionOrder {id} {version} {TO} [{REASON}]", or the name alone.
  Q_INVOKABLE QStringList take();

  // The demo business, kept for the calls below, published as the till loads it.
  Q_INVOKABLE void loadDemo();
  // A guest's order of the menu's first product on the table; its id.
  Q_INVOKABLE QString addGuestOrder(const QString& tableId);
  // A guest's order on the table with the lines of another order (so that its card looks the
  // same); its id.
  Q_INVOKABLE QString addGuestOrderLike(const QString& orderId, const QString& tableId);
  Q_INVOKABLE QString addWaiterCall(const QString& tableId);
  // The order shown in another status (OrderStatus) from now on, as a refresh would show it.
  Q_INVOKABLE void setOrderStatus(const QString& orderId, int status);

  // A business with one room "Salon" (24 × 16) of `count` round 1 × 1 tables "1"…, ids "t-1"…,
  // twelve to a row.
  Q_INVOKABLE void loadRoom(int count);

  Q_INVOKABLE void selectRoom(const QString& id);
  Q_INVOKABLE void setListView(bool list);
  // version "" withdraws the offer; link "" publishes none.
  Q_INVOKABLE void setRelease(const QString& version, const QString& link);
  Q_INVOKABLE void removeInFlight(const QString& key);

 private:
  void publish();

  struct Impl;
  std::unique_ptr<Impl> impl_;
};
