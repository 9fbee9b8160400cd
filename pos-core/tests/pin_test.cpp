/*
 * Tests pin::verify, which checks a typed PIN against an Argon2 PHC string and updates a PinState
 * failure counter and lock-out time against the time it is given. The fixture holds a manual
 * clock, a fresh state and a hash of "1234", and each check passes the fixture clock's current
 * time. The tests follow the counter through the wrong, locked, ok and not-configured outcomes,
 * and show that an unusable hash costs an attempt just like a wrong PIN.
 */
#include "pin.hpp"

#include "async/clock.hpp"

#include <argon2.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace std::string_literals;
using pos_core::PinCheck;
using pos_core::PinState;
using pos_core::async::ManualClock;
namespace pin = pos_core::pin;

namespace {

using HashFn = int (*)(uint32_t, uint32_t, uint32_t, const void*, size_t, const void*, size_t,
                       size_t, char*, size_t);

// A real PHC string at the smallest cost, so that tests stay fast.
std::string make_hash(std::string_view pin, HashFn fn = argon2id_hash_encoded,
                      argon2_type type = Argon2_id) {
  // A fixed 16-byte salt makes the same PIN always give the same encoded string.
  const std::string salt = "duvo-salt-16byte";
  // One pass, 8 KiB and one lane, the least cost the library accepts for a single lane.
  const uint32_t t = 1, m = 8, p = 1;
  const size_t hash_len = 16;
  // The buffer is zero-filled and sized by the library, so the encoded text ends at the first NUL.
  std::string encoded(argon2_encodedlen(t, m, p, salt.size(), hash_len, type), '\0');
  if (fn(t, m, p, pin.data(), pin.size(), salt.data(), salt.size(), hash_len, encoded.data(),
         encoded.size()) != ARGON2_OK) {
    throw std::runtime_error("argon2 hash failed");
  }
  // Drops the NULs after the encoded text, so comparisons and substr offsets see only the PHC
  // string.
  encoded.resize(encoded.find('\0'));
  return encoded;
}

PinCheck ok() { return {PinCheck::Ok{}}; }
PinCheck wrong(std::uint32_t left) { return {PinCheck::Wrong{left}}; }
PinCheck locked(std::uint64_t seconds) { return {PinCheck::Locked{seconds}}; }

struct PinFixture : testing::Test {
  ManualClock clock;
  PinState state;
  const std::string hash = make_hash("1234");

  PinCheck check(std::string_view pin) { return pin::verify(state, hash, pin, clock.now()); }
};

}  // namespace

TEST_F(PinFixture, NoHashIsNotConfiguredAndLeavesTheState) {
  state.failures = 5;
  state.locked_until = clock.now() + 30s;
  const PinState before = state;
  EXPECT_EQ(pin::verify(state, std::nullopt, "anything", clock.now()),
            PinCheck{PinCheck::NotConfigured{}});
  // Without a hash, verify leaves both the five failures and the pending lock untouched.
  EXPECT_EQ(state, before);
}

TEST_F(PinFixture, EveryVariantVerifies) {
  const std::vector<std::string> hashes = {
      make_hash("1234", argon2id_hash_encoded, Argon2_id),
      make_hash("1234", argon2i_hash_encoded, Argon2_i),
      make_hash("1234", argon2d_hash_encoded, Argon2_d),
  };
  for (const auto& h : hashes) {
    EXPECT_EQ(pin::verify(state, h, "1234", clock.now()), ok()) << h;
    EXPECT_EQ(pin::verify(state, h, "1235", clock.now()), wrong(4)) << h;
    // Reset so each variant starts again with five attempts.
    state = {};
  }
}

