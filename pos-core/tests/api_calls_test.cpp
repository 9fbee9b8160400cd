// The calls of the cloud client against the fake cloud on 127.0.0.1: the reads and the two
// downloads, the twelve remote commands with their exact bodies, pairing and the heartbeat.

#include "api/client.hpp"
#include "api_test_support.hpp"
#include "api/commands.hpp"
#include "api/pairing.hpp"

#include "json/value.hpp"
#include "network/network.hpp"
#include "printer/printer.hpp"

#include "fake_cloud.hpp"
#include "pki.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace asio = boost::asio;
using namespace pos_core;
using namespace pos_core::api;
using fake_cloud::Reply;
using ::testing::HasSubstr;

using pos_core::api::testing::make_client;
using pos_core::api::testing::Runner;

// An instant at a whole second, with a zero fraction.
json::Instant at(std::int64_t seconds) { return json::Instant{seconds, 0}; }

// ---- answers: the records the calls should decode, and the same as plain JSON texts ----
//
// The texts are written out here, not with the till's own writers, so that a key the records
// get wrong fails these tests instead of being written and read back the same wrong way.

const std::string order_text = R"({"id":"ord-7","number":42,"number_label":"#42","bill_id":"bill-19",)"
                               R"("table":{"id":"t-12","label":"12","room_id":"r-bahce","room_name":"Bahçe"},)"
                               R"("business_day":"2025-03-14","status":"ACCEPTED","source":"STAFF","locale":"tr",)"
                               R"("note":null,"items":[{"id":"li-1","product_id":"p-kofte","name":"Meatballs",)"
                               R"("name_tr":"Izgara köfte","quantity":2,"unit_price_minor":"32000",)"
                               R"("modifiers":[{"id":"m-aci","name":"Acılı","price_delta_minor":"0"}],)"
                               R"("line_total_minor":"64000","note":"az pişmiş","voided":false}],"total_minor":"64000",)"
                               R"("version":4,"created_at":"2025-03-14T19:33:20+03:00","updated_at":"2025-03-14T16:34:20Z"})";

// Embeds order_text as its one order. The discount of 1000 basis points is 10 %: 64000 minus 6400
// leaves 57600, which is both the total and the remaining amount.
const std::string bill_text = R"({"id":"bill-19","number":19,"number_label":"A-19","status":"OPEN",)"
                              R"("business_day":"2025-03-14",)"
                              R"("table":{"id":"t-12","label":"12","room_id":"r-bahce","room_name":"Bahçe"},)"
                              R"("opened_at":"2025-03-14T16:33:20Z","closed_at":null,"subtotal_minor":"64000",)"
                              R"("discount_minor":"6400","total_minor":"57600","pending_minor":"0","paid_minor":"0",)"
                              R"("tip_minor":"0","remaining_minor":"57600","change_minor":"0","pending_orders":0,)"
                              R"("merged_into_bill_id":null,"version":7,"orders":[)" +
                              order_text +
                              R"(],"payments":[],"discount":{"discount":{"type":"PERCENT","basis_points":1000},)"
                              R"("reason":"Personel","set_at":"2025-03-14T16:35:00Z"}})";

// Only the date, status, revenue and bill count differ from zero, false or null, which sample_day
// relies on.
const std::string day_text = R"({"date":"2025-03-05","status":"CLOSED","current":false,"summary":{)"
                             R"("revenue_minor":"1254000","gross_minor":"0","discount_minor":"0",)"
                             R"("complimentary_minor":"0","collected_minor":"0","tips_minor":"0","bill_count":38,)"
                             R"("order_count":0,"average_bill_minor":"0","first_opened_at":null,"last_closed_at":null,)"
                             R"("payments":[],"products":[],"categories":[],"cancelled_orders":[],"voided_items":[],)"
                             R"("rooms":[],"waiters":[]},"closed_at":null,"auto":false,"open_bills":[],"pending_orders":0})";

// Pretty-printed with newlines and ": " after keys, so the compact cache text checked later cannot
// just be the body passed through.
const std::string snapshot_text =
    "{\n  \"server_time\": \"2025-03-14T18:15:00Z\",\n"
    R"(  "device": {"id": "dev-1", "name": "Kasa 1", "pin_hash": null},)"
    "\n"
    R"(  "business": {"id": "biz-1", "name": "Kıyı Lokantası", "slug": "", "timezone": "Europe/Istanbul"},)"
    "\n"
    R"(  "settings": {"confirmation_mode": "OFF", "auto_accept": false, "paused": false, "day_cutoff": "",)"
    R"( "day_close_mode": "OFF", "kitchen_ticket": false},)"
    "\n"
    R"(  "business_day": "2025-03-14", "rooms": [], "tables": [], "open_bills": [],)"
    "\n  \"active_orders\": [" +
    order_text +
    R"(], "guest_requests": [],)"
    "\n"
    R"(  "menu": {"locale": "", "updated_at": "1970-01-01T00:00:00Z", "categories": []},)"
    "\n"
    R"(  "last_event_id": "evt-981"})";

// The instants are the same ones as in order_text. 1741970000 is 2025-03-14T16:33:20Z, which is
// also 19:33:20+03:00, so decoding has to fold the offset into the instant. updated_at, 60 s
// later, is 16:34:20Z.
Order sample_order() {
  Order o;
  o.id = "ord-7";
  o.number = 42;
  o.number_label = "#42";
  o.bill_id = "bill-19";
  o.table = TableRef{"t-12", "12", "r-bahce", "Bahçe"};
  o.business_day = json::Date{2025, 3, 14};
  o.status = OrderStatus::Accepted;
  o.source = OrderSource::Staff;
  o.locale = "tr";
  // Quantity 2 at 32000 gives the 64000 line total, and that is also the order total.
  o.items.push_back(OrderItem{"li-1", "p-kofte", "Meatballs", "Izgara köfte", 2, 32000,
                              {ModifierCopy{"m-aci", "Acılı", 0}}, 64000, "az pişmiş", false});
  o.total_minor = 64000;
  o.version = 4;
  o.created_at = at(1741970000);
  o.updated_at = at(1741970060);
  return o;
}

