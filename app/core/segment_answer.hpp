// What one segment fetch brought back, and what that makes of it: a whole segment, or a
// failure that the retry rules can judge.
#pragma once

#include "app/core/retry.hpp"
#include "app/core/transport_packets.hpp"
#include "text/text.hpp"
#include "web/web_request.hpp"

// What one segment fetch brought back.
struct SegmentAnswer {
  int status = 0;              // 0: no answer
  NoAnswer no_answer = NoAnswer::answered;  // why, when none came
  bool body_complete = false;  // the body ended cleanly
  Text raw_headers;            // blank when over the query's buffer
  long long length = 0;        // body bytes received
  TransportPackets packets;    // whether the body can be whole transport-stream packets
  bool whole = false;          // kept: is_whole_segment
};

// Whether an answer brought a whole segment: a 2xx status other than 206 (a part of the
// segment, though no request asks for a range), at least one byte (a media segment is
// never empty, so a 204 or an empty 200 brought none), a body that ended cleanly (not cut
// short of its length or final chunk, no time-out), all the bytes that its Content-Length
// announces when the header block has that line (one that can't be read as a number
// announces a length that can't be met), and, for a body that starts as a transport
// stream, whole 188-byte packets: a cut the internet layer could not see still shows.
[[nodiscard]] bool is_whole_segment(const SegmentAnswer& answer);

// How an answer that brought no whole segment failed, for the retry rules. Its body counts
// as cut only when the status promised the segment (a 2xx other than 206) and the body did
// not come whole: not ended cleanly, short of its Content-Length, or not whole packets. A
// body in a content coding nobody asked for fails its reading the same way each time, so
// it is not cut; neither is a whole but empty one. A request refused before sending is
// not sent.
[[nodiscard]] FetchFailure failure_of(const SegmentAnswer& answer);
