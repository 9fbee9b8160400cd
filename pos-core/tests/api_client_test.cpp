// The cloud client against the fake cloud on 127.0.0.1: URLs, headers, the mapping of
// answers to errors, time-outs, TLS, connection reuse and streamed bodies.

#include "api/client.hpp"
#include "api_test_support.hpp"
#include "api/error.hpp"

#include "json/record.hpp"

#include "fake_cloud.hpp"
#include "pki.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include <unistd.h>

namespace probe {

// A small record standing for the answers of the calls.
struct Probe {
  std::string id;
  bool operator==(const Probe&) const = default;
};
POS_JSON_RECORD(Probe);
POS_JSON_DEFINE_RECORD(Probe, pos_core::json::record<Probe>("struct Probe", pos_core::json::field("id", &Probe::id)))

}  // namespace probe

namespace {

namespace asio = boost::asio;
using probe::Probe;
using namespace pos_core::api;
using fake_cloud::Piece;
using fake_cloud::Reply;
using ::testing::HasSubstr;
using Ms = std::chrono::milliseconds;

using pos_core::api::testing::make_client;
using pos_core::api::testing::Runner;

class ApiClientTest : public ::testing::Test {
 protected:
  Result<std::string> send(const ApiClient& c, Request r) { return runner.run(c.send_text(std::move(r))); }
  Result<std::string> query(const ApiClient& c, std::string_view path = "/pos/snapshot") {
    return send(c, c.request(Method::Query, path, "tok", "{}"));
  }
  Result<Response> open(const ApiClient& c, Request r) { return runner.run(c.open(std::move(r))); }

  Runner runner;
  fake_cloud::Server server;
};

// ---- URLs ----

TEST(ApiClientUrl, TrailingSlashesAreTrimmedAndNothingElse) {
  struct Case {
    std::string address;
    std::string base;
  };
  const Case cases[] = {
      {"https://cloud.test", "https://cloud.test"},
      {"https://cloud.test/", "https://cloud.test"},
      {"https://cloud.test///", "https://cloud.test"},
      {"https://cloud.test/base/", "https://cloud.test/base"},
      {"https://cloud.test/ ", "https://cloud.test/ "},
      {" https://cloud.test", " https://cloud.test"},
      {"", ""},
      {"///", ""},
  };
  for (const auto& c : cases) {
    auto client = make_client(c.address);
    EXPECT_EQ(client.base_url(), c.base) << c.address;
    EXPECT_EQ(client.url("/pos/snapshot"), c.base + "/api/v1/pos/snapshot") << c.address;
  }
}

TEST_F(ApiClientTest, AddressPathIsKeptInFrontOfTheApi) {
  server.on("QUERY", "/base/api/v1/pos/snapshot", Reply::json(200, "{}"));
  auto client = make_client(server.base_url() + "/base//");
  ASSERT_TRUE(query(client));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/base/api/v1/pos/snapshot");
}

TEST_F(ApiClientTest, MalformedAddressesFailEveryCallAsNetwork) {
  const std::string addresses[] = {
      "",
      "cloud.test",
      "127.0.0.1:8080",
      "ftp://cloud.test",
      "http://",
      "https://user:secret@cloud.test",
      "http://cloud.test?x=1",
      server.base_url() + "/ ",
      // A port out of range must not wrap round to another (99999 would reach 34463).
      "http://127.0.0.1:99999",
      "http://127.0.0.1:" + std::to_string(65536 + server.port()),
      "http://127.0.0.1:0",
      "http://127.0.0.1:8o",
      "http://panel example.test",
  };
  for (const auto& a : addresses) {
    EXPECT_TRUE(server_address_fault(a)) << a;
    auto client = make_client(a);
    auto r = query(client);
    ASSERT_FALSE(r) << a;
    EXPECT_TRUE(r.error().is_network()) << a << ": " << r.error();
    auto g = open(client, client.start(Method::Get, "/duvo/latest.json"));
    ASSERT_FALSE(g) << a;
    EXPECT_TRUE(g.error().is_network()) << a;
  }
  EXPECT_EQ(server.connections(), 0u);
  for (const std::string& a : {server.base_url(), server.base_url() + "/", std::string("https://[::1]:65535/base")})
    EXPECT_EQ(server_address_fault(a), std::nullopt) << a;
}

// ---- requests on the wire ----

TEST_F(ApiClientTest, JsonCallCarriesItsHeadersAndQueryBody) {
  server.otherwise([](const auto&) { return Reply::json(200, "{}"); });
  auto client = make_client(server.base_url());
  ASSERT_TRUE(query(client, "/pos/snapshot"));
  ASSERT_TRUE(send(client, client.request(Method::Post, "/pos/pairing", std::nullopt, R"({"a":1})")));
  ASSERT_TRUE(send(client, client.request(Method::Put, "/pos/bills/b1/discount", "tok", "{}")));

  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 3u);
  for (const auto& r : reqs) {
    EXPECT_EQ(r.header("User-Agent"), "tarnwick-qr-pos/0.1.0");
    EXPECT_EQ(r.header_count("Accept"), 1u);
    EXPECT_EQ(r.header("Accept"), "application/json");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.header("Host"), fmt::format("127.0.0.1:{}", server.port()));
  }
  EXPECT_EQ(reqs[0].method, "QUERY");
  EXPECT_EQ(reqs[0].target, "/api/v1/pos/snapshot");
  EXPECT_EQ(reqs[0].body, "{}");
  EXPECT_EQ(reqs[0].header("Content-Length"), "2");
  EXPECT_EQ(reqs[0].header_count("Authorization"), 1u);
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer tok");

  EXPECT_EQ(reqs[1].method, "POST");
  EXPECT_EQ(reqs[1].body, R"({"a":1})");
  EXPECT_EQ(reqs[1].header_count("Authorization"), 0u);

  EXPECT_EQ(reqs[2].method, "PUT");
  EXPECT_EQ(reqs[2].header("Authorization"), "Bearer tok");
}

