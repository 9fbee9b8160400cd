#pragma once
// Small pieces of a screen's own state that several elements read and write: a field's text,
// a keyboard's layer and Shift. The screen owns them, so they survive its widgets being rebuilt.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace pos_app::interaction {

class TextCell : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString value READ value WRITE set_value NOTIFY valueChanged)

 public:
  explicit TextCell(QObject* parent = nullptr) : QObject(parent) {}
  QString value() const { return value_; }
  void set_value(const QString& value) {
    if (value == value_) return;
    value_ = value;
    emit valueChanged();
  }

 signals:
  void valueChanged();

 private:
  QString value_;
};

class BoolCell : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool value READ value WRITE set_value NOTIFY valueChanged)

 public:
  explicit BoolCell(QObject* parent = nullptr) : QObject(parent) {}
  bool value() const { return value_; }
  void set_value(bool value) {
    if (value == value_) return;
    value_ = value;
    emit valueChanged();
  }

 signals:
  void valueChanged();

 private:
  bool value_ = false;
};

}  // namespace pos_app::interaction
