/*
 * Derives the offline screen's texts and status rows from the reason, the network status and the
 * platform kind. offline_view gathers the headline, explanation, optional hint and rows. The kiosk
 * gets Ethernet and Wi-Fi rows, the last contact and a Wi-Fi button; desktops get only the last
 * contact, with retry as the primary button. countdown_text is separate and takes the current
 * time, so the screen can call it at each tick.
 */
#include "offline/offline.hpp"

#include <fmt/format.h>

#include <chrono>

#include "platform/platform.hpp"
#include "printer/escpos.hpp"

namespace pos_app::offline {

using pos_core::network::ConnectionKind;
using platform::PlatformKind;

std::string headline(OfflineReason reason) {
  switch (reason) {
    case OfflineReason::NoNetwork: return "Ağ bağlantısı yok";
    case OfflineReason::ServerUnreachable: return "Sunucuya ulaşılamıyor";
    case OfflineReason::ClockNotSynced: return "Saat eşitleniyor";
  }
  // Reached only by a value outside the enum; it falls back to the server-unreachable headline.
  return "Sunucuya ulaşılamıyor";
}

std::string explanation(OfflineReason reason, PlatformKind kind) {
  switch (reason) {
    case OfflineReason::NoNetwork:
      return "Duvo hiçbir ağa bağlı değil. Ethernet kablosunu kontrol edin ya da Wi-Fi'ye bağlanın.";
    case OfflineReason::ClockNotSynced:
      return "Kasanın saati henüz eşitlenmedi; güvenli bağlantı kurulamıyor. Birkaç dakika içinde düzelir.";
    // ServerUnreachable breaks out to a text that depends on the platform.
    case OfflineReason::ServerUnreachable: break;
  }
  if (kind == PlatformKind::Kiosk) {
    return "Ağ var ama sunucuya ulaşılamıyor. İnternet bağlantısını ve modemi kontrol edin.";
  }
  return "Sunucuya ulaşılamıyor. Bilgisayarın internet bağlantısını kontrol edin.";
}

namespace {

StatusRow last_contact_row(const OfflineInput& input) {
  // Without a last contact the value is a dash; otherwise the time is formatted in the given zone.
  const std::string value =
      input.last_online ? pos_core::escpos::format_hms(*input.last_online, input.zone) : std::string("—");
  return StatusRow{"Son bağlantı", value, false};
}

std::string wifi_value(const pos_core::NetworkStatus& network) {
  // Checked in order: unmanaged, Wi-Fi turned off, connected over Wi-Fi. The "Wi-Fi · " prefix is
  // stripped so that only the network's own label remains.
  if (!network.managed) return "Bilinmiyor";
  if (!network.wifi_enabled) return "Kapalı";
  if (network.kind == ConnectionKind::Wifi) {
    std::string label = platform::network_label(network);
    constexpr std::string_view prefix = "Wi-Fi · ";
    if (std::string_view(label).starts_with(prefix)) label.erase(0, prefix.size());
    return label;
  }
  return "Bağlı değil";
}

std::string ethernet_value(const pos_core::NetworkStatus& network) {
  if (!network.managed) return "Bilinmiyor";
  if (network.kind == ConnectionKind::Ethernet) return "Bağlı";
  // When Ethernet is not the connection, the value still reports whether a cable carrier is
  // present.
  return network.ethernet_carrier ? "Kablo takılı" : "Kablo takılı değil";
}

}  // namespace

std::vector<StatusRow> status_rows(const OfflineInput& input, PlatformKind kind) {
  if (kind != PlatformKind::Kiosk) return {last_contact_row(input)};
  // Both network rows turn red when the network is managed but has no active connection kind.
  const bool alert = input.network.managed && !input.network.kind.has_value();
  return {
      StatusRow{"Ethernet", ethernet_value(input.network), alert},
      StatusRow{"Wi-Fi", wifi_value(input.network), alert},
      last_contact_row(input),
  };
}

OfflineView offline_view(const OfflineInput& input, PlatformKind kind) {
  OfflineView view;
  view.headline = headline(input.reason);
  view.explanation = explanation(input.reason, kind);
  if (auto hint = platform::network_hint(kind)) view.hint = std::string(*hint);
  view.rows = status_rows(input, kind);
  view.wifi_button = kind == PlatformKind::Kiosk;
  view.retry_primary = kind != PlatformKind::Kiosk;
  return view;
}

std::string countdown_text(UtcTime next_retry_at, UtcTime now) {
  // duration_cast truncates towards zero: 2.9 s left shows 2, and 0.4 s gives 0, which shows the
  // retrying text, as does any negative value.
  const auto left = std::chrono::duration_cast<std::chrono::seconds>(next_retry_at - now).count();
  if (left > 0) return fmt::format("{} sn sonra yeniden denenecek", left);
  return "Yeniden deneniyor…";
}

}  // namespace pos_app::offline
