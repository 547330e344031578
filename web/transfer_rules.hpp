// Rules kept while a body comes in, for both platforms alike (judged above the exchange,
// web/followed_request.cpp): the low-speed limit, and what a content coding the request
// did not ask for makes of the body.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

// A body of which fewer than kLowSpeedBytes come in kLowSpeedTime spent waiting for them
// fails: a server that trickles a byte now and then, under the idle time-out, would
// otherwise hold a request for hours. Any real link, however slow, moves far more. Body
// bytes only, and only the time spent in reads: the header's bytes and the caller's own
// pauses between reads say nothing of the server's speed.
inline constexpr std::uint64_t kLowSpeedBytes = 1024;
inline constexpr std::chrono::milliseconds kLowSpeedTime = std::chrono::seconds(60);

// Watches a body's bytes in windows of `time`: a window through which fewer than `bytes`
// came makes it too slow. The clock is the caller's: it may count only the time spent
// waiting. restart() opens a new window.
class LowSpeedCheck {
 public:
  using Clock = std::chrono::steady_clock;
  LowSpeedCheck(std::uint64_t bytes, std::chrono::milliseconds time)
      : bytes_(bytes), time_(time) {}

  // Opens a window at `now` with `received` bytes counted so far.
  void restart(std::uint64_t received, Clock::time_point now) {
    window_start_ = now;
    received_at_start_ = received;
  }

  // Whether the window that ended by `now` brought fewer than the limit's bytes; a window
  // that did not opens the next one. Nothing is too slow before a window has ended.
  bool too_slow(std::uint64_t received, Clock::time_point now) {
    if (now - window_start_ < time_) return false;
    if (received - received_at_start_ < bytes_) return true;
    restart(received, now);
    return false;
  }

 private:
  std::uint64_t bytes_;
  std::chrono::milliseconds time_;
  Clock::time_point window_start_ = Clock::now();
  std::uint64_t received_at_start_ = 0;
};

// Whether a response's header block (status line and header lines, CRLF-separated) gives
// its body a content coding: a Content-Encoding line (any case) with a coding other than
// "identity". Neither layer asks for or decodes one, so such a body is not the resource's
// bytes and its reading fails. False for a block without one, or an empty one.
bool has_content_coding(std::string_view header_block);
