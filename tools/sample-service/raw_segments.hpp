// Segment faults written as raw bytes, past httplib's framing:
//   chunked          200, chunked in kRawChunk pieces, then the final zero chunk
//   chunk_cut        200, chunked, closed after whole chunks holding half the bytes, before
//                    the final chunk
//   close_delimited  200 without Content-Length or chunking, "Connection: close", the whole
//                    body, then the close
//   stall            200 with Content-Length, then no body byte: held until the service
//                    stops or kStallLimit passes, then closed
//   no_content       "204 No Content", no body
//   extra_bytes      200 with Content-Length, the body, then kExtraBytes more bytes; the
//                    connection stays open and serves its next request normally, so a
//                    client that reuses it must drop the extra bytes first
//   not_http         no status line: the segment's bytes alone, then the close
//   endless_chunked  200, chunked, kEndlessChunk pieces for ever: until the client goes,
//                    the service stops, kEndlessBytes are sent or kEndlessLimit passes, then
//                    closed without the final chunk
//   endless_close    the same without Content-Length or chunking ("Connection: close")
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "tools/sample-service/catalogue.hpp"
#include "tools/sample-service/recording_server.hpp"
#include "tools/sample-service/stop_signal.hpp"

namespace sample_service {

inline constexpr std::size_t kRawChunk = 4096;
inline constexpr std::size_t kExtraBytes = 100;
inline constexpr auto kStallLimit = std::chrono::minutes(10);
inline constexpr std::size_t kEndlessChunk = 65536;
inline constexpr unsigned long long kEndlessBytes = 1ULL << 40;
inline constexpr auto kEndlessLimit = std::chrono::minutes(10);

// True for the faults above.
bool is_raw_fault(SegmentFault fault);

// Answers `head` when it is a GET of a segment whose fault is raw, through `send`; nullopt
// for any other request. `last`: the connection closes after this answer whatever it is.
std::optional<RawReply> answer_raw_segment(const std::string& head, bool last,
                                           const StopSignal& stop, const Send& send);

}  // namespace sample_service
