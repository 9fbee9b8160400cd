// The fake business on 127.0.0.1 through the till's real cloud client: every answer it gives
// must read as the till's records, and the business must apply the till's commands the way
// the cloud does (pairing, versions, idempotency keys, totals, the live event stream).

#include "api/client.hpp"
#include "api/commands.hpp"
#include "api/pairing.hpp"
#include "api_test_support.hpp"
#include "events.hpp"
#include "network/network.hpp"
#include "printer/printer.hpp"

#include "console.hpp"
#include "fake_business.hpp"

#include <argon2.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

namespace asio = boost::asio;
using namespace pos_core;
using namespace pos_core::api;
using api::testing::Messages;
using api::testing::make_client;
using api::testing::Runner;
using api::testing::StreamReader;
using fake_cloud::Business;
using Ms = std::chrono::milliseconds;

// Runs the till's real ApiClient against a fake business served locally and checks two things:
// that every answer parses into the till's records, and that the business applies commands by the
// rules the tests spell out. Those rules cover pairing, order versions and steps, idempotency
// keys, bill totals, closing the day, guest requests, the event stream, releases and injected
// faults. FakeBusinessTest builds a Business from the small scenario below, a client pointed at it
// and a token from issue_token, and run() blocks on a Runner until an awaitable finishes. Tests
// change the business directly through its own methods and observe the effects through the client.
constexpr const char* small_scenario = R"({
  "business": {"id": "biz-t", "name": "Deneme Lokantası", "slug": "deneme", "timezone": "Europe/Istanbul"},
  "settings": {"confirmation_mode": "FIRST_ORDER", "day_cutoff": "04:00", "kitchen_ticket": true},
  "device": {"id": "dev-t", "name": "Kasa T"},
  "business_day": "2025-03-14",
  "rooms": [{"id": "r-1", "name": "Salon", "tables": [
    {"id": "t-1", "label": "1"}, {"id": "t-2", "label": "2"}, {"id": "t-3", "label": "3"},
    {"id": "t-4", "label": "4", "is_archived": true}]},
    {"id": "r-2", "name": "Bahçe", "tables": [{"id": "t-b1", "label": "B1", "shape": "ROUND"}]}],
  "menu": {
    "modifier_groups": [{"id": "g-p", "name": "Porsiyon", "is_required": true, "min_selection": 1, "max_selection": 1,
                         "modifiers": [{"id": "m-tam", "name": "Tam", "price_delta_minor": 0},
                                       {"id": "m-bb", "name": "Bir buçuk", "price_delta_minor": 12000}]}],
    "categories": [
      {"id": "c-1", "name": "Izgaralar", "products": [
        {"id": "p-adana", "name": "Adana kebap", "name_en": "Adana kebab", "price_minor": 32000, "modifier_groups": ["g-p"]},
        {"id": "p-sefin", "name": "Şefin önerisi", "price_minor": null}]},
      {"id": "c-2", "name": "İçecekler", "products": [
        {"id": "p-ayran", "name": "Ayran", "price_minor": "4000"},
        {"id": "p-kola", "name": "Kola", "price_minor": 6000, "sold_out": true}]}]}
})";

// Parsed afresh on every call, so each Business gets its own copy. The scenario holds what the
// checks need: an archived table t-4, a product without a price, a price given as a string, a
// sold-out product, and a required single-choice group on p-adana.
fake_cloud::json::Value small() { return fake_cloud::json::parse(small_scenario); }

// quantity is a std::uint8_t, so a test can send only 0 to 255.
OrderItemRequest item(std::string product, std::uint8_t quantity, std::vector<std::string> modifiers = {},
                      std::optional<std::string> note = std::nullopt) {
  return OrderItemRequest{std::move(product), quantity, std::move(modifiers), std::move(note)};
}

class FakeBusinessTest : public ::testing::Test {
 protected:
  // Blocks the test until the awaitable ends, through the fixture's Runner.
  template <class T>
  T run(asio::awaitable<T> aw) {
    return runner.run(std::move(aw));
  }
  // Sends a command under the given idempotency key; the overload without a key makes a new one,
  // so each such call is a separate request.
  Result<RemoteReply> exec(const RemoteCommand& c, const std::string& key) { return run(client.execute(token, c, key)); }
  Result<RemoteReply> exec(const RemoteCommand& c) { return exec(c, new_idempotency_key()); }
  // A command that must succeed, with its bill.
  BillDetail bill_cmd(const RemoteCommand& c) {
    // On failure the error is recorded and an empty bill is returned, so the test goes on and can
    // report more.
    auto r = exec(c);
    if (!r) {
      ADD_FAILURE() << r.error();
      return {};
    }
    return *r->bill();
  }
  // Like bill_cmd, for commands that answer with an order.
  Order order_cmd(const RemoteCommand& c) {
    auto r = exec(c);
    if (!r) {
      ADD_FAILURE() << r.error();
      return {};
    }
    return *r->order();
  }
  // The snapshot for the fixture's token, or an empty one after a recorded failure.
  Snapshot snapshot() {
    auto s = run(client.snapshot(token));
    if (!s) {
      ADD_FAILURE() << s.error();
      return {};
    }
    return s->snapshot;
  }
  // Throws for an unknown id, which fails the test instead of reading a missing table.
  static const Table& table_of(const Snapshot& s, std::string_view id) {
    for (const auto& t : s.tables) {
      if (t.id == id) return t;
    }
    throw std::runtime_error("no such table");
  }
  // Returns the refusal; a command that went through fails the test and yields an empty network
  // error in its place.
  ApiError refusal_of(const Result<RemoteReply>& r) {
    if (r) {
      ADD_FAILURE() << "the command was not refused";
      return ApiError::network("");
    }
    return r.error();
  }

  // Declared in this order because members are built top to bottom: the client needs the
  // business's URL, and the token comes from the business.
  Runner runner;
  Business business{small()};
  ApiClient client = make_client(business.base_url());
  std::string token = business.issue_token();
};

// ---- the demo ----

