// The event-stream reader against the fake cloud on 127.0.0.1: the request, the messages of
// a stream paced piece by piece, refusals, the ways a stream ends, aborts and back-pressure.

#include "events.hpp"

#include "api/client.hpp"
#include "api_test_support.hpp"
#include "async/mailbox.hpp"
#include "sse.hpp"

#include "fake_cloud.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace asio = boost::asio;
using namespace pos_core;
using api::ApiError;
using events::EventEnvelope;
using events::StreamMessage;
using fake_cloud::Gate;
using fake_cloud::Piece;
using fake_cloud::Reply;
using ::testing::HasSubstr;
using Ms = std::chrono::milliseconds;
using Messages = api::testing::Messages;

// Drives the event-stream reader against a local fake cloud and checks both the messages it yields
// and the result it ends with. Most tests register a scripted reply for the QUERY on events_path,
// start a StreamReader on a fresh client, and compare message texts such as "Opened", "Idle",
// "Event <id>" or "Closed <reason>". Gates hold back chosen pieces of a body, so a test can check
// what the reader emits before the next piece is released. BackPressureTest runs run_stream by
// hand on its own io_context, so it can stop while the reader waits for queue room and inspect the
// queue.
constexpr auto events_path = "/api/v1/pos/events";

api::ApiClient make_client(const fake_cloud::Server& server) { return api::testing::make_client(server.base_url()); }

using api::testing::text;

// Builds envelope text with the type and version fixed; data is spliced in raw, so it must itself
// be JSON text. For id "e-1" and the default data the result is
// {"id":"e-1","type":"order.updated","version":3,"data":{}}; the doubled braces are fmt's escape
// for a literal brace.
std::string envelope(std::string_view id, std::string_view data = "{}") {
  return fmt::format(R"({{"id":"{}","type":"order.updated","version":3,"data":{}}})", id, data);
}
// One server-sent event carrying an envelope.
std::string event(std::string_view id) { return fmt::format("data: {}\n\n", envelope(id)); }
// An SSE event named closed, with data put verbatim on one data line, so a test can also pass text
// that is no envelope at all.
std::string closed_event(std::string_view data) { return fmt::format("event: closed\ndata: {}\n\n", data); }

// Shared because both the scripted reply and the test hold the gate: the reply waits on it and the
// test opens it.
std::shared_ptr<Gate> gate() { return std::make_shared<Gate>(); }

// The bound after which a waiting test gives up; BackPressureTest's hand-run loops use the same
// bound.
constexpr auto patience = api::testing::StreamReader::patience;

using Reader = api::testing::StreamReader;

// Each test gets its own fake server, so routes registered with on() in one test do not carry into
// the next.
class EventStreamTest : public ::testing::Test {
 protected:
  fake_cloud::Server server;
};

// ---- the envelope ----

TEST(EventEnvelope, ReadsByTheRecordRules) {
  // One text and whether it must parse as an envelope.
  struct Case {
    std::string text;
    bool reads;
  };
  // Accepted: an object with its keys in any order and unknown keys ignored, null room_id and
  // data, a version up to 4294967295, an array listing every field in order, and surrounding
  // whitespace. Refused: a missing version or data, a version that is negative, 2^32 or more,
  // fractional or quoted, a non-string id, trailing or truncated text, a short array, and empty
  // text.
  const Case cases[] = {
      {R"({"id":"e-1","type":"t","version":1,"room_id":"r-1","data":{"a":[1]}})", true},
      {R"({"id":"e-1","type":"t","version":1,"data":{}})", true},
      {R"({"id":"e-1","type":"t","version":1,"room_id":null,"data":null})", true},
      {R"({"id":"e-1","type":"t","version":4294967295,"data":0,"other":[true]})", true},
      {R"(["e-1","t",1,null,"x"])", true},
      {"  {\"id\":\"e-1\",\"type\":\"t\",\"version\":1,\"data\":1}\r\n\t", true},
      {R"({"id":"e-1","type":"t","data":{}})", false},                        // no version
      {R"({"id":"e-1","type":"t","version":1})", false},                      // no data
      {R"({"id":"e-1","type":"t","version":-1,"data":{}})", false},
      {R"({"id":"e-1","type":"t","version":4294967296,"data":{}})", false},  // 2^32
      {R"({"id":"e-1","type":"t","version":1.0,"data":{}})", false},
      {R"({"id":"e-1","type":"t","version":"1","data":{}})", false},
      {R"({"id":7,"type":"t","version":1,"data":{}})", false},
      {R"({"id":"e-1","type":"t","version":1,"data":{}} x)", false},
      {R"({"id":"e-1","type":"t","version":1,"data":{)", false},
      {R"(["e-1","t",1,"x"])", false},  // the array form lists every field
      {"", false},
  };
  // Each case only checks whether parsing yields a value; the text is printed on failure to tell
  // the cases apart.
  for (const auto& c : cases) {
    auto env = json::from_text<EventEnvelope>(c.text);
    EXPECT_EQ(static_cast<bool>(env), c.reads) << c.text;
  }
  // Keys out of order, no room_id and null data: the record has no room_id, and its data is a
  // default json::Value.
  auto full = json::from_text<EventEnvelope>(R"({"data":null,"version":7,"type":"bill.paid","id":"e-9"})");
  ASSERT_TRUE(full);
  EXPECT_EQ(*full, (EventEnvelope{"e-9", "bill.paid", 7, std::nullopt, json::Value()}));
}