// opened_at is the same 16:33:20Z instant as the order. The discount's set_at, 100 s later, is the
// text's 16:35:00Z.
BillDetail sample_bill() {
  BillDetail d;
  d.bill.id = "bill-19";
  d.bill.number = 19;
  d.bill.number_label = "A-19";
  d.bill.business_day = json::Date{2025, 3, 14};
  d.bill.table = TableRef{"t-12", "12", "r-bahce", "Bahçe"};
  d.bill.opened_at = at(1741970000);
  d.bill.subtotal_minor = 64000;
  d.bill.total_minor = 57600;
  d.bill.discount_minor = 6400;
  d.bill.remaining_minor = 57600;
  d.bill.version = 7;
  d.orders.push_back(sample_order());
  d.discount = DiscountInfo{DiscountPercent{1000}, "Personel", at(1741970100)};
  return d;
}

// Every member left unset must equal what day_text's zeros, empty lists, nulls and false decode
// to.
BusinessDay sample_day() {
  BusinessDay day;
  day.date = json::Date{2025, 3, 5};
  day.status = BusinessDayStatus::Closed;
  day.summary.revenue_minor = 1254000;
  day.summary.bill_count = 38;
  return day;
}

// server_time is 6100 s after the order's creation, which is 18:15:00Z. The members left unset
// must equal what the text's empty strings, nulls, false, OFF values and epoch menu time decode
// to.
Snapshot sample_snapshot() {
  Snapshot s;
  s.server_time = at(1741976100);
  s.device.id = "dev-1";
  s.device.name = "Kasa 1";
  s.business.id = "biz-1";
  s.business.name = "Kıyı Lokantası";
  s.business.timezone = "Europe/Istanbul";
  s.business_day = json::Date{2025, 3, 14};
  s.active_orders.push_back(sample_order());
  s.last_event_id = "evt-981";
  return s;
}

// ---- reads and downloads ----

class ApiCallsTest : public ::testing::Test {
 protected:
  // Drives the coroutine to completion on the runner and hands back its result.
  template <class T>
  T run(asio::awaitable<T> aw) {
    return runner.run(std::move(aw));
  }

  Runner runner;
  fake_cloud::Server server;
  // The trailing slash in the base URL must not produce a doubled slash: the first test expects
  // targets that begin "/api/v1/pos/".
  ApiClient client = make_client(server.base_url() + "/");
};

TEST_F(ApiCallsTest, ReadsAreQueriesWithTheTokenAndTheirBodies) {
  // The same "{}" answers every route, so most of these calls fail to decode. Their results are
  // discarded because only the requests sent are checked.
  server.otherwise([](const auto&) { return Reply::json(200, "{}"); });
  (void)run(client.snapshot("tok"));
  (void)run(client.bill("tok", "b/1 ?é"));
  (void)run(client.business_day("tok", json::Date{2025, 3, 5}));
  (void)run(client.latest_release("tok", "0.1.0"));

  struct Want {
    std::string target;
    std::string body;
  };
  // The bill id is percent-encoded as one path segment: "/" becomes %2F, the space %20, "?" %3F,
  // and é its two UTF-8 bytes %C3%A9.
  const Want want[] = {
      {"/api/v1/pos/snapshot", "{}"},
      {"/api/v1/pos/bills/b%2F1%20%3F%C3%A9", "{}"},
      {"/api/v1/pos/business-days/2025-03-05", "{}"},
      {"/api/v1/pos/releases/latest", R"({"channel":"STABLE","current_version":"0.1.0"})"},
  };
  auto reqs = server.requests();
  // Exactly one request per call, in order. header_count further down checks that Accept and
  // Authorization are each sent only once.
  ASSERT_EQ(reqs.size(), std::size(want));
  for (std::size_t i = 0; i < reqs.size(); ++i) {
    const auto& r = reqs[i];
    EXPECT_EQ(r.method, "QUERY") << want[i].target;
    EXPECT_EQ(r.target, want[i].target);
    EXPECT_EQ(r.body, want[i].body);
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.header_count("Accept"), 1u);
    EXPECT_EQ(r.header("Accept"), "application/json");
    EXPECT_EQ(r.header_count("Authorization"), 1u);
    EXPECT_EQ(r.header("Authorization"), "Bearer tok");
    EXPECT_EQ(r.header("User-Agent"), "tarnwick-qr-pos/0.1.0");
  }
}

TEST_F(ApiCallsTest, ReadsDecodeTheirRecords) {
  const Snapshot snap = sample_snapshot();
  const BillDetail bill = sample_bill();
  const BusinessDay day = sample_day();
  const PosRelease release{"rel-9", "0.2.0", 1048576, "ab12", "c2ln", std::nullopt};
  const Catalog catalog{"/duvo/indir", {CatalogPlatform{"linux-x86_64", "0.2.0"}}};
  server.on("QUERY", "/api/v1/pos/snapshot", Reply::json(200, snapshot_text));
  server.on("QUERY", "/api/v1/pos/bills/{}", Reply::json(200, bill_text));
  server.on("QUERY", "/api/v1/pos/business-days/{}", Reply::json(200, day_text));
  // The two replies are served in turn, so the first call sees a release and the second sees null.
  server.script("QUERY", "/api/v1/pos/releases/latest",
                {Reply::json(200, R"({"release":{"id":"rel-9","version":"0.2.0","size":1048576,"sha256":"ab12",)"
                                 R"("signature":"c2ln","notes":null}})"),
                 Reply::json(200, R"({"release":null})")});
  // The catalogue is fetched with a plain GET at a path outside /api/v1.
  server.on("GET", "/duvo/latest.json", Reply::json(200, R"({"download_page":"/duvo/indir","platforms":[{"platform":"linux-x86_64","version":"0.2.0"}]})"));

  auto s = run(client.snapshot("tok"));
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->snapshot, snap);
  // The cache text: compact, keys sorted, and read back as the same snapshot.
  EXPECT_EQ(s->cache_text.substr(0, 18), R"({"active_orders":[)");
  EXPECT_EQ(s->cache_text.find('\n'), std::string::npos);
  EXPECT_EQ(s->cache_text.find("\": "), std::string::npos);
  EXPECT_EQ(Snapshot::deserialize(s->cache_text).value(), snap);

  auto b = run(client.bill("tok", "bill-19"));
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(*b, bill);
  auto d = run(client.business_day("tok", day.date));
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(*d, day);
  auto l = run(client.latest_release("tok", "0.1.0"));
  ASSERT_TRUE(l) << l.error();
  EXPECT_EQ(l->release, release);
  auto none = run(client.latest_release("tok", "0.1.0"));
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(none->release, std::nullopt);
  auto c = run(client.catalog());
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(*c, catalog);
}