TEST(FakeBusinessDemo, DemoIsAWholeBusinessThatReadsAsTheTillsRecords) {
  Runner runner;
  // The built-in demo scenario instead of the small one.
  Business demo(Business::demo());
  auto client = make_client(demo.base_url());
  const std::string token = demo.issue_token();
  auto answer = runner.run(client.snapshot(token));
  ASSERT_TRUE(answer) << answer.error();
  const Snapshot& s = answer->snapshot;
  // The cache text the client returns parses back to the same snapshot, so a till that stores it
  // reads the same records.
  EXPECT_EQ(Snapshot::deserialize(answer->cache_text).value(), s);

  ASSERT_EQ(s.rooms.size(), 3u);
  EXPECT_EQ(s.rooms[0].name, "Salon");
  EXPECT_EQ(s.rooms[1].name, "Bahçe");
  EXPECT_EQ(s.rooms[2].name, "Teras");
  // Tables, products and grouped products are checked only against lower bounds, so additions to
  // the demo keep these checks passing.
  EXPECT_GE(s.tables.size(), 15u);
  std::size_t products = 0, grouped = 0;
  for (const auto& c : s.menu.categories) {
    for (const auto& p : c.products) {
      ++products;
      // Counts the products that have at least one modifier group.
      grouped += p.modifier_groups.empty() ? 0 : 1;
    }
  }
  EXPECT_GE(products, 40u);
  EXPECT_GE(grouped, 10u);
  EXPECT_FALSE(s.active_orders.empty());
  EXPECT_FALSE(s.open_bills.empty());
  EXPECT_EQ(s.guest_requests.size(), 1u);
  EXPECT_TRUE(s.settings.kitchen_ticket);

  // The PIN the scenario's README names.
  ASSERT_TRUE(s.device.pin_hash);
  // argon2id_verify checks a PIN against the encoded hash; 4 is the PIN's length in bytes, and a
  // wrong PIN must fail.
  EXPECT_EQ(argon2id_verify(s.device.pin_hash->c_str(), "1234", 4), ARGON2_OK);
  EXPECT_NE(argon2id_verify(s.device.pin_hash->c_str(), "0000", 4), ARGON2_OK);

  // Every table's state follows from its bill, its orders and the guests' calls.
  for (const auto& t : s.tables) {
    // Three named tables are checked for their specific states; every table is checked by the rule
    // below.
    if (t.id == "t-b2") {
      EXPECT_EQ(t.state, TableState::AwaitingConfirmation);
    }
    if (t.id == "t-t1") {
      EXPECT_EQ(t.state, TableState::Ready);
    }
    if (t.id == "t-s3") {
      EXPECT_EQ(t.state, TableState::Occupied);
    }
    // A table is Free exactly when it has no open bill.
    EXPECT_EQ(t.open_bill.has_value(), t.state != TableState::Free) << t.label;
  }
  // Every open bill and the business day read as the till reads them.
  for (const auto& b : s.open_bills) {
    // Each open bill in the snapshot equals the bill read by its id.
    auto detail = runner.run(client.bill(token, b.id));
    ASSERT_TRUE(detail) << detail.error();
    EXPECT_EQ(detail->bill, b);
  }
  auto day = runner.run(client.business_day(token, s.business_day));
  ASSERT_TRUE(day) << day.error();
  EXPECT_EQ(day->status, BusinessDayStatus::Open);
  EXPECT_EQ(day->open_bills.size(), s.open_bills.size());
  // The demo's business day counts exactly one pending order.
  EXPECT_EQ(day->pending_orders, 1u);
}

// ---- pairing and the token ----

TEST_F(FakeBusinessTest, PairingIssuesTheTokenThatEveryRouteThenRequires) {
  // Any route other than pairing refuses a token the business never issued.
  auto refused = run(client.snapshot("not-a-token"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), ApiError::api(401, "DEVICE_UNAUTHORIZED", "Cihaz yetkisiz."));

  // The device name holds quotes and a non-ASCII letter, and pairing must still start.
  auto started = run(client.start_pairing("Kasa \"Ön\"", "0.1.0"));
  ASSERT_TRUE(started) << started.error();
  // Polls every 5 seconds, and the complete URI is the plain URI with the user code as its query.
  EXPECT_EQ(started->interval, 5u);
  EXPECT_EQ(started->verification_uri_complete, started->verification_uri + "?code=" + started->user_code);
  ASSERT_TRUE(business.pairing());
  EXPECT_EQ(business.pairing()->user_code, started->user_code);

  // Polls before approval are answered as pending.
  for (int i = 0; i < 2; ++i) {
    auto pending = run(client.poll_pairing(started->device_code));
    ASSERT_FALSE(pending);
    EXPECT_EQ(pairing_code(pending.error()), PairingCode::Pending) << pending.error();
  }
  // Only the next poll is answered with slow_down; the one after it is pending again.
  business.slow_down_polls(1);
  EXPECT_EQ(pairing_code(run(client.poll_pairing(started->device_code)).error()), PairingCode::SlowDown);
  EXPECT_EQ(pairing_code(run(client.poll_pairing(started->device_code)).error()), PairingCode::Pending);

  ASSERT_TRUE(business.approve_pairing(started->user_code));
  auto paired = run(client.poll_pairing(started->device_code));
  ASSERT_TRUE(paired) << paired.error();
  EXPECT_EQ(paired->device_id, "dev-t");
  EXPECT_EQ(paired->device_name, "Kasa T");
  EXPECT_EQ(paired->business.name, "Deneme Lokantası");
  // Five polls: two pending, one slow_down, one more pending and the one that issued the token.
  EXPECT_EQ(business.pairing()->polls, 5u);
  EXPECT_EQ(business.pairing()->status, "ISSUED");
  // A poll whose answer was lost gets the same token again.
  EXPECT_EQ(run(client.poll_pairing(started->device_code))->device_token, paired->device_token);

  auto s = run(client.snapshot(paired->device_token));
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->snapshot.device.id, "dev-t");
  // A device paired in the small scenario gets no PIN hash, since the scenario sets none.
  EXPECT_EQ(s->snapshot.device.pin_hash, std::nullopt);
}

TEST(FakeBusinessPairing, CodesAreDeniedExpiredByTheControlOrByTime) {
  // Atomic because the test changes it while the business may read it through the clock.
  std::atomic<std::int64_t> skew_s{0};
  fake_cloud::BusinessOptions options;
  options.clock = [&] { return std::chrono::system_clock::now() + std::chrono::seconds(skew_s.load()); };
  // Codes last 60 seconds.
  options.pairing_expires_in = 60;
  Business business(small(), options);
  Runner runner;
  auto client = make_client(business.base_url());
  // No code when the poll succeeds, otherwise the pairing code of its error.
  auto poll_code = [&](std::string_view device_code) {
    auto r = runner.run(client.poll_pairing(device_code));
    return r ? std::optional<PairingCode>() : pairing_code(r.error());
  };

  auto denied = runner.run(client.start_pairing("Kasa", "0.1.0")).value();
  // Denies the pending code; its next poll reads Denied.
  ASSERT_TRUE(business.deny_pairing());
  EXPECT_EQ(poll_code(denied.device_code), PairingCode::Denied);
  EXPECT_FALSE(business.approve_pairing(denied.user_code));  // no longer pending

  auto expired = runner.run(client.start_pairing("Kasa", "0.1.0")).value();
  ASSERT_TRUE(business.expire_pairing(expired.user_code));
  EXPECT_EQ(poll_code(expired.device_code), PairingCode::Expired);

  auto timed = runner.run(client.start_pairing("Kasa", "0.1.0")).value();
  EXPECT_EQ(timed.expires_in, 60u);
  EXPECT_EQ(poll_code(timed.device_code), PairingCode::Pending);
  // Moves the clock 61 s ahead, past the 60 s life; the status already reads EXPIRED before any
  // poll.
  skew_s = 61;
  EXPECT_EQ(business.pairing()->status, "EXPIRED");
  EXPECT_EQ(poll_code(timed.device_code), PairingCode::Expired);
  // An approval that comes too late changes nothing.
  EXPECT_FALSE(business.approve_pairing(timed.user_code));
}

TEST_F(FakeBusinessTest, RevocationClosesTheStreamAndRefusesTheToken) {
  StreamReader reader(client, token, std::nullopt);
  ASSERT_EQ(reader.next_text(), "Opened");
  // Revoking sends the open stream a closed event with reason REVOKED, and the reader ends with
  // success.
  business.revoke_device();
  EXPECT_EQ(reader.rest(), (Messages{"Closed REVOKED"}));
  EXPECT_TRUE(reader.result());

  // The same refusal comes for a read, a command and a new stream.
  const ApiError revoked = ApiError::api(403, "DEVICE_REVOKED", "Bu cihazın erişimi kaldırıldı.");
  EXPECT_EQ(run(client.snapshot(token)).error(), revoked);
  EXPECT_EQ(exec(RemoteCommand::OpenBill{{"t-1"}}).error(), revoked);
  StreamReader refused(client, token, std::nullopt);
  EXPECT_EQ(refused.rest(), Messages{});
  EXPECT_EQ(refused.result().error(), revoked);
  // Pairing again gives a token that works.
  EXPECT_TRUE(run(client.snapshot(business.issue_token())));
}

