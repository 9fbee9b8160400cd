#pragma once
// `OrderEntryModel` in QML: the order-entry panel's state and what it shows. It reads the
// menu, the table, the busy flag and the error line from the bill screen's context, keeps the
// panel's own cells (which go with the panel), and sends the order through the context.
//
//   OrderEntryModel { id: model; bill: panel.bill }
//   Repeater { model: model.products; delegate: ProductTile { onPressed: model.tapProduct(key) } }

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <span>

#include "app/keyed_list_model.hpp"
#include "bill/bill_context.hpp"
#include "bill/bill_panel_model.hpp"
#include "interaction/cells.hpp"
#include "interaction/key_event_value.hpp"
#include "order_entry/basket_rows.hpp"
#include "order_entry/order_entry.hpp"

namespace pos_app::order_entry {

class OrderEntryModel : public bill::BillPanelModel {
  Q_OBJECT
  QML_ELEMENT

  // Category strip: key, categoryId, name, selected.
  Q_PROPERTY(pos_app::app::KeyedListModel* categories READ categories CONSTANT)
  // Product grid: key, name, secondLine, alert (the second line in red), unavailable.
  Q_PROPERTY(pos_app::app::KeyedListModel* products READ products CONSTANT)
  Q_PROPERTY(pos_app::order_entry::BasketRowsModel* basketRows READ basket_rows CONSTANT)

  Q_PROPERTY(QString header READ header NOTIFY headerChanged)
  Q_PROPERTY(bool basketEmpty READ basket_empty NOTIFY basketChanged)
  Q_PROPERTY(QString totalText READ total_text NOTIFY basketChanged)
  Q_PROPERTY(QString orderNoteText READ order_note_text NOTIFY orderNoteChanged)
  Q_PROPERTY(bool hasError READ has_error NOTIFY errorChanged)
  Q_PROPERTY(QString error READ error_text NOTIFY errorChanged)

  // The modifier dialog. groups: [{name, rule, single, ids, options: [{id, label, accessibleName}]}].
  Q_PROPERTY(bool dialogOpen READ dialog_open NOTIFY dialogChanged)
  Q_PROPERTY(QString dialogTitle READ dialog_title NOTIFY dialogChanged)
  Q_PROPERTY(QVariantList dialogGroups READ dialog_groups NOTIFY dialogChanged)
  Q_PROPERTY(QStringList chosen READ chosen NOTIFY selectionChanged)
  Q_PROPERTY(QString addLabel READ add_label NOTIFY selectionChanged)
  Q_PROPERTY(bool hasModifierError READ has_modifier_error NOTIFY selectionChanged)
  Q_PROPERTY(QString modifierError READ modifier_error NOTIFY selectionChanged)

  // The note editor.
  Q_PROPERTY(bool noteEditorOpen READ note_editor_open NOTIFY noteEditorChanged)
  Q_PROPERTY(QString noteTitle READ note_title NOTIFY noteEditorChanged)
  Q_PROPERTY(pos_app::interaction::TextCell* noteText READ note_text CONSTANT)
  Q_PROPERTY(pos_app::interaction::BoolCell* keyboardShift READ keyboard_shift CONSTANT)
  Q_PROPERTY(pos_app::interaction::BoolCell* keyboardSymbols READ keyboard_symbols CONSTANT)
  Q_PROPERTY(int noteMaxChars READ note_max CONSTANT)

 public:
  explicit OrderEntryModel(QObject* parent = nullptr);

  const PanelState& state() const { return state_; }
  // The table the order is for: the view's, or for a view opened on a bill alone, the bill's.
  std::string order_table_id() const;

  app::KeyedListModel* categories() const { return categories_; }
  app::KeyedListModel* products() const { return products_; }
  BasketRowsModel* basket_rows() const { return basket_rows_; }

  QString header() const { return header_; }
  bool basket_empty() const { return state_.basket.empty(); }
  QString total_text() const;
  QString order_note_text() const;
  bool has_error() const;
  QString error_text() const;

  bool dialog_open() const { return state_.modifier_choice.has_value(); }
  QString dialog_title() const;
  QVariantList dialog_groups() const { return dialog_groups_; }
  QStringList chosen() const;
  QString add_label() const;
  bool has_modifier_error() const { return state_.modifier_error.has_value(); }
  QString modifier_error() const;

  bool note_editor_open() const { return state_.note_target.has_value(); }
  QString note_title() const;
  interaction::TextCell* note_text() const { return note_text_; }
  interaction::BoolCell* keyboard_shift() const { return keyboard_shift_; }
  interaction::BoolCell* keyboard_symbols() const { return keyboard_symbols_; }
  int note_max() const { return static_cast<int>(note_max_chars); }

  Q_INVOKABLE void selectCategory(const QString& id);
  // `key` of a row of `products`.
  Q_INVOKABLE void tapProduct(const QString& key);
  Q_INVOKABLE void toggleOption(const QString& id, const QStringList& groupIds, bool single);
  Q_INVOKABLE void closeModifierDialog();
  Q_INVOKABLE void addWithModifiers();
  Q_INVOKABLE void increaseQuantity(int position);
  Q_INVOKABLE void decreaseQuantity(int position);
  Q_INVOKABLE void editLineNote(int position);
  Q_INVOKABLE void editOrderNote();
  Q_INVOKABLE void closeNoteEditor();
  Q_INVOKABLE void saveNote();
  Q_INVOKABLE void cancelOrder();
  Q_INVOKABLE void sendOrder();
  // A physical key as the panel's layer received it.
  Q_INVOKABLE void key(const pos_app::interaction::KeyEventValue& event, bool layerIsTop, bool controlHasFocus);
  // Whether the key saves the note being edited (saves_note): the panel then presses "Tamam".
  Q_INVOKABLE bool isSaveNoteKey(const pos_app::interaction::KeyEventValue& event, bool layerIsTop,
                                 bool controlHasFocus) const;

 signals:
  void headerChanged();
  void basketChanged();
  void orderNoteChanged();
  void errorChanged();
  void dialogChanged();
  void selectionChanged();
  void noteEditorChanged();

 protected:
  void follow(bill::BillContext& bill) override;
  void bill_replaced() override;

 private:
  template <class F>
  void change(F&& f) {
    PanelState before = state_;
    f(state_);
    publish(before);
  }
  void publish(const PanelState& before);
  void take_props();
  void show_menu();
  void build_dialog();
  std::span<const MenuCategory> menu_categories() const;

  PanelState state_;
  std::shared_ptr<const pos_core::Snapshot> snapshot_;  // the menu shown
  std::span<const MenuProduct> shown_;                  // into snapshot_, as the grid shows it
  QString header_;
  QVariantList dialog_groups_;

  app::KeyedListModel* categories_;
  app::KeyedListModel* products_;
  BasketRowsModel* basket_rows_;
  interaction::TextCell* note_text_;
  interaction::BoolCell* keyboard_shift_;
  interaction::BoolCell* keyboard_symbols_;
};

}  // namespace pos_app::order_entry
