#pragma once
// The bill screen's shared state: its props, taken from the published state, and the cells
// that the screen, its dialogs, the order cards, the payment rows and the two panels read and
// write (the mode, the awaited answer and the error line).
//
// Made once by BillPage.qml and handed down as `bill`; it lives as long as the bill view, so
// a panel's own cells start afresh each time it is shown while these stay.
//
//   OrderEntryPanel { bill: context }      // in BillPage.qml
//   …
//   bill.sendAwaited(command)              // error := none, pending := answers, then send

#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "api/commands.hpp"
#include "app/keyed_list_model.hpp"
#include "app/screen_model.hpp"
#include "bill/bill_mode.hpp"
#include "bill/bill_view.hpp"
#include "controller/state.hpp"
#include "interaction/cells.hpp"
#include "interaction/key_event_value.hpp"

namespace pos_app::bill {

// The props of the bill screen as the root builds them.
struct BillProps {
  pos_core::controller::BillView view;
  std::shared_ptr<const pos_core::Snapshot> snapshot;  // the loaded one; null outside Loaded
  std::vector<std::string> in_flight;
  bool sending = false;  // a key in flight is the view's bill id or its table id
  bool operator==(const BillProps&) const = default;
};

BillProps bill_props(const pos_core::controller::PosState& state);

class BillContext : public app::ScreenModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int mode READ mode_kind NOTIFY cellsChanged)
  Q_PROPERTY(QString lineId READ line_id NOTIFY cellsChanged)
  Q_PROPERTY(QString lineText READ line_text NOTIFY cellsChanged)
  Q_PROPERTY(QString paymentId READ payment_id NOTIFY cellsChanged)
  Q_PROPERTY(bool hasError READ has_error NOTIFY cellsChanged)
  Q_PROPERTY(QString error READ error_text NOTIFY cellsChanged)
  Q_PROPERTY(bool pending READ has_pending NOTIFY cellsChanged)
  // `sending` or an answer awaited.
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
  Q_PROPERTY(bool sending READ sending NOTIFY propsChanged)
  Q_PROPERTY(bool hasDetail READ has_detail NOTIFY propsChanged)
  Q_PROPERTY(bool open READ is_open NOTIFY propsChanged)
  Q_PROPERTY(QString tableId READ table_id NOTIFY propsChanged)

  // What the screen draws, each signalled only when it changed.
  // Content: Loading 0, EmptyTable 1, Bill 2, OrderEntry 3, Payment 4, Dialog 5.
  Q_PROPERTY(int content READ content NOTIFY contentChanged)
  // tableLabel, roomName, hasDetail, numberLabel, opened, statusText, statusFill.
  Q_PROPERTY(QVariantMap header READ header NOTIFY headerChanged)
  Q_PROPERTY(bool closedElsewhere READ closed_elsewhere NOTIFY propsChanged)
  // status (BillStatus, -1 without a detail), hasOrders, totals [{label, amount, emphasised,
  // name}], payLabel, payPrimary, closable, closeCaption.
  Q_PROPERTY(QVariantMap summary READ summary NOTIFY summaryChanged)
  // Order cards by order id, oldest first: numberLabel, source, time, status, refused, lines
  // [{id, name, text, note, total, voided, tappable}], note, sending, buttons [{label, name,
  // to}], version.
  Q_PROPERTY(pos_app::app::KeyedListModel* orders READ orders CONSTANT)
  // Payment rows by payment id, in the bill's order: text, amount, voided, cancellable.
  Q_PROPERTY(pos_app::app::KeyedListModel* payments READ payments CONSTANT)
  // The dialog of the mode: kind (BillModeKind), title, explanation, and its choices (see
  // dialog_view).
  Q_PROPERTY(QVariantMap dialog READ dialog NOTIFY dialogChanged)
  // The discount dialog's typed amount; kept, like its choice and reason, while the screen is.
  Q_PROPERTY(pos_app::interaction::TextCell* discountAmount READ discount_amount CONSTANT)

 public:
  explicit BillContext(QObject* parent = nullptr);

  // Props.
  const BillProps& props() const { return props_; }
  const pos_core::controller::BillView& view() const { return props_.view; }
  const pos_core::BillDetail* detail() const { return props_.view.detail ? &*props_.view.detail : nullptr; }
  const pos_core::Snapshot* snapshot() const { return props_.snapshot.get(); }
  // The view's count of remote-command answers (its `revision`).
  std::uint32_t answers() const { return props_.view.revision; }
  bool sending() const { return props_.sending; }
  bool has_detail() const { return props_.view.detail.has_value(); }
  bool is_open() const;
  QString table_id() const;

  // Cells.
  const BillMode& mode() const { return mode_; }
  int mode_kind() const { return static_cast<int>(mode_.kind); }
  // Clears the error, then sets the mode.
  void set_mode(BillMode mode);
  const std::optional<std::uint32_t>& pending() const { return pending_; }
  void set_pending(std::optional<std::uint32_t> pending);
  const std::optional<std::string>& error() const { return error_; }
  void set_error(std::optional<std::string> error);
  bool busy() const { return props_.sending || pending_.has_value(); }

  // error := none, pending := the answers on screen, then the command goes out.
  void send_awaited(pos_core::api::RemoteCommand command);
  // A remote command whose outcome the screen does not wait for (order-card transitions).
  void send_remote(pos_core::api::RemoteCommand command);

  QString line_id() const;
  QString line_text() const;
  QString payment_id() const;
  bool has_error() const { return error_.has_value(); }
  QString error_text() const;
  bool has_pending() const { return pending_.has_value(); }

  Q_INVOKABLE void showBill() { set_mode({}); }

  // The discount dialog's cells.
  const DiscountChoice& discount_choice() const { return discount_choice_; }
  const std::string& discount_reason() const { return discount_reason_; }
  interaction::TextCell* discount_amount() const { return discount_amount_; }

  // The business's zone, the fixed fallback without a snapshot.
  pos_core::TimeZone time_zone() const;
  // What the screen shows now.
  Content content_kind() const { return content_; }
  int content() const { return static_cast<int>(content_); }
  QVariantMap header() const { return header_; }
  bool closed_elsewhere() const { return props_.view.closed_elsewhere; }
  QVariantMap summary() const { return summary_; }
  app::KeyedListModel* orders() const { return orders_; }
  app::KeyedListModel* payments() const { return payments_; }
  QVariantMap dialog() const { return dialog_; }
  // The move or merge dialog's targets as drawn.
  const std::vector<MoveMergeTarget>& targets() const { return targets_; }

  // ---- presses of the screen ----
  Q_INVOKABLE void leave();
  Q_INVOKABLE void openBill();
  // Does nothing unless the bill is closable.
  Q_INVOKABLE void closeBill();
  Q_INVOKABLE void printInformationTicket();
  Q_INVOKABLE void showOrderEntry();
  // Does nothing unless something is left to pay.
  Q_INVOKABLE void showPayment();
  Q_INVOKABLE void showDiscount();
  Q_INVOKABLE void showMove();
  Q_INVOKABLE void showMerge();
  Q_INVOKABLE void showReopen();
  Q_INVOKABLE void closeDialog() { set_mode({}); }

  // ---- order cards and payment rows ----
  // An order button: not awaited; the card shows its own progress.
  Q_INVOKABLE void transitionOrder(const QString& orderId, int version, int to);
  // An item line; does nothing for a line that may not be tapped.
  Q_INVOKABLE void openLineAction(const QString& lineId, const QString& lineText, bool tappable);
  Q_INVOKABLE void openCancelPayment(const QString& paymentId);

  // ---- dialogs ----
  Q_INVOKABLE void chooseDiscountPercent(int basisPoints);
  Q_INVOKABLE void chooseDiscountAmount();
  Q_INVOKABLE void chooseDiscountReason(int index);
  // Sends nothing while a typed amount is not above 0.
  Q_INVOKABLE void applyDiscount();
  Q_INVOKABLE void removeDiscount();
  Q_INVOKABLE void voidLine(int reasonIndex);
  Q_INVOKABLE void voidPayment(int reasonIndex);
  Q_INVOKABLE void reopenBill(int reasonIndex);
  // A target of the move or merge dialog, by its place in `targets`.
  Q_INVOKABLE void moveOrMerge(int targetIndex);

  // The screen's key handler; its layer decides whether a key reaches it.
  Q_INVOKABLE void key(const pos_app::interaction::KeyEventValue& event);

 signals:
  void propsChanged();
  void cellsChanged();
  void busyChanged();
  void contentChanged();
  void headerChanged();
  void summaryChanged();
  void dialogChanged();

 protected:
  void take(const pos_core::controller::PosState& state) override;
  // After new props, before `propsChanged`: where the screen settles what it waited for.
  virtual void props_taken();

 private:
  // What the answer protocol watches: the view's error and answer count, and the remaining amount.
  struct Watched {
    std::optional<std::string> error;
    std::uint32_t answers = 0;
    std::int64_t remaining = 0;
    bool operator==(const Watched&) const = default;
  };

  void emit_busy_if_changed(bool before);
  void settle_pending();
  std::int64_t remaining() const;
  // The loaded snapshot's tables; none without one.
  std::span<const pos_core::Table> tables() const;
  void refresh_props_view();
  void refresh_cells_view();
  void set_discount_choice(DiscountChoice choice);
  void send_for_bill(pos_core::api::RemoteCommand command);

  DiscountChoice discount_choice_;
  std::string discount_reason_ = std::string(discount_reasons.front());
  interaction::TextCell* discount_amount_;
  std::optional<Watched> watched_;
  Content content_ = Content::Loading;
  QVariantMap header_;
  QVariantMap summary_;
  QVariantMap dialog_;
  std::vector<MoveMergeTarget> targets_;
  app::KeyedListModel* orders_;
  app::KeyedListModel* payments_;

  BillProps props_;
  BillMode mode_;
  std::optional<std::uint32_t> pending_;
  std::optional<std::string> error_;
};

}  // namespace pos_app::bill