// ---- commands ----

TEST_F(FakeBusinessTest, RepeatedKeyGivesTheFirstAnswerAndNoSecondEffect) {
  // One order on t-1 of two ayran with a note.
  const RemoteCommand create = RemoteCommand::CreateOrder{{"t-1", std::nullopt, "Acele", {item("p-ayran", 2)}}};
  const std::string key = new_idempotency_key();
  auto first = exec(create, key);
  ASSERT_TRUE(first) << first.error();
  auto again = exec(create, key);
  ASSERT_TRUE(again) << again.error();
  // The replay is the first answer in full and adds no second order to the bill.
  EXPECT_EQ(*again, *first);
  auto bill = run(client.bill(token, first->order()->bill_id));
  ASSERT_TRUE(bill) << bill.error();
  EXPECT_EQ(bill->orders.size(), 1u);

  // The same key on another request is refused; a new key is a new order.
  auto reused = exec(RemoteCommand::CreateOrder{{"t-1", std::nullopt, std::nullopt, {item("p-ayran", 1)}}}, key);
  // A key already bound to one request body is refused for another.
  EXPECT_EQ(refusal_of(reused).as_api()->code, "IDEMPOTENCY_KEY_REUSED");
  ASSERT_TRUE(exec(create));
  EXPECT_EQ(run(client.bill(token, first->order()->bill_id))->orders.size(), 2u);

  // An answer lost on the way: the command took effect, and its resend does not repeat it.
  const RemoteCommand pay = RemoteCommand::RecordPayment{bill->bill.id, {PaymentMethod::Card, {}, 1000, {}, {}, {}}};
  const std::string pay_key = new_idempotency_key();
  auto fresh = make_client(business.base_url());  // a new connection: the client does not retry on it
  // The business applies the next command but drops its answer, so the client sees a network
  // error.
  business.lose_next_answers(1);
  auto lost = run(fresh.execute(token, pay, pay_key));
  ASSERT_FALSE(lost);
  EXPECT_TRUE(lost.error().is_network()) << lost.error();
  auto resent = run(fresh.execute(token, pay, pay_key));
  ASSERT_TRUE(resent) << resent.error();
  // The resend under the same key returns the recorded answer: one payment of 1000.
  EXPECT_EQ(resent->bill()->payments.size(), 1u);
  EXPECT_EQ(resent->bill()->bill.paid_minor, 1000);
  // On a kept-alive connection the client sends once more by itself, and gets the first answer.
  const RemoteCommand tip = RemoteCommand::RecordPayment{bill->bill.id, {PaymentMethod::Cash, {}, 500, {}, {}, {}}};
  // A successful read first leaves fresh with a kept-alive connection, on which the next answer is
  // then lost.
  ASSERT_TRUE(run(fresh.snapshot(token)));
  business.lose_next_answers(1);
  auto retried = run(fresh.execute(token, tip, new_idempotency_key()));
  ASSERT_TRUE(retried) << retried.error();
  // The client's own resend carries the same key, so there are two payments, 1000 and 500, not
  // three.
  EXPECT_EQ(retried->bill()->payments.size(), 2u);
  EXPECT_EQ(run(client.bill(token, bill->bill.id))->bill.paid_minor, 1500);

  const auto log = business.commands();
  ASSERT_EQ(log.size(), 4u);  // one record per key that took effect or was refused on its merits
  // In order: the order key replayed once, the second order never replayed, the lost payment
  // replayed by its resend, and the tip replayed by the client's own retry; the key-reuse refusal
  // adds no record.
  EXPECT_EQ(log[0].key, key);
  EXPECT_EQ(log[0].replays, 1u);
  EXPECT_EQ(log[0].status, 201u);
  EXPECT_EQ(log[1].replays, 0u);
  EXPECT_EQ(log[2].key, pay_key);
  EXPECT_EQ(log[2].replays, 1u);
  EXPECT_EQ(log[3].replays, 1u);
}

TEST_F(FakeBusinessTest, TransitionsCheckTheVersionAndTheStep) {
  // A guest order on t-2, which has no bill.
  ASSERT_TRUE(business.add_guest_order({"t-2", {{"p-ayran", 1, {}, std::nullopt}}, std::nullopt}).size());
  Snapshot s = snapshot();
  ASSERT_EQ(s.active_orders.size(), 1u);
  const Order guest = s.active_orders[0];
  EXPECT_EQ(guest.status, OrderStatus::PendingConfirmation);  // the first order of a table waits

  // Sends a transition of the guest order, each under a new key.
  auto step = [&](OrderStatus to, std::int32_t version, std::optional<RejectReason> reason = std::nullopt) {
    return exec(RemoteCommand::TransitionOrder{guest.id, {to, std::move(reason), version}});
  };
  // A version one ahead of the order's own is a conflict.
  EXPECT_EQ(refusal_of(step(OrderStatus::New, guest.version + 1)),
            ApiError::api(409, "VERSION_CONFLICT", "Sipariş başka bir yerde değişti; yeniden deneyin."));
  // Preparing is no step from pending confirmation, and a rejection needs a reason.
  EXPECT_EQ(refusal_of(step(OrderStatus::Preparing, guest.version)).as_api()->code, "INVALID_TRANSITION");
  EXPECT_EQ(refusal_of(step(OrderStatus::Rejected, guest.version)).as_api()->code, "REASON_REQUIRED");
  EXPECT_EQ(snapshot().active_orders.at(0), guest);  // nothing changed

  auto confirmed = step(OrderStatus::New, guest.version);
  ASSERT_TRUE(confirmed) << confirmed.error();
  EXPECT_EQ(confirmed->order()->status, OrderStatus::New);
  // Each accepted step raises the version by one.
  EXPECT_EQ(confirmed->order()->version, guest.version + 1);
  auto accepted = step(OrderStatus::Accepted, confirmed->order()->version);
  ASSERT_TRUE(accepted) << accepted.error();
  EXPECT_EQ(snapshot().active_orders.at(0), *accepted->order());
  // A stale version is refused even for a step that would be allowed.
  EXPECT_EQ(refusal_of(step(OrderStatus::Preparing, confirmed->order()->version)).as_api()->code, "VERSION_CONFLICT");

  // A rejection with a reason leaves the active orders.
  business.add_guest_order({"t-2", {{"p-ayran", 1, {}, std::nullopt}}, std::nullopt});
  // The second guest order is the second active order.
  const Order second = snapshot().active_orders.at(1);
  EXPECT_EQ(second.status, OrderStatus::New);  // the table already has a bill
  auto rejected = exec(RemoteCommand::TransitionOrder{
      second.id, {OrderStatus::Rejected, RejectReason{{RejectReason::Other{"Stokta yok"}}}, second.version}});
  ASSERT_TRUE(rejected) << rejected.error();
  EXPECT_EQ(snapshot().active_orders.size(), 1u);
}

