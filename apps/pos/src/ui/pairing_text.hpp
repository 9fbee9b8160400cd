#pragma once
// The pairing screen's derived texts for QML (`PairingText.countdown(expiresAt, tick)`); the
// rules live in pairing.hpp.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace pos_app::ui {

class PairingText : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit PairingText(QObject* parent = nullptr) : QObject(parent) {}

  // The countdown now; `tick` only makes a binding read it again each second.
  Q_INVOKABLE QString countdown(double expiresAtMs, int tick = 0) const;
  // The network hint of a PlatformKind value; "" on the kiosk.
  Q_INVOKABLE QString networkHint(int kind) const;
  Q_INVOKABLE QString buttonLabel(int kind) const;
  Q_INVOKABLE bool buttonOpensNetwork(int kind) const;
};

}  // namespace pos_app::ui
