#pragma once
// The network screen's state for the QML tests (`FakeWifi` of "Fakes" 1.0): opens the screen,
// sets the status and the scanned networks, runs and finishes commands as the controller's
// network monitor would, and catches what the screens send on a real command queue, with the
// payloads (secrets included: this is test tooling, never linked into the till).

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

#include "controller/controller.hpp"
#include "network/network.hpp"

namespace fake_support {
class CommandCatcher;
}

class FakeWifi : public QObject {
  Q_OBJECT

 public:
  explicit FakeWifi(QObject* parent = nullptr);
  ~FakeWifi() override;

  // After till.reset(): the screens' commands go to a queue of this fake from now on.
  Q_INVOKABLE void catchCommands();
  // The commands caught since the last call, oldest first: {name, ssid, password, id, pin,
  // security, enabled}; absent optionals are undefined.
  Q_INVOKABLE QVariantList takeCommands();

  Q_INVOKABLE void openScreen(bool pinRequired);
  // The demo business's snapshot as the till loads it, with its PIN or without one (the
  // screen follows the loaded snapshot's PIN).
  Q_INVOKABLE void loadDemo(bool withPin);
  // {managed, wifiEnabled, kind (-1, 0, 1), ssid, signal, ipv4, gateway, dns: [], mac, carrier}
  Q_INVOKABLE void setStatus(const QVariantMap& status);
  // [{ssid, id, saved, active, security, signal}]; the status stays as last set.
  Q_INVOKABLE void setNetworks(const QVariantList& networks);
  Q_INVOKABLE void markScanning();
  Q_INVOKABLE void startConnecting(const QString& ssid);
  // "" for a success.
  Q_INVOKABLE void finishCommand(const QString& error);

 private:
  pos_core::NetworkStatus status_;
  std::unique_ptr<fake_support::CommandCatcher> catcher_;
};
