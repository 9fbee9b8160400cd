/*
 * Turns the offline screen's raw QML inputs (a network map, an integer reason, a last-online time
 * in milliseconds, a zone name and a platform integer) into the core's OfflineInput. It then asks
 * offline_view for the screen and flattens the result into QVariant maps and lists of QStrings for
 * QML. network_from_map reads the bridge's map key by key and keeps the default wherever a value
 * is missing, null or out of range. countdown formats the wait until the next retry against the
 * system clock at the moment it is called.
 */
#include "offline/offline_text.hpp"

#include <QVariantList>

#include <chrono>

#include "app/qml_text.hpp"
#include "app/qml_time.hpp"
#include "offline/offline.hpp"

namespace pos_app::offline {

namespace {
using app::qs;
}  // namespace

// Any kind other than 0 or 1, and a missing or non-numeric kind, leaves status.kind at its
// default.
pos_core::NetworkStatus network_from_map(const QVariantMap& map) {
  pos_core::NetworkStatus status;
  bool ok = false;
  const int kind = map.value("kind").toInt(&ok);
  if (ok && kind == 0) status.kind = pos_core::network::ConnectionKind::Ethernet;
  if (ok && kind == 1) status.kind = pos_core::network::ConnectionKind::Wifi;
  const QVariant ssid = map.value("ssid");
  // A present but null ssid counts as absent, so status.ssid stays unset rather than becoming an
  // empty string.
  if (ssid.isValid() && !ssid.isNull()) status.ssid = ssid.toString().toStdString();
  const QVariant signal = map.value("signal");
  if (signal.isValid() && !signal.isNull()) {
    const int value = signal.toInt(&ok);
    // Values outside 0..255 are dropped rather than wrapped by the cast; 300 would otherwise
    // become 44.
    if (ok && value >= 0 && value <= 255) status.signal = static_cast<std::uint8_t>(value);
  }
  // Missing boolean keys read as false through QVariant::toBool.
  status.managed = map.value("managed").toBool();
  status.wifi_enabled = map.value("wifiEnabled").toBool();
  status.ethernet_carrier = map.value("ethernetCarrier").toBool();
  return status;
}

QVariantMap OfflineText::view(const QVariantMap& network, int reason, double lastOnlineMs, const QString& zone,
                              int kind) const {
  OfflineInput input;
  input.network = network_from_map(network);
  input.last_online = app::from_ms(lastOnlineMs);
  input.zone = pos_core::business_time_zone(zone.toStdString());
  // Only 0 and 2 are matched; 1 and any unknown integer fall through to ServerUnreachable.
  input.reason = reason == 0   ? OfflineReason::NoNetwork
                 : reason == 2 ? OfflineReason::ClockNotSynced
                               : OfflineReason::ServerUnreachable;
  // An unknown platform integer falls back to the kiosk layout rather than failing.
  const auto platform_kind = platform::platform_kind_from_int(kind).value_or(platform::PlatformKind::Kiosk);
  const OfflineView view = offline_view(input, platform_kind);

  QVariantList rows;
  for (const StatusRow& row : view.rows) {
    // Each row becomes its own map so QML can read label, value and alert by name.
    rows.append(QVariantMap{{"label", qs(row.label)}, {"value", qs(row.value)}, {"alert", row.alert}});
  }
  return QVariantMap{
      {"title", qs(title)},
      {"headline", qs(view.headline)},
      {"explanation", qs(view.explanation)},
      {"hint", view.hint ? qs(*view.hint) : QString()},
      {"rows", rows},
      {"wifiButton", view.wifi_button},
      {"retryPrimary", view.retry_primary},
      {"reassurance", qs(reassurance)},
  };
}

QString OfflineText::countdown(double nextRetryAtMs, int) const {
  const auto at = app::from_ms(nextRetryAtMs);
  // When the retry time cannot be converted, a fixed "retrying" text is shown instead of a
  // countdown.
  if (!at) return qs("Yeniden deneniyor…");
  return qs(countdown_text(*at, std::chrono::system_clock::now()));
}

}  // namespace pos_app::offline