TEST(EventEnvelope, CloseReasonIsTheStringReasonOfAnObjectData) {
  struct Case {
    std::string data;
    std::optional<std::string> reason;
  };
  // Only a string reason inside object data counts, even an empty one, and with a duplicated key
  // the later value wins. A non-string reason, data that is not an object, and null data all give
  // no reason.
  const Case cases[] = {
      {R"({"reason":"REVOKED"})", "REVOKED"},
      {R"({"reason":"","by":"panel"})", ""},
      {R"({"reason":"A","reason":"B"})", "B"},
      {R"({})", std::nullopt},
      {R"({"reason":5})", std::nullopt},
      {R"({"reason":null})", std::nullopt},
      {R"(["reason","REVOKED"])", std::nullopt},
      {R"("REVOKED")", std::nullopt},
      {"null", std::nullopt},
  };
  // Every data value is wrapped in a valid envelope first, so only close_reason decides each
  // outcome.
  for (const auto& c : cases) {
    auto env = json::from_text<EventEnvelope>(envelope("e-1", c.data));
    ASSERT_TRUE(env) << c.data;
    EXPECT_EQ(events::close_reason(*env), c.reason) << c.data;
  }
  // An absent envelope has no reason either.
  EXPECT_EQ(events::close_reason(std::nullopt), std::nullopt);
}

// ---- the request ----

TEST_F(EventStreamTest, RequestCarriesTheLastEventIdOnlyWhenKnown) {
  // The true argument ends the body after its pieces, here none, so each reader finishes with
  // "stream ended" rather than staying open.
  server.on("QUERY", events_path, Reply::event_stream({}, true));
  auto client = make_client(server);
  // An empty id is an id: the header goes with an empty value.
  for (std::optional<std::string> last :
       {std::optional<std::string>(), std::optional<std::string>("e-41"), std::optional<std::string>("")}) {
    // The server keeps requests across passes, so each pass clears them and then looks only at its
    // own request.
    server.clear_requests();
    Reader reader(client, last);
    // With no events the reader yields only Opened, then ends on the network error for a body that
    // finished.
    EXPECT_EQ(reader.rest(), (Messages{"Opened"}));
    EXPECT_EQ(reader.result(), ApiError::network("stream ended"));

    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    const auto& r = reqs[0];
    EXPECT_EQ(r.method, "QUERY");
    EXPECT_EQ(r.target, events_path);
    EXPECT_EQ(r.body, "{}");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    // The counts catch a header sent twice, which comparing the value alone would not.
    EXPECT_EQ(r.header_count("Accept"), 1u);
    EXPECT_EQ(r.header("Accept"), "text/event-stream");
    EXPECT_EQ(r.header_count("Authorization"), 1u);
    EXPECT_EQ(r.header("Authorization"), "Bearer tok");
    // The header is present exactly when last holds a value, even an empty one; header() gives no
    // value for a header that is absent.
    EXPECT_EQ(r.header_count("Last-Event-ID"), last ? 1u : 0u);
    EXPECT_EQ(r.header("Last-Event-ID"), last);
  }
}

