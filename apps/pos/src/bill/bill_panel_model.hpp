#pragma once
// The base of a bill screen panel's view model: `bill`, the screen's context it follows. A
// new context is followed at once and the old one let go; the panel connects to what it
// reads in `follow` and takes the new context's state in `bill_replaced`.
//
//   class PaymentModel : public bill::BillPanelModel { … };
//   PaymentModel { bill: root.bill }   // in the panel's QML

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "bill/bill_context.hpp"

namespace pos_app::bill {

class BillPanelModel : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(pos_app::bill::BillContext* bill READ bill WRITE set_bill NOTIFY billChanged)

 public:
  using QObject::QObject;

  BillContext* bill() const { return bill_; }
  void set_bill(BillContext* bill);

 signals:
  void billChanged();

 protected:
  // Connects the panel to the new context's signals; their connections end with the context.
  virtual void follow(BillContext& bill) = 0;
  // After the context changed (to none too) and `billChanged`.
  virtual void bill_replaced() = 0;

 private:
  QPointer<BillContext> bill_;
};

}  // namespace pos_app::bill
