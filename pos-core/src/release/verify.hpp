#pragma once
// Checking a downloaded release: its SHA-256 digest and its Ed25519 signature over the whole
// executable, against the release public key of the operating-system image.

#include <boost/system/result.hpp>

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pos_core::release {

using Bytes = std::span<const std::uint8_t>;

// Why a release was refused.
enum class VerifyError {
  HashMismatch,
  BadSignature,
  NoPublicKey,
};

// The display text, the same in the log and for staff.
std::string_view text(VerifyError e) noexcept;
std::ostream& operator<<(std::ostream& os, VerifyError e);

// The SHA-256 digest as 64 lower-case hexadecimal digits.
std::string sha256_hex(Bytes bytes);

// Standard Base64 (RFC 4648 alphabet with "+" and "/") in its canonical form only: a length
// that is a multiple of 4, "=" only as the final padding, and zero bits in what the last
// character holds beyond the data. Anything else, white space included, is none.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

// Whether `signature` (Base64 of 64 bytes) is a valid Ed25519 signature of `message` under
// `public_key` (Base64 of 32 bytes), as RFC 8032 verifies it: a scalar S that is not below
// the group order is refused. White space around either text is ignored; a text that does
// not decode, or decodes to the wrong length, gives false.
bool verify_signature(std::string_view public_key, Bytes message, std::string_view signature);

// The digest first (white space around the expected one ignored, letter case too), then the
// key's presence, then the signature: a wrong digest is HashMismatch even without a key.
boost::system::result<void, VerifyError> verify(const std::optional<std::string>& public_key, Bytes executable,
                                                std::string_view sha256, std::string_view signature);

}  // namespace pos_core::release