TEST_F(FakeBusinessTest, BillTotalsFollowEveryChange) {
  BillDetail b = bill_cmd(RemoteCommand::OpenBill{{"t-1"}});
  EXPECT_EQ(b.bill.table.label, "1");
  EXPECT_EQ(b.bill.table.room_name, "Salon");
  const std::string id = b.bill.id;
  // 2 × Adana (one and a half portions: 32000 + 12000) and 2 × ayran.
  Order o = order_cmd(RemoteCommand::CreateOrder{
      {"t-1", "tr", std::nullopt, {item("p-adana", 2, {"m-bb"}, "az pişmiş"), item("p-ayran", 2)}}});
  ASSERT_EQ(o.items.size(), 2u);
  EXPECT_EQ(o.bill_id, id);
  // A staff order goes straight to Accepted, without waiting for confirmation.
  EXPECT_EQ(o.status, OrderStatus::Accepted);
  EXPECT_EQ(o.source, OrderSource::Staff);
  EXPECT_EQ(o.items[0].name_tr, "Adana kebap");
  EXPECT_EQ(o.items[0].name, "Adana kebab");
  // 32000 + 12000 = 44000 per portion, times 2 is 88000; with 2 × 4000 for ayran, whose price the
  // scenario gives as a string, the order totals 96000.
  EXPECT_EQ(o.items[0].unit_price_minor, 44000);
  EXPECT_EQ(o.items[0].line_total_minor, 88000);
  EXPECT_EQ(o.items[0].note, "az pişmiş");
  EXPECT_EQ(o.items[0].modifiers, (std::vector<ModifierCopy>{{"m-bb", "Bir buçuk", 12000}}));
  EXPECT_EQ(o.total_minor, 96000);
  const std::string ayran = o.items[1].id;

  struct Totals {
    std::int64_t subtotal, discount, total, paid, tip, remaining, change;
  };
  // The seven values in the order listed at Step::want.
  auto totals = [](const BillDetail& d) {
    return std::vector<std::int64_t>{d.bill.subtotal_minor, d.bill.discount_minor, d.bill.total_minor,
                                     d.bill.paid_minor,     d.bill.tip_minor,      d.bill.remaining_minor,
                                     d.bill.change_minor};
  };
  struct Step {
    const char* name;
    RemoteCommand command;
    std::vector<std::int64_t> want;  // subtotal, discount, total, paid, tip, remaining, change
  };
  // Worked steps: 10 % of 96000 is 9600; voiding the ayran takes 8000 off, and the discount
  // follows to 8800; 40000 by card with a 3000 tip leaves 39200; an amount of 10000 replaces the
  // percent; 38000 cash tendered as 40000 settles the bill with 2000 change.
  std::vector<Step> steps = {
      {"10 % off", RemoteCommand::SetDiscount{id, {Discount{DiscountPercent{1000}}, "Personel"}},
       {96000, 9600, 86400, 0, 0, 86400, 0}},
      {"ayran on the house", RemoteCommand::VoidLine{id, ayran, {VoidReason{{VoidReason::Complimentary{}}}}},
       {88000, 8800, 79200, 0, 0, 79200, 0}},
      {"card with a tip", RemoteCommand::RecordPayment{id, {PaymentMethod::Card, {}, 40000, 3000, {}, {}}},
       {88000, 8800, 79200, 40000, 3000, 39200, 0}},
      {"amount off instead", RemoteCommand::SetDiscount{id, {Discount{DiscountAmount{10000}}, std::nullopt}},
       {88000, 10000, 78000, 40000, 3000, 38000, 0}},
      {"cash with change", RemoteCommand::RecordPayment{id, {PaymentMethod::Cash, {}, 38000, {}, 40000, {}}},
       {88000, 10000, 78000, 78000, 3000, 0, 2000}},
  };
  for (const auto& step : steps) {
    BillDetail d = bill_cmd(step.command);
    EXPECT_EQ(totals(d), step.want) << step.name;
    // The bill query and the snapshot's table agree with the command's answer.
    EXPECT_EQ(run(client.bill(token, id)).value(), d) << step.name;
    EXPECT_EQ(table_of(snapshot(), "t-1").open_bill->total_minor, d.bill.total_minor) << step.name;
  }

  BillDetail paid = run(client.bill(token, id)).value();
  ASSERT_EQ(paid.payments.size(), 2u);
  EXPECT_EQ(paid.payments[1].tendered_minor, 40000);
  EXPECT_EQ(paid.payments[1].change_minor, 2000);
  // recorded_by is the device that the token belongs to.
  EXPECT_EQ(paid.payments[0].recorded_by, Actor{ActorDevice{"dev-t"}});
  ASSERT_TRUE(paid.discount);
  EXPECT_EQ(paid.discount->discount, Discount{DiscountAmount{10000}});
  // The voided ayran stays on the order, marked as voided.
  EXPECT_TRUE(paid.orders[0].items[1].voided);

  // Refusals that change nothing.
  EXPECT_EQ(refusal_of(exec(RemoteCommand::RecordPayment{id, {PaymentMethod::Cash, {}, 1, {}, {}, {}}})).as_api()->code,
            "PAYMENT_EXCEEDS_REMAINING");
  // With nothing remaining even 1 is too much, and a line already voided cannot be voided again
  // under another reason.
  EXPECT_EQ(refusal_of(exec(RemoteCommand::VoidLine{id, ayran, {VoidReason{{VoidReason::WrongOrder{}}}}})).as_api()->code,
            "LINE_ALREADY_VOIDED");

  // Cancelling the card payment leaves its amount due again; the bill cannot close then.
  BillDetail voided = bill_cmd(RemoteCommand::VoidPayment{id, paid.payments[0].id, {"Yanlış kart"}});
  EXPECT_EQ(voided.payments[0].status, PaymentStatus::Voided);
  EXPECT_EQ(voided.payments[0].void_reason, "Yanlış kart");
  // Voiding the card payment takes its 40000 out of paid and its 3000 out of tip; 40000 is due
  // again while the cash change stays 2000.
  EXPECT_EQ(totals(voided), (std::vector<std::int64_t>{88000, 10000, 78000, 38000, 0, 40000, 2000}));
  // Refused while 40000 is still due.
  EXPECT_EQ(refusal_of(exec(RemoteCommand::CloseBill{id})).as_api()->code, "BILL_NOT_SETTLED");
  // An Other payment with its own label covers the 40000 due.
  bill_cmd(RemoteCommand::RecordPayment{id, {PaymentMethod::Other, "Yemek kartı", 40000, {}, {}, std::vector<std::string>{}}});
  BillDetail closed = bill_cmd(RemoteCommand::CloseBill{id});
  EXPECT_EQ(closed.bill.status, BillStatus::Closed);
  EXPECT_TRUE(closed.bill.closed_at);
  // Closing the bill marks its orders delivered and frees the table.
  EXPECT_EQ(closed.orders[0].status, OrderStatus::Delivered);
  EXPECT_EQ(table_of(snapshot(), "t-1").state, TableState::Free);
  EXPECT_TRUE(snapshot().open_bills.empty());
}