TEST_F(EventStreamTest, LastEventIdThatCannotBeAHeaderFailsBeforeAnyMessage) {
  server.on("QUERY", events_path, Reply::event_stream({}, true));
  // A CR LF in the id would start a forged header line, so the reader refuses it before
  // connecting: no message, a network error, and no request at the server.
  Reader reader(make_client(server), "e-1\r\nX-Forged: 1");
  EXPECT_EQ(reader.rest(), Messages{});
  auto r = reader.result();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is_network()) << r.error();
  EXPECT_TRUE(server.requests().empty());
}

// ---- the messages ----

TEST_F(EventStreamTest, EventsArriveAsTheStreamIsPaced) {
  // Five gates, one for each piece after the first; the opening comment piece is sent at once.
  auto g = std::vector{gate(), gate(), gate(), gate(), gate()};
  // e-2 is cut at byte 20, so the first part ends in the middle of its data line and the rest
  // arrives with the next gate.
  const std::string half = event("e-2");
  server.on("QUERY", events_path,
            Reply::event_stream({
                {Ms{0}, ": hello\n\n"},
                {Ms{0}, "id: sse-1\n" + event("e-1"), g[0]},
                {Ms{0}, half.substr(0, 20), g[1]},
                {Ms{0}, half.substr(20) + event("e-3") + "event: resync\ndata: x\n\n", g[2]},
                {Ms{0}, "event: resync\n\ndata:\n\nevent: other\ndata: not json\n\n" + event("e-4"), g[3]},
                {Ms{0}, closed_event(envelope("e-5", R"({"reason":"REVOKED"})")) + event("e-6"), g[4]},
            }));
  Reader reader(make_client(server), std::nullopt);

  EXPECT_EQ(reader.next_text(), "Opened");
  EXPECT_EQ(reader.next_text(), "Idle");  // a comment completes no event
  g[0]->open();
  EXPECT_EQ(reader.next_text(), "Event e-1");  // the envelope's id, not the SSE one
  g[1]->open();
  EXPECT_EQ(reader.next_text(), "Idle");  // half an event
  g[2]->open();
  EXPECT_EQ(reader.next_text(), "Event e-2");
  EXPECT_EQ(reader.next_text(), "Event e-3");
  // An event named resync that has data gives Resync; the same name without data, in the next
  // piece, is only Idle.
  EXPECT_EQ(reader.next_text(), "Resync");
  g[3]->open();
  EXPECT_EQ(reader.next_text(), "Idle");  // resync without data
  EXPECT_EQ(reader.next_text(), "Idle");  // empty data
  EXPECT_EQ(reader.next_text(), "Idle");  // data that is no envelope
  EXPECT_EQ(reader.next_text(), "Event e-4");
  g[4]->open();
  // "closed" ends the reader: what follows it in the same chunk is not delivered.
  EXPECT_EQ(reader.rest(), (Messages{"Closed REVOKED"}));
  // A closed event ends the reader with success, unlike a body that simply ends.
  EXPECT_TRUE(reader.result());
}

TEST_F(EventStreamTest, HeadTimeOutEndsWithTheHeadAndAQuietStreamStaysOpen) {
  auto g = gate();
  server.on("QUERY", events_path, Reply::event_stream({{Ms{0}, event("e-1"), g}}));
  // Long enough for the head to arrive on a loaded machine; the quiet time is longer still,
  // counted from before the request, so it outlasts the time-out whenever the head came.
  constexpr Ms head_timeout{2000};
  const auto start = std::chrono::steady_clock::now();
  events::StreamOptions options;
  options.head_timeout = head_timeout;
  Reader reader(make_client(server), std::nullopt, options);
  ASSERT_EQ(reader.next_text(), "Opened");
  // Sleeps 500 ms past the head time-out before the gated event is released; if that time-out
  // still ran after the head, the reader would fail here.
  std::this_thread::sleep_until(start + head_timeout + Ms{500});
  g->open();
  // The event still arrives, so the head time-out stops counting once the head has come.
  EXPECT_EQ(reader.next_text(), "Event e-1");
}

TEST_F(EventStreamTest, EventCarriesTheWholeEnvelope) {
  // The envelope is split over two data lines, which SSE joins with a newline; JSON takes that
  // newline as whitespace between tokens.
  server.on("QUERY", events_path,
            Reply::event_stream({{Ms{0}, R"(data: {"id":"e-1","type":"t","version":2,)" "\n"
                                         R"(data: "room_id":"r-7","data":{"b":1,"a":[null]}})" "\n\n"}},
                                true));
  Reader reader(make_client(server), std::nullopt);
  ASSERT_EQ(reader.next_text(), "Opened");
  auto m = reader.next();
  ASSERT_TRUE(m && std::holds_alternative<events::Event>(*m));
  const auto& env = std::get<events::Event>(*m).envelope;
  EXPECT_EQ(env.type, "t");
  EXPECT_EQ(env.version, 2u);
  EXPECT_EQ(env.room_id, "r-7");
  // Keys given as b then a come back as a then b, so the written order does not follow the input.
  EXPECT_EQ(json::write_compact(env.data), R"({"a":[null],"b":1})");
}

