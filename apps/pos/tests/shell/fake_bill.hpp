#pragma once
// `FakeBill` (QML module "Fakes"): the bill screen's state for the QML tests, in two forms.
//
// Driven: the demo business's snapshot and one table's bill, read from the fake business's own
// JSON, are put into FakeTill's state cell as the controller would put them; the commands the
// screen sends are caught (a parked controller's queue stands in for the real one) and
// answered from the test.
//
// End to end: a real controller runs against the demo business on 127.0.0.1 and the screen
// follows its published state; the test reads the business's bills to see what changed.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class FakeBill : public QObject {
  Q_OBJECT

 public:
  explicit FakeBill(QObject* parent = nullptr);
  ~FakeBill() override;

  // ---- driven ----
  // The demo snapshot in FakeTill's state.
  Q_INVOKABLE void loadDemo();
  // The view of a table as OpenTable leaves it: loading, then (with `load`) the business's
  // bill of the table, or an empty table when it has none.
  Q_INVOKABLE void openTable(const QString& tableId, bool load);
  // A refresh finds the bill closed (from another device).
  Q_INVOKABLE void closeElsewhere();
  // A refresh brings the shown bill with one more payment (method: PaymentMethod; "" label for
  // none), taken off what remains unless voided.
  Q_INVOKABLE void addPayment(int method, double amountMinor, double tipMinor, bool voided, const QString& otherLabel);
  // A refresh brings the shown bill with this status (BillStatus).
  Q_INVOKABLE void setStatus(int status);
  // A refresh brings the shown bill with one of its orders moved to this status (OrderStatus),
  // its version one higher.
  Q_INVOKABLE void setOrderStatus(const QString& orderId, int status);
  // From now on (until FakeTill is reset) the screen's commands come here.
  Q_INVOKABLE void capture();
  // The commands caught since the last call, oldest first: {name, path, body}; path and body
  // (compact JSON) for remote commands only, {name, order, version, to} for a transition.
  Q_INVOKABLE QVariantList takeCommands();
  // Answers to the last remote command caught: a refusal with its text, or a success whose
  // bill is the one shown.
  Q_INVOKABLE void fail(const QString& text);
  Q_INVOKABLE void succeed();
  // A key in flight (the bill's id while its command is being sent).
  Q_INVOKABLE void setInFlight(const QString& key, bool on);
  Q_INVOKABLE QString billId() const;

  // ---- end to end ----
  // Starts the demo business and a paired till's controller, and points the root at it. False
  // when something could not be set up.
  Q_INVOKABLE bool startTill();
  Q_INVOKABLE void stopTill();
  Q_INVOKABLE bool tillLoaded() const;
  // OpenTable sent to the running till.
  Q_INVOKABLE void tillOpenTable(const QString& tableId);
  // The business's open bill of a table as JSON text ("" when it has none); its id alone.
  Q_INVOKABLE QString businessBill(const QString& tableId) const;
  Q_INVOKABLE QString businessOpenBillId(const QString& tableId) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};