TEST_F(ApiCallsTest, SnapshotCacheTextIsTheParsedDocumentWrittenBack) {
  // A repeated key counts once with its last value, and the cache text holds it once.
  std::string body = snapshot_text;
  // Inserted just after the opening brace, with extra spaces and a tab, as an earlier copy of a
  // key that the original text sets later.
  body.insert(1, "\n  \"last_event_id\" : \"evt-first\" ,\t");
  // Inserted just before the closing brace: a key the snapshot record does not know, holding a
  // nested object whose keys are out of order.
  body.insert(body.size() - 1, R"(,"zz_unknown":[1,2.5,{"b":null,"a":"x"}])");
  server.on("QUERY", "/api/v1/pos/snapshot", Reply::json(200, body + "\n"));
  auto s = run(client.snapshot("tok"));
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->snapshot.last_event_id, "evt-981");
  EXPECT_EQ(s->cache_text.find("evt-first"), std::string::npos);
  EXPECT_NE(s->cache_text.find(R"("last_event_id":"evt-981","menu":)"), std::string::npos);
  // The last 40 characters are the unknown key. It is kept, and its inner object's keys come out
  // sorted.
  EXPECT_EQ(s->cache_text.substr(s->cache_text.size() - 40), R"("zz_unknown":[1,2.5,{"a":"x","b":null}]})");

  // Valid JSON that is no snapshot, and no JSON at all: decode errors.
  server.script("QUERY", "/api/v1/pos/snapshot",
                {Reply::json(200, R"({"menu":{}})"), Reply::json(200, R"({"menu":)")});
  auto not_snapshot = run(client.snapshot("tok"));
  ASSERT_FALSE(not_snapshot);
  EXPECT_TRUE(not_snapshot.error().is_decode()) << not_snapshot.error();
  auto not_json = run(client.snapshot("tok"));
  ASSERT_FALSE(not_json);
  // {"menu": is 8 characters, so the parser reports the end of input at column 8.
  EXPECT_EQ(not_json.error(), ApiError::decode("EOF while parsing a value at line 1 column 8"));
}

TEST_F(ApiCallsTest, ReadsMapErrorsLikeEveryJsonCall) {
  // Three replies served in turn: an API refusal, an envelope behind a 503, and a record of the
  // wrong shape.
  server.script("QUERY", "/api/v1/pos/bills/{}",
                {Reply::envelope(401, "DEVICE_UNAUTHORIZED", "Cihaz yetkisiz"),
                 Reply::envelope(503, "DOWN", "bakım"), Reply::json(200, order_text)});
  auto refused = run(client.bill("tok", "b"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), ApiError::api(401, "DEVICE_UNAUTHORIZED", "Cihaz yetkisiz"));
  auto gateway = run(client.bill("tok", "b"));
  ASSERT_FALSE(gateway);
  // On a JSON read, a 503 maps to a network error naming the gateway status, even though its body
  // is an envelope.
  EXPECT_EQ(gateway.error(), ApiError::network("gateway 503 Service Unavailable"));
  auto wrong_record = run(client.bill("tok", "b"));
  ASSERT_FALSE(wrong_record);
  // order_text lacks fields a bill needs, so it fails as a decode error.
  EXPECT_TRUE(wrong_record.error().is_decode()) << wrong_record.error();
}

TEST_F(ApiCallsTest, DownloadsAreBareGetsWithTheirOwnRefusals) {
  // The explicit length keeps the NUL and the bytes above 0x7F in the string; 300000 filler bytes
  // follow these 6.
  std::string bytes("MZ\0\x01\xff\xfe", 6);
  bytes += std::string(300000, 'x');
  server.on("GET", "/api/v1/pos/releases/{}/binary", Reply::json(200, bytes));
  server.on("GET", "/duvo/latest.json", Reply::json(200, R"({"download_page":"/duvo/indir","platforms":[]})"));

  auto got = run(client.download_release("tok", "rel 9"));
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(std::string(got->begin(), got->end()), bytes);

  // The process id keeps concurrent runs from writing to the same temporary file.
  auto file = std::filesystem::temp_directory_path() / fmt::format("api_calls_test_{}.bin", ::getpid());
  auto size = run(client.download_release_to("tok", "rel-9", file));
  ASSERT_TRUE(size) << size.error();
  EXPECT_EQ(*size, bytes.size());
  {
    std::ifstream in(file, std::ios::binary);
    std::string on_disk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(on_disk, bytes);
  }
  std::filesystem::remove(file);

  ASSERT_TRUE(run(client.catalog()));
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 3u);
  // The space in "rel 9" is sent as %20.
  EXPECT_EQ(reqs[0].target, "/api/v1/pos/releases/rel%209/binary");
  EXPECT_EQ(reqs[1].target, "/api/v1/pos/releases/rel-9/binary");
  EXPECT_EQ(reqs[2].target, "/duvo/latest.json");
  for (const auto& r : reqs) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.header("Accept"), "*/*");
    EXPECT_EQ(r.header_count("Content-Type"), 0u);
    EXPECT_EQ(r.body, "");
  }
  // Release downloads carry the token; the catalogue request below carries none.
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer tok");
  EXPECT_EQ(reqs[1].header("Authorization"), "Bearer tok");
  EXPECT_EQ(reqs[2].header_count("Authorization"), 0u);

  // Any status outside 2xx is the download's own refusal, gateways and envelopes included.
  server.on("GET", "/duvo/latest.json", Reply::envelope(404, "NOT_FOUND", "yok"));
  server.on("GET", "/api/v1/pos/releases/{}/binary", Reply::envelope(503, "DOWN", "bakım"));
  // Refusals on downloads keep the HTTP status, but use the call's own code and the status line as
  // text. The envelope's code and message are not used, which is unlike the JSON reads.
  EXPECT_EQ(run(client.catalog()).error(), ApiError::api(404, "DESKTOP_CATALOG", "404 Not Found"));
  EXPECT_EQ(run(client.download_release("tok", "r")).error(), ApiError::api(503, "RELEASE_DOWNLOAD", "503 Service Unavailable"));
  server.on("GET", "/duvo/latest.json", Reply::html(502, "<html>"));
  // An HTML error page yields the same kind of refusal as an envelope does.
  EXPECT_EQ(run(client.catalog()).error(), ApiError::api(502, "DESKTOP_CATALOG", "502 Bad Gateway"));

  // A body cut short is a network error; a catalogue that does not read is a decode error.
  Reply cut = Reply::json(200, bytes);
  // The fake server stops after 1000 of the body's bytes.
  cut.cut_after = 1000;
  server.on("GET", "/api/v1/pos/releases/{}/binary", cut);
  auto broken = run(client.download_release("tok", "r"));
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().is_network()) << broken.error();
  server.on("GET", "/duvo/latest.json", Reply::json(200, R"({"platforms":[]})"));
  // {"platforms":[]} is 16 characters, so the missing field is reported at the closing brace.
  EXPECT_EQ(run(client.catalog()).error(), ApiError::decode("missing field `download_page` at line 1 column 16"));
}

