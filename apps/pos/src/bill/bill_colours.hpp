#pragma once
// The bill screen's two colours that the shared theme does not hold: the fill of a voided item
// line and of the closed-elsewhere banner. `BillColours` in QML.

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace pos_app::bill {

class BillColours : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QColor voidedLine MEMBER voided_line_ CONSTANT)
  Q_PROPERTY(QColor banner MEMBER banner_ CONSTANT)

 public:
  explicit BillColours(QObject* parent = nullptr) : QObject(parent) {}

 private:
  QColor voided_line_ = QColor(0xF5, 0xF5, 0xF4);
  QColor banner_ = QColor(0xFE, 0xE2, 0xE2);
};

}  // namespace pos_app::bill
