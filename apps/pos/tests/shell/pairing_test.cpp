// The pairing screen's texts: countdown, note colours, code and address lines, its button.

#include <gtest/gtest.h>

#include <chrono>

#include "ui/pairing.hpp"
#include "ui/theme.hpp"

namespace {

using namespace pos_app::ui;
using namespace std::chrono_literals;
using pos_app::platform::PlatformKind;

// The countdown is minutes:seconds with seconds padded to two digits, truncated toward zero. For
// example, 125 s gives 2:05, 59.999 s gives 0:59, and 3725 s gives 62:05 because minutes never
// roll into hours. A past expiry or one under a second gives 0:00, and no expiry gives an empty
// string.
TEST(Pairing, Countdown) {
  const UtcTime now = std::chrono::sys_days(std::chrono::year(2026) / 3 / 1) + 12h;
  struct Case {
    std::optional<UtcTime> expiry;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {now + 125s, "2:05"},
      {now - 5s, "0:00"},
      {now, "0:00"},
      {now + 900ms, "0:00"},
      {now + 59999ms, "0:59"},
      {now + 60s, "1:00"},
      {now + 600s, "10:00"},
      {now + 3725s, "62:05"},
      {std::nullopt, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(pairing_countdown_text(c.expiry, now), c.expected);
}

// Only Denied, Revoked and Error are red; Requesting, Waiting and Expired are grey. An Error's
// text is returned unchanged, markup included.
TEST(Pairing, NoteTextsAndColours) {
  struct Case {
    PairingNote note;
    std::string text;
    bool red;
  };
  const std::vector<Case> cases = {
      {PairingNote::Requesting{}, "Eşleştirme kodu alınıyor…", false},
      {PairingNote::Waiting{}, "Telefonunuzla QR'ı okutun ya da adresi açıp kodu girin.", false},
      {PairingNote::Denied{}, "Önceki kod reddedildi. Yeni kodu kullanın.", true},
      {PairingNote::Expired{}, "Önceki kodun süresi doldu. Yeni kodu kullanın.", false},
      {PairingNote::Revoked{}, "Bu kasanın eşleştirmesi panelden kaldırıldı. Yeniden eşleştirin.", true},
      {PairingNote::Error{"Sunucuya ulaşılamıyor. Ağ bağlantısını denetleyin."},
       "Sunucuya ulaşılamıyor. Ağ bağlantısını denetleyin.", true},
      {PairingNote::Error{"<b>as sent</b>"}, "<b>as sent</b>", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pairing_note_text(c.note), c.text);
    EXPECT_EQ(pairing_note_colour(c.note), c.red ? palette::red : palette::grey) << c.text;
  }
}

// With no code, the line is a placeholder of the same shape. The address line keeps only what
// comes before the first '?', so an address that starts with its query gives an empty line.
TEST(Pairing, CodeAndAddressLines) {
  EXPECT_EQ(pairing_code_text(std::nullopt), "····-····");
  EXPECT_EQ(pairing_code_text(std::string("WDJB-MJHT")), "WDJB-MJHT");
  EXPECT_EQ(pairing_address_text(std::nullopt), "");
  EXPECT_EQ(pairing_address_text(std::string("https://p.example/pair?code=WDJB-MJHT&x=?")), "https://p.example/pair");
  EXPECT_EQ(pairing_address_text(std::string("https://p.example/pair")), "https://p.example/pair");
  EXPECT_EQ(pairing_address_text(std::string("?code=1")), "");
}

// Only the kiosk gets the Wi-Fi settings button with its flag set; every desktop kind gets the
// plain settings label with the flag cleared.
TEST(Pairing, ButtonPerKind) {
  EXPECT_EQ(pairing_button(PlatformKind::Kiosk), (PairingButton{"Wi-Fi ayarları", true}));
  for (PlatformKind kind : {PlatformKind::Windows, PlatformKind::MacOs, PlatformKind::Linux}) {
    EXPECT_EQ(pairing_button(kind), (PairingButton{"Ayarlar", false}));
  }
}

}  // namespace
