/*
 * Exposes the pure pairing rules to QML. It converts QML's plain doubles and ints into the typed
 * time and platform kind they need, and returns each result as a QString or bool.
 */
#include "ui/pairing_text.hpp"

#include <chrono>

#include "app/qml_text.hpp"
#include "app/qml_time.hpp"
#include "platform/platform.hpp"
#include "ui/pairing.hpp"

namespace pos_app::ui {

namespace {
platform::PlatformKind kind_of(int kind) {
  // An int that names no PlatformKind is treated as the kiosk.
  return platform::platform_kind_from_int(kind).value_or(platform::PlatformKind::Kiosk);
}
using app::qs;
}  // namespace

QString PairingText::countdown(double expiresAtMs, int) const {
  // The tick is ignored. Each call reads the system clock again.
  return qs(pairing_countdown_text(app::from_ms(expiresAtMs), std::chrono::system_clock::now()));
}

QString PairingText::networkHint(int kind) const {
  const auto hint = platform::network_hint(kind_of(kind));
  // A missing hint becomes an empty QString.
  return hint ? qs(*hint) : QString();
}

QString PairingText::buttonLabel(int kind) const { return qs(pairing_button(kind_of(kind)).label); }

bool PairingText::buttonOpensNetwork(int kind) const { return pairing_button(kind_of(kind)).opens_network; }

}  // namespace pos_app::ui
