/*
 * Turns the published pairing view into the text and colour the pairing screen shows. Each
 * function reads only its arguments, so the same note, code, link or times always give the same
 * result.
 */
#include "ui/pairing.hpp"

#include <fmt/format.h>

#include <chrono>
#include <variant>

#include "overloaded.hpp"
#include "ui/theme.hpp"

namespace pos_app::ui {

std::string pairing_note_text(const PairingNote& note) {
  return std::visit(pos_core::Overloaded{
                        [](const PairingNote::Requesting&) { return std::string("Eşleştirme kodu alınıyor…"); },
                        [](const PairingNote::Waiting&) {
                          return std::string("Telefonunuzla QR'ı okutun ya da adresi açıp kodu girin.");
                        },
                        [](const PairingNote::Denied&) { return std::string("Önceki kod reddedildi. Yeni kodu kullanın."); },
                        [](const PairingNote::Expired&) {
                          return std::string("Önceki kodun süresi doldu. Yeni kodu kullanın.");
                        },
                        [](const PairingNote::Revoked&) {
                          return std::string("Bu kasanın eşleştirmesi panelden kaldırıldı. Yeniden eşleştirin.");
                        },
                        [](const PairingNote::Error& e) { return e.text; },
                    },
                    note.value);
}

interaction::Rgba pairing_note_colour(const PairingNote& note) {
  // Denied, Revoked and Error are red. Requesting, Waiting and Expired stay grey, although Expired
  // also ends a code.
  const bool red = note.is<PairingNote::Denied>() || note.is<PairingNote::Revoked>() || note.is<PairingNote::Error>();
  return red ? palette::red : palette::grey;
}

std::string pairing_code_text(const std::optional<std::string>& code) {
  return code ? *code : std::string("····-····");
}

std::string pairing_address_text(const std::optional<std::string>& link) {
  if (!link) return {};
  const std::size_t query = link->find('?');
  // Example: "a/b?c=1" gives "a/b". A link without "?" is shown whole.
  return query == std::string::npos ? *link : link->substr(0, query);
}

std::string pairing_countdown_text(std::optional<UtcTime> expires_at, UtcTime now) {
  if (!expires_at) return {};
  // duration_cast truncates towards zero, so 1.9 s left reads "0:01".
  const auto left = std::chrono::duration_cast<std::chrono::seconds>(*expires_at - now).count();
  // A negative difference clamps to 0, so a code past its expiry reads "0:00" rather than a
  // negative time.
  const long long seconds = left < 0 ? 0 : static_cast<long long>(left);
  // Only the seconds are padded. For example, 125 s gives "2:05" and 600 s gives "10:00".
  return fmt::format("{}:{:02}", seconds / 60, seconds % 60);
}

PairingButton pairing_button(platform::PlatformKind kind) noexcept {
  // Only the kiosk's button opens the network screen. Every other kind opens the settings.
  if (kind == platform::PlatformKind::Kiosk) return {"Wi-Fi ayarları", true};
  return {"Ayarlar", false};
}

}  // namespace pos_app::ui