TEST_F(EventStreamTest, ClosedEndsTheReaderWithItsReasonOrNone) {
  struct Case {
    std::string data;
    std::string reason;
  };
  // Whatever the data, closed ends the reader with success; the reason text is empty when there is
  // no string reason or the data is not an envelope.
  const Case cases[] = {
      {envelope("e-c", R"({"reason":"REVOKED"})"), "REVOKED"},
      {envelope("e-c", R"({"reason":"MAINTENANCE"})"), "MAINTENANCE"},
      {envelope("e-c", "{}"), ""},
      {envelope("e-c", R"({"reason":1})"), ""},
      {"{}", ""},
      {"not json", ""},
  };
  auto client = make_client(server);
  for (const auto& c : cases) {
    // Held open after the events: the reader must end by itself.
    server.on("QUERY", events_path, Reply::event_stream({{Ms{0}, event("e-1") + closed_event(c.data) + event("e-2")}}));
    // Each pass replaces the route's reply before a new reader starts on the same client.
    Reader reader(client, std::nullopt);
    // e-2 follows the closed event in the same chunk but is never delivered.
    EXPECT_EQ(reader.rest(), (Messages{"Opened", "Event e-1", "Closed " + c.reason})) << c.data;
    EXPECT_TRUE(reader.result()) << c.data;
  }
}

// ---- refusals and ends ----

TEST_F(EventStreamTest, RefusalsEndTheReaderWithoutAMessage) {
  // 70 * 1024 bytes of message text, past the size within which a refusal body is read.
  Reply huge = Reply::envelope(400, "BAD", std::string(70 * 1024, 'x'));
  Reply stalled = Reply::envelope(400, "BAD", "never finished");
  // Only the first 10 bytes are sent; the rest waits on a gate that no one opens, so reading the
  // body runs into refusal_timeout.
  stalled.pieces = {{Ms{0}, stalled.body.substr(0, 10)}, {Ms{0}, stalled.body.substr(10), gate()}};
  struct Case {
    Reply reply;
    ApiError error;
  };
  // A body in the error envelope gives an api error whatever the status, 3xx and 5xx included;
  // HTML, an empty body or a numeric code fall back to network("status N").
  const Case cases[] = {
      {Reply::envelope(401, "DEVICE_UNAUTHORIZED", "Cihaz yetkisiz."),
       ApiError::api(401, "DEVICE_UNAUTHORIZED", "Cihaz yetkisiz.")},
      {Reply::envelope(403, "DEVICE_REVOKED", ""), ApiError::api(403, "DEVICE_REVOKED", "")},
      // No gateway case of its own: an envelope is read whatever the status.
      {Reply::envelope(503, "MAINTENANCE", "Bakım"), ApiError::api(503, "MAINTENANCE", "Bakım")},
      {Reply::html(502, "<html>bad gateway</html>"), ApiError::network("status 502")},
      {Reply::json(404, ""), ApiError::network("status 404")},
      {Reply::json(599, R"({"error":{"code":5,"message":"x"}})"), ApiError::network("status 599")},
      {Reply::json(302, R"({"error":{"code":"MOVED","message":"m"}})"), ApiError::api(302, "MOVED", "m")},
      // The refusal's body is read within a size and a time: beyond them it counts as empty.
      {huge, ApiError::network("status 400")},
      {stalled, ApiError::network("status 400")},
  };
  auto client = make_client(server);
  for (const auto& c : cases) {
    server.on("QUERY", events_path, c.reply);
    events::StreamOptions options;
    // Kept short so the stalled case ends after 200 ms instead of waiting on its gate.
    options.refusal_timeout = Ms{200};
    Reader reader(client, std::nullopt, options);
    // A refusal yields not even Opened.
    EXPECT_EQ(reader.rest(), Messages{}) << c.error;
    auto r = reader.result();
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST_F(EventStreamTest, EndOfTheBodyIsANetworkError) {
  // The body stays open after e-1 and hang_up then cuts the connection, so it ends short of its
  // framing.
  Reply abrupt = Reply::event_stream({{Ms{0}, event("e-1")}});
  abrupt.hang_up = true;
  Reply until_close = Reply::event_stream({{Ms{0}, event("e-1")}});
  // UntilClose frames the body by closing the connection, so here a close is a finished body.
  until_close.framing = Reply::Framing::UntilClose;

  auto client = make_client(server);
  // Each reply is paired with whether its end counts as a finished body.
  for (const auto& [reply, clean] : {std::pair{Reply::event_stream({{Ms{0}, event("e-1")}}, true), true},
                                     std::pair{until_close, true}, std::pair{abrupt, false}}) {
    server.on("QUERY", events_path, reply);
    Reader reader(client, std::nullopt);
    EXPECT_EQ(reader.rest(), (Messages{"Opened", "Event e-1"}));
    auto r = reader.result();
    ASSERT_FALSE(r);
    ASSERT_TRUE(r.error().is_network()) << r.error();
    if (clean) {
      EXPECT_EQ(r.error(), ApiError::network("stream ended"));
    } else {
      // A body cut short is a failed read, with the client's own text.
      EXPECT_NE(r.error(), ApiError::network("stream ended"));
    }
  }
}

TEST_F(EventStreamTest, ServerThatNeverAnswersTimesOutAtTheHead) {
  Reply silent;
  // A silent reply sends no head, so only head_timeout can end the reader.
  silent.silent = true;
  server.on("QUERY", events_path, silent);
  events::StreamOptions options;
  options.head_timeout = Ms{100};
  Reader reader(make_client(server), std::nullopt, options);
  EXPECT_EQ(reader.rest(), Messages{});
  auto r = reader.result();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), ApiError::network("timed out waiting for the answer head"));
}