TEST_F(ApiClientTest, BareGetCarriesOnlyTheDefaultHeaders) {
  server.otherwise([](const auto&) { return Reply::json(200, "{}"); });
  auto client = make_client(server.base_url() + "/");
  auto catalog = client.start(Method::Get, "/duvo/latest.json");
  ASSERT_TRUE(open(client, catalog));
  auto download = client.start(Method::Get, "/api/v1/pos/releases/r1/binary");
  download.set_bearer("tok");
  ASSERT_TRUE(open(client, download));

  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].target, "/duvo/latest.json");
  EXPECT_EQ(reqs[0].header("Accept"), "*/*");
  EXPECT_EQ(reqs[0].header("User-Agent"), "tarnwick-qr-pos/0.1.0");
  EXPECT_EQ(reqs[0].header_count("Authorization"), 0u);
  EXPECT_EQ(reqs[0].header_count("Content-Type"), 0u);
  EXPECT_EQ(reqs[0].header_count("Content-Length"), 0u);
  EXPECT_EQ(reqs[0].body, "");
  EXPECT_EQ(reqs[1].header("Authorization"), "Bearer tok");
  EXPECT_EQ(reqs[1].header("Accept"), "*/*");
}

TEST_F(ApiClientTest, OwnAcceptReplacesTheJsonOne) {
  server.otherwise([](const auto&) { return Reply::json(200, "{}"); });
  auto client = make_client(server.base_url());
  auto r = client.request(Method::Query, "/pos/events", "tok", "{}");
  r.set_header("Accept", "text/event-stream").set_header("Last-Event-ID", "e-41");
  ASSERT_TRUE(open(client, r));
  auto rec = server.requests().at(0);
  EXPECT_EQ(rec.header_count("Accept"), 1u);
  EXPECT_EQ(rec.header("Accept"), "text/event-stream");
  EXPECT_EQ(rec.header("Last-Event-ID"), "e-41");
}

TEST_F(ApiClientTest, ControlCharactersInHeaderValuesFailBeforeSending) {
  server.otherwise([](const auto&) { return Reply::json(200, "{}"); });
  auto client = make_client(server.base_url());
  const std::string bad[] = {"a\r\nX-Evil: 1", "a\n", "a\r", std::string("a\0b", 3), "a\x7f", "a\x1f", "\x01"};
  for (const auto& value : bad) {
    auto by_token = send(client, client.request(Method::Query, "/pos/snapshot", value, "{}"));
    ASSERT_FALSE(by_token);
    EXPECT_TRUE(by_token.error().is_network());
    EXPECT_THAT(by_token.error().text(), ::testing::Not(HasSubstr(value)));

    auto r = client.request(Method::Query, "/pos/events", "tok", "{}");
    r.set_header("Last-Event-ID", value);
    auto by_header = open(client, std::move(r));
    ASSERT_FALSE(by_header);
    EXPECT_TRUE(by_header.error().is_network());
  }
  EXPECT_EQ(server.connections(), 0u);

  // A tab and bytes above ASCII are header text.
  ASSERT_TRUE(send(client, client.request(Method::Query, "/pos/snapshot", "a\tb\xc5\x9f", "{}")));
  EXPECT_EQ(server.requests().at(0).header("Authorization"), "Bearer a\tb\xc5\x9f");
}