// ---- remote commands ----

struct CommandCase {
  std::string name;
  RemoteCommand command;
  std::string method;
  std::string path;
  std::string body;
  // The key the command is tracked under while it is in flight. It is the id of the order, bill or
  // table the command acts on, or "day:" plus the date.
  std::string pending_key;
  RemoteReply::Kind reply;
};

// Bodies are written with keys in sorted order ("reason" before "to"). Amounts in minor units go
// out as strings, and versions, even negative ones, go out as plain numbers. Optional members that
// are absent are left out, but an empty line_ids list is still sent as []. A removed discount is
// an explicit null. Path ids are percent-encoded; ".." becomes %2E%2E so it cannot act as a path
// segment.
std::vector<CommandCase> command_cases() {
  using C = RemoteCommand;
  using K = RemoteReply::Kind;
  OrderItemRequest plain{"p-ayran", 1, {}, std::nullopt};
  // Quantity 255, and a note with a quote and a newline that the body must escape.
  OrderItemRequest full{"p-kofte", 255, {"m-aci", "m-pilav"}, "az \"pişmiş\"\n"};
  return {
      {"accept", C::TransitionOrder{"ord-7", {OrderStatus::Accepted, std::nullopt, 3}}, "POST",
       "/pos/orders/ord-7/transitions", R"({"to":"ACCEPTED","version":3})", "ord-7", K::Order},
      {"reject other", C::TransitionOrder{"ord-7", {OrderStatus::Rejected, RejectReason{{RejectReason::Other{"Masa boş"}}}, -2}},
       "POST", "/pos/orders/ord-7/transitions",
       R"({"reason":{"text":"Masa boş","type":"OTHER"},"to":"REJECTED","version":-2})", "ord-7", K::Order},
      {"reject no one", C::TransitionOrder{"o/8", {OrderStatus::Rejected, RejectReason{{RejectReason::NoOneAtTable{}}}, 0}},
       "POST", "/pos/orders/o%2F8/transitions", R"({"reason":{"type":"NO_ONE_AT_TABLE"},"to":"REJECTED","version":0})",
       "o/8", K::Order},
      {"reject wrong table", C::TransitionOrder{"o", {OrderStatus::Rejected, RejectReason{{RejectReason::WrongTable{}}}, 1}},
       "POST", "/pos/orders/o/transitions", R"({"reason":{"type":"WRONG_TABLE"},"to":"REJECTED","version":1})", "o",
       K::Order},
      {"open bill", C::OpenBill{{"t-1"}}, "POST", "/pos/bills", R"({"table_id":"t-1"})", "t-1", K::Bill},
      {"create order", C::CreateOrder{{"t-1", "tr", "Acele", {plain, full}}}, "POST", "/pos/orders",
       R"({"items":[{"product_id":"p-ayran","quantity":1},)"
       R"({"modifier_ids":["m-aci","m-pilav"],"note":"az \"pişmiş\"\n","product_id":"p-kofte","quantity":255}],)"
       R"("locale":"tr","note":"Acele","table_id":"t-1"})",
       "t-1", K::Order},
      {"create order bare", C::CreateOrder{{"t-2", std::nullopt, std::nullopt, {}}}, "POST", "/pos/orders",
       R"({"items":[],"table_id":"t-2"})", "t-2", K::Order},
      {"payment bare", C::RecordPayment{"bill-19", {PaymentMethod::Cash, std::nullopt, 1000, std::nullopt, std::nullopt, std::nullopt}}, "POST",
       "/pos/bills/bill-19/payments", R"({"amount_minor":"1000","method":"CASH"})", "bill-19", K::Bill},
      {"payment full",
       C::RecordPayment{"bill-19",
                        {PaymentMethod::Other, "Yemek kartı", -500, 150, 2000, std::vector<std::string>{"l1", "l2"}}},
       "POST", "/pos/bills/bill-19/payments",
       R"({"amount_minor":"-500","line_ids":["l1","l2"],"method":"OTHER","other_label":"Yemek kartı",)"
       R"("tendered_minor":"2000","tip_minor":"150"})",
       "bill-19", K::Bill},
      {"payment empty selection",
       C::RecordPayment{"b", {PaymentMethod::Card, std::nullopt, 0, std::nullopt, std::nullopt, std::vector<std::string>{}}},
       "POST", "/pos/bills/b/payments", R"({"amount_minor":"0","line_ids":[],"method":"CARD"})", "b", K::Bill},
      {"void payment", C::VoidPayment{"bill-19", "pay-3", {"Yanlış tutar"}}, "POST",
       "/pos/bills/bill-19/payments/pay-3/void", R"({"reason":"Yanlış tutar"})", "bill-19", K::Bill},
      {"remove discount", C::SetDiscount{"b", {std::nullopt, std::nullopt}}, "PUT", "/pos/bills/b/discount",
       R"({"discount":null})", "b", K::Bill},
      {"remove discount with reason", C::SetDiscount{"b", {std::nullopt, "hata"}}, "PUT", "/pos/bills/b/discount",
       R"({"discount":null,"reason":"hata"})", "b", K::Bill},
      {"percent discount", C::SetDiscount{"b", {Discount{DiscountPercent{1500}}, "Personel"}}, "PUT",
       "/pos/bills/b/discount", R"({"discount":{"basis_points":1500,"type":"PERCENT"},"reason":"Personel"})", "b",
       K::Bill},
      {"amount discount", C::SetDiscount{"b", {Discount{DiscountAmount{-1050}}, std::nullopt}}, "PUT",
       "/pos/bills/b/discount", R"({"discount":{"amount_minor":"-1050","type":"AMOUNT"}})", "b", K::Bill},
      {"void line complimentary", C::VoidLine{"b", "li-1", {VoidReason{{VoidReason::Complimentary{}}}}}, "POST",
       "/pos/bills/b/lines/li-1/void", R"({"reason":{"type":"COMPLIMENTARY"}})", "b", K::Bill},
      {"void line wrong order", C::VoidLine{"b", "li-1", {VoidReason{{VoidReason::WrongOrder{}}}}}, "POST",
       "/pos/bills/b/lines/li-1/void", R"({"reason":{"type":"WRONG_ORDER"}})", "b", K::Bill},
      {"void line customer changed", C::VoidLine{"b", "li-1", {VoidReason{{VoidReason::CustomerChanged{}}}}}, "POST",
       "/pos/bills/b/lines/li-1/void", R"({"reason":{"type":"CUSTOMER_CHANGED"}})", "b", K::Bill},
      {"void line other", C::VoidLine{"b", "..", {VoidReason{{VoidReason::Other{"döküldü\t"}}}}}, "POST",
       "/pos/bills/b/lines/%2E%2E/void", R"({"reason":{"text":"döküldü\t","type":"OTHER"}})", "b", K::Bill},
      {"close bill", C::CloseBill{"a/b"}, "POST", "/pos/bills/a%2Fb/close", "{}", "a/b", K::Bill},
      {"reopen bill", C::ReopenBill{"b", {"Müşteri döndü"}}, "POST", "/pos/bills/b/reopen",
       R"({"reason":"Müşteri döndü"})", "b", K::Bill},
      {"move bill", C::MoveBill{"b", {"t-9"}}, "POST", "/pos/bills/b/move", R"({"table_id":"t-9"})", "b", K::Bill},
      {"merge bills", C::MergeBills{"b", {"bill-2"}}, "POST", "/pos/bills/b/merge", R"({"source_bill_id":"bill-2"})",
       "b", K::Bill},
      {"close day", C::CloseBusinessDay{json::Date{2025, 3, 5}}, "POST", "/pos/business-days/2025-03-05/close", "{}",
       "day:2025-03-05", K::Day},
  };
}