TEST_F(EventStreamTest, EventOutgrowingTheParserEndsTheReader) {
  // An event whose data line never ends, after one that is delivered.
  server.on("QUERY", events_path,
            Reply::event_stream({{Ms{0}, event("e-1") + "data: " + std::string(sse::max_event_bytes + 1, 'x')}}));
  Reader reader(make_client(server), std::nullopt);
  auto got = reader.rest();
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0], "Opened");
  EXPECT_EQ(got[1], "Event e-1");
  // Any number of Idle may come while the long line is read, and nothing else.
  for (std::size_t i = 2; i < got.size(); ++i) EXPECT_EQ(got[i], "Idle");
  // The reader ends with the parser's overflow text as a network error.
  EXPECT_EQ(reader.result(), ApiError::network(std::string(sse::overflow_text)));
}

#if defined(__linux__)
// The kernel's view of a loopback socket: the timer it runs ("tr") and when it fires, in
// hundredths of a second.
std::optional<std::pair<int, unsigned long>> socket_timer(std::uint16_t local_port) {
  // Each row of /proc/net/tcp gives a slot, the local and remote address:port in hex, the state,
  // the queue sizes and a tr:when timer field.
  std::ifstream tcp("/proc/net/tcp");
  std::string line;
  const std::string local = fmt::format("0100007F:{:04X}", local_port);
  while (std::getline(tcp, line)) {
    std::istringstream in(line);
    std::string sl, loc, rem, st, queues, timer;
    if (!(in >> sl >> loc >> rem >> st >> queues >> timer)) continue;
    // State 01 is an established connection; other rows on the same port, such as one in
    // TIME_WAIT, are skipped.
    if (loc != local || st != "01") continue;
    auto colon = timer.find(':');
    // Both halves of the tr:when field are hex.
    return std::pair{std::stoi(timer.substr(0, colon), nullptr, 16),
                     std::stoul(timer.substr(colon + 1), nullptr, 16)};
  }
  return std::nullopt;
}

TEST_F(EventStreamTest, StreamSocketProbesASilentPeerWithinSeconds) {
  // No gate and no end flag: after the head the stream stays open and quiet.
  server.on("QUERY", events_path, Reply::event_stream({}));
  Reader reader(make_client(server), std::nullopt);
  ASSERT_EQ(reader.next_text(), "Opened");
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  // The port the server saw for the client is the local port of the client's socket in the
  // kernel's table.
  auto timer = socket_timer(reqs[0].client_port);
  if (!timer) GTEST_SKIP() << "no /proc/net/tcp entry for the client's socket";
  // 2: the keep-alive timer, due within the 20 s of idle time (the system default is hours).
  EXPECT_EQ(timer->first, 2);
  EXPECT_LE(timer->second, 20u * 100u);
}
#endif

