#pragma once
// The payment panel's view model: holds the panel's cells, follows the bill screen's context
// (the bill, its answer count, busy flag and error line), and gives QML the figures and texts
// of payment.hpp for every change. Made by PaymentPanel.qml, so its cells live exactly as long
// as the panel is shown.
//
//   PaymentModel { id: model; bill: root.bill }
//   AmountPad { target: model.padCell }

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <cstddef>
#include <optional>

#include "app/keyed_list_model.hpp"
#include "bill/bill_context.hpp"
#include "bill/bill_panel_model.hpp"
#include "interaction/cells.hpp"
#include "interaction/key_event_value.hpp"
#include "payment/payment.hpp"

namespace pos_app::payment {

class PaymentModel : public bill::BillPanelModel {
  Q_OBJECT
  QML_ELEMENT

  // Cells: PaymentMethod, SplitMode, PadTarget values.
  Q_PROPERTY(int method READ method NOTIFY changed)
  Q_PROPERTY(int split READ split NOTIFY changed)
  Q_PROPERTY(int persons READ persons NOTIFY changed)
  Q_PROPERTY(bool tipOn READ tip_on NOTIFY changed)
  Q_PROPERTY(int padTarget READ pad_target NOTIFY changed)
  Q_PROPERTY(bool cash READ cash NOTIFY changed)
  // The three typed texts; the keypad edits the one that padCell names.
  Q_PROPERTY(pos_app::interaction::TextCell* amountCell READ amount_cell CONSTANT)
  Q_PROPERTY(pos_app::interaction::TextCell* tenderedCell READ tendered_cell CONSTANT)
  Q_PROPERTY(pos_app::interaction::TextCell* tipCell READ tip_cell CONSTANT)
  Q_PROPERTY(pos_app::interaction::TextCell* padCell READ pad_cell NOTIFY changed)

  // Texts of this render.
  Q_PROPERTY(QString remainingText READ remaining_text NOTIFY changed)
  Q_PROPERTY(QString dueText READ due_text NOTIFY changed)
  Q_PROPERTY(QString dueName READ due_name NOTIFY changed)
  Q_PROPERTY(bool tipIncluded READ tip_included NOTIFY changed)
  Q_PROPERTY(QString totalText READ total_text NOTIFY changed)
  Q_PROPERTY(QString changeText READ change_text NOTIFY changed)
  Q_PROPERTY(QString changeName READ change_name NOTIFY changed)
  Q_PROPERTY(QString submitLabel READ submit_label NOTIFY changed)
  Q_PROPERTY(QString personsName READ persons_name NOTIFY changed)
  Q_PROPERTY(bool hasError READ has_error NOTIFY changed)
  Q_PROPERTY(QString errorText READ error_text NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)

  // Rows by key. lines: key (item id), text, total, accessibleName, ticked.
  Q_PROPERTY(pos_app::app::KeyedListModel* lines READ lines CONSTANT)
  // shares: key (index), text, accessibleName, kind (ShareKind).
  Q_PROPERTY(pos_app::app::KeyedListModel* shares READ shares CONSTANT)
  // quick: key (amount), label, accessibleName, selected.
  Q_PROPERTY(pos_app::app::KeyedListModel* quick READ quick CONSTANT)

  Q_PROPERTY(QStringList methodLabels READ method_labels CONSTANT)
  Q_PROPERTY(QStringList splitLabels READ split_labels CONSTANT)

 public:
  explicit PaymentModel(QObject* parent = nullptr);

  const PanelState& state() const { return state_; }
  const Figures& current_figures() const { return figures_; }
  const PanelTexts& texts() const { return texts_; }

  int method() const { return static_cast<int>(state_.method); }
  int split() const { return static_cast<int>(state_.split); }
  int persons() const { return static_cast<int>(state_.persons); }
  bool tip_on() const { return state_.tip_on; }
  int pad_target() const { return static_cast<int>(state_.pad_target); }
  bool cash() const { return state_.method == PaymentMethod::Cash; }
  interaction::TextCell* amount_cell() const { return amount_; }
  interaction::TextCell* tendered_cell() const { return tendered_; }
  interaction::TextCell* tip_cell() const { return tip_; }
  interaction::TextCell* pad_cell() const;

  QString remaining_text() const;
  QString due_text() const;
  QString due_name() const;
  bool tip_included() const { return texts_.tip_included; }
  QString total_text() const;
  QString change_text() const;
  QString change_name() const;
  QString submit_label() const;
  QString persons_name() const;
  bool has_error() const { return texts_.error.has_value(); }
  QString error_text() const;
  bool busy() const { return busy_; }

  app::KeyedListModel* lines() const { return lines_; }
  app::KeyedListModel* shares() const { return shares_; }
  app::KeyedListModel* quick() const { return quick_; }
  QStringList method_labels() const;
  QStringList split_labels() const;

  // Handlers.
  Q_INVOKABLE void chooseMethod(int method);
  Q_INVOKABLE void chooseSplit(int mode);
  Q_INVOKABLE void fewerPersons();
  Q_INVOKABLE void morePersons();
  Q_INVOKABLE void toggleLine(const QString& id);
  Q_INVOKABLE void editAmount();
  Q_INVOKABLE void editTendered();
  Q_INVOKABLE void editTip();
  Q_INVOKABLE void chooseQuickCash(const QString& key);
  Q_INVOKABLE void toggleTip();
  Q_INVOKABLE void submit();
  Q_INVOKABLE void cancel();
  // The panel's key handler; its layer calls it only while on top. True when the key was used.
  Q_INVOKABLE bool key(const pos_app::interaction::KeyEventValue& event, bool controlHasFocus);
  // Whether the key records the payment (Enter, while nothing else takes it): the panel then
  // presses its submit button, so that the key counts as that button's press.
  Q_INVOKABLE bool isSubmitKey(const pos_app::interaction::KeyEventValue& event, bool controlHasFocus) const;

 signals:
  void changed();

 protected:
  void follow(bill::BillContext& bill) override;
  void bill_replaced() override;

 private:
  // A handler's change of the cells, then one refresh.
  template <class F>
  void change(F&& f);
  void follow_bill();
  void take_cell_texts();
  void refresh();
  const pos_core::BillDetail& detail() const;

  PanelState state_;
  PanelState shown_;  // the cells as QML last saw them
  Figures figures_;
  PanelTexts texts_;
  bool busy_ = false;
  std::optional<std::size_t> payments_seen_;  // none until the first bill is seen
  bool writing_cells_ = false;

  interaction::TextCell* amount_;
  interaction::TextCell* tendered_;
  interaction::TextCell* tip_;
  app::KeyedListModel* lines_;
  app::KeyedListModel* shares_;
  app::KeyedListModel* quick_;
};

}  // namespace pos_app::payment