TEST_F(ApiClientTest, IdsArePutIntoPathsAsOneSegment) {
  struct Case {
    std::string id;
    std::string segment;
  };
  const Case cases[] = {
      {"b-12_x~Z9", "b-12_x~Z9"},
      {"a/b", "a%2Fb"},
      {"..", "%2E%2E"},
      {"../admin", "%2E%2E%2Fadmin"},
      {"a b?c#d%", "a%20b%3Fc%23d%25"},
      {"\xc5\x9f", "%C5%9F"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(path_segment(c.id), c.segment) << c.id;

  server.on("QUERY", "/api/v1/pos/bills/{}", [](const fake_cloud::RecordedRequest& r) {
    return Reply::json(200, "[\"" + r.target + "\",\"" + r.params.at(0) + "\"]");
  });
  auto client = make_client(server.base_url());
  auto r = query(client, "/pos/bills/" + path_segment("../x?y=1"));
  ASSERT_TRUE(r) << r.error();
  // On the wire one encoded segment; the server decodes it back to the id.
  EXPECT_EQ(*r, "[\"/api/v1/pos/bills/%2E%2E%2Fx%3Fy%3D1\",\"../x?y=1\"]");
}

// ---- answers and errors ----

TEST_F(ApiClientTest, AnswersMapToBodyOrError) {
  struct Case {
    const char* name;
    Reply reply;
    std::optional<std::string> body;  // expected success
    std::optional<ApiError> error;    // expected failure
  };
  Reply interim = Reply::json(200, R"({"ok":true})");
  interim.interim = {100, 103};
  Reply redirect;
  redirect.status = 302;
  redirect.headers = {{"Location", "/api/v1/pos/elsewhere"}};
  Reply no_content;
  no_content.status = 204;

  const std::vector<Case> cases = {
      {"200", Reply::json(200, R"({"a":1})"), R"({"a":1})", {}},
      {"299", Reply::json(299, "[]"), "[]", {}},
      {"204 empty", no_content, "", {}},
      {"1xx interim answers are skipped", interim, R"({"ok":true})", {}},
      {"503 with envelope", Reply::envelope(503, "MAINTENANCE", "later"), {},
       ApiError::network("gateway 503 Service Unavailable")},
      {"502 html", Reply::html(502, "<html>bad</html>"), {}, ApiError::network("gateway 502 Bad Gateway")},
      {"504", Reply::json(504, ""), {}, ApiError::network("gateway 504 Gateway Timeout")},
      {"500 html", Reply::html(500, "<html><body>oops</body></html>"), {},
       ApiError::decode("status 500 Internal Server Error without envelope")},
      {"404 empty", Reply::json(404, ""), {}, ApiError::decode("status 404 Not Found without envelope")},
      {"599", Reply::json(599, "x"), {}, ApiError::decode("status 599 <unknown status code> without envelope")},
      {"302 is not followed", redirect, {}, ApiError::decode("status 302 Found without envelope")},
  };
  auto client = make_client(server.base_url());
  for (const auto& c : cases) {
    server.clear_requests();
    server.on("QUERY", "/api/v1/pos/snapshot", c.reply);
    auto r = query(client);
    if (c.body) {
      ASSERT_TRUE(r) << c.name << ": " << r.error();
      EXPECT_EQ(*r, *c.body) << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error(), *c.error) << c.name << ": " << r.error();
    }
    EXPECT_EQ(server.requests().size(), 1u) << c.name;
  }
}

TEST_F(ApiClientTest, SendReadsTheRecordOrTheEnvelope) {
  struct Case {
    const char* name;
    Reply reply;
    std::optional<Probe> record;
    std::optional<ApiError> error;  // exact error
    bool decode = false;            // a Decode error with the JSON reader's text
  };
  Reply no_content;
  no_content.status = 204;
  Reply redirect = Reply::envelope(302, "MOVED", "elsewhere");
  redirect.headers.push_back({"Location", "/api/v1/pos/other"});
  const std::vector<Case> cases = {
      {"record", Reply::json(200, R"({"id":"o1","extra":[1,{"x":null}]})"), Probe{"o1"}, {}},
      {"trailing white space", Reply::json(201, " {\"id\":\"o1\"} \r\n\t"), Probe{"o1"}, {}},
      {"trailing garbage", Reply::json(200, R"({"id":"o1"}x)"), {}, {}, true},
      {"two values", Reply::json(200, R"({"id":"o1"}{})"), {}, {}, true},
      {"empty 200", Reply::json(200, ""), {}, {}, true},
      {"204", no_content, {}, {}, true},
      {"envelope on a 200", Reply::envelope(200, "X", "y"), {}, {}, true},
      {"500 envelope", Reply::envelope(500, "INTERNAL", "Sunucu hatası"), {},
       ApiError::api(500, "INTERNAL", "Sunucu hatası")},
      {"401 device unauthorized", Reply::envelope(401, "DEVICE_UNAUTHORIZED", "Yetkisiz"), {},
       ApiError::api(401, "DEVICE_UNAUTHORIZED", "Yetkisiz")},
      {"3xx envelope is a refusal", redirect, {}, ApiError::api(302, "MOVED", "elsewhere")},
      {"extra keys at both levels", Reply::json(409, R"({"trace":1,"error":{"hint":"h","message":"m","code":"C"}})"),
       {}, ApiError::api(409, "C", "m")},
      {"array forms", Reply::json(422, R"([["C","m"]])"), {}, ApiError::api(422, "C", "m")},
      {"numeric code", Reply::json(400, R"({"error":{"code":7,"message":"m"}})"), {},
       ApiError::decode("status 400 Bad Request without envelope")},
      {"no message", Reply::json(403, R"({"error":{"code":"C"}})"), {},
       ApiError::decode("status 403 Forbidden without envelope")},
      {"envelope with garbage", Reply::json(500, R"({"error":{"code":"C","message":"m"}}<)"), {},
       ApiError::decode("status 500 Internal Server Error without envelope")},
      {"gateway with envelope", Reply::envelope(504, "C", "m"), {}, ApiError::network("gateway 504 Gateway Timeout")},
  };
  auto client = make_client(server.base_url());
  for (const auto& c : cases) {
    server.on("POST", "/api/v1/pos/heartbeat", c.reply);
    auto r = runner.run(client.send<Probe>(client.request(Method::Post, "/pos/heartbeat", "tok", "{}")));
    if (c.record) {
      ASSERT_TRUE(r) << c.name << ": " << r.error();
      EXPECT_EQ(*r, *c.record) << c.name;
    } else if (c.decode) {
      ASSERT_FALSE(r) << c.name;
      EXPECT_TRUE(r.error().is_decode()) << c.name << ": " << r.error();
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error(), *c.error) << c.name << ": " << r.error();
    }
  }
}