// ---- aborts ----

TEST_F(EventStreamTest, AbortFromAnotherThreadEndsAReaderMidStream) {
  server.on("QUERY", events_path, Reply::event_stream({{Ms{0}, event("e-1")}}));
  Reader reader(make_client(server), std::nullopt);
  ASSERT_EQ(reader.next_text(), "Opened");
  ASSERT_EQ(reader.next_text(), "Event e-1");
  // After abort nothing more is yielded, even though the stream is still open, and the result is
  // network("aborted").
  reader.abort();
  EXPECT_EQ(reader.rest(), Messages{});
  EXPECT_EQ(reader.result(), ApiError::network("aborted"));
}

TEST_F(EventStreamTest, AbortedHandleStopsTheReaderBeforeItSends) {
  server.on("QUERY", events_path, Reply::event_stream({}));
  events::StreamOptions options;
  // The handle is aborted before the reader exists, so no request is made at all.
  options.abort.abort();
  Reader reader(make_client(server), std::nullopt, options);
  EXPECT_EQ(reader.rest(), Messages{});
  EXPECT_EQ(reader.result(), ApiError::network("aborted"));
  EXPECT_TRUE(server.requests().empty());
}

// ---- back-pressure ----

// The reader on a context that the test runs by hand, so that it can stop everything while
// the reader waits for room and look at the queue.
class BackPressureTest : public EventStreamTest {
 protected:
  // 200 events, far more than the queue holds, so the reader has to wait for room.
  static constexpr int count = 200;

  // One body of 200 events and a closed event, sent at once and then held open; the closed event
  // ends the reader once everything has been taken.
  void SetUp() override {
    std::string body;
    for (int i = 0; i < count; ++i) body += event(fmt::format("e-{}", i));
    body += closed_event(envelope("e-end"));
    server.on("QUERY", events_path, Reply::event_stream({{Ms{0}, body}}));
  }

  // Spawns run_stream with a channel of queue_capacity; the handler stores the result, and an
  // exception becomes network("threw") so that tests see it as a failure.
  void start(api::AbortHandle abort = {}) {
    auto [tx, rx] = async::bounded_channel<StreamMessage>(events::queue_capacity);
    rx_.emplace(std::move(rx));
    asio::co_spawn(ioc_,
                   events::run_stream(make_client(server), "tok", std::nullopt, std::move(tx), {.abort = abort}),
                   [this](std::exception_ptr e, api::Result<void> r) {
                     if (e) r = ApiError::network("threw");
                     result_ = std::move(r);
                   });
  }

  // Runs the context until the reader has sat still for a while.
  void run_until_still() {
    // run_for returns after 10 ms even with work left; the loop counts slices in a row that ran no
    // handler.
    const auto give_up = std::chrono::steady_clock::now() + patience;
    int quiet = 0;
    while (quiet < 10 && std::chrono::steady_clock::now() < give_up) {
      ioc_.restart();
      const bool ran = ioc_.run_for(Ms{10}) > 0;
      // Quiet slices count only once the request has reached the server, so time before connecting
      // does not look like a stalled reader; ten quiet slices, about 100 ms, end the loop.
      quiet = (ran || server.requests().empty()) ? 0 : quiet + 1;
    }
  }

  // Turns every message already queued into its text, stopping at the first empty pop.
  Messages drain() {
    Messages out;
    while (auto m = rx_->try_pop()) out.push_back(text(*m));
    return out;
  }

  // Runs the context until the reader has ended, taking messages as they come.
  Messages run_to_end() {
    // Drains after every 1 ms slice, so a reader waiting for room can go on; stops once the result
    // is set or patience runs out.
    Messages out;
    const auto give_up = std::chrono::steady_clock::now() + patience;
    while (!result_ && std::chrono::steady_clock::now() < give_up) {
      ioc_.restart();
      ioc_.run_for(Ms{1});
      // A test may have reset rx_ to drop the receiver.
      if (rx_) {
        for (auto& m : drain()) out.push_back(std::move(m));
      }
    }
    // A last drain picks up what was queued in the slice that ended the reader.
    if (rx_) {
      for (auto& m : drain()) out.push_back(std::move(m));
    }
    EXPECT_TRUE(result_) << "the reader did not end";
    return out;
  }