TEST_F(FakeBusinessTest, OrdersAreCheckedAgainstTheMenu) {
  struct Case {
    OrderItemRequest item;
    std::string code;
  };
  // Refused, in order: an unknown product, one sold out, one without a price, quantity zero, a
  // required group left empty, two picks in a single-choice group, and a modifier the product does
  // not offer.
  const Case cases[] = {
      {item("p-nope", 1), "PRODUCT_NOT_FOUND"},
      {item("p-kola", 1), "PRODUCT_SOLD_OUT"},
      {item("p-sefin", 1), "PRODUCT_UNPRICED"},
      {item("p-ayran", 0), "INVALID_QUANTITY"},
      {item("p-adana", 1), "MODIFIER_SELECTION"},                    // a portion must be chosen
      {item("p-adana", 1, {"m-tam", "m-bb"}), "MODIFIER_SELECTION"},  // at most one
      {item("p-ayran", 1, {"m-tam"}), "MODIFIER_NOT_FOUND"},
  };
  for (const auto& c : cases) {
    auto r = exec(RemoteCommand::CreateOrder{{"t-1", std::nullopt, std::nullopt, {c.item}}});
    EXPECT_EQ(refusal_of(r).as_api()->code, c.code) << c.item.product_id;
  }
  // The message names the group by its name in the scenario.
  EXPECT_EQ(refusal_of(exec(RemoteCommand::CreateOrder{{"t-1", std::nullopt, std::nullopt, {item("p-adana", 1)}}}))
                .as_api()
                ->message,
            "“Porsiyon” için bir seçim yapın.");
  // An unknown table is refused before the items matter.
  EXPECT_EQ(refusal_of(exec(RemoteCommand::CreateOrder{{"t-9", std::nullopt, std::nullopt, {item("p-ayran", 1)}}}))
                .as_api()
                ->code,
            "TABLE_NOT_FOUND");
  // None of the refused orders opened a bill on t-1.
  EXPECT_TRUE(snapshot().open_bills.empty());
}

TEST_F(FakeBusinessTest, BillsMoveMergeReopenAndTheDayCloses) {
  const std::string a = bill_cmd(RemoteCommand::OpenBill{{"t-1"}}).bill.id;
  order_cmd(RemoteCommand::CreateOrder{{"t-1", std::nullopt, std::nullopt, {item("p-ayran", 1)}}});
  // An order on t-2 opens bill b by itself.
  const std::string b = order_cmd(RemoteCommand::CreateOrder{{"t-2", std::nullopt, std::nullopt, {item("p-ayran", 2)}}}).bill_id;
  EXPECT_EQ(refusal_of(exec(RemoteCommand::OpenBill{{"t-1"}})).as_api()->code, "TABLE_HAS_OPEN_BILL");

  // Moving onto a table that already has an open bill, or onto an archived one, is refused.
  EXPECT_EQ(refusal_of(exec(RemoteCommand::MoveBill{b, {"t-1"}})).as_api()->code, "TABLE_HAS_OPEN_BILL");
  EXPECT_EQ(refusal_of(exec(RemoteCommand::MoveBill{b, {"t-4"}})).as_api()->code, "TABLE_ARCHIVED");
  BillDetail moved = bill_cmd(RemoteCommand::MoveBill{b, {"t-b1"}});
  // The bill's table reference takes the new table's label and room.
  EXPECT_EQ(moved.bill.table, (TableRef{"t-b1", "B1", "r-2", "Bahçe"}));
  EXPECT_EQ(moved.orders.at(0).table.id, "t-b1");
  // t-2 is free once its bill has left.
  EXPECT_EQ(table_of(snapshot(), "t-2").state, TableState::Free);

  BillDetail merged = bill_cmd(RemoteCommand::MergeBills{a, {b}});
  EXPECT_EQ(merged.orders.size(), 2u);
  // One ayran plus two, at 4000 each: 12000.
  EXPECT_EQ(merged.bill.total_minor, 12000);
  EXPECT_EQ(merged.orders.at(1).bill_id, a);
  EXPECT_EQ(merged.orders.at(1).table.id, "t-1");
  BillDetail source = run(client.bill(token, b)).value();
  // The source bill becomes Void and points at the bill it went into, leaving one open bill.
  EXPECT_EQ(source.bill.status, BillStatus::Void);
  EXPECT_EQ(source.bill.merged_into_bill_id, a);
  EXPECT_EQ(snapshot().open_bills.size(), 1u);

  // The scenario's business day.
  const json::Date today{2025, 3, 14};
  EXPECT_EQ(refusal_of(exec(RemoteCommand::CloseBusinessDay{today})).as_api()->code, "BUSINESS_DAY_HAS_OPEN_BILLS");
  auto open_day = run(client.business_day(token, today)).value();
  ASSERT_EQ(open_day.open_bills.size(), 1u);
  EXPECT_EQ(open_day.open_bills[0].table_label, "1");

  // 12000 in cash with a 500 tip, 15000 tendered.
  bill_cmd(RemoteCommand::RecordPayment{a, {PaymentMethod::Cash, {}, 12000, 500, 15000, {}}});
  bill_cmd(RemoteCommand::CloseBill{a});
  // Reopening clears closed_at, and the bill is closed once more before the day closes.
  BillDetail reopened = bill_cmd(RemoteCommand::ReopenBill{a, {"Müşteri döndü"}});
  EXPECT_EQ(reopened.bill.status, BillStatus::Open);
  EXPECT_EQ(reopened.bill.closed_at, std::nullopt);
  bill_cmd(RemoteCommand::CloseBill{a});

  auto closed = exec(RemoteCommand::CloseBusinessDay{today});
  ASSERT_TRUE(closed) << closed.error();
  const BusinessDay& day = *closed->day();
  EXPECT_EQ(day.status, BusinessDayStatus::Closed);
  EXPECT_TRUE(day.closed_at);
  EXPECT_EQ(day.summary.bill_count, 1u);  // the merged bill is void
  EXPECT_EQ(day.summary.order_count, 2u);
  // Revenue and collected both count 12000; the tip is kept apart.
  EXPECT_EQ(day.summary.revenue_minor, 12000);
  EXPECT_EQ(day.summary.collected_minor, 12000);
  EXPECT_EQ(day.summary.tips_minor, 500);
  // One cash line: 1 payment of 12000 with a 500 tip.
  EXPECT_EQ(day.summary.payments, (std::vector<DayPaymentLine>{{PaymentMethod::Cash, std::nullopt, 1, 12000, 500}}));
  ASSERT_EQ(day.summary.categories.size(), 1u);
  EXPECT_EQ(day.summary.categories[0].name, "İçecekler");
  // All three ayran fall in their one category.
  EXPECT_EQ(day.summary.categories[0].quantity, 3u);
  // The room line counts one bill of 12000 in Salon, where the merged orders now sit.
  EXPECT_EQ(day.summary.rooms, (std::vector<DayRoomLine>{{"Salon", 1, 12000}}));
  // The closed day reads back as it was answered; the business has moved on to the next.
  EXPECT_EQ(run(client.business_day(token, today)).value(), day);
  // After closing, the business day has moved on to the next date.
  EXPECT_EQ(snapshot().business_day, (json::Date{2025, 3, 15}));
  // A closed day refuses to reopen its bills and to be closed again.
  EXPECT_EQ(refusal_of(exec(RemoteCommand::ReopenBill{a, {"geç"}})).as_api()->code, "BUSINESS_DAY_CLOSED");
  EXPECT_EQ(refusal_of(exec(RemoteCommand::CloseBusinessDay{today})).as_api()->code, "BUSINESS_DAY_CLOSED");
}