TEST(ErrorEnvelope, ReadsByTheRecordRules) {
  EXPECT_EQ(read_error_envelope(R"({"error":{"code":"A","message":""}})"), (ErrorEnvelope{{"A", ""}}));
  EXPECT_EQ(read_error_envelope(R"([{"message":"m","code":"A"}])"), (ErrorEnvelope{{"A", "m"}}));
  for (const char* bad : {"", "null", "{}", R"({"error":null})", R"({"error":{"code":"A","message":null}})",
                          R"({"error":{"code":"A","code":"B","message":"m"}})", R"([["A"]])", R"([["A","m","x"]])",
                          "<html></html>"}) {
    EXPECT_EQ(read_error_envelope(bad), std::nullopt) << bad;
  }
}

TEST_F(ApiClientTest, BrokenBodiesAreNetworkErrors) {
  Reply cut = Reply::json(200, std::string(1000, 'x'));
  cut.cut_after = 10;
  Reply cut_chunked = Reply::json(200, "");
  cut_chunked.framing = Reply::Framing::Chunked;
  cut_chunked.pieces = {{Ms{0}, "{\"a\":"}, {Ms{0}, "1}"}};
  cut_chunked.cut_after = 6;
  Reply garbled;
  garbled.raw = "HTTP/1.1 200 OK\r\nContent-Length: nope\r\n\r\n{}";
  Reply not_http;
  not_http.raw = "SSH-2.0-OpenSSH_9.2\r\n";
  not_http.after = Reply::After::Close;

  std::vector<Reply> replies{cut, cut_chunked, garbled, not_http};
  // Broken chunked framing: a size that is no number, one too large for its data, data not
  // ended by CR LF, a size beyond 64 bits.
  for (const char* chunks : {"zz\r\n{}\r\n0\r\n\r\n", "5\r\n{}\r\n0\r\n\r\n", "2\r\n{}XX0\r\n\r\n",
                             "1ffffffffffffffff\r\n{}\r\n0\r\n\r\n"}) {
    Reply bad;
    bad.raw = std::string("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n") +
              chunks;
    bad.after = Reply::After::Close;
    replies.push_back(bad);
  }

  auto client = make_client(server.base_url());
  for (const Reply& reply : replies) {
    server.on("QUERY", "/api/v1/pos/snapshot", reply);
    auto r = query(client);
    ASSERT_FALSE(r) << reply.raw.value_or("");
    EXPECT_TRUE(r.error().is_network()) << r.error();
  }
}

