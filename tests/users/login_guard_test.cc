#include "users/login_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/platform/clock.h"
#include "core/platform/thread.h"

namespace tarq {
namespace {

class LoginGuard : public ::testing::Test {
 protected:
  void SetUp() override { reset_login_guard(); }
  void TearDown() override { reset_login_guard(); }
};

TEST_F(LoginGuard, DelayDoublesUpToItsCap) {
  const struct {
    int failures;
    int64_t ms;
  } table[] = {{0, 0}, {1, 500}, {2, 1000}, {3, 2000}, {6, 16000}, {7, 30000}, {40, 30000}};
  for (const auto& row : table) EXPECT_EQ(login_failure_delay_ms(row.failures), row.ms) << row.failures;
}

TEST_F(LoginGuard, FailuresSpaceLaterAttemptsByAddressAndAccount) {
  const int64_t t0 = monotonic_ms();
  EXPECT_LE(login_attempt_turn("10.0.0.1", 5), t0 + 5);  // nothing failed yet
  login_result("10.0.0.1", 5, false);
  login_result("10.0.0.1", 5, false);

  // Same address, any account: at least the delay of two failures away, and
  // two attempts in parallel take turns one delay apart.
  const int64_t a = login_attempt_turn("10.0.0.1", 0);
  const int64_t b = login_attempt_turn("10.0.0.1", 0);
  EXPECT_GE(a, t0 + 1000);
  EXPECT_GE(b, a + 1000);
  // The same account from another address waits as well; another account
  // from another address does not.
  EXPECT_GE(login_attempt_turn("10.9.9.9", 5), t0 + 1000);
  EXPECT_LE(login_attempt_turn("10.9.9.9", 6), monotonic_ms() + 5);

  // A success clears the address and the account.
  login_result("10.0.0.1", 5, true);
  EXPECT_LE(login_attempt_turn("10.0.0.1", 5), monotonic_ms() + 5);
}

// However many sessions check at once, no more than the slots run together.
TEST_F(LoginGuard, ConcurrentChecksStayWithinTheSlots) {
  std::atomic<int> running{0}, most{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 12; ++i) {
    threads.emplace_back([&] {
      PasswordCheckTurn turn;
      int now = ++running;
      for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
      }
      sleep_ms(20);
      --running;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_GE(most.load(), 1);
  EXPECT_LE(most.load(), password_check_slots());
}

}  // namespace
}  // namespace tarq