TEST_F(PinFixture, FiveWrongLockForSixtySeconds) {
  EXPECT_EQ(check("0000"), wrong(4));
  EXPECT_EQ(check("0001"), wrong(3));
  EXPECT_EQ(check("0002"), wrong(2));
  EXPECT_EQ(check("0003"), wrong(1));
  // The fifth failure reports the lock instead of wrong(0).
  EXPECT_EQ(check("0004"), locked(60));

  clock.advance(20500ms);
  EXPECT_EQ(check("0005"), locked(39));  // 39.5 s left, truncated
  EXPECT_EQ(check("1234"), locked(39));  // the correct PIN is not even examined
  EXPECT_EQ(state.failures, 5u);

  clock.advance(39s);  // 0.5 s left
  // A remainder under one second still reports 1, never 0, while a lock is active.
  EXPECT_EQ(check("1234"), locked(1));
  clock.advance(499'999'999ns);  // 1 ns left
  EXPECT_EQ(check("1234"), locked(1));

  clock.advance(1ns);  // the lock-out has ended: cleared with the counter
  // The counter starts over, so one failure leaves four attempts.
  EXPECT_EQ(check("0006"), wrong(4));
  EXPECT_EQ(state.locked_until, std::nullopt);
}

TEST_F(PinFixture, ExpiredLockOutThenCorrectPin) {
  for (int i = 0; i < 5; ++i) check("9999");
  // 61 s is past the 60 s lock, so the correct PIN is examined and the whole state returns to its
  // default.
  clock.advance(61s);
  EXPECT_EQ(check("1234"), ok());
  EXPECT_EQ(state, PinState{});
}

TEST_F(PinFixture, SuccessResetsTheCounter) {
  EXPECT_EQ(check("1"), wrong(4));
  EXPECT_EQ(check("2"), wrong(3));
  EXPECT_EQ(check("3"), wrong(2));
  EXPECT_EQ(check("1234"), ok());
  EXPECT_EQ(state.failures, 0u);
  EXPECT_EQ(check("4"), wrong(4));
}

TEST_F(PinFixture, PinBytesAreTakenExactly) {
  // Each input differs from "1234" by at least one byte: no trimming, no NUL cut-off, no prefix
  // match.
  for (std::string typed : {""s, " 1234"s, "1234 "s, "1234\n"s, "12345"s, "123"s, "1234\0"s}) {
    state = {};
    EXPECT_EQ(check(typed), wrong(4)) << '"' << typed << '"';
  }
  state = {};
  // Non-ASCII UTF-8 bytes are compared exactly, with no folding to ASCII look-alikes.
  const std::string turkish = make_hash("şğü9");
  EXPECT_EQ(pin::verify(state, turkish, "şğü9", clock.now()), ok());
  EXPECT_EQ(pin::verify(state, turkish, "sgu9", clock.now()), wrong(4));
}

TEST_F(PinFixture, UnusableHashFailsLikeAWrongPin) {
  std::string other_variant = hash;
  // Only the prefix changes, so a hash made as argon2id is read as argon2i and fails.
  other_variant.replace(0, "$argon2id$"s.size(), "$argon2i$");
  const std::vector<std::string> hashes = {
      "",
      "1234",
      "$argon2x$v=19$m=8,t=1,p=1$c2FsdHNhbHQ$aGFzaGhhc2hoYXNoaGFzaA",
      "$scrypt$ln=4,r=8,p=1$c2FsdA$aGFzaA",
      "$ARGON2ID$" + hash.substr(10),
      other_variant,
      hash.substr(0, hash.size() - 4),
      hash + "\0trailing"s,  // the library would stop at the NUL and verify the rest
  };
  for (const auto& h : hashes) {
    state = {};
    EXPECT_EQ(pin::verify(state, h, "1234", clock.now()), wrong(4)) << h;
  }

  // Five attempts against an unusable hash lock the check.
  state = {};
  // Four failures count down from 4 to 1, and the fifth locks for 60 s.
  for (std::uint32_t left = 4; left >= 1; --left) {
    EXPECT_EQ(pin::verify(state, "not a hash", "1234", clock.now()), wrong(left));
  }
  EXPECT_EQ(pin::verify(state, "not a hash", "1234", clock.now()), locked(60));
}