TEST_F(ApiClientTest, ChunkedAndUntilCloseBodiesReadWhole) {
  Reply chunked = Reply::json(200, "");
  chunked.framing = Reply::Framing::Chunked;
  chunked.pieces = {{Ms{0}, "{\"a\""}, {Ms{20}, ":"}, {Ms{0}, "1}"}};
  Reply until_close = chunked;
  until_close.framing = Reply::Framing::UntilClose;

  auto client = make_client(server.base_url());
  for (const Reply& reply : {chunked, until_close}) {
    server.on("QUERY", "/api/v1/pos/snapshot", reply);
    auto r = query(client);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, R"({"a":1})");
  }
}

TEST_F(ApiClientTest, TimeOutsAreNetworkErrors) {
  ClientOptions options;
  options.timeouts.json = Ms{300};
  auto client = make_client(server.base_url(), options);

  Reply slow_body = Reply::json(200, "");
  slow_body.pieces = {{Ms{0}, "{\"a\":"}, {Ms{5000}, "1}"}};
  Reply slow_head = Reply::json(200, "{}");
  slow_head.head_delay = Ms{5000};
  for (const Reply& reply : {slow_body, slow_head}) {
    server.on("QUERY", "/api/v1/pos/snapshot", reply);
    auto r = query(client);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), ApiError::network("request timed out"));
  }
}

TEST_F(ApiClientTest, ConnectTimeOutCoversTheTlsHandshake) {
  // A listener that never answers: TCP connects through the backlog, the handshake never ends.
  asio::io_context other;
  asio::ip::tcp::acceptor silent(other, {asio::ip::make_address("127.0.0.1"), 0});
  ClientOptions options;
  options.timeouts.connect = Ms{200};
  auto client = make_client(fmt::format("https://127.0.0.1:{}", silent.local_endpoint().port()), options);
  auto r = query(client);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), ApiError::network("connection set-up timed out"));
}

TEST_F(ApiClientTest, RefusedConnectionIsANetworkError) {
  asio::io_context other;
  std::uint16_t port;
  {
    asio::ip::tcp::acceptor closed(other, {asio::ip::make_address("127.0.0.1"), 0});
    port = closed.local_endpoint().port();
  }
  auto client = make_client(fmt::format("http://127.0.0.1:{}", port));
  auto r = query(client);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is_network());
  EXPECT_THAT(r.error().text(), HasSubstr("refused"));
}

TEST_F(ApiClientTest, JsonBodiesAreBoundedButDownloadsAreNot) {
  const std::string big(9u << 20, 'z');  // above Beast's default 8 MB cap
  server.on("QUERY", "/api/v1/pos/snapshot", Reply::json(200, big));
  server.on("GET", "/api/v1/pos/releases/{}/binary", Reply::json(200, big));

  ClientOptions options;
  options.json_body_limit = 1u << 20;
  auto client = make_client(server.base_url(), options);
  auto json = query(client);
  ASSERT_FALSE(json);
  EXPECT_TRUE(json.error().is_network());

  auto download = client.start(Method::Get, "/api/v1/pos/releases/r1/binary");
  download.set_timeout(client.timeouts().download);
  auto head = open(client, download);
  ASSERT_TRUE(head) << head.error();
  auto body = runner.run(head->read_all());
  ASSERT_TRUE(body) << body.error();
  EXPECT_EQ(body->size(), big.size());

  auto file = std::filesystem::temp_directory_path() / fmt::format("api_client_test_{}.bin", ::getpid());
  auto head2 = open(client, client.start(Method::Get, "/api/v1/pos/releases/r1/binary"));
  ASSERT_TRUE(head2);
  auto written = runner.run(head2->write_to(file));
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, big.size());
  EXPECT_EQ(std::filesystem::file_size(file), big.size());
  std::filesystem::remove(file);

  // The default JSON limit takes the same 9 MB.
  auto roomy = make_client(server.base_url());
  auto ok = query(roomy);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->size(), big.size());
}

// ---- connection reuse ----

TEST_F(ApiClientTest, KeepAliveReusesOneConnection) {
  server.otherwise([](const auto&) { return Reply::json(200, "{}"); });
  auto client = make_client(server.base_url());
  auto copy = client;  // copies share the pool
  ASSERT_TRUE(query(client));
  ASSERT_TRUE(query(copy));
  ASSERT_TRUE(query(client));
  EXPECT_EQ(server.connections(), 1u);
}