TEST_F(FakeBusinessTest, GuestCallsShowOnTablesAndClearWithTheirAnswer) {
  // A guest order on t-1, which has no bill, so it waits for confirmation.
  business.add_guest_order({"t-1", {{"p-ayran", 1, {}, std::nullopt}}, std::nullopt});
  const std::string bill_request = business.add_bill_request("t-1");
  business.add_waiter_call("t-2");
  Snapshot s = snapshot();
  // The guest order is no guest request; the bill request and the waiter call are.
  ASSERT_EQ(s.guest_requests.size(), 2u);
  EXPECT_EQ(s.guest_requests[0].kind, GuestRequestKind::RequestBill);
  EXPECT_EQ(s.guest_requests[1].table.label, "2");
  // Awaiting confirmation comes before the bill request.
  EXPECT_EQ(table_of(s, "t-1").state, TableState::AwaitingConfirmation);
  EXPECT_EQ(table_of(s, "t-2").state, TableState::Free);

  // A staff action on the table answers a waiter call.
  bill_cmd(RemoteCommand::OpenBill{{"t-2"}});
  // Opening a bill on t-2 answered the waiter call, so only the bill request is left.
  s = snapshot();
  ASSERT_EQ(s.guest_requests.size(), 1u);
  EXPECT_EQ(s.guest_requests[0].id, bill_request);
  // Resolving succeeds once; the second time there is nothing to resolve.
  EXPECT_TRUE(business.resolve_guest_request(bill_request));
  EXPECT_FALSE(business.resolve_guest_request(bill_request));
  EXPECT_TRUE(snapshot().guest_requests.empty());
  // An unknown table and a sold-out product are refused by throwing invalid_argument.
  EXPECT_THROW(business.add_waiter_call("t-9"), std::invalid_argument);
  EXPECT_THROW(business.add_guest_order({"t-1", {{"p-kola", 1, {}, std::nullopt}}, std::nullopt}), std::invalid_argument);
}

// ---- the event stream ----

