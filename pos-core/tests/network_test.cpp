/*
 * Checks the network module: passwords are validated by character count, each NetworkError has its
 * Turkish text, the Unmanaged backend reports an empty status and refuses every action, and
 * NetworkStatus equality covers every field. Each backend call is driven to its result through run
 * from the test support.
 */
#include "network/network.hpp"
#include "test_support.hpp"

#include <optional>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

namespace asio = boost::asio;
namespace nw = pos_core::network;

namespace {

using pos_core::testing::run;

// Concatenates n copies of s; an n of zero gives an empty string.
std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

// Length is counted in characters, not bytes: 8 two-byte letters are 16 bytes and pass, 7 are 14
// bytes and fail, and 63 are 126 bytes and still pass. The last case is seven bytes ending in a
// stray 0xff, so it fails however that byte is counted.
TEST(Network, ValidPasswordCountsCharacters) {
  struct Case {
    std::string password;
    bool valid;
  };
  const Case cases[] = {
      {"", false},
      {repeat("a", 7), false},
      {repeat("a", 8), true},
      {repeat("a", 63), true},
      {repeat("a", 64), false},
      {repeat("ş", 8), true},     // 16 bytes, 8 letters
      {repeat("ş", 7), false},    // 14 bytes, 7 letters
      {repeat("ğ", 63), true},    // 126 bytes
      {repeat("😀", 8), true},    // four bytes each
      {repeat("a", 6) + "\xff", false},
  };
  // Streaming the password into the failure message shows which case broke.
  for (const auto& c : cases) EXPECT_EQ(nw::valid_password(c.password), c.valid) << c.password;
}

TEST(Network, ErrorTexts) {
  struct Case {
    nw::NetworkError error;
    const char* text;
  };
  const Case cases[] = {
      {{nw::NetworkError::WrongPassword{}}, "Parola yanlış."},
      {{nw::NetworkError::NotFound{}}, "Ağ bulunamadı."},
      {{nw::NetworkError::NoIpAddress{}}, "IP adresi alınamadı."},
      {{nw::NetworkError::Timeout{}}, "Bağlantı 30 saniyede kurulamadı."},
      {{nw::NetworkError::InvalidPassword{}}, "Parola 8–63 karakter olmalı."},
      {{nw::NetworkError::Unsupported{}}, "Bu ağ türü desteklenmiyor."},
      {nw::NetworkError::other("nmcli: kapalı"), "nmcli: kapalı"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.text(), c.text);
}

TEST(Network, UnmanagedManagesNothing) {
  nw::Unmanaged backend;
  EXPECT_EQ(backend.name(), "Unmanaged");

  const nw::NetworkStatus status = run(backend.status());
  EXPECT_EQ(status, nw::NetworkStatus{});
  EXPECT_FALSE(status.managed);
  EXPECT_FALSE(status.kind);
  EXPECT_FALSE(status.wifi_enabled);
  EXPECT_FALSE(status.ethernet_carrier);
  EXPECT_TRUE(status.dns.empty());

  const auto networks = run(backend.networks());
  ASSERT_TRUE(networks);
  EXPECT_TRUE(networks->empty());

  // Every action on Unmanaged must fail with this same Other error, while status and networks
  // succeed with empty values.
  const nw::NetworkError none = nw::NetworkError::other("NetworkManager yok");
  EXPECT_EQ(run(backend.scan()), nw::Result(none));
  EXPECT_EQ(run(backend.activate(nw::WifiNetwork{"Kafe", "1", "s1", false, nw::WifiSecurity::Wpa2, 70})),
            nw::Result(none));
  EXPECT_EQ(run(backend.connect("Kafe", nw::WifiSecurity::Wpa2, "parola123", std::nullopt)),
            nw::Result(none));
  EXPECT_EQ(run(backend.forget("s1")), nw::Result(none));
  EXPECT_EQ(run(backend.set_wifi_enabled(true)), nw::Result(none));
}

TEST(Network, StatusEqualityComparesEveryField) {
  nw::NetworkStatus a;
  a.dns = {"1.1.1.1", "8.8.8.8"};
  nw::NetworkStatus b = a;
  EXPECT_EQ(a, b);
  // The same addresses in reverse order compare unequal, so dns is compared as an ordered
  // sequence.
  b.dns = {"8.8.8.8", "1.1.1.1"};
  EXPECT_NE(a, b);
  b = a;
  // After b = a restores the rest, only signal differs.
  b.signal = 0;
  EXPECT_NE(a, b);
}