TEST_F(ApiClientTest, StaleKeepAliveConnectionIsRetriedOnceOnANewOne) {
  // The server takes the second request of every connection and closes without answering.
  server.on("POST", "/api/v1/pos/heartbeat", [](const fake_cloud::RecordedRequest& r) {
    Reply reply = Reply::json(200, R"({"n":1})");
    reply.no_answer = r.index_on_connection > 0;
    return reply;
  });
  auto client = make_client(server.base_url());
  auto beat = [&] { return send(client, client.request(Method::Post, "/pos/heartbeat", "tok", "{}")); };
  ASSERT_TRUE(beat());
  auto second = beat();
  ASSERT_TRUE(second) << second.error();
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[1].connection, 1u);
  EXPECT_EQ(reqs[2].connection, 2u);
  EXPECT_EQ(reqs[2].index_on_connection, 0u);
}

TEST_F(ApiClientTest, ConnectionsThatCannotCarryAnotherRequestAreNotReused) {
  Reply silent_close = Reply::json(200, "{}");
  silent_close.after = Reply::After::CloseSilently;
  Reply announced_close = Reply::json(200, "{}");
  announced_close.after = Reply::After::Close;
  Reply trailing_garbage = Reply::json(200, "{}");
  trailing_garbage.trailing = "HTTP/1.1 200 OK\r\n";  // bytes after the answer
  Reply gateway = Reply::json(503, std::string(100000, 'x'));  // body left unread

  for (const Reply& first : {silent_close, announced_close, trailing_garbage, gateway}) {
    fake_cloud::Server fresh;
    fresh.script("QUERY", "/api/v1/pos/snapshot", {first, Reply::json(200, R"({"second":1})")});
    auto client = make_client(fresh.base_url());
    (void)query(client);
    auto r = query(client);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, R"({"second":1})");
    EXPECT_EQ(fresh.connections(), 2u);
  }
}

TEST_F(ApiClientTest, NoRetryOnANewConnectionOrAfterPartOfTheAnswer) {
  // A new connection closed without an answer.
  Reply none = Reply::json(200, "{}");
  none.no_answer = true;
  server.on("QUERY", "/api/v1/pos/snapshot", none);
  auto client = make_client(server.base_url());
  auto r = query(client);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is_network());
  EXPECT_EQ(server.requests().size(), 1u);

  // A reused connection on which part of the answer arrived.
  server.clear_requests();
  server.on("POST", "/api/v1/pos/heartbeat", [](const fake_cloud::RecordedRequest& rec) {
    Reply reply = Reply::json(200, "{}");
    if (rec.index_on_connection > 0) reply.raw = "HTTP/1.1 20";
    if (rec.index_on_connection > 0) reply.after = Reply::After::Close;
    return reply;
  });
  auto other = make_client(server.base_url());
  ASSERT_TRUE(send(other, other.request(Method::Post, "/pos/heartbeat", "tok", "{}")));
  auto partial = send(other, other.request(Method::Post, "/pos/heartbeat", "tok", "{}"));
  ASSERT_FALSE(partial);
  EXPECT_TRUE(partial.error().is_network());
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST(ApiClientConcurrency, CallsFromTwoThreadsShareThePool) {
  fake_cloud::Server server;
  server.otherwise([](const fake_cloud::RecordedRequest& r) { return Reply::json(200, "\"" + r.path + "\""); });
  auto client = make_client(server.base_url());
  asio::io_context ioc;
  std::atomic<int> ok{0};
  for (int i = 0; i < 32; ++i) {
    asio::co_spawn(
        ioc,
        [&, i]() -> asio::awaitable<void> {
          for (int k = 0; k < 4; ++k) {
            auto path = fmt::format("/pos/bills/{}-{}", i, k);
            auto r = co_await client.send_text(client.request(Method::Query, path, "tok", "{}"));
            if (r && *r == "\"/api/v1" + path + "\"") ++ok;
          }
        },
        asio::detached);
  }
  std::thread t([&] { ioc.run(); });
  ioc.run();
  t.join();
  EXPECT_EQ(ok.load(), 128);
  EXPECT_LE(server.connections(), 32u);
}

TEST(ApiClientLifetime, ClientMayOutliveTheIoContextOfItsConnections) {
  fake_cloud::Server server;
  server.otherwise([](const auto&) { return Reply::json(200, "{}"); });
  auto client = make_client(server.base_url());
  for (int round = 0; round < 2; ++round) {
    Runner runner;  // a pooled connection is left on it
    auto r = runner.run(client.send_text(client.request(Method::Query, "/pos/snapshot", "tok", "{}")));
    ASSERT_TRUE(r) << r.error();
  }
  EXPECT_EQ(server.connections(), 2u);
}

// ---- streamed bodies ----

