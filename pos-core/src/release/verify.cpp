#include "release/verify.hpp"

#include "utf8.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <array>
#include <ostream>
#include <memory>

namespace pos_core::release {

std::string_view text(VerifyError e) noexcept {
  switch (e) {
    case VerifyError::HashMismatch: return "sha256 uyuşmuyor";
    case VerifyError::BadSignature: return "imza doğrulanamadı";
    case VerifyError::NoPublicKey: return "imzanın açık anahtarı imajda yok";
  }
  return "imza doğrulanamadı";
}

std::ostream& operator<<(std::ostream& os, VerifyError e) { return os << text(e); }

std::string sha256_hex(Bytes bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
  unsigned int md_len = 0;
  // Only an allocation failure inside OpenSSL fails here; the empty text then matches nothing.
  if (EVP_Digest(bytes.data(), bytes.size(), md.data(), &md_len, EVP_sha256(), nullptr) != 1) return {};
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(md_len * 2);
  for (unsigned int i = 0; i < md_len; ++i) {
    out.push_back(digits[md[i] >> 4]);
    out.push_back(digits[md[i] & 0x0F]);
  }
  return out;
}

namespace {

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The group order L = 2^252 + 27742317777372353535851937790883648493, little-endian.
constexpr std::array<std::uint8_t, 32> group_order = {
    0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};

// S, the second half of a signature, read as a little-endian number, is below L.
bool canonical_scalar(const std::uint8_t* s) {
  for (int i = 31; i >= 0; --i) {
    if (s[i] != group_order[i]) return s[i] < group_order[i];
  }
  return false;  // equal to L
}

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    int v[4];
    int pad = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text[at + i];
      if (c == '=' && last && i >= 2) {
        v[i] = 0;
        ++pad;
        continue;
      }
      if (pad > 0) return std::nullopt;  // data after padding
      v[i] = base64_value(c);
      if (v[i] < 0) return std::nullopt;
    }
    const std::uint32_t group = (static_cast<std::uint32_t>(v[0]) << 18) | (static_cast<std::uint32_t>(v[1]) << 12) |
                                (static_cast<std::uint32_t>(v[2]) << 6) | static_cast<std::uint32_t>(v[3]);
    // Bits beyond the data must be zero, so that each byte string has one spelling.
    if (pad == 1 && (group & 0xFF) != 0) return std::nullopt;
    if (pad == 2 && (group & 0xFFFF) != 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(group));
  }
  return out;
}

bool verify_signature(std::string_view public_key, Bytes message, std::string_view signature) {
  auto key = decode_base64(utf8::trim_white_space(public_key));
  auto sig = decode_base64(utf8::trim_white_space(signature));
  if (!key || !sig || key->size() != 32 || sig->size() != 64) return false;
  // RFC 8032 5.1.7: S must be below L, or one signature would have several spellings.
  if (!canonical_scalar(sig->data() + 32)) return false;

  static const std::uint8_t nothing = 0;
  const std::uint8_t* data = message.empty() ? &nothing : message.data();
  bool ok = false;
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key->data(), key->size()));
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(pkey ? EVP_MD_CTX_new() : nullptr);
  // Ed25519 signs the message itself: no digest is named, and the check is one shot.
  if (ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) == 1) {
    ok = EVP_DigestVerify(ctx.get(), sig->data(), sig->size(), data, message.size()) == 1;
  }
  // A refusal leaves reasons on this thread's queue; the TLS code reads that queue.
  if (!ok) ERR_clear_error();
  return ok;
}

boost::system::result<void, VerifyError> verify(const std::optional<std::string>& public_key, Bytes executable,
                                                std::string_view sha256, std::string_view signature) {
  const std::string actual = sha256_hex(executable);
  const std::string_view expected = utf8::trim_white_space(sha256);
  bool same = !actual.empty() && actual.size() == expected.size();
  for (std::size_t i = 0; same && i < actual.size(); ++i) {
    char c = expected[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    same = c == actual[i];
  }
  if (!same) return VerifyError::HashMismatch;
  if (!public_key || utf8::trim_white_space(*public_key).empty()) return VerifyError::NoPublicKey;
  if (!verify_signature(*public_key, executable, signature)) return VerifyError::BadSignature;
  return {};
}

}  // namespace pos_core::release
