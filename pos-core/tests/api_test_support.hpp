#pragma once
// What the cloud-client tests share: running one coroutine to completion, and a client.

#include "api/client.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace pos_core::api::testing {

// Runs a coroutine to completion on a single-threaded io_context. Timers of an answer
// still being read (its total time-out) stay pending until the next run.
class Runner {
 public:
  template <class T>
  T run(boost::asio::awaitable<T> aw) {
    std::optional<T> out;
    boost::asio::co_spawn(
        ioc,
        [&]() -> boost::asio::awaitable<void> {
          out.emplace(co_await std::move(aw));
          ioc.stop();
        },
        [](std::exception_ptr e) {
          if (e) std::rethrow_exception(e);
        });
    ioc.restart();
    ioc.run();
    return std::move(*out);
  }

  boost::asio::io_context ioc;
};

inline ApiClient make_client(const std::string& address, ClientOptions options = {}) {
  auto c = ApiClient::create(address, std::move(options));
  if (!c) throw std::runtime_error(c.error());
  return *c;
}

}  // namespace pos_core::api::testing