// Only the command values are checked here; nothing is sent.
TEST(RemoteCommand, RoutesBodiesAndPendingKeys) {
  for (const auto& c : command_cases()) {
    auto route = c.command.route();
    EXPECT_EQ(std::string(method_token(route.method)), c.method) << c.name;
    EXPECT_EQ(route.path, c.path) << c.name;
    EXPECT_EQ(json::write_compact(c.command.body()), c.body) << c.name;
    EXPECT_EQ(c.command.pending_key(), c.pending_key) << c.name;
    EXPECT_EQ(reply_kind(c.command), c.reply) << c.name;
  }
}

TEST_F(ApiCallsTest, ExecuteSendsEveryCommandWithItsKeyAndDecodesItsReply) {
  // Answers by path: business-day paths get the day, anything under /api/v1/pos/orders (including
  // transitions) gets an order with 201, and the rest gets the bill.
  server.otherwise([](const fake_cloud::RecordedRequest& r) {
    if (r.path.find("/business-days/") != std::string::npos) return Reply::json(200, day_text);
    // rfind with position 0 matches only at the start, so this is a prefix test.
    if (r.path.rfind("/api/v1/pos/orders", 0) == 0) return Reply::json(201, order_text);
    return Reply::json(200, bill_text);
  });
  const auto cases = command_cases();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    // Each command gets its own key, key-0, key-1 and so on, so every request can be matched with
    // the key it carried.
    auto reply = run(client.execute("tok", c.command, fmt::format("key-{}", i)));
    ASSERT_TRUE(reply) << c.name << ": " << reply.error();
    EXPECT_EQ(reply->kind(), c.reply) << c.name;
    switch (c.reply) {
      case RemoteReply::Kind::Order: EXPECT_EQ(*reply->order(), sample_order()) << c.name; break;
      case RemoteReply::Kind::Bill: EXPECT_EQ(*reply->bill(), sample_bill()) << c.name; break;
      case RemoteReply::Kind::Day: EXPECT_EQ(*reply->day(), sample_day()) << c.name; break;
    }
  }
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& r = reqs[i];
    const auto& c = cases[i];
    EXPECT_EQ(r.method, c.method) << c.name;
    // Routes are relative, and the client puts /api/v1 in front.
    EXPECT_EQ(r.target, "/api/v1" + c.path) << c.name;
    EXPECT_EQ(r.body, c.body) << c.name;
    EXPECT_EQ(r.header_count("Idempotency-Key"), 1u) << c.name;
    EXPECT_EQ(r.header("Idempotency-Key"), fmt::format("key-{}", i)) << c.name;
    EXPECT_EQ(r.header("Authorization"), "Bearer tok") << c.name;
    EXPECT_EQ(r.header("Content-Type"), "application/json") << c.name;
    EXPECT_EQ(r.header("Accept"), "application/json") << c.name;
  }
}

