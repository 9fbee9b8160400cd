#pragma once
// The key panels' models for QML: which keys to draw and what a press does to the caller's
// cells. The panels keep no state; the target, layer and Shift cells belong to the screen.

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

#include "interaction/cells.hpp"
#include "keyboard/layout.hpp"

namespace pos_app::keyboard {

// rows: [[{index, action, width, label, accessibleName, special, gap}]], index counting the keys
// of all rows in order.
QVariantList rows_to_variant(const std::vector<KeyRow>& rows);

class TextKeyboardModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(pos_app::interaction::TextCell* target READ target WRITE set_target NOTIFY targetChanged)
  Q_PROPERTY(pos_app::interaction::BoolCell* symbols READ symbols WRITE set_symbols NOTIFY cellsChanged)
  Q_PROPERTY(pos_app::interaction::BoolCell* shift READ shift WRITE set_shift NOTIFY cellsChanged)
  Q_PROPERTY(int maxChars READ max_chars WRITE set_max_chars NOTIFY maxCharsChanged)
  // The keys' places; changes only with the layer, so Shift does not rebuild the keys.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY layoutChanged)
  // Per key index: {label, accessibleName, special}; changes with Shift and the layer.
  Q_PROPERTY(QVariantList faces READ faces NOTIFY facesChanged)

 public:
  explicit TextKeyboardModel(QObject* parent = nullptr);

  interaction::TextCell* target() const { return target_; }
  void set_target(interaction::TextCell* cell);
  interaction::BoolCell* symbols() const { return symbols_; }
  void set_symbols(interaction::BoolCell* cell);
  interaction::BoolCell* shift() const { return shift_; }
  void set_shift(interaction::BoolCell* cell);
  int max_chars() const { return max_chars_; }
  void set_max_chars(int max);

  QVariantList rows() const { return rows_; }
  QVariantList faces() const { return faces_; }

  Q_INVOKABLE void press(int index);
  // The width of the widest letters row with the given gap between keys.
  Q_INVOKABLE qreal naturalWidth(qreal gap) const;

 signals:
  void targetChanged();
  void cellsChanged();
  void maxCharsChanged();
  void layoutChanged();
  void facesChanged();

 private:
  bool symbols_on() const { return symbols_ && symbols_->value(); }
  bool shift_on() const { return shift_ && shift_->value(); }
  void watch(interaction::BoolCell* cell);
  void refresh();

  QPointer<interaction::TextCell> target_;
  QPointer<interaction::BoolCell> symbols_;
  QPointer<interaction::BoolCell> shift_;
  int max_chars_ = 0;
  std::vector<KeySpec> keys_;  // the keys as drawn now, by index
  std::optional<bool> drawn_layer_;
  QVariantList rows_;
  QVariantList faces_;
};

class AmountPadModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(pos_app::interaction::TextCell* target MEMBER target_ NOTIFY targetChanged)
  // Starts every key's accessible name: "Tuş" for the payment panel, "İndirim" for the discount.
  Q_PROPERTY(QString prefix READ prefix WRITE set_prefix NOTIFY rowsChanged)
  Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)

 public:
  explicit AmountPadModel(QObject* parent = nullptr);
  QString prefix() const { return prefix_; }
  void set_prefix(const QString& prefix);
  QVariantList rows() const { return rows_; }
  Q_INVOKABLE void press(int index);

 signals:
  void targetChanged();
  void rowsChanged();

 private:
  QPointer<interaction::TextCell> target_;
  QString prefix_;
  std::vector<KeySpec> keys_;
  QVariantList rows_;
};

class PinPadModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(pos_app::interaction::TextCell* target MEMBER target_ NOTIFY targetChanged)
  Q_PROPERTY(int maxLength MEMBER max_length_ NOTIFY maxLengthChanged)
  Q_PROPERTY(QVariantList rows READ rows CONSTANT)

 public:
  explicit PinPadModel(QObject* parent = nullptr);
  QVariantList rows() const { return rows_; }
  Q_INVOKABLE void press(int index);

 signals:
  void targetChanged();
  void maxLengthChanged();

 private:
  QPointer<interaction::TextCell> target_;
  int max_length_ = 8;
  std::vector<KeySpec> keys_;
  QVariantList rows_;
};

}  // namespace pos_app::keyboard
