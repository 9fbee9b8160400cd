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
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/commands.hpp"
#include "app/screen_model.hpp"
#include "controller/state.hpp"

namespace pos_app::bill {

// What the content area shows; the values are the QML side's.
enum class BillModeKind : std::uint8_t {
  Bill = 0,
  OrderEntry = 1,
  Payment = 2,
  Discount = 3,
  LineAction = 4,
  CancelPayment = 5,
  Move = 6,
  Merge = 7,
  Reopen = 8,
};

struct BillMode {
  BillModeKind kind = BillModeKind::Bill;
  std::string line_id;     // LineAction
  std::string line_text;   // LineAction
  std::string payment_id;  // CancelPayment
  bool operator==(const BillMode&) const = default;
};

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

 signals:
  void propsChanged();
  void cellsChanged();
  void busyChanged();

 protected:
  void take(const pos_core::controller::PosState& state) override;
  // After new props, before `propsChanged`: where the screen settles what it waited for.
  virtual void props_taken() {}

 private:
  void emit_busy_if_changed(bool before);

  BillProps props_;
  BillMode mode_;
  std::optional<std::uint32_t> pending_;
  std::optional<std::string> error_;
};

}  // namespace pos_app::bill
