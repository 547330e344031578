/*
 * Decides whether a failed segment fetch is retried and how long to wait first. may_pass picks the
 * failures worth another try. wait_before_retry then takes the answer's Retry-After, capped at 60
 * s, and falls back to the doubling backoff, capped at 30 s, when there is none.
 */
#include "app/core/retry.hpp"

#include <algorithm>
#include <optional>

#include "web/retry_after.hpp"

namespace {

using std::chrono::seconds;

constexpr seconds kLongestBackoff{30};
constexpr seconds kLongestRetryAfter{60};

}  // namespace

bool may_pass(const FetchFailure& failure) {
  if (!failure.sent) return false;
  // A cut body counts as passing whatever its status, so a 200 that ended early is retried.
  if (failure.status == 0 || failure.cut) return true;
  switch (failure.status) {
    case 408: case 429: case 500: case 502: case 503: case 504:
      return true;
    default:
      return false;
  }
}

seconds backoff(int retry) {
  seconds wait{1};
  // Retry 1 waits 1 s, 2 waits 2 s and 5 waits 16 s. Retry 6 doubles to 32 s and the min clamps it
  // to 30 s. Retry 0 or less gets 1 s.
  for (int i = 1; i < retry && wait < kLongestBackoff; ++i) wait *= 2;
  return std::min(wait, kLongestBackoff);
}

seconds retry_after(const Text& raw_headers, std::chrono::system_clock::time_point now) {
  const std::optional<seconds> wait = retry_after_wait(raw_headers.view(), now);
  // A result of -1 s means no usable header, which wait_before_retry tests as negative.
  return wait ? std::min(*wait, kLongestRetryAfter) : seconds(-1);
}

seconds wait_before_retry(int retry, const Text& raw_headers,
                          std::chrono::system_clock::time_point now) {
  const seconds asked = retry_after(raw_headers, now);
  return asked >= seconds(0) ? asked : backoff(retry);
}
