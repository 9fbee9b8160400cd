#pragma once
// What the offline screen shows: the texts for the reason, the status rows (network state on
// the kiosk, the system's network hint on a desktop) and the countdown to the next attempt.
// Pure; the screen calls it at every tick with the time of that tick.

#include <optional>
#include <string>
#include <vector>

#include "business.hpp"
#include "controller/state.hpp"
#include "network/network.hpp"
#include "platform/platform_kind.hpp"

namespace pos_app::offline {

using pos_core::controller::OfflineReason;
using pos_core::controller::UtcTime;

// One label/value line of the status block; an alerted value is drawn in red.
struct StatusRow {
  std::string label;
  std::string value;
  bool alert = false;
  bool operator==(const StatusRow&) const = default;
};

// The screen's props.
struct OfflineInput {
  pos_core::NetworkStatus network;
  UtcTime next_retry_at{};
  std::optional<UtcTime> last_online;
  pos_core::TimeZone zone;
  OfflineReason reason = OfflineReason::ServerUnreachable;
};

struct OfflineView {
  std::string headline;                // red, beside the dot
  std::string explanation;
  std::optional<std::string> hint;     // desktop builds: where the network is managed
  std::vector<StatusRow> rows;         // kiosk: Ethernet, Wi-Fi, Son bağlantı; desktop: Son bağlantı
  bool wifi_button = false;            // kiosk: "Wi-Fi ayarları" before the retry
  bool retry_primary = false;          // desktop: the retry is the primary button
  bool operator==(const OfflineView&) const = default;
};

inline constexpr std::string_view title = "Bağlantı yok";
inline constexpr std::string_view reassurance =
    "Siparişler sunucuda güvende. Bağlantı dönünce ekran kendiliğinden açılır.";

std::string headline(OfflineReason reason);
std::string explanation(OfflineReason reason, platform::PlatformKind kind);
std::vector<StatusRow> status_rows(const OfflineInput& input, platform::PlatformKind kind);
OfflineView offline_view(const OfflineInput& input, platform::PlatformKind kind);

// "{s} sn sonra yeniden denenecek" with the whole seconds left (towards zero); from 0 on
// "Yeniden deneniyor…".
std::string countdown_text(UtcTime next_retry_at, UtcTime now);

}  // namespace pos_app::offline
