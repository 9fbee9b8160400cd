#pragma once
// What the core's tests share: a temporary directory, an awaitable run to its end on a context
// of its own, and the PIN hash a paired device caches.

#include <argon2.h>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace pos_core::testing {

// A new directory under the system's temporary one, removed with all it holds.
struct TempDir {
  explicit TempDir(std::string_view prefix = "duvo-test") {
    std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::filesystem::path path;
};

// Runs the task on a context of its own until it ends; its exception is rethrown.
template <class T>
T run(boost::asio::awaitable<T> task) {
  boost::asio::io_context ctx;
  std::optional<T> out;
  boost::asio::co_spawn(ctx, std::move(task), [&](std::exception_ptr e, T v) {
    if (e) std::rethrow_exception(e);
    out = std::move(v);
  });
  ctx.run();
  return std::move(*out);
}

// An Argon2id hash of the PIN, cheap enough for tests.
inline std::string argon2_hash(std::string_view pin) {
  static constexpr char salt[] = "duvo-test-salt";
  char encoded[256];
  EXPECT_EQ(argon2id_hash_encoded(1, 64, 1, pin.data(), pin.size(), salt, sizeof salt - 1, 32, encoded,
                                  sizeof encoded),
            ARGON2_OK);
  return encoded;
}

}  // namespace pos_core::testing
