// The controller's decisions that need no runtime: the retry schedule, the offline reason, the
// pairing steps, the poll classes, the kitchen-ticket choice and the success notices.

#include "controller/kitchen.hpp"
#include "controller/offline.hpp"
#include "controller/pairing.hpp"
#include "controller/remote.hpp"

#include <date/date.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace pos_core::controller {
namespace {

using namespace std::chrono_literals;
using date::sys_days;

// retry_delay returns the delay for the current counter, then increments it. The delay doubles
// from 1 s: 1, 2, 4, 8, 16, and 32 is capped at 30. Eight calls leave the counter at 8.
TEST(RetryDelay, DoublesFromOneSecondUpToThirtyAndStaysThere) {
  std::uint32_t n = 0;
  std::vector<long> got;
  for (int i = 0; i < 8; ++i) got.push_back(static_cast<long>(retry_delay(n).count()));
  EXPECT_EQ(got, (std::vector<long>{1, 2, 4, 8, 16, 30, 30, 30}));
  EXPECT_EQ(n, 8u);

  // Far counters never shift past the integer's width, and the last one does not wrap to 0.
  for (std::uint32_t start : {31u, 32u, 63u, 64u, 65u, 1000u, std::numeric_limits<std::uint32_t>::max()}) {
    std::uint32_t c = start;
    EXPECT_EQ(retry_delay(c), 30s) << start;
    // Every counter moves up by one, except the largest value, which stays where it is.
    EXPECT_EQ(c, start == std::numeric_limits<std::uint32_t>::max() ? start : start + 1) << start;
  }
}

// An unmanaged network never reports NoNetwork. A managed network that is down reports NoNetwork,
// even with a wrong clock. Otherwise any time before 2025 reports ClockNotSynced, and any other
// time reports ServerUnreachable.
TEST(OfflineReason, NetworkFirstThenTheClockThenTheServer) {
  // One second before 2025-01-01 00:00 UTC, so the clock check turns on exactly at new_year.
  const UtcTime before_2025 = sys_days(date::year{2024} / 12 / 31) + 23h + 59min + 59s;
  const UtcTime new_year = sys_days(date::year{2025} / 1 / 1);
  NetworkStatus unmanaged;
  NetworkStatus managed_down;
  managed_down.managed = true;
  NetworkStatus managed_up = managed_down;
  managed_up.kind = network::ConnectionKind::Ethernet;

  struct Case {
    const NetworkStatus& status;
    UtcTime now;
    OfflineReason reason;
  } cases[] = {
      {unmanaged, new_year, OfflineReason::ServerUnreachable},
      {unmanaged, before_2025, OfflineReason::ClockNotSynced},
      {managed_up, before_2025, OfflineReason::ClockNotSynced},
      {managed_up, new_year + 24h * 400, OfflineReason::ServerUnreachable},
      {managed_down, before_2025, OfflineReason::NoNetwork},
      {managed_down, new_year, OfflineReason::NoNetwork},
  };
  for (const Case& c : cases) EXPECT_EQ(offline_reason(c.status, c.now), c.reason);
}

// Only exact code strings count: lowercase codes, other statuses, and network or decode errors
// whose text mentions a status all give OtherFailure. Both PAIRING_SLOW_DOWN and RATE_LIMITED slow
// the polls.
TEST(PairingPoll, RefusalCodesAreClassifiedExactly) {
  using api::ApiError;
  const api::Result<api::PairingToken> token = api::PairingToken{"dev", "tok", "Kasa", {}};
  EXPECT_EQ(classify_poll(token), PairingPollOutcome::TokenIssued);
  struct Case {
    ApiError error;
    PairingPollOutcome outcome;
  } cases[] = {
      {ApiError::api(428, "PAIRING_PENDING", ""), PairingPollOutcome::AwaitingApproval},
      {ApiError::api(429, "PAIRING_SLOW_DOWN", ""), PairingPollOutcome::SlowDown},
      {ApiError::api(429, "RATE_LIMITED", ""), PairingPollOutcome::SlowDown},
      {ApiError::api(410, "PAIRING_EXPIRED", ""), PairingPollOutcome::CodeExpired},
      {ApiError::api(403, "PAIRING_DENIED", ""), PairingPollOutcome::CodeDenied},
      {ApiError::api(428, "pairing_pending", ""), PairingPollOutcome::OtherFailure},
      {ApiError::api(500, "INTERNAL", ""), PairingPollOutcome::OtherFailure},
      {ApiError::network("gateway 502 Bad Gateway"), PairingPollOutcome::OtherFailure},
      {ApiError::decode("status 400 without envelope"), PairingPollOutcome::OtherFailure},
  };
  for (const Case& c : cases) {
    const api::Result<api::PairingToken> answer = c.error;
    EXPECT_EQ(classify_poll(answer), c.outcome) << c.error;
  }
}

TEST(PairingStep, WaitsSlowsDownRestartsAndExpires) {
  const UtcTime t0 = sys_days(date::year{2026} / 3 / 14) + 12h;
  api::PairingStarted started{"dc", "ABCD-1234", "https://p/pair", "https://p/pair?code=ABCD-1234", 600, 5};
  // The expiry is t0 plus the 600 s lifetime; the interval is the server's 5 s.
  PairingAttempt attempt = make_attempt(started, t0);
  EXPECT_EQ(attempt.verification_link, "https://p/pair?code=ABCD-1234");
  EXPECT_EQ(attempt.expires_at, t0 + 600s);
  EXPECT_EQ(attempt.poll_interval, 5s);
  // A server's interval of 0 would poll in a busy loop: a second at least, and slow-downs add to it.
  api::PairingStarted hasty = started;
  hasty.interval = 0;
  PairingAttempt quick = make_attempt(hasty, t0);
  EXPECT_EQ(quick.poll_interval, 1s);
  EXPECT_EQ(pairing_step(quick, PairingPollOutcome::SlowDown, t0), (PairingStep{PairingStep::Wait{}}));
  // The interval of 0 is raised to 1 s, and a slow-down adds 5 s: 1 + 5 = 6.
  EXPECT_EQ(quick.poll_interval, 6s);

  using Step = PairingStep;
  // Each answer, the step it gives and the interval it leaves, in order: two slow-downs in a
  // row make 10 s, then 15 s, and the longer interval stays.
  const struct {
    PairingPollOutcome outcome;
    Step step;
    std::chrono::seconds interval;
  } answers[] = {
      {PairingPollOutcome::AwaitingApproval, Step{Step::Wait{}}, 5s},
      {PairingPollOutcome::OtherFailure, Step{Step::Wait{}}, 5s},
      {PairingPollOutcome::SlowDown, Step{Step::Wait{}}, 10s},
      {PairingPollOutcome::SlowDown, Step{Step::Wait{}}, 15s},
      {PairingPollOutcome::AwaitingApproval, Step{Step::Wait{}}, 15s},
      {PairingPollOutcome::CodeDenied, Step{Step::Restart{PairingNote::Denied{}}}, 15s},
      {PairingPollOutcome::CodeExpired, Step{Step::Restart{PairingNote::Expired{}}}, 15s},
      {PairingPollOutcome::TokenIssued, Step{Step::Done{}}, 15s},
  };
  // The rows share one attempt, so each row's interval starts from the one before: 5 + 5 = 10,
  // then 10 + 5 = 15.
  for (const auto& a : answers) {
    EXPECT_EQ(pairing_step(attempt, a.outcome, t0), a.step) << static_cast<int>(a.outcome);
    EXPECT_EQ(attempt.poll_interval, a.interval) << static_cast<int>(a.outcome);
  }

  // At the expiry instant every answer but a token restarts as expired, a denial included.
  const UtcTime at_expiry = attempt.expires_at;
  for (auto outcome : {PairingPollOutcome::AwaitingApproval, PairingPollOutcome::SlowDown,
                       PairingPollOutcome::CodeDenied, PairingPollOutcome::OtherFailure}) {
    // Each outcome gets a copy, and even SlowDown leaves the interval unchanged at expiry.
    PairingAttempt a = attempt;
    EXPECT_EQ(pairing_step(a, outcome, at_expiry), (Step{Step::Restart{PairingNote::Expired{}}}));
    EXPECT_EQ(a.poll_interval, attempt.poll_interval);
  }
  // A token still completes the pairing after the expiry, and one nanosecond before the expiry an
  // answer still waits.
  EXPECT_EQ(pairing_step(attempt, PairingPollOutcome::TokenIssued, at_expiry + 1h), (Step{Step::Done{}}));
  EXPECT_EQ(pairing_step(attempt, PairingPollOutcome::AwaitingApproval, at_expiry - 1ns), (Step{Step::Wait{}}));
}

// The wait before each poll: the interval, but never past the code's expiry (so that an expired
// code is replaced at once, whatever the interval), and never below a second.
TEST(PairingStep, ThePollComesAtTheIntervalOrAtTheExpiry) {
  // poll_wait is the smaller of the interval and the time left to expiry, and never under 1 s. For
  // example, at t0 + 597.25 s, 2.75 s are left.
  const UtcTime t0 = sys_days(date::year{2026} / 3 / 14) + 12h;
  PairingAttempt attempt;
  attempt.poll_interval = 5s;
  attempt.expires_at = t0 + 600s;
  const struct {
    const char* what;
    std::chrono::seconds interval;
    UtcTime now;
    async::Clock::duration wait;
  } cases[] = {
      {"the interval, far from the expiry", 5s, t0, 5s},
      {"a slowed-down interval", 15s, t0 + 100s, 15s},
      {"the interval ends just at the expiry", 5s, t0 + 595s, 5s},
      {"cut short where the code expires", 5s, t0 + 597s, 3s},
      {"to the instant, part of a second included", 5s, t0 + 597s + 250ms, 2750ms},
      {"an interval longer than the code lives", 900s, t0, 600s},
      {"never below a second, just before the expiry", 5s, t0 + 600s - 1ns, 1s},
      {"nor at or after it", 5s, t0 + 700s, 1s},
  };
  for (const auto& c : cases) {
    attempt.poll_interval = c.interval;
    EXPECT_EQ(poll_wait(attempt, c.now), c.wait) << c.what;
  }
}

// Builds an order with the given id, the label "#" plus that id, and the given status; every other
// field keeps its default.
Order order(std::string id, OrderStatus status) {
  Order o;
  o.id = std::move(id);
  o.number_label = "#" + o.id;
  o.status = status;
  return o;
}

std::vector<std::string> ids(const std::vector<Order>& orders) {
  std::vector<std::string> out;
  for (const Order& o : orders) out.push_back(o.id);
  return out;
}

// newly_accepted_orders keeps, in the order of `now`, each order in a kitchen status (Accepted,
// Preparing, Ready) that was absent before or was New or PendingConfirmation then. So c and f,
// already in the kitchen, are left out, and d, e and h never reach it.
TEST(KitchenTickets, OrdersThatJustReachedTheKitchen) {
  using S = OrderStatus;
  const std::vector<Order> before = {order("a", S::New),       order("b", S::PendingConfirmation),
                                     order("c", S::Accepted),  order("d", S::New),
                                     order("e", S::New),       order("f", S::Preparing)};
  const std::vector<Order> now = {order("g", S::Preparing),  // absent before: created and accepted at once
                                  order("b", S::Accepted),   order("a", S::Accepted),
                                  order("c", S::Ready),      // was already in the kitchen
                                  order("d", S::Rejected),   order("e", S::Delivered),
                                  order("f", S::Ready),      order("h", S::New)};
  EXPECT_EQ(ids(newly_accepted_orders(now, before)), (std::vector<std::string>{"g", "b", "a"}));
  // Nothing before: every order in a kitchen status.
  EXPECT_EQ(ids(newly_accepted_orders(now, {})), (std::vector<std::string>{"g", "b", "a", "c", "f"}));
  // The first namesake decides.
  EXPECT_EQ(ids(newly_accepted_orders({order("x", S::Accepted)}, {order("x", S::New), order("x", S::Accepted)})),
            (std::vector<std::string>{"x"}));
  // The first entry named "x" was Ready, already in the kitchen, so the later New entry does not
  // count.
  EXPECT_EQ(ids(newly_accepted_orders({order("x", S::Accepted)}, {order("x", S::Ready), order("x", S::New)})),
            (std::vector<std::string>{}));
  // The copies are whole orders.
  EXPECT_EQ(newly_accepted_orders(now, before).at(1), now.at(1));
}

// The subject comes from the reply: the order's label, "Masa" plus the table label, or the day's
// date as dd.mm.yyyy (2026-12-14 gives 14.12.2026). The sentence comes from the command kind.
TEST(SuccessNotice, SubjectFromTheAnswerTextFromTheCommand) {
  using api::RemoteCommand;
  Order o;
  o.number_label = "#12";
  BillDetail bill;
  bill.bill.table.label = "7";
  BusinessDay day;
  day.date = json::Date{2026, 12, 14};
  const api::RemoteReply order_reply{o}, bill_reply{bill}, day_reply{day};

  struct Case {
    RemoteCommand command;
    const api::RemoteReply& answer;
    const char* text;
  } cases[] = {
      {RemoteCommand::TransitionOrder{}, order_reply, "#12 güncellendi."},
      {RemoteCommand::OpenBill{}, bill_reply, "Masa 7 açıldı."},
      {RemoteCommand::CreateOrder{}, order_reply, "#12 mutfağa gönderildi."},
      {RemoteCommand::RecordPayment{}, bill_reply, "Masa 7: ödeme kaydedildi."},
      {RemoteCommand::VoidPayment{}, bill_reply, "Masa 7: ödeme iptal edildi."},
      {RemoteCommand::SetDiscount{}, bill_reply, "Masa 7: indirim güncellendi."},
      {RemoteCommand::VoidLine{}, bill_reply, "Masa 7: kalem güncellendi."},
      {RemoteCommand::CloseBill{}, bill_reply, "Masa 7: adisyon kapatıldı."},
      {RemoteCommand::ReopenBill{}, bill_reply, "Masa 7: adisyon yeniden açıldı."},
      {RemoteCommand::MoveBill{}, bill_reply, "Adisyon Masa 7'ya taşındı."},
      {RemoteCommand::MergeBills{}, bill_reply, "Masa 7: adisyonlar birleştirildi."},
      {RemoteCommand::CloseBusinessDay{}, day_reply, "14.12.2026 iş günü kapatıldı."},
  };
  for (const Case& c : cases) EXPECT_EQ(success_notice(c.command, c.answer), c.text);

  // Braces in a label are text, not format.
  o.number_label = "{}{0}";
  // A label made of format braces must appear as it is, so it is not used as a format string.
  EXPECT_EQ(success_notice(RemoteCommand::TransitionOrder{}, api::RemoteReply{o}), "{}{0} güncellendi.");
}

// Only api errors whose code is exactly DEVICE_REVOKED or DEVICE_UNAUTHORIZED count. Case matters,
// the message text is ignored, and network or decode errors never count.
TEST(Revocation, OnlyTheTwoDeviceCodesCount) {
  using api::ApiError;
  EXPECT_TRUE(is_revocation(ApiError::api(403, "DEVICE_REVOKED", "")));
  EXPECT_TRUE(is_revocation(ApiError::api(401, "DEVICE_UNAUTHORIZED", "")));
  EXPECT_FALSE(is_revocation(ApiError::api(403, "device_revoked", "")));
  EXPECT_FALSE(is_revocation(ApiError::api(403, "FORBIDDEN", "DEVICE_REVOKED")));
  EXPECT_FALSE(is_revocation(ApiError::network("DEVICE_REVOKED")));
  EXPECT_FALSE(is_revocation(ApiError::decode("DEVICE_REVOKED")));
}

}  // namespace
}  // namespace pos_core::controller