TEST_F(ApiClientTest, StreamDeliversPiecesAsTheyArriveAndAbortsFromAnotherThread) {
  server.on("QUERY", "/api/v1/pos/events", Reply::event_stream({{Ms{0}, ": hello\n\n"}, {Ms{30}, "data: 1\n\n"}}));
  auto client = make_client(server.base_url());
  auto req = client.request(Method::Query, "/pos/events", "tok", "{}");
  req.set_header("Accept", "text/event-stream");
  auto head = open(client, req);
  ASSERT_TRUE(head) << head.error();
  EXPECT_EQ(head->status(), 200);
  EXPECT_EQ(head->header("content-type"), "text/event-stream");

  // The server holds the body open: both pieces arrive while it has not ended.
  std::string got;
  while (got.size() < std::string(": hello\n\ndata: 1\n\n").size()) {
    auto c = runner.run(head->next_chunk());
    ASSERT_TRUE(c) << c.error();
    ASSERT_TRUE(c->has_value());
    got += **c;
  }
  EXPECT_EQ(got, ": hello\n\ndata: 1\n\n");

  auto handle = head->abort_handle();
  std::thread aborter([handle] {
    std::this_thread::sleep_for(Ms{50});
    handle.abort();
  });
  auto c = runner.run(head->next_chunk());
  aborter.join();
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error(), ApiError::network("aborted"));
}

TEST_F(ApiClientTest, CancellingTheAwaitingTaskEndsAPendingRead) {
  using namespace boost::asio::experimental::awaitable_operators;
  server.on("QUERY", "/api/v1/pos/events", Reply::event_stream({}));
  auto client = make_client(server.base_url());
  auto head = open(client, client.request(Method::Query, "/pos/events", "tok", "{}"));
  ASSERT_TRUE(head);
  auto raced = runner.run([&]() -> asio::awaitable<std::size_t> {
    asio::steady_timer timer(co_await asio::this_coro::executor, Ms{50});
    auto r = co_await (head->next_chunk() || timer.async_wait(asio::use_awaitable));
    co_return r.index();
  }());
  EXPECT_EQ(raced, 1u);
  // The connection was given up with the read.
  auto after = runner.run(head->next_chunk());
  ASSERT_FALSE(after);
  EXPECT_TRUE(after.error().is_network());
}

TEST_F(ApiClientTest, CancellingACallAtAnyStepEndsItWithoutAThrow) {
  using namespace boost::asio::experimental::awaitable_operators;
  server.otherwise([](const auto&) { return Reply::json(200, std::string(200000, 'x')); });
  auto client = make_client(server.base_url());
  for (int delay_us : {0, 0, 50, 100, 200, 400, 800, 1600, 3200}) {
    auto index = runner.run([&]() -> asio::awaitable<std::size_t> {
      asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::microseconds(delay_us));
      auto r = co_await (client.send_text(client.request(Method::Query, "/pos/snapshot", "tok", "{}")) ||
                         timer.async_wait(asio::use_awaitable));
      co_return r.index();
    }());
    EXPECT_LE(index, 1u);
  }
  // The client still works afterwards.
  auto r = query(client);
  ASSERT_TRUE(r) << r.error();
}

TEST_F(ApiClientTest, AbortReachesACallStillWaitingForItsHead) {
  Reply slow = Reply::json(200, "{}");
  slow.head_delay = Ms{10000};
  server.on("QUERY", "/api/v1/pos/events", slow);
  auto client = make_client(server.base_url());
  AbortHandle handle;
  auto req = client.request(Method::Query, "/pos/events", "tok", "{}");
  req.set_abort(handle);

  asio::steady_timer timer(runner.ioc, Ms{50});
  timer.async_wait([handle](auto) { handle.abort(); });
  auto r = open(client, req);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), ApiError::network("aborted"));

  // An aborted handle stops the call before it starts.
  auto again = client.request(Method::Query, "/pos/events", "tok", "{}");
  again.set_abort(handle);
  auto r2 = open(client, again);
  ASSERT_FALSE(r2);
  EXPECT_EQ(r2.error(), ApiError::network("aborted"));
}

TEST_F(ApiClientTest, StreamEndIsSeenAsTheEndOfTheBody) {
  server.on("QUERY", "/api/v1/pos/events", Reply::event_stream({{Ms{0}, "data: 1\n\n"}}, true));
  auto client = make_client(server.base_url());
  auto head = open(client, client.request(Method::Query, "/pos/events", "tok", "{}"));
  ASSERT_TRUE(head);
  auto first = runner.run(head->next_chunk());
  ASSERT_TRUE(first && first->has_value());
  EXPECT_EQ(**first, "data: 1\n\n");
  auto end = runner.run(head->next_chunk());
  ASSERT_TRUE(end) << end.error();
  EXPECT_FALSE(end->has_value());
}