  // Removes every Idle, so only Opened, the events and Closed are compared.
  static Messages without_idle(Messages m) {
    std::erase(m, "Idle");
    return m;
  }

  // Concurrency hint 1: the context is only ever run from the test thread.
  asio::io_context ioc_{1};
  // Optional so that a test can destroy the receiver while the reader still holds the sender.
  std::optional<async::Receiver<StreamMessage>> rx_;
  // Empty until run_stream completes; tests use it to tell whether the reader has ended.
  std::optional<api::Result<void>> result_;
};

TEST_F(BackPressureTest, ReaderWaitsAtSixtyFourQueuedAndLosesNothing) {
  start();
  run_until_still();
  // Everything the reader has made so far: the 64 queued and the one it holds out.
  auto first = drain();
  // 64 queued plus the one held out gives 65 messages, and the reader has not ended yet.
  EXPECT_EQ(first.size(), events::queue_capacity + 1);
  EXPECT_FALSE(result_);

  auto all = first;
  for (auto& m : run_to_end()) all.push_back(std::move(m));
  Messages expected{"Opened"};
  for (int i = 0; i < count; ++i) expected.push_back(fmt::format("Event e-{}", i));
  // The end envelope's data is {}, so its reason is empty and the text is "Closed " with the
  // trailing space.
  expected.push_back("Closed ");
  // Opened, all 200 events in order and Closed: nothing lost or repeated across the waits.
  EXPECT_EQ(without_idle(all), expected);
  ASSERT_TRUE(result_);
  EXPECT_TRUE(*result_);
}

TEST_F(BackPressureTest, AbortReachesAReaderWaitingForRoom) {
  api::AbortHandle abort;
  start(abort);
  run_until_still();
  ASSERT_FALSE(result_);
  // Aborted while the reader sits waiting for room.
  abort.abort();
  auto left = run_to_end();
  ASSERT_TRUE(result_);
  EXPECT_EQ(*result_, ApiError::network("aborted"));
  // What was queued stays for the session. Under load the reader may not have been waiting yet
  // when the abort came, so the one message it held out may have gone in; nothing more.
  EXPECT_GE(left.size(), events::queue_capacity);
  EXPECT_LE(left.size(), events::queue_capacity + 1);
}

TEST_F(BackPressureTest, ReceiverGoneEndsAWaitingReaderWithSuccess) {
  start();
  run_until_still();
  ASSERT_FALSE(result_);
  // Destroys the receiver while the reader waits for room; the reader ends with success, not an
  // error.
  rx_.reset();
  run_to_end();
  ASSERT_TRUE(result_);
  EXPECT_TRUE(*result_);
}

TEST_F(BackPressureTest, CancellingTheAwaitingTaskEndsAWaitingReader) {
  using namespace asio::experimental::awaitable_operators;
  // Same channel as start(), but run_stream races a 300 ms timer through ||, which cancels
  // whichever side has not finished.
  auto [tx, rx] = async::bounded_channel<StreamMessage>(events::queue_capacity);
  rx_.emplace(std::move(rx));
  auto client = make_client(server);
  std::optional<std::size_t> winner;
  asio::co_spawn(
      ioc_,
      [&, tx = std::move(tx)]() mutable -> asio::awaitable<void> {
        asio::steady_timer timer(co_await asio::this_coro::executor, Ms{300});
        std::string token = "tok";
        std::optional<std::string> last;
        auto r = co_await (events::run_stream(client, std::move(token), std::move(last), std::move(tx)) ||
                           timer.async_wait(asio::use_awaitable));
        // 0 if run_stream finished first, 1 if the timer did.
        winner = r.index();
      },
      [](std::exception_ptr e) {
        if (e) std::rethrow_exception(e);
      });
  const auto give_up = std::chrono::steady_clock::now() + patience;
  while (!winner && std::chrono::steady_clock::now() < give_up) {
    ioc_.restart();
    ioc_.run_for(Ms{10});
  }
  ASSERT_TRUE(winner) << "the cancelled reader did not end";
  // The timer wins, so after 300 ms the reader was still waiting for room.
  EXPECT_EQ(*winner, 1u);
  // Exactly the capacity is left: the message held out was not pushed when the wait was cancelled.
  EXPECT_EQ(drain().size(), events::queue_capacity);
  // The cancelled reader released its sender.
  EXPECT_TRUE(rx_->senders_gone());
}

}  // namespace
