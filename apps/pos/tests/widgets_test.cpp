// What the shared widgets derive from their props.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ui/theme.hpp"
#include "ui/widgets.hpp"

namespace {

using namespace pos_app::ui;

// The cases pin the conversion as a cut towards zero, so -2.5 gives -2 where rounding down would
// give -3; NaN maps to 0, and anything past the int range, infinity and ±3e9 included, clamps to
// the nearest int limit instead of overflowing.
TEST(TextPixelSize, CutTowardsZero) {
  struct Case { float size; int px; };
  const std::vector<Case> cases = {
      {15.0f, 15}, {15.99f, 15}, {17.9f, 17}, {0.5f, 0}, {-2.5f, -2},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {std::numeric_limits<float>::infinity(), std::numeric_limits<int>::max()},
      {3e9f, std::numeric_limits<int>::max()},
      {-3e9f, std::numeric_limits<int>::min()},
      {2147483520.0f, 2147483520},  // the largest float below 2^31 still fits
  };
  // Streaming the size tells which row failed, since every row runs under one test and a failed
  // EXPECT does not stop the loop.
  for (const auto& c : cases) EXPECT_EQ(text_pixel_size(c.size), c.px) << c.size;
}

// pill_look maps each link kind to its text and dot colour; only the offline text carries the
// seconds until the next try.
TEST(ConnectionPill, TextAndDotPerLinkState) {
  EXPECT_EQ(pill_look({LinkKind::Connecting, 0}), (PillLook{"Bağlanıyor", palette::amber}));
  EXPECT_EQ(pill_look({LinkKind::Online, 0}), (PillLook{"Bağlı", palette::green}));
  EXPECT_EQ(pill_look({LinkKind::Offline, 0}), (PillLook{"Bağlantı yok · 0 sn sonra", palette::red}));
  EXPECT_EQ(pill_look({LinkKind::Offline, 30}), (PillLook{"Bağlantı yok · 30 sn sonra", palette::red}));
  // UINT64_MAX printed in full shows that the seconds reach the text without narrowing.
  EXPECT_EQ(pill_look({LinkKind::Offline, UINT64_MAX}).text,
            "Bağlantı yok · 18446744073709551615 sn sonra");
  // The dot colours are pinned byte by byte, each fully opaque.
  EXPECT_EQ(palette::amber, (pos_app::interaction::Rgba{0xB4, 0x53, 0x09, 0xFF}));
  EXPECT_EQ(palette::green, (pos_app::interaction::Rgba{0x15, 0x80, 0x3D, 0xFF}));
  EXPECT_EQ(palette::red, (pos_app::interaction::Rgba{0xB9, 0x1C, 0x1C, 0xFF}));
}

// One dot for each character, not for each byte: ğğ is four bytes of UTF-8 and a😀 five, yet each
// shows two dots; with secret off the value passes through unchanged.
TEST(TextField, SecretShowsOneDotPerCharacter) {
  struct Case { const char* value; bool secret; const char* shown; };
  const std::vector<Case> cases = {
      {"", true, ""},
      {"123456", true, "••••••"},
      {"ğğ", true, "••"},
      {"a😀", true, "••"},
      {"ğğ", false, "ğğ"},
      {"", false, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(shown_text(c.value, c.secret), c.shown) << c.value;
}

TEST(TextField, TheNineUses) {
  struct Case { FieldUse use; FieldSpec spec; };
  const std::vector<Case> cases = {
      {FieldUse::WifiNetworkName, {"Ağ adı", "Ağ adını yazın", false, 32, FieldKeyboard::Text}},
      {FieldUse::WifiPassword, {"Parola (8–63 karakter)", "Parolayı yazın", true, 63, FieldKeyboard::Text}},
      {FieldUse::WifiConnectPin, {"Duvo PIN'i", "PIN", true, 8, FieldKeyboard::Pin}},
      {FieldUse::WifiForgetPin, {"Duvo PIN'i", "PIN", true, 8, FieldKeyboard::Pin}},
      {FieldUse::WifiOffPin, {"Duvo PIN'i", "PIN", true, 8, FieldKeyboard::Pin}},
      {FieldUse::SettingsPin, {"PIN", "PIN", true, 8, FieldKeyboard::Pin}},
      {FieldUse::PrinterNetworkAddress, {"IP adresi ve port", "192.168.1.100:9100", false, 64, FieldKeyboard::Text}},
      {FieldUse::PrinterUsbDevice, {"USB aygıtı", "/dev/usb/lp0", false, 64, FieldKeyboard::Text}},
      {FieldUse::ServerAddress, {"Adres", "https://", false, 200, FieldKeyboard::Text}},
  };
  // Keeps the table in step with the enum: a FieldUse added without a row here fails before any
  // field is compared.
  ASSERT_EQ(cases.size(), static_cast<std::size_t>(field_use_count));
  for (const auto& c : cases) {
    // Each use is read back whole and then compared field by field, so a failure names the field
    // that differs.
    const FieldSpec got = field_spec(c.use);
    EXPECT_EQ(got.caption, c.spec.caption);
    EXPECT_EQ(got.placeholder, c.spec.placeholder);
    EXPECT_EQ(got.secret, c.spec.secret) << c.spec.caption;
    EXPECT_EQ(got.max_chars, c.spec.max_chars) << c.spec.caption;
    EXPECT_EQ(got.keyboard, c.spec.keyboard) << c.spec.caption;
  }
}

}  // namespace