TEST_F(ApiCallsTest, ReplyOfAnotherKindIsADecodeError) {
  // Every bill command, and the day close, refuse an Order; the transition refuses a bill.
  server.otherwise([](const auto&) { return Reply::json(200, order_text); });
  const RemoteCommand bill_commands[] = {RemoteCommand::CloseBill{"b"}, RemoteCommand::MoveBill{"b", {"t"}},
                                         RemoteCommand::MergeBills{"b", {"c"}}, RemoteCommand::ReopenBill{"b", {"r"}},
                                         RemoteCommand::CloseBusinessDay{json::Date{2025, 3, 5}}};
  for (const auto& cmd : bill_commands) {
    auto r = run(client.execute("tok", cmd, new_idempotency_key()));
    ASSERT_FALSE(r) << cmd.pending_key();
    EXPECT_TRUE(r.error().is_decode()) << r.error();
  }
  server.otherwise([](const auto&) { return Reply::json(200, bill_text); });
  auto t = run(client.execute("tok", RemoteCommand::TransitionOrder{"o", {OrderStatus::Ready, std::nullopt, 1}},
                              new_idempotency_key()));
  ASSERT_FALSE(t);
  EXPECT_TRUE(t.error().is_decode()) << t.error();

  // A 409 envelope stays an API error with its own code and message.
  server.otherwise([](const auto&) { return Reply::envelope(409, "VERSION_CONFLICT", "Sipariş değişti"); });
  auto conflict = run(client.execute("tok", RemoteCommand::CloseBill{"b"}, new_idempotency_key()));
  ASSERT_FALSE(conflict);
  EXPECT_EQ(conflict.error(), ApiError::api(409, "VERSION_CONFLICT", "Sipariş değişti"));
}

TEST_F(ApiCallsTest, ResendCarriesTheSameKeyAndANewCommandANewOne) {
  server.otherwise([](const auto&) { return Reply::json(200, bill_text); });
  const RemoteCommand cmd = RemoteCommand::CloseBill{"b"};
  // The same key sent twice gives two requests with identical Idempotency-Key headers, as a resend
  // should.
  const std::string key = new_idempotency_key();
  ASSERT_TRUE(run(client.execute("tok", cmd, key)));
  ASSERT_TRUE(run(client.execute("tok", cmd, key)));
  ASSERT_TRUE(run(client.execute("tok", cmd, new_idempotency_key())));
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].header("Idempotency-Key"), key);
  EXPECT_EQ(reqs[1].header("Idempotency-Key"), key);
  EXPECT_NE(reqs[2].header("Idempotency-Key"), key);
  // A key from new_idempotency_key is 36 characters long.
  EXPECT_EQ(reqs[2].header("Idempotency-Key")->size(), 36u);
}

