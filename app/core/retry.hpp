// When a failed segment fetch is worth another try, and how long to wait before it. Pure
// rules; the download applies them when its caller asks for retries.
#pragma once

#include <chrono>

#include "text/text.hpp"

// How one fetch failed: the answer's status (0: no answer at all, as after a refused or
// reset connection, a time-out or the low-speed limit), whether its body was cut (it did
// not end cleanly or fell short of its Content-Length), and whether the request went out
// at all (not when the address was refused before sending, as one holding a control byte
// is).
struct FetchFailure {
  int status = 0;
  bool cut = false;
  bool sent = true;
};

// True for a failure that may pass: no answer, a cut body, or the status 408, 429, 500,
// 502, 503 or 504. Any other answer (another 4xx, 501, 505, a redirect that was not
// followed, a 2xx without a whole body of its own) would come back the same, and so
// would a request that was never sent.
[[nodiscard]] bool may_pass(const FetchFailure& failure);

// The wait before retry number `retry` (from 1): 1 s, then doubling, at most 30 s.
[[nodiscard]] std::chrono::seconds backoff(int retry);

// The wait that the answer's Retry-After line asks for, in seconds or as an HTTP date in
// any of its three forms (counted from `now`), at most 60 s; a date in the past is 0 s.
// -1 s when the block has no such line or its value is neither.
[[nodiscard]] std::chrono::seconds retry_after(const Text& raw_headers,
                                               std::chrono::system_clock::time_point now);

// The wait before retry number `retry` after an answer with `raw_headers`: its
// Retry-After when it has a readable one, the backoff otherwise.
[[nodiscard]] std::chrono::seconds wait_before_retry(int retry, const Text& raw_headers,
                                                     std::chrono::system_clock::time_point now);
