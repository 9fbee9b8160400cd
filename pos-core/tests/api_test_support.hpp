#pragma once
// What the cloud-client tests share: running one coroutine to completion, a client, and an
// event-stream reader on a runtime of its own.

#include "api/client.hpp"
#include "async/mailbox.hpp"
#include "events.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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

// A stream message as a short text, so that sequences compare and print plainly.
inline std::string text(const events::StreamMessage& m) {
  struct {
    std::string operator()(const events::Opened&) const { return "Opened"; }
    std::string operator()(const events::Event& e) const { return "Event " + e.envelope.id; }
    std::string operator()(const events::Resync&) const { return "Resync"; }
    std::string operator()(const events::Closed& c) const { return "Closed " + c.reason; }
    std::string operator()(const events::Idle&) const { return "Idle"; }
  } visit;
  return std::visit(visit, m);
}

using Messages = std::vector<std::string>;

// One event-stream reader on a runtime of two worker threads, as in the till; the test thread
// is the session and takes its messages.
class StreamReader {
 public:
  static constexpr auto patience = std::chrono::seconds(20);

  StreamReader(ApiClient client, std::string token, std::optional<std::string> last_event_id,
               events::StreamOptions options = {})
      : abort_(options.abort) {
    auto [tx, rx] = async::bounded_channel<events::StreamMessage>(events::queue_capacity);
    rx_.emplace(std::move(rx));
    auto done = std::make_shared<std::promise<Result<void>>>();
    result_ = done->get_future();
    boost::asio::co_spawn(ioc_,
                          events::run_stream(std::move(client), std::move(token), std::move(last_event_id),
                                             std::move(tx), std::move(options)),
                          [done](std::exception_ptr e, Result<void> r) {
                            if (e) r = ApiError::network("threw");
                            done->set_value(std::move(r));
                          });
    for (auto& t : threads_) t = std::thread([this] { ioc_.run(); });
  }
  StreamReader(ApiClient client, std::optional<std::string> last_event_id, events::StreamOptions options = {})
      : StreamReader(std::move(client), "tok", std::move(last_event_id), std::move(options)) {}

  ~StreamReader() {
    abort_.abort();
    if (result_.valid()) result_.wait_for(patience);
    work_.reset();
    ioc_.stop();
    for (auto& t : threads_) t.join();
  }

  // The next message, or none once the reader has ended and the queue is empty.
  std::optional<events::StreamMessage> next() {
    const auto give_up = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < give_up) {
      const bool gone = rx_->senders_gone();
      if (auto m = rx_->try_pop()) return m;
      if (gone) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "no message and the reader did not end";
    return std::nullopt;
  }
  std::string next_text() {
    auto m = next();
    return m ? text(*m) : "end";
  }
  // The next message that is not Idle.
  std::string next_busy() {
    std::string t = next_text();
    while (t == "Idle") t = next_text();
    return t;
  }
  // Every message until the queue closes.
  Messages rest() {
    Messages out;
    while (auto m = next()) out.push_back(text(*m));
    return out;
  }

  // The reader's outcome; waits for it to end.
  Result<void> result() {
    if (result_.wait_for(patience) != std::future_status::ready) {
      ADD_FAILURE() << "the reader did not end";
      return ApiError::network("still running");
    }
    return result_.get();
  }

  void abort() { abort_.abort(); }
  void drop_receiver() { rx_.reset(); }

 private:
  AbortHandle abort_;
  boost::asio::io_context ioc_{2};
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_{ioc_.get_executor()};
  std::optional<async::Receiver<events::StreamMessage>> rx_;
  std::future<Result<void>> result_;
  std::thread threads_[2];
};

}  // namespace pos_core::api::testing
