/*
 * Checks RateLimiter on invented time points that are passed into its calls, so a 60-second window
 * is tested without waiting.
 */
#include <gtest/gtest.h>

#include "serve/accounts/accounts.h"

namespace {

using std::chrono::seconds;

TEST(RateLimiter, RefusesAKeyAfterTheLimitUntilItsFailuresAgeOut) {
  RateLimiter limiter(3, seconds(60));
  const auto start = RateLimiter::Clock::time_point{} + seconds(1000);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(limiter.allowed("bob", start + seconds(i)));
    limiter.recordFailure("bob", start + seconds(i));
  }
  EXPECT_FALSE(limiter.allowed("bob", start + seconds(10)));
  EXPECT_TRUE(limiter.allowed("eve", start + seconds(10))) << "keys are counted apart";
  // The first failure leaves the window at 60 s; one try comes back.
  EXPECT_TRUE(limiter.allowed("bob", start + seconds(60)));
  // The window now holds the failures of 1, 2 and 60 s, three again. At 61 s the one from 1 s is
  // exactly 60 s old and no longer counts.
  limiter.recordFailure("bob", start + seconds(60));
  EXPECT_FALSE(limiter.allowed("bob", start + seconds(60)));
  EXPECT_TRUE(limiter.allowed("bob", start + seconds(61)));
  EXPECT_TRUE(limiter.allowed("bob", start + seconds(120)));
  EXPECT_TRUE(limiter.allowed("bob", start + seconds(121)));
}

TEST(RateLimiter, AFloodOfKeysIsSweptOnceItsFailuresAgeOut) {
  RateLimiter limiter(1, seconds(60));
  const auto start = RateLimiter::Clock::time_point{} + seconds(1000);
  for (int i = 0; i < 20000; ++i) limiter.recordFailure("name" + std::to_string(i), start);
  EXPECT_FALSE(limiter.allowed("name5", start + seconds(1)));
  // By 61 s the 20000 failures are too old to count, but this new one must survive: with a limit
  // of 1, it still blocks its key a second later.
  limiter.recordFailure("late", start + seconds(61));
  EXPECT_TRUE(limiter.allowed("name5", start + seconds(61)));
  EXPECT_FALSE(limiter.allowed("late", start + seconds(62)));
}

}  // namespace
