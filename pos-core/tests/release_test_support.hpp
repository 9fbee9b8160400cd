/*
 * Gives the release tests a scratch directory per process and per instance, plain whole-file read
 * and write helpers, and an Ed25519 key pair made with OpenSSL for each test. The key pair signs
 * any message and gives its public key both as raw bytes and as padded standard Base64. A test
 * builds a KeyPair, takes public_base64() as the key text and sign() as the signature text, and
 * hands both to the verifier. ScratchDir owns the files a test writes and reads back with the
 * helpers.
 */
#pragma once
// What the release tests share: a scratch releases directory and an Ed25519 key pair made
// for the test, with Base64 texts as the cloud and the image carry them.

#include "release/verify.hpp"

#include <openssl/evp.h>

#include <fmt/format.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace pos_core::release::testing {

// A directory of its own below the temporary directory, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir() {
    // Every ScratchDir in the process shares this counter, and fetch_add gives each one its own
    // suffix. The pid keeps test processes running at the same time apart, so the second directory
    // made by pid 4242 is release_test_4242_1.
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            fmt::format("release_test_{}_{}", ::getpid(), counter.fetch_add(1));
    // A directory left over from an earlier run that reused the same pid is emptied, so each
    // instance starts with nothing in it.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    // The error_code overload keeps the destructor from throwing, so a failed removal is ignored.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // Copying is deleted so two objects can never remove the same directory.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& p) {
  // Binary mode returns the bytes unchanged. A file that cannot be opened leaves the stream
  // failed, so the iterators compare equal at once and the result is an empty string.
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& p, std::string_view bytes) {
  // Missing parent directories are created first, and trunc replaces any earlier contents.
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Views the string's own bytes without copying them, so the result is valid only while s's storage
// lives.
inline Bytes as_bytes(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

inline std::string base64(const std::vector<std::uint8_t>& bytes) {
  // Each started 3-byte group takes 4 characters, plus one for the NUL that EVP_EncodeBlock
  // writes. For 32 bytes that is 4*11+1 = 45, and n is 44. Empty input gives a 1-byte buffer, n =
  // 0 and "".
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

class KeyPair {
 public:
  // EVP_PKEY_Q_keygen returns null on failure, and the constructor turns that into an exception.
  KeyPair() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {
    if (!key_) throw std::runtime_error("Ed25519 key generation failed");
  }

  std::vector<std::uint8_t> public_raw() const {
    // len goes in as the buffer size and comes back as the length written. Anything other than
    // exactly 32 bytes is refused.
    std::vector<std::uint8_t> raw(32);
    std::size_t len = raw.size();
    if (EVP_PKEY_get_raw_public_key(key_.get(), raw.data(), &len) != 1 || len != 32)
      throw std::runtime_error("no raw public key");
    return raw;
  }
  std::string public_base64() const { return base64(public_raw()); }

  std::vector<std::uint8_t> sign_raw(std::string_view message) const {
    // The deleter frees the context on every path out, including the throw below.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    std::vector<std::uint8_t> sig(64);
    std::size_t len = sig.size();
    // Ed25519 signs in one shot: no digest is named (nullptr), and EVP_DigestSign covers the whole
    // message at once instead of an update/final pair. It must produce exactly 64 bytes.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
        EVP_DigestSign(ctx.get(), sig.data(), &len, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1 ||
        len != 64)
      throw std::runtime_error("Ed25519 signing failed");
    return sig;
  }
  std::string sign(std::string_view message) const { return base64(sign_raw(message)); }

 private:
  // Deleter that lets unique_ptr release the key with EVP_PKEY_free.
  struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  };
  std::unique_ptr<EVP_PKEY, Free> key_;
};

}  // namespace pos_core::release::testing
