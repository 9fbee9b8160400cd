#pragma once
// What the payment panel's QML tests drive: the demo business on 127.0.0.1 with a real
// controller in front of it (the root follows that controller while it runs), and a bill
// screen context that settles its awaited answers as the bill screen does.
//
//   FakePayment.start(); tryVerify(() => FakePayment.loaded())
//   FakePayment.openTable("t-s7")
//   SettlingBillContext { id: bill }  PaymentPanel { bill: bill }

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "bill/bill_context.hpp"

namespace fake_support {
class DemoTill;
}

// The bill screen's answer rule, for a panel shown without the bill screen: when the awaited
// answer is counted, a failure's text becomes the error line; a success returns to the bill
// unless a payment leaves something remaining.
class SettlingBillContext : public pos_app::bill::BillContext {
  Q_OBJECT

 public:
  explicit SettlingBillContext(QObject* parent = nullptr) : BillContext(parent) {}

  Q_INVOKABLE void showPayment();
  Q_INVOKABLE void closeBill();  // the bill screen's close, awaited
  Q_INVOKABLE QString billId() const;

 protected:
  void props_taken() override;
};

class FakePayment : public QObject {
  Q_OBJECT

 public:
  explicit FakePayment(QObject* parent = nullptr);
  ~FakePayment() override;

  // The demo business and a paired till with a printer; the root follows the till.
  Q_INVOKABLE void start();
  // The root goes back to the fake till's state; the till and the business stop.
  Q_INVOKABLE void stop();
  Q_INVOKABLE bool loaded() const;
  Q_INVOKABLE void openTable(const QString& tableId);
  Q_INVOKABLE bool billShown() const;
  Q_INVOKABLE void printInformationTicket();

  // The business's own view of a bill: status, remaining, paid, tip, change (texts of kuruş),
  // payments (their number).
  Q_INVOKABLE QVariantMap bill(const QString& billId) const;
  // The bodies of the payment commands the business received, in order.
  Q_INVOKABLE QStringList paymentBodies() const;
  // The information tickets printed so far, as text (ASCII code page, control bytes dropped).
  Q_INVOKABLE QStringList informationTickets() const;

  // The fake till's state with the demo business's bill of a table in the bill view (no
  // controller: commands go nowhere).
  Q_INVOKABLE QString showDemoBill(const QString& tableId);

 private:
  struct Till;
  std::unique_ptr<Till> till_;
};