// ---- TLS ----

class ApiClientTlsTest : public ::testing::Test {
 protected:
  ClientOptions trusting(const fake_cloud::TestCa& ca) {
    ClientOptions o;
    o.extra_root_certificates = {ca.certificate_pem()};
    return o;
  }
  Result<std::string> query(const ApiClient& c) {
    return runner.run(c.send_text(c.request(Method::Query, "/pos/snapshot", "tok", "{}")));
  }

  Runner runner;
  fake_cloud::TestCa ca;
};

TEST_F(ApiClientTlsTest, TrustedCertificateForTheNameOrAddressIsAccepted) {
  fake_cloud::Server server({.tls = ca.issue({"localhost"}, {"127.0.0.1"})});
  server.otherwise([](const auto&) { return Reply::json(200, "{}"); });

  auto by_name = make_client(server.base_url("localhost"), trusting(ca));
  auto r = query(by_name);
  ASSERT_TRUE(r) << r.error();
  auto by_address = make_client(server.base_url(), trusting(ca));
  auto r2 = query(by_address);
  ASSERT_TRUE(r2) << r2.error();

  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].sni, "localhost");
  EXPECT_EQ(reqs[1].sni, std::nullopt);  // an address is not a server name
}

TEST_F(ApiClientTlsTest, UnknownCaOrWrongNameFailsAsNetwork) {
  fake_cloud::TestCa stranger("Someone Else");
  fake_cloud::Server for_localhost({.tls = ca.issue({"localhost"}, {"127.0.0.1"})});
  fake_cloud::Server for_other({.tls = ca.issue({"cloud.test"}, {"127.0.0.2"})});
  for (auto* s : {&for_localhost, &for_other}) s->otherwise([](const auto&) { return Reply::json(200, "{}"); });

  struct Case {
    std::string address;
    ClientOptions options;
    std::string detail;
  };
  const Case cases[] = {
      {for_localhost.base_url(), {}, "unable to get local issuer certificate"},  // built-in roots only
      {for_localhost.base_url("localhost"), trusting(stranger), "unable to get local issuer certificate"},
      {for_other.base_url(), trusting(ca), "IP address mismatch"},
      {for_other.base_url("localhost"), trusting(ca), "hostname mismatch"},
  };
  for (const auto& c : cases) {
    auto client = make_client(c.address, c.options);
    auto r = query(client);
    ASSERT_FALSE(r) << c.address;
    EXPECT_TRUE(r.error().is_network()) << r.error();
    EXPECT_THAT(r.error().text(), HasSubstr(c.detail));
  }
  EXPECT_TRUE(for_localhost.requests().empty());
  EXPECT_TRUE(for_other.requests().empty());
}

TEST_F(ApiClientTlsTest, PlainHttpToATlsServerFails) {
  fake_cloud::Server server({.tls = ca.issue({"localhost"}, {"127.0.0.1"})});
  auto client = make_client(fmt::format("http://127.0.0.1:{}", server.port()), trusting(ca));
  auto r = query(client);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is_network());
}

// ---- errors and keys ----

TEST(ApiErrorTexts, LogAndStaffTexts) {
  struct Case {
    ApiError error;
    std::string log;
    std::string user;
    std::string pairing;
  };
  const Case cases[] = {
      {ApiError::network("request timed out"), "network: request timed out", "Sunucuya ulaşılamıyor.",
       "Sunucuya ulaşılamıyor. Ağ bağlantısını denetleyin."},
      {ApiError::api(401, "DEVICE_UNAUTHORIZED", "Cihaz yetkisiz"), "401 DEVICE_UNAUTHORIZED: Cihaz yetkisiz",
       "Cihaz yetkisiz", "Cihaz yetkisiz"},
      {ApiError::api(409, "X", ""), "409 X: ", "", ""},
      {ApiError::decode("status 404 Not Found without envelope"), "decode: status 404 Not Found without envelope",
       "Beklenmeyen yanıt.", "Beklenmeyen yanıt."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.text(), c.log);
    EXPECT_EQ(c.error.user_message(), c.user);
    EXPECT_EQ(c.error.pairing_message(), c.pairing);
  }
  EXPECT_EQ(status_text(504), "504 Gateway Timeout");
  EXPECT_EQ(status_text(422), "422 Unprocessable Content");
  EXPECT_EQ(status_text(299), "299 <unknown status code>");
  EXPECT_EQ(status_text(0), "0 <unknown status code>");
}

TEST(IdempotencyKey, IsAFreshUuidVersion4) {
  const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    auto key = new_idempotency_key();
    EXPECT_TRUE(std::regex_match(key, form)) << key;
    seen.insert(key);
  }
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
