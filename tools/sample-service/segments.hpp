// Segment answers: the bytes, streamed without holding a segment in memory, and the faults
// that misbehaving sounds put on one segment.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <httplib.h>

#include "tools/sample-service/catalogue.hpp"
#include "tools/sample-service/stop_signal.hpp"

namespace sample_service {

inline constexpr std::size_t kStreamChunk = 64 * 1024;
inline constexpr auto kSlowPause = std::chrono::milliseconds(20);  // before each slow packet
inline constexpr auto kTricklePause = std::chrono::milliseconds(100);  // before each byte
inline constexpr auto kHangLimit = std::chrono::minutes(10);       // then it answers 504
inline constexpr std::size_t kBigHeadLines = 64;                   // 100-byte filler lines

// Answers segment `index` (< sound.segment_count()) of `sound`. A hanging segment returns
// only when `stop` is raised or kHangLimit has passed; `host` is what the request named;
// `asked` counts the requests for this segment's address, this one included, since the
// log was last cleared (read only where sound.counts_requests(index)).
void serve_segment(const Sound& sound, std::size_t index, const std::string& host,
                   std::size_t asked, const StopSignal& stop, httplib::Response& response);

// Feeds `sink` the body a client ends up with for segment `index`, in order, while `sink`
// returns true (an error page or a 204's empty body counts as the body). False when `sink`
// stopped it or the segment never delivers a whole body: cut, hanging, stalled, not HTTP,
// redirected for ever, or listed at an address that refuses.
bool served_body(const Sound& sound, std::size_t index,
                 const std::function<bool(std::string_view)>& sink);

}  // namespace sample_service
