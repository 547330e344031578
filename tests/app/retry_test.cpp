// Which failed fetches are tried again, and the waits between tries.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/core/retry.hpp"

namespace {

using std::chrono::seconds;

TEST(Retry, OnlyFailuresThatMayPassAreTriedAgain) {
  const struct {
    FetchFailure failure;
    bool may_pass;
  } cases[] = {
      {{0, false}, true},     // refused, reset, timed out: no answer
      {{200, true}, true},    // a body cut short
      {{206, true}, true},
      {{408, false}, true},   {{429, false}, true}, {{500, false}, true},
      {{502, false}, true},   {{503, false}, true}, {{504, false}, true},
      {{503, true}, true},
      {{400, false}, false},  {{403, false}, false}, {{404, false}, false},
      {{410, false}, false},  {{501, false}, false}, {{505, false}, false},
      {{302, false}, false},  // a redirect that was not followed
      {{200, false}, false},  // whole, yet no segment (empty): the same again
      {{204, false}, false},  {{206, false}, false},
      {{0, false, false}, false},  // refused before sending: the address is the fault
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.failure.status << (c.failure.cut ? " cut" : ""));
    EXPECT_EQ(may_pass(c.failure), c.may_pass);
  }
}

TEST(Retry, BackoffDoublesFromOneSecondUpToThirty) {
  const int retries[] = {1, 2, 3, 4, 5, 6, 7, 100, 1000000};
  const int waits[] = {1, 2, 4, 8, 16, 30, 30, 30, 30};
  for (std::size_t i = 0; i < std::size(retries); ++i) {
    SCOPED_TRACE(retries[i]);
    EXPECT_EQ(backoff(retries[i]), seconds(waits[i]));
  }
}

TEST(Retry, RetryAfterInSecondsOrAsADateUpToSixtySeconds) {
  // Sun, 06 Nov 1994 08:49:37 GMT
  const auto now = std::chrono::sys_days(std::chrono::year(1994) / 11 / 6) +
                   std::chrono::hours(8) + std::chrono::minutes(49) + seconds(37);
  const struct {
    const char* block;
    int wait;  // -1: none readable
  } cases[] = {
      {"HTTP/1.1 503 Busy\r\nRetry-After: 5", 5},
      {"HTTP/1.1 503 Busy\r\nretry-after:   0  ", 0},
      {"HTTP/1.1 429 Slow\r\nRetry-After: 120", 60},
      {"HTTP/1.1 429 Slow\r\nRetry-After: 99999999999999999999999", 60},  // past any number
      {"HTTP/1.1 503 Busy\r\nRetry-After: Sun, 06 Nov 1994 08:50:07 GMT", 30},
      {"HTTP/1.1 503 Busy\r\nRetry-After: Sun, 06 Nov 1994 09:49:37 GMT", 60},
      {"HTTP/1.1 503 Busy\r\nRetry-After: Sun, 06 Nov 1994 08:00:00 GMT", 0},  // past
      {"HTTP/1.1 503 Busy\r\nRetry-After: Sun, 31 Nov 1994 08:50:07 GMT", -1},  // no such day
      // The two obsolete forms, which a recipient still reads.
      {"HTTP/1.1 503 Busy\r\nRetry-After: Sunday, 06-Nov-94 08:49:57 GMT", 20},
      {"HTTP/1.1 503 Busy\r\nRetry-After: Sun Nov  6 08:49:47 1994", 10},
      {"HTTP/1.1 503 Busy\r\nRetry-After: Sun Nov 16 08:49:47 1994", 60},
      {"HTTP/1.1 503 Busy\r\nRetry-After: Sunday, 06-Nov-94 08:49:57 UTC", -1},
      {"HTTP/1.1 503 Busy\r\nRetry-After: Sun Nov 6 08:49:47 1994", -1},  // no padding
      {"HTTP/1.1 503 Busy\r\nRetry-After: Sun, 06 Nov 94 08:49:47 GMT", -1},
      {"HTTP/1.1 503 Busy\r\nRetry-After: soon", -1},
      {"HTTP/1.1 503 Busy\r\nRetry-After: -5", -1},
      {"HTTP/1.1 503 Busy\r\nRetry-After: 1.5", -1},
      {"HTTP/1.1 503 Busy\r\nRetry-After: +5", -1},
      {"HTTP/1.1 503 Busy\r\nX-Retry-After: 5", -1},
      {"HTTP/1.1 503 Busy", -1},
      {"", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block);
    EXPECT_EQ(retry_after(Text(c.block), now), seconds(c.wait));
  }
}

// A two-digit year is the latest with those digits not more than 50 years ahead: in 2026,
// "76" is 2076 and "77" is 1977, both far from now (60 s and 0 s).
TEST(Retry, TwoDigitYearsAreTheLatestNotFiftyYearsAhead) {
  const auto now =
      std::chrono::sys_days(std::chrono::year(2026) / 12 / 13) + std::chrono::hours(7);
  const struct {
    const char* value;
    int wait;
  } cases[] = {
      {"Sunday, 13-Dec-26 07:00:30 GMT", 30},
      {"Sunday, 13-Dec-76 07:00:30 GMT", 60},
      {"Sunday, 13-Dec-77 07:00:30 GMT", 0},
      {"Sunday, 13-Dec-25 07:00:30 GMT", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const Text block(std::string("HTTP/1.1 503 Busy\r\nRetry-After: ") + c.value);
    EXPECT_EQ(retry_after(block, now), seconds(c.wait));
  }
}

TEST(Retry, AReadableRetryAfterWinsOverTheBackoff) {
  const auto now = std::chrono::system_clock::now();
  EXPECT_EQ(wait_before_retry(3, "HTTP/1.1 503 Busy\r\nRetry-After: 7", now), seconds(7));
  EXPECT_EQ(wait_before_retry(3, "HTTP/1.1 503 Busy\r\nRetry-After: 0", now), seconds(0));
  EXPECT_EQ(wait_before_retry(3, "HTTP/1.1 503 Busy\r\nRetry-After: soon", now), seconds(4));
  EXPECT_EQ(wait_before_retry(1, "", now), seconds(1));
}

}  // namespace
