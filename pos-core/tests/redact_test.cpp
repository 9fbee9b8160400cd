// Server addresses in the log: the user name and password an address may carry never appear.

#include "redact.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Redact, UserInfoOfAnAddress) {
  const struct {
    const char* address;
    const char* shown;
  } cases[] = {
      {"http://user:secret@127.0.0.1:8080", "http://***@127.0.0.1:8080"},
      {"https://user@panel.example/api", "https://***@panel.example/api"},
      {"https://:secret@panel.example", "https://***@panel.example"},
      // A password that holds "@", "/" or "?" is hidden whole: the last "@" ends it.
      {"https://user:p@ss/w?rd@panel.example:443", "https://***@panel.example:443"},
      // Too malformed to parse, or without "//": hidden as well.
      {"http://us er:secret@bad host", "http://***@bad host"},
      {"user:secret@panel.example", "***@panel.example"},
      {"http:user:secret@panel.example", "***@panel.example"},
      // Nothing to hide.
      {"https://panel.example:8443/duvo", "https://panel.example:8443/duvo"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(pos_core::without_user_info(c.address), c.shown) << c.address;
}

TEST(Redact, AddressQuotedInAText) {
  const std::string address = "http://user:secret@h";
  EXPECT_EQ(pos_core::with_address_redacted(
                "invalid server address \"http://user:secret@h\": only scheme, host, port and path are allowed",
                address),
            "invalid server address \"http://***@h\": only scheme, host, port and path are allowed");
  EXPECT_EQ(pos_core::with_address_redacted("a http://user:secret@h b http://user:secret@h", address),
            "a http://***@h b http://***@h");
  EXPECT_EQ(pos_core::with_address_redacted("no address here", address), "no address here");
  EXPECT_EQ(pos_core::with_address_redacted("text", ""), "text");
}

}  // namespace