TEST_F(ApiCallsTest, KeyThatCannotBeAHeaderFailsBeforeSending) {
  // The CR LF would start a forged header line. The key is refused before any connection is made,
  // so the server records nothing.
  auto r = run(client.execute("tok", RemoteCommand::CloseBill{"b"}, "k\r\nX-Forged: 1"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is_network());
  EXPECT_TRUE(server.requests().empty());
}

// ---- pairing and heartbeat ----

TEST(HeartbeatBody, WrittenInDeclarationOrderWithItsNullsAndOmission) {
  using printer::HeartbeatState;
  network::NetworkStatus none;
  network::NetworkStatus ethernet;
  ethernet.kind = network::ConnectionKind::Ethernet;
  // The signal is set but not sent: only a Wi-Fi connection reports one.
  ethernet.signal = 80;  // reported, but not for Ethernet
  network::NetworkStatus wifi7;
  wifi7.kind = network::ConnectionKind::Wifi;
  wifi7.signal = 7;
  network::NetworkStatus wifi_silent;
  wifi_silent.kind = network::ConnectionKind::Wifi;
  network::NetworkStatus wifi_full = wifi7;
  wifi_full.signal = 255;
  network::NetworkStatus off_with_signal;
  // The connection kind is left unset, so network and wifi_signal are both null even though a
  // signal is set.
  off_with_signal.signal = 50;

  printer::PrinterStatus queued;
  queued.config.target.kind = PrinterTarget::Network{"10.0.0.5", 9100};
  queued.queued = {"Mutfak #41"};  // no last error, but a job waits
  // A job waiting in the queue makes the printer report ERROR even though there is no last error.
  ASSERT_EQ(queued.heartbeat_state(), HeartbeatState::Error);

  struct Case {
    HeartbeatRequest request;
    std::string body;
  };
  // Unlike command bodies, heartbeat keys keep the declaration order. The unset members are
  // written as null, except update_status, which is left out entirely when it is none.
  const Case cases[] = {
      {make_heartbeat_request("0.1.0", std::nullopt, HeartbeatState::None, none, std::nullopt),
       R"({"app_version":"0.1.0","image_version":null,"printer":"NONE","network":null,"wifi_signal":null})"},
      {make_heartbeat_request("0.1.0", "img-3", HeartbeatState::Ok, ethernet, std::nullopt),
       R"({"app_version":"0.1.0","image_version":"img-3","printer":"OK","network":"ETHERNET","wifi_signal":null})"},
      {make_heartbeat_request("0.1.0", std::nullopt, queued.heartbeat_state(), wifi7, std::nullopt),
       R"({"app_version":"0.1.0","image_version":null,"printer":"ERROR","network":"WIFI","wifi_signal":7})"},
      {make_heartbeat_request("0.1.0", std::nullopt, HeartbeatState::Ok, wifi_silent, std::nullopt),
       R"({"app_version":"0.1.0","image_version":null,"printer":"OK","network":"WIFI","wifi_signal":null})"},
      {make_heartbeat_request("0.1.0", std::nullopt, HeartbeatState::Ok, wifi_full, std::nullopt),
       R"({"app_version":"0.1.0","image_version":null,"printer":"OK","network":"WIFI","wifi_signal":255})"},
      {make_heartbeat_request("0.1.0", std::nullopt, HeartbeatState::Ok, off_with_signal, std::nullopt),
       R"({"app_version":"0.1.0","image_version":null,"printer":"OK","network":null,"wifi_signal":null})"},
      {make_heartbeat_request("0.1.0", "img-3", HeartbeatState::None, none, "0.2.0 açılmadı; 0.1.0 dönüldü"),
       R"({"app_version":"0.1.0","image_version":"img-3","printer":"NONE","network":null,"wifi_signal":null,)"
       R"("update_status":"0.2.0 açılmadı; 0.1.0 dönüldü"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json::to_text(c.request), c.body);
    // The body reads back as the same request (an absent update_status as none).
    auto back = json::from_text<HeartbeatRequest>(c.body);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(*back, c.request) << c.body;
  }
}

// A process with nothing but a cloud client stores a release of 64 KiB under a file-size limit of
// 4 KiB, as a till started with a small ulimit -f would: 0 when the download fails and the
// process lives on.
[[noreturn]] void download_past_the_file_size_limit(const std::filesystem::path& file) {
  fake_cloud::Server server;
  server.on("GET", "/api/v1/pos/releases/{}/binary", Reply::json(200, std::string(64 * 1024, 'x')));
  ApiClient client = make_client(server.base_url());
  const rlimit limit{4096, 4096};
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(3);
  Runner runner;
  auto stored = runner.run(client.download_release_to("tok", "rel-9", file));
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  std::_Exit(!stored && stored.error().is_network() ? 0 : 1);
}

TEST(ApiCallsDownload, AFileSizeLimitFailsTheDownloadAndEndsNothing) {
  const auto file = std::filesystem::temp_directory_path() / fmt::format("api_calls_test_fsize_{}.bin", ::getpid());
  // The threadsafe style starts the death test in a freshly run process rather than a plain fork
  // of this one. The empty pattern accepts any output on stderr.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(download_past_the_file_size_limit(file), ::testing::ExitedWithCode(0), "");
}

TEST_F(ApiCallsTest, PairingCallsCarryNoTokenAndTheHeartbeatDoes) {
  const PairingStarted started{"dc-1", "ABCD-1234", "https://panel/pair", "https://panel/pair?c=ABCD-1234", 900, 5};
  const PairingToken token{"dev-1", "secret-token", "Kasa 1", DeviceBusiness{"biz-1", "Kıyı", "kiyi"}};
  // 21:15:00.5+03:00 is 18:15:00.5Z, which is second 1741976100 plus half a second.
  const HeartbeatAck ack{json::Instant{1741976100, 500000000}, "Kasa 1", "Kıyı"};
  server.on("POST", "/api/v1/pos/pairing",
            Reply::json(200, R"({"device_code":"dc-1","user_code":"ABCD-1234","verification_uri":"https://panel/pair",)"
                             R"("verification_uri_complete":"https://panel/pair?c=ABCD-1234","expires_in":900,"interval":5})"));
  server.on("POST", "/api/v1/pos/pairing/token",
            Reply::json(200, R"({"device_id":"dev-1","device_token":"secret-token","device_name":"Kasa 1",)"
                             R"("business":{"id":"biz-1","name":"Kıyı","slug":"kiyi"}})"));
  server.on("POST", "/api/v1/pos/heartbeat",
            Reply::json(200, R"({"server_time":"2025-03-14T21:15:00.5+03:00","device_name":"Kasa 1","business_name":"Kıyı"})"));

  // The model's quote and backslash must be escaped in the body, while ğ is sent as its raw UTF-8
  // bytes.
  auto s = run(client.start_pairing("Kasa \"Ön\" ğ\\", "0.1.0"));
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(*s, started);
  auto t = run(client.poll_pairing("dc-1"));
  ASSERT_TRUE(t) << t.error();
  EXPECT_EQ(*t, token);
  auto body = make_heartbeat_request("0.1.0", std::nullopt, printer::HeartbeatState::None, network::NetworkStatus{},
                                     std::nullopt);
  auto h = run(client.heartbeat("secret-token", body));
  ASSERT_TRUE(h) << h.error();
  EXPECT_EQ(*h, ack);

  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].target, "/api/v1/pos/pairing");
  // Pairing bodies also keep declaration order: device_model comes before app_version.
  EXPECT_EQ(reqs[0].body, R"({"device_model":"Kasa \"Ön\" ğ\\","app_version":"0.1.0"})");
  EXPECT_EQ(reqs[1].target, "/api/v1/pos/pairing/token");
  EXPECT_EQ(reqs[1].body, R"({"device_code":"dc-1"})");
  EXPECT_EQ(reqs[2].target, "/api/v1/pos/heartbeat");
  EXPECT_EQ(reqs[2].body,
            R"({"app_version":"0.1.0","image_version":null,"printer":"NONE","network":null,"wifi_signal":null})");
  for (const auto& r : reqs) {
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.header("Accept"), "application/json");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
  }
  // Both pairing calls go out without a token; only the heartbeat carries one.
  EXPECT_EQ(reqs[0].header_count("Authorization"), 0u);
  EXPECT_EQ(reqs[1].header_count("Authorization"), 0u);
  EXPECT_EQ(reqs[2].header_count("Authorization"), 1u);
  EXPECT_EQ(reqs[2].header("Authorization"), "Bearer secret-token");
}

