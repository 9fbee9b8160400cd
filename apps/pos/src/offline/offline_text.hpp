#pragma once
// The offline screen's derived texts for QML; the rules live in offline.hpp.
//
//   readonly property var view: OfflineText.view(network, reason, lastOnline, zone, Platform.kind)
//   text: OfflineText.countdown(nextRetryAt, tick)

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "network/network.hpp"

namespace pos_app::offline {

// The network status from the bridge's map (NetworkPart::status).
pos_core::NetworkStatus network_from_map(const QVariantMap& map);

class OfflineText : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit OfflineText(QObject* parent = nullptr) : QObject(parent) {}

  // {title, headline, explanation, hint ("" for none), rows: [{label, value, alert}],
  //  wifiButton, retryPrimary, reassurance}. lastOnlineMs NaN: never since start.
  Q_INVOKABLE QVariantMap view(const QVariantMap& network, int reason, double lastOnlineMs,
                               const QString& zone, int kind) const;
  // The countdown now; `tick` only makes a binding read it again each second.
  Q_INVOKABLE QString countdown(double nextRetryAtMs, int tick = 0) const;
};

}  // namespace pos_app::offline