TEST_F(FakeBusinessTest, EventsArePushedLiveAndResumeAfterTheLastOneSeen) {
  // The stream starts from the snapshot's last event.
  const std::string start = snapshot().last_event_id.value_or("none");
  std::vector<std::string> ids;
  {
    StreamReader reader(client, token, start);
    ASSERT_EQ(reader.next_text(), "Opened");
    business.add_guest_order({"t-1", {{"p-ayran", 1, {}, std::nullopt}}, std::nullopt});
    business.add_waiter_call("t-2");
    // A new bill and its order, then the call: three events, in order, as they happen.
    for (int i = 0; i < 3; ++i) {
      auto m = reader.next_busy();
      ASSERT_EQ(m.rfind("Event evt-", 0), 0u) << m;
      // substr(6) drops "Event " and leaves the evt- id.
      ids.push_back(m.substr(6));
    }
    // The last id pushed is the business's latest.
    EXPECT_EQ(business.last_event_id(), ids.back());
  }
  // Drops the four-character evt- prefix and reads the rest as a number; ids grow with every
  // event.
  auto number = [](const std::string& id) { return std::stoull(id.substr(4)); };
  EXPECT_LT(number(start), number(ids[0]));
  EXPECT_LT(number(ids[0]), number(ids[1]));
  EXPECT_LT(number(ids[1]), number(ids[2]));
  EXPECT_EQ(snapshot().last_event_id, ids.back());

  // Missed while no stream was open: given when the stream resumes after the last one seen.
  const std::string missed = business.emit_event();
  // A bill opened with no stream open emits the latest event.
  bill_cmd(RemoteCommand::OpenBill{{"t-3"}});
  const std::string latest = business.last_event_id();
  {
    StreamReader reader(client, token, ids.back());
    EXPECT_EQ(reader.next_text(), "Opened");
    // Replay gives the missed events in order, after the last id seen.
    EXPECT_EQ(reader.next_busy(), "Event " + missed);
    EXPECT_EQ(reader.next_busy(), "Event " + latest);
  }
  // An id the business no longer knows, an empty one, or one it never gave: start anew.
  business.forget_events();
  // Each start gets Resync first.
  for (std::string last : {ids.back(), std::string(), std::string("evt-x")}) {
    StreamReader reader(client, token, last);
    EXPECT_EQ(reader.next_text(), "Opened") << last;
    EXPECT_EQ(reader.next_busy(), "Resync") << last;
  }
  // The latest id is still honoured without anything to replay; a later change arrives live.
  StreamReader reader(client, token, latest);
  EXPECT_EQ(reader.next_text(), "Opened");
  const auto give_up = std::chrono::steady_clock::now() + StreamReader::patience;
  while (business.open_streams() == 0 && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(Ms{1});
  // Sent only once the stream is counted as open, so the resync reaches it.
  business.resync_streams();
  EXPECT_EQ(reader.next_busy(), "Resync");
  const std::string live = business.emit_event();
  EXPECT_EQ(reader.next_busy(), "Event " + live);
}

TEST_F(FakeBusinessTest, AStreamResumedFromTheFirstSnapshotGetsTheChangeSinceNotResync) {
  // The change made after the snapshot's id must be replayed, not answered with Resync.
  const std::optional<std::string> first = snapshot().last_event_id;
  ASSERT_TRUE(first);
  business.add_waiter_call("t-1");
  const std::string latest = business.last_event_id();
  ASSERT_NE(latest, *first);
  StreamReader reader(client, token, first);
  EXPECT_EQ(reader.next_text(), "Opened");
  EXPECT_EQ(reader.next_busy(), "Event " + latest);
}

// A muted stream is held open and written nothing, as behind a proxy that holds it; unmuted, it
// speaks again from the next change.
TEST_F(FakeBusinessTest, AMutedStreamStaysOpenAndSilent) {
  StreamReader reader(client, token, snapshot().last_event_id);
  EXPECT_EQ(reader.next_text(), "Opened");
  const auto give_up = std::chrono::steady_clock::now() + StreamReader::patience;
  while (business.open_streams() == 0 && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(Ms{1});
  // While muted, the change, the keep-alive and the resync all go unwritten, and none of them
  // reaches the reader later.
  business.mute_streams(true);
  business.add_waiter_call("t-1");
  business.keep_alive();
  business.resync_streams();
  const std::string while_muted = business.last_event_id();
  // The snapshot still reports the id of the change made while muted.
  EXPECT_EQ(snapshot().last_event_id, while_muted);
  // A stream opened while muted is silent too, even resumed from an id it must replay.
  StreamReader late(client, token, std::string("evt-1"));
  EXPECT_EQ(late.next_text(), "Opened");
  business.mute_streams(false);
  business.keep_alive();
  const std::string spoken = business.emit_event();
  // Only what came after the mute ended: the keep-alive's Idle, then the event.
  EXPECT_EQ(reader.next_text(), "Idle");
  EXPECT_EQ(reader.next_text(), "Event " + spoken);
  EXPECT_EQ(late.next_text(), "Idle");
  EXPECT_EQ(late.next_text(), "Event " + spoken);
  // Both streams are still open after the mute.
  EXPECT_EQ(business.open_streams(), 2u);
}

// A stream whose events are withheld gets the keep-alive comments and nothing else, as when the
// event source behind the server broke and its HTTP layer keeps the stream alive; a stream opened
// meanwhile too. Once the events flow again, the next change arrives.
TEST_F(FakeBusinessTest, AStreamWithItsEventsWithheldGetsOnlyKeepAlives) {
  StreamReader reader(client, token, snapshot().last_event_id);
  EXPECT_EQ(reader.next_text(), "Opened");
  const auto give_up = std::chrono::steady_clock::now() + StreamReader::patience;
  while (business.open_streams() == 0 && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(Ms{1});
  // Withheld events and resyncs are dropped, while keep-alives still go out.
  business.withhold_events(true);
  business.add_waiter_call("t-1");
  business.resync_streams();
  business.keep_alive();
  // Only the keep-alive's Idle, although a change and a resync came first.
  EXPECT_EQ(reader.next_text(), "Idle");
  // The snapshot's id advances even while events are withheld.
  EXPECT_EQ(snapshot().last_event_id, business.last_event_id());
  // Resumed from an id it must replay, a stream opened meanwhile gets nothing of it either.
  StreamReader late(client, token, std::string("evt-1"));
  EXPECT_EQ(late.next_text(), "Opened");
  while (business.open_streams() < 2 && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(Ms{1});
  // Sent once the late stream is counted as open, so both streams get it.
  business.keep_alive();
  EXPECT_EQ(reader.next_text(), "Idle");
  EXPECT_EQ(late.next_text(), "Idle");
  business.withhold_events(false);
  const std::string spoken = business.emit_event();
  EXPECT_EQ(reader.next_text(), "Event " + spoken);
  EXPECT_EQ(late.next_text(), "Event " + spoken);
}

// The fake-cloud program's commands, as a person types them.
TEST_F(FakeBusinessTest, TheProgramsCommandsWorkWithAndWithoutATable) {
  // With and without a table id, and with extra spaces; each line must create a guest request.
  for (const char* line : {"call", "bill", "call t-2", "bill  t-3 "}) {
    const std::string out = fake_cloud::console_command(business, line);
    EXPECT_EQ(out.rfind("guest request gr-", 0), 0u) << line << ": " << out;
  }
  // Four commands, four guest requests.
  EXPECT_EQ(snapshot().guest_requests.size(), 4u);
  EXPECT_EQ(fake_cloud::console_command(business, "call t-9"), "error: no table t-9\n");
  EXPECT_EQ(fake_cloud::console_command(business, "order t-1").rfind("guest order ", 0), 0u);
  // An empty line answers nothing.
  EXPECT_EQ(fake_cloud::console_command(business, ""), "");
  EXPECT_EQ(fake_cloud::console_command(business, "help"), fake_cloud::console_help);
  EXPECT_EQ(fake_cloud::console_command(business, "mute"), "streams open and silent\n");
  EXPECT_EQ(fake_cloud::console_command(business, "unmute"), "streams speak again\n");
  EXPECT_EQ(fake_cloud::console_command(business, "withhold"), "streams get keep-alives only\n");
  EXPECT_EQ(fake_cloud::console_command(business, "unwithhold"), "streams get events again\n");
  // The state output is JSON that includes open_streams.
  EXPECT_NE(fake_cloud::console_command(business, "state").find("\"open_streams\""), std::string::npos);
}

// ---- the heartbeat, the releases ----

TEST_F(FakeBusinessTest, HeartbeatsAreRecordedAndTheirBodiesChecked) {
  network::NetworkStatus wifi;
  wifi.kind = network::ConnectionKind::Wifi;
  wifi.signal = 61;
  // The body the till builds: signal 61 on Wi-Fi, a printer in Error and update text.
  auto ack = run(client.heartbeat(
      token, make_heartbeat_request("0.1.0", "img-7", printer::HeartbeatState::Error, wifi, "0.2.0 geri alındı")));
  ASSERT_TRUE(ack) << ack.error();
  EXPECT_EQ(ack->device_name, "Kasa T");
  EXPECT_EQ(ack->business_name, "Deneme Lokantası");
  auto beats = business.heartbeats();
  ASSERT_EQ(beats.size(), 1u);
  // The business records the fields as sent: the signal, the printer state and the update status.
  EXPECT_EQ(beats[0].fields.find("wifi_signal")->as_int(), 61);
  EXPECT_EQ(beats[0].fields.find("printer")->as_string(), "ERROR");
  EXPECT_EQ(beats[0].fields.find("update_status")->as_string(), "0.2.0 geri alındı");

  // Bodies the business refuses: keys out of their order, a signal without Wi-Fi, a key missing.
  for (const char* body : {R"({"image_version":null,"app_version":"0.1.0","printer":"OK","network":null,"wifi_signal":null})",
                           R"({"app_version":"0.1.0","image_version":null,"printer":"OK","network":"ETHERNET","wifi_signal":5})",
                           R"({"app_version":"0.1.0","image_version":null,"printer":"OK","network":null})"}) {
    // Sent as raw text so that the business sees exactly these bodies; each is refused with
    // VALIDATION_ERROR.
    auto r = run(client.send_text(client.request(Method::Post, "/pos/heartbeat", token, body)));
    ASSERT_FALSE(r) << body;
    EXPECT_EQ(r.error().as_api()->code, "VALIDATION_ERROR") << body;
  }
  // Refused heartbeats are not recorded.
  EXPECT_EQ(business.heartbeats().size(), 1u);
}

TEST_F(FakeBusinessTest, BadRequestsAreRefusedWithTheirReason) {
  struct Case {
    const char* name;
    Request request;
    std::string code;
  };
  // A raw POST with the token, with a fresh Idempotency-Key unless key is false.
  auto post = [&](std::string path, std::string body, bool key = true) {
    auto r = client.request(Method::Post, path, token, std::move(body));
    if (key) r.set_header("Idempotency-Key", new_idempotency_key());
    return r;
  };
  // The same JSON body, but sent as text/plain.
  auto wrong_type = post("/pos/bills", R"({"table_id":"t-1"})");
  wrong_type.set_body(R"({"table_id":"t-1"})", "text/plain");
  // The business checks strictly: JSON keys must come in order, unknown keys and empty modifier
  // lists are refused, money must not be a number, reads take no body, pairing takes no token.
  std::vector<Case> cases = {
      {"no key", post("/pos/bills", R"({"table_id":"t-1"})", false), "IDEMPOTENCY_KEY_REQUIRED"},
      {"keys out of order", post("/pos/orders", R"({"table_id":"t-1","items":[]})"), "VALIDATION_ERROR"},
      {"unknown key", post("/pos/bills", R"({"table":"t-1","table_id":"t-1"})"), "VALIDATION_ERROR"},
      {"empty modifier list", post("/pos/orders", R"({"items":[{"modifier_ids":[],"product_id":"p-ayran","quantity":1}],"table_id":"t-1"})"),
       "VALIDATION_ERROR"},
      {"money as a number", post("/pos/bills/b/payments", R"({"amount_minor":100,"method":"CASH"})"), "VALIDATION_ERROR"},
      {"not JSON", post("/pos/bills", R"({"table_id":)"), "VALIDATION_ERROR"},
      {"not JSON typed", wrong_type, "UNSUPPORTED_MEDIA_TYPE"},
      {"read with a body", client.request(Method::Query, "/pos/snapshot", token, R"({"a":1})"), "VALIDATION_ERROR"},
      {"pairing with a token", client.request(Method::Post, "/pos/pairing", token, R"({"device_model":"K","app_version":"0"})"),
       "VALIDATION_ERROR"},
      {"pairing keys out of order",
       client.request(Method::Post, "/pos/pairing", std::nullopt, R"({"app_version":"0","device_model":"K"})"),
       "VALIDATION_ERROR"},
  };
  for (auto& c : cases) {
    auto r = run(client.send_text(std::move(c.request)));
    ASSERT_FALSE(r) << c.name;
    ASSERT_TRUE(r.error().as_api()) << c.name << ": " << r.error();
    EXPECT_EQ(r.error().as_api()->code, c.code) << c.name << ": " << r.error();
  }
  // No refused request opened a bill.
  EXPECT_TRUE(snapshot().open_bills.empty());
}

TEST_F(FakeBusinessTest, ReleasesAreServedAsScripted) {
  // No release has been set yet, so the answer holds none.
  auto none = run(client.latest_release(token, "0.1.0"));
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(none->release, std::nullopt);
  business.set_latest_release(fake_cloud::ReleaseInfo{"rel-2", "0.2.0", 5, "abcd", "c2ln", "Yenilikler"});
  // The binary is given raw, and the download must return it byte for byte.
  business.set_release_binary("rel-2", "MZ\x01\x02\x03");
  business.set_catalog(fake_cloud::json::parse(
      R"({"download_page":"/duvo/indir","platforms":[{"platform":"linux-x86_64","version":"0.2.0"}]})"));
  auto latest = run(client.latest_release(token, "0.1.0"));
  ASSERT_TRUE(latest && latest->release) << latest.error();
  EXPECT_EQ(*latest->release, (PosRelease{"rel-2", "0.2.0", 5, "abcd", "c2ln", "Yenilikler"}));
  auto bytes = run(client.download_release(token, "rel-2"));
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "MZ\x01\x02\x03");
  // A release the business does not know is refused.
  EXPECT_EQ(run(client.download_release(token, "rel-9")).error().as_api()->code, "RELEASE_DOWNLOAD");
  auto catalog = run(client.catalog());
  ASSERT_TRUE(catalog) << catalog.error();
  EXPECT_EQ(catalog->platforms, (std::vector<CatalogPlatform>{{"linux-x86_64", "0.2.0"}}));
}

// ---- faults ----

TEST_F(FakeBusinessTest, FaultsOfTheControlSurface) {
  // The next two requests get 503 from the gateway; the third goes through.
  business.fail_next(2, 503);
  for (int i = 0; i < 2; ++i) {
    auto r = run(client.snapshot(token));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), ApiError::network("gateway 503 Service Unavailable"));
  }
  ASSERT_TRUE(run(client.snapshot(token)));

  ClientOptions quick;
  // JSON calls give up after 300 ms, so a stalled business fails fast.
  quick.timeouts.json = Ms{300};
  auto impatient = make_client(business.base_url(), quick);
  business.stall(true);
  auto stalled = run(impatient.snapshot(token));
  ASSERT_FALSE(stalled);
  EXPECT_EQ(stalled.error(), ApiError::network("request timed out"));
  business.stall(false);
  ASSERT_TRUE(run(impatient.snapshot(token)));

  {
    StreamReader reader(client, token, std::nullopt);
    ASSERT_EQ(reader.next_text(), "Opened");
    // Dropping connections ends the open stream with a network error and no message.
    business.drop_connections();
    EXPECT_EQ(reader.rest(), Messages{});
    EXPECT_TRUE(reader.result().error().is_network());
  }
  // Offline, the snapshot fails with a network error; back online, it succeeds.
  business.set_offline(true);
  auto offline = run(client.snapshot(token));
  ASSERT_FALSE(offline);
  EXPECT_TRUE(offline.error().is_network()) << offline.error();
  business.set_offline(false);
  ASSERT_TRUE(run(client.snapshot(token)));
}

// ---- the control routes, for a person or another process ----

TEST_F(FakeBusinessTest, ControlRoutesReachTheBusiness) {
  // Sends to /_control/ without a token and returns the status and body; a failed head throws, so
  // the test stops.
  auto control = [&](Method method, std::string path, std::string body = "") {
    auto r = client.start(method, "/_control/" + path);
    if (!body.empty()) r.set_body(std::move(body), "application/json");
    auto head = run(client.open(std::move(r)));
    if (!head) throw std::runtime_error(head.error().text());
    auto text = run(head->read_all());
    return std::pair{head->status(), text ? *text : std::string()};
  };

  auto started = run(client.start_pairing("Kasa", "0.1.0")).value();
  EXPECT_EQ(control(Method::Post, "pairing/approve").first, 200);
  EXPECT_TRUE(run(client.poll_pairing(started.device_code)));
  EXPECT_EQ(control(Method::Post, "pairing/approve").first, 400);  // nothing pending now

  auto order = control(Method::Post, "guest-orders",
                       R"({"table_id":"t-3","items":[{"product_id":"p-adana","quantity":1,"modifier_ids":["m-tam"]}]})");
  EXPECT_EQ(order.first, 200) << order.second;
  EXPECT_EQ(control(Method::Post, "guest-orders", R"({"table_id":"t-1"})").first, 200);  // random items
  EXPECT_EQ(control(Method::Post, "bill-requests", R"({"table_id":"t-3"})").first, 200);
  Snapshot s = snapshot();
  EXPECT_EQ(s.active_orders.size(), 2u);
  EXPECT_EQ(s.guest_requests.size(), 1u);
  // A guest order on a table with no bill leaves it awaiting confirmation, even with a bill
  // request present.
  EXPECT_EQ(table_of(s, "t-3").state, TableState::AwaitingConfirmation);

  // One failure, with status 502, through the control route.
  EXPECT_EQ(control(Method::Post, "fail", R"({"count":1,"status":502})").first, 200);
  EXPECT_EQ(run(client.snapshot(token)).error(), ApiError::network("gateway 502 Bad Gateway"));

  auto state = control(Method::Get, "state");
  ASSERT_EQ(state.first, 200);
  auto doc = fake_cloud::json::parse(state.second);
  // Two bills from the guest orders on t-3 and t-1; two valid tokens, the fixture's and the one
  // from pairing.
  EXPECT_EQ(doc.find("bills")->as_array().size(), 2u);
  EXPECT_EQ(doc.find("guest_requests")->as_array().size(), 1u);
  EXPECT_EQ(doc.find("tokens")->find("valid")->as_int(), 2);

  // Offline and back through the control routes, which stay reachable meanwhile.
  EXPECT_EQ(control(Method::Post, "offline").first, 200);
  EXPECT_TRUE(run(client.snapshot(token)).error().is_network());
  EXPECT_EQ(control(Method::Get, "state").first, 200);
  EXPECT_EQ(control(Method::Post, "online").first, 200);
  EXPECT_TRUE(run(client.snapshot(token)));
  // After drop the next snapshot still succeeds.
  EXPECT_EQ(control(Method::Post, "drop").first, 200);
  EXPECT_TRUE(run(client.snapshot(token)));

  EXPECT_EQ(control(Method::Post, "revoke").first, 200);
  EXPECT_EQ(run(client.snapshot(token)).error().as_api()->code, "DEVICE_REVOKED");
  // An unknown control route answers 404.
  EXPECT_EQ(control(Method::Post, "no-such-thing").first, 404);
}

TEST(FakeBusinessScenario, FaultsOfAScenarioAreNamed) {
  auto broken = small();
  // An order of an unknown product, added to an otherwise valid scenario.
  broken.set("orders", fake_cloud::json::parse(R"([{"table_id":"t-1","items":[{"product_id":"p-nope"}]}])"));
  // The business must refuse to load it, with a message that names the product.
  try {
    Business b(broken);
    ADD_FAILURE() << "a scenario ordering an unknown product was served";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("p-nope"), std::string::npos) << e.what();
  }
  auto unknown_group = fake_cloud::json::parse(
      R"({"business":{"id":"b","name":"n"},"menu":{"categories":[{"id":"c","name":"c","products":[{"id":"p","name":"p","modifier_groups":["g-x"]}]}]}})");
  // A product naming a modifier group that does not exist is refused too.
  EXPECT_THROW(Business{unknown_group}, std::runtime_error);
  // So is a scenario file that cannot be read.
  EXPECT_THROW(Business::load_scenario("/nonexistent/scenario.json"), std::runtime_error);
}

}  // namespace