TEST_F(ApiCallsTest, PairingAndHeartbeatAnswersThatDoNotReadAreDecodeErrors) {
  const std::string good = R"({"device_code":"dc","user_code":"U","verification_uri":"v",)"
                           R"("verification_uri_complete":"vc","expires_in":900,"interval":5)";
  struct Case {
    std::string body;
    bool ok;
  };
  // Extra keys are ignored, and the positional array form is accepted. expires_in must fit in 32
  // unsigned bits, so 4294967295 passes and 4294967296 does not. A string or float interval, a
  // negative expiry and a missing field are all refused.
  const Case started[] = {
      {good + "}", true},
      {good + R"(,"extra":{"x":[1]}})", true},
      {R"(["dc","U","v","vc",4294967295,0])", true},
      {R"({"device_code":"dc","user_code":"U","verification_uri":"v","verification_uri_complete":"vc",)"
       R"("expires_in":900,"interval":"5"})",
       false},
      {R"({"device_code":"dc","user_code":"U","verification_uri":"v","verification_uri_complete":"vc",)"
       R"("expires_in":-1,"interval":5})",
       false},
      {R"({"device_code":"dc","user_code":"U","verification_uri":"v","expires_in":900,"interval":5})", false},
      {R"(["dc","U","v","vc",4294967296,5])", false},
      {R"(["dc","U","v","vc",900,5.0])", false},
  };
  for (const auto& c : started) {
    server.on("POST", "/api/v1/pos/pairing", Reply::json(200, c.body));
    auto r = run(client.start_pairing("Kasa", "0.1.0"));
    EXPECT_EQ(r.has_value(), c.ok) << c.body;
    if (!r) {
      EXPECT_TRUE(r.error().is_decode()) << r.error();
    }
  }

  // Heartbeat acks that lack server_time, or whose server_time does not parse, are decode errors.
  const std::string acks[] = {
      R"({"device_name":"Kasa","business_name":"Kıyı"})",
      R"({"server_time":"yesterday","device_name":"Kasa","business_name":"Kıyı"})",
  };
  for (const auto& body : acks) {
    server.on("POST", "/api/v1/pos/heartbeat", Reply::json(200, body));
    HeartbeatRequest hb{"0.1.0", std::nullopt, printer::HeartbeatState::None, std::nullopt, std::nullopt, std::nullopt};
    auto r = run(client.heartbeat("tok", hb));
    ASSERT_FALSE(r) << body;
    EXPECT_TRUE(r.error().is_decode()) << r.error();
  }
}

TEST_F(ApiCallsTest, PollRefusalsCarryThePairingCodesWhateverTheStatus) {
  struct Case {
    unsigned status;
    std::string code;
    std::optional<PairingCode> want;
  };
  // The pairing code comes from the envelope's code alone, whatever the status. The match is
  // exact: a lower-case code or one with a trailing space maps to none, and so does an unrelated
  // code.
  const Case cases[] = {
      {400, "PAIRING_PENDING", PairingCode::Pending},     {428, "PAIRING_PENDING", PairingCode::Pending},
      {429, "PAIRING_SLOW_DOWN", PairingCode::SlowDown},  {429, "RATE_LIMITED", PairingCode::RateLimited},
      {410, "PAIRING_EXPIRED", PairingCode::Expired},     {403, "PAIRING_DENIED", PairingCode::Denied},
      {400, "pairing_pending", std::nullopt},             {400, "PAIRING_PENDING ", std::nullopt},
      {401, "DEVICE_UNAUTHORIZED", std::nullopt},
  };
  for (const auto& c : cases) {
    server.on("POST", "/api/v1/pos/pairing/token", Reply::envelope(c.status, c.code, "bekleyin"));
    auto r = run(client.poll_pairing("dc"));
    ASSERT_FALSE(r) << c.code;
    EXPECT_EQ(r.error(), ApiError::api(static_cast<std::uint16_t>(c.status), c.code, "bekleyin"));
    EXPECT_EQ(pairing_code(r.error()), c.want) << c.code;
    if (c.want) {
      // The code and the name it is sent under map both ways.
      EXPECT_EQ(wire_name(*c.want), c.code);
    }
  }
  // Only API errors carry a pairing code, even when another kind's text happens to spell one.
  EXPECT_EQ(pairing_code(ApiError::network("PAIRING_PENDING")), std::nullopt);
  EXPECT_EQ(pairing_code(ApiError::decode("PAIRING_PENDING")), std::nullopt);

  // A 504 is handled as a gateway failure before the envelope is read, so even a pairing code in
  // its body gives a network error.
  server.on("POST", "/api/v1/pos/pairing/token", Reply::envelope(504, "PAIRING_PENDING", "x"));
  auto gateway = run(client.poll_pairing("dc"));
  ASSERT_FALSE(gateway);
  EXPECT_TRUE(gateway.error().is_network());
}

// ---- over TLS ----

TEST(ApiCallsTls, CallsWorkOverTls) {
  Runner runner;
  fake_cloud::TestCa ca;
  fake_cloud::Server server({.tls = ca.issue({"localhost"}, {"127.0.0.1"})});
  server.on("QUERY", "/api/v1/pos/snapshot", Reply::json(200, snapshot_text));
  server.on("POST", "/api/v1/pos/bills/{}/close", Reply::json(200, bill_text));
  server.on("GET", "/api/v1/pos/releases/{}/binary", Reply::json(200, std::string(70000, '\x7f')));
  ClientOptions options;
  // The test CA is added as an extra root, so the client can verify the server's certificate.
  options.extra_root_certificates = {ca.certificate_pem()};
  // Connecting by the name localhost makes the client send it as SNI, which is checked below.
  auto client = make_client(server.base_url("localhost"), options);

  auto s = runner.run(client.snapshot("tok"));
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->snapshot, sample_snapshot());
  auto b = runner.run(client.execute("tok", RemoteCommand::CloseBill{"bill-19"}, "k-1"));
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(*b->bill(), sample_bill());
  auto d = runner.run(client.download_release("tok", "r"));
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(d->size(), 70000u);

  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[1].header("Idempotency-Key"), "k-1");
  EXPECT_EQ(reqs[0].sni, "localhost");
  // One connection carried all three requests, so the client reused it across the query, the
  // command and the download.
  EXPECT_EQ(server.connections(), 1u);  // one kept-alive connection carried all three
}

}  // namespace
