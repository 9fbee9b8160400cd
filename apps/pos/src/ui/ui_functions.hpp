#pragma once
// The widgets' derived values for QML (`Ui.pixelSize(17.9)`, …); the rules live in widgets.hpp.

#include <QColor>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace pos_app::ui {

class UiFunctions : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Ui)
  QML_SINGLETON

 public:
  explicit UiFunctions(QObject* parent = nullptr) : QObject(parent) {}

  Q_INVOKABLE int pixelSize(double size) const;
  // kind: the LinkStatus tag (Connecting 0, Online 1, Offline 2).
  Q_INVOKABLE QString pillText(int kind, double retryInSecs) const;
  Q_INVOKABLE QColor pillDot(int kind) const;
  Q_INVOKABLE QString shownText(const QString& value, bool secret) const;
  // The caption, placeholder, secret flag, limit and keyboard ("text" or "pin") of a field use.
  Q_INVOKABLE QVariantMap fieldSpec(int use) const;
};

}  // namespace pos_app::ui
