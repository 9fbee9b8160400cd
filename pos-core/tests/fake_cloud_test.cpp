// The fake cloud server that the client tests stand on: what it does when a handler throws,
// its escaping, its live stream feeds, dropped and refused connections, and answers written
// whole.

#include "api/client.hpp"
#include "api_test_support.hpp"

#include "fake_cloud.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

namespace asio = boost::asio;
using namespace pos_core::api;
using fake_cloud::Feed;
using fake_cloud::Reply;
using pos_core::api::testing::make_client;
using pos_core::api::testing::Messages;
using pos_core::api::testing::Runner;
using pos_core::api::testing::StreamReader;
using Ms = std::chrono::milliseconds;

template <class Pred>
bool eventually(Pred pred) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(Ms{1});
  }
  return true;
}

TEST(FakeCloudServer, HandlerThatThrowsIsAnswered500NotANetworkError) {
  fake_cloud::Server server;
  // The thrown message holds quotes, so the expected error below also checks that they reach the
  // client unchanged inside the 500 answer the server makes for a throwing handler.
  server.on("QUERY", "/api/v1/pos/snapshot", [](const auto&) -> Reply { throw std::runtime_error("broken \"state\""); });
  Runner runner;
  auto client = make_client(server.base_url());
  auto r = runner.run(client.send_text(client.request(Method::Query, "/pos/snapshot", "tok", "{}")));
  ASSERT_FALSE(r);
  // The message is the handler's text after "the handler threw: ", under the code HANDLER_THREW,
  // and arrives as an API error rather than a network one.
  EXPECT_EQ(r.error(), ApiError::api(500, "HANDLER_THREW", "the handler threw: broken \"state\""));
}

TEST(FakeCloudServer, EnvelopesAreJsonEscaped) {
  fake_cloud::Server server;
  // The message mixes a quote, a backslash, a newline, a tab, the byte 0x01 and non-ASCII letters,
  // and the code holds a quote too; the equality below shows each survives being written into the
  // envelope and read back.
  const std::string message = "a \"quoted\" \\ line\nand a tab\t\x01 çok";
  server.on("POST", "/api/v1/pos/heartbeat", Reply::envelope(409, "C\"ODE", message));
  Runner runner;
  auto client = make_client(server.base_url());
  auto r = runner.run(client.send_text(client.request(Method::Post, "/pos/heartbeat", "tok", "{}")));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), ApiError::api(409, "C\"ODE", message));
}

TEST(FakeCloudServer, FeedIsWrittenLiveUntilEitherEndStops) {
  fake_cloud::Server server;
  auto feed = std::make_shared<Feed>();
  server.on("QUERY", "/api/v1/pos/events", [feed](const auto&) { return Reply::live_stream(feed); });
  auto client = make_client(server.base_url());
  {
    StreamReader reader(client, std::nullopt);
    ASSERT_EQ(reader.next_text(), "Opened");
    // Frames are pushed only after the server reports the feed attached to this request.
    ASSERT_TRUE(eventually([&] { return feed->attached(); }));
    for (int i = 1; i <= 3; ++i) {
      // Each push is one event frame, a data line ended by a blank line; for i = 2 the reader
      // reports it as "Event e-2".
      ASSERT_TRUE(feed->push(fmt::format(R"(data: {{"id":"e-{}","type":"t","version":1,"data":null}})" "\n\n", i)));
      EXPECT_EQ(reader.next_text(), fmt::format("Event e-{}", i));
    }
    // Closing the feed from the server side ends the body: the reader gets no more messages and
    // the stream result is the network error "stream ended".
    feed->close();
    // The body ends cleanly after what was queued.
    EXPECT_EQ(reader.rest(), Messages{});
    EXPECT_EQ(reader.result().error(), ApiError::network("stream ended"));
  }
  // Leaving the block destroyed the reader; the closed feed reports ended and refuses a later push
  // by returning false.
  EXPECT_TRUE(feed->ended());
  EXPECT_FALSE(feed->push("data: late\n\n"));

  // The client going away ends a feed too.
  auto second = std::make_shared<Feed>();
  // The same route is registered again with a second feed, so the next stream request is answered
  // from it.
  server.on("QUERY", "/api/v1/pos/events", [second](const auto&) { return Reply::live_stream(second); });
  {
    StreamReader reader(client, std::nullopt);
    ASSERT_EQ(reader.next_text(), "Opened");
    ASSERT_TRUE(eventually([&] { return second->attached(); }));
  }
  // Here only the reader going away ends the stream, so the feed's end and the server's connection
  // count are polled until they follow.
  EXPECT_TRUE(eventually([&] { return second->ended(); }));
  EXPECT_TRUE(eventually([&] { return server.open_connections() == 0; }));
}

TEST(FakeCloudServer, ConnectionsAreDroppedAndRefusedOnDemand) {
  fake_cloud::Server server;
  server.on("QUERY", "/api/v1/pos/events", Reply::event_stream({}));
  server.on("QUERY", "/api/v1/pos/snapshot", Reply::json(200, "{}"));
  auto client = make_client(server.base_url());
  StreamReader reader(client, std::nullopt);
  ASSERT_EQ(reader.next_text(), "Opened");
  // The open stream is the one connection the server holds at this point.
  EXPECT_EQ(server.open_connections(), 1u);
  // Dropping the connection ends the stream with no further messages and with a network error, not
  // an API error.
  server.drop_connections();
  EXPECT_EQ(reader.rest(), Messages{});
  EXPECT_TRUE(reader.result().error().is_network());

  Runner runner;
  // While refusing, a plain request fails as a network error; once refusing is turned off the same
  // request succeeds again.
  server.refuse_connections(true);
  auto refused = runner.run(client.send_text(client.request(Method::Query, "/pos/snapshot", "tok", "{}")));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is_network());
  server.refuse_connections(false);
  EXPECT_TRUE(runner.run(client.send_text(client.request(Method::Query, "/pos/snapshot", "tok", "{}"))));
}

TEST(FakeCloudServer, AnswerAndTrailingBytesGoOutInOneWrite) {
  fake_cloud::Server server;
  Reply reply = Reply::json(200, R"({"a":1})");
  // The trailing bytes are appended after the JSON body of the answer.
  reply.trailing = "TRAILING";
  server.on("GET", "/x", reply);
  asio::io_context ioc;
  asio::ip::tcp::socket socket(ioc);
  // A raw socket instead of the client, so the bytes are seen exactly as the server writes them.
  socket.connect({asio::ip::make_address("127.0.0.1"), server.port()});
  asio::write(socket, asio::buffer(std::string("GET /x HTTP/1.1\r\nHost: x\r\n\r\n")));
  // One read gets all of it: a client that reuses the connection never meets the trailing
  // bytes later, on its next request.
  char buf[4096];
  // A single read_some: the checks need the status line at the start and the 7-byte body followed
  // by the 8 trailing bytes, 15 in all, at the end.
  const std::size_t n = socket.read_some(asio::buffer(buf));
  const std::string got(buf, n);
  EXPECT_EQ(got.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << got;
  EXPECT_EQ(got.substr(got.size() - 15), R"({"a":1}TRAILING)") << got;
}

}  // namespace
