// Verifying a downloaded release: the digest, the strict Base64 texts, the Ed25519 signature
// over the whole executable with a key pair made here, and the order of the refusals.

#include "release/verify.hpp"
#include "release_test_support.hpp"

#include <gtest/gtest.h>

namespace pos_core::release {
namespace {

using testing::as_bytes;
using testing::base64;
using testing::KeyPair;

TEST(ReleaseVerify, Sha256IsLowerCaseHex) {
  EXPECT_EQ(sha256_hex(as_bytes("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex(as_bytes("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Each row pairs an input text with the bytes it must decode to. nullopt means the text must be
// refused.
TEST(ReleaseVerify, Base64IsCanonicalOnly) {
  using V = std::vector<std::uint8_t>;
  const struct {
    std::string_view text;
    std::optional<V> want;
  } rows[] = {
      {"", V{}},
      {"AA==", V{0}},
      {"AAA=", V{0, 0}},
      {"AAAA", V{0, 0, 0}},
      {"+/+/", V{0xfb, 0xff, 0xbf}},
      {"AB==", std::nullopt},  // bits beyond the byte are set
      {"AAB=", std::nullopt},
      {"AA", std::nullopt},  // padding left out
      {"AAA", std::nullopt},
      {"A===", std::nullopt},
      {"====", std::nullopt},
      {"AA=A", std::nullopt},
      {"=AAA", std::nullopt},
      {"AA==AAAA", std::nullopt},  // padding in the middle
      {"-_-_", std::nullopt},      // the URL alphabet
      {"AA AA", std::nullopt},
      {"AAAA\n", std::nullopt},
      {"AA\0A", std::nullopt},
  };
  // The text is printed in quotes so rows that differ only by whitespace can be told apart in a
  // failure.
  for (const auto& r : rows) EXPECT_EQ(decode_base64(r.text), r.want) << '"' << r.text << '"';
}

class ReleaseSignature : public ::testing::Test {
 protected:
  KeyPair keys;
  // The literal is split so the \x7f escape ends before the 'E'. The explicit length 7 keeps the
  // embedded NUL, and 100000 'z' follow. Members initialise in declaration order, so keys exists
  // before key and signature are taken from it.
  const std::string executable = std::string("\x7f" "ELF\0\x02\x01", 7) + std::string(100000, 'z');
  const std::string digest = sha256_hex(as_bytes(executable));
  const std::string key = keys.public_base64();
  const std::string signature = keys.sign(executable);
};

TEST_F(ReleaseSignature, VerifiesTheWholeExecutable) {
  EXPECT_TRUE(verify_signature(key, as_bytes(executable), signature));
  // Whitespace around both the key text and the signature text is tolerated.
  EXPECT_TRUE(verify_signature(" " + key + "\n", as_bytes(executable), "\t" + signature + "\r\n"));
  // Dropping just the first byte of the message must already make the signature fail.
  EXPECT_FALSE(verify_signature(key, as_bytes(executable.substr(1)), signature));
  // A second, freshly made key pair's public key must not verify this signature.
  EXPECT_FALSE(verify_signature(KeyPair().public_base64(), as_bytes(executable), signature));
  // An empty message still signs and verifies.
  EXPECT_TRUE(verify_signature(key, as_bytes(""), keys.sign("")));
}

TEST_F(ReleaseSignature, RefusesMalformedKeysAndSignatures) {
  auto raw_key = keys.public_raw();
  auto raw_sig = keys.sign_raw(executable);
  // The lambdas take their vector by value, so raw_key and raw_sig stay untouched for the later
  // rows.
  auto grown = [](std::vector<std::uint8_t> v) {
    v.push_back(0);
    return v;
  };
  auto shrunk = [](std::vector<std::uint8_t> v) {
    v.pop_back();
    return v;
  };
  // S + L: the same point, so a lenient check would accept it; RFC 8032 refuses it.
  auto plus_order = raw_sig;
  {
    static constexpr std::uint8_t order[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                               0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                               0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
    // Adds the 32-byte little-endian constant into the signature's second half (bytes 32..63),
    // carrying byte by byte. The assert checks that the sum still fits in 32 bytes, so the row
    // really has length 64.
    unsigned carry = 0;
    for (int i = 0; i < 32; ++i) {
      const unsigned sum = plus_order[32 + i] + order[i] + carry;
      plus_order[32 + i] = static_cast<std::uint8_t>(sum);
      carry = sum >> 8;
    }
    ASSERT_EQ(carry, 0u);
  }
  auto flipped = raw_sig;
  // Byte 5 lies in the first 32-byte half of the signature, the R half.
  flipped[5] ^= 1;
  const struct {
    std::string name;
    std::string key;
    std::string signature;
  } rows[] = {
      {"key of 31 bytes", base64(shrunk(raw_key)), signature},
      {"key of 33 bytes", base64(grown(raw_key)), signature},
      {"signature of 63 bytes", key, base64(shrunk(raw_sig))},
      {"signature of 65 bytes", key, base64(grown(raw_sig))},
      {"key not Base64", "bu bir anahtar değil", signature},
      {"key without its padding", key.substr(0, key.size() - 1), signature},
      {"signature not Base64", key, "!" + signature.substr(1)},
      {"S + L", key, base64(plus_order)},
      {"one bit changed", key, base64(flipped)},
      {"empty key", "", signature},
      {"empty signature", key, ""},
  };
  // The row name is printed with any failure to show which malformed input was accepted.
  for (const auto& r : rows) EXPECT_FALSE(verify_signature(r.key, as_bytes(executable), r.signature)) << r.name;
}

// The rows fix the precedence of the errors. A digest mismatch is reported even when there is no
// key. A missing or blank key is reported before any signature check. An unreadable key counts as
// a bad signature.
TEST_F(ReleaseSignature, DigestFirstThenKeyThenSignature) {
  std::string upper = digest;
  // The cast to unsigned char keeps toupper defined for every char value.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string wrong_digest = sha256_hex(as_bytes("another"));
  using R = boost::system::result<void, VerifyError>;
  const struct {
    std::string name;
    std::optional<std::string> key;
    std::string sha256;
    std::string signature;
    R want;
  } rows[] = {
      {"valid", key, digest, signature, R()},
      {"upper-case digest", key, upper, signature, R()},
      {"digest ending in a line feed", key, digest + "\n", signature, R()},
      {"key file text with its line feed", key + "\n", digest, signature, R()},
      {"wrong digest", key, wrong_digest, signature, VerifyError::HashMismatch},
      {"digest cut short", key, digest.substr(0, 63), signature, VerifyError::HashMismatch},
      {"digest with a byte more", key, digest + "0", signature, VerifyError::HashMismatch},
      {"wrong digest on an image without a key", std::nullopt, wrong_digest, signature, VerifyError::HashMismatch},
      {"no key", std::nullopt, digest, signature, VerifyError::NoPublicKey},
      {"blank key", " \n", digest, signature, VerifyError::NoPublicKey},
      {"key not Base64", "%%%%", digest, signature, VerifyError::BadSignature},
      {"signature of another executable", key, digest, keys.sign("x"), VerifyError::BadSignature},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(verify(r.key, as_bytes(executable), r.sha256, r.signature), r.want) << r.name;
  }
  // These are the texts shown for each error. They are compared exactly.
  EXPECT_EQ(text(VerifyError::HashMismatch), "sha256 uyuşmuyor");
  EXPECT_EQ(text(VerifyError::BadSignature), "imza doğrulanamadı");
  EXPECT_EQ(text(VerifyError::NoPublicKey), "imzanın açık anahtarı imajda yok");
}

}  // namespace
}  // namespace pos_core::release
