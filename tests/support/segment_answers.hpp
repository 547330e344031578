// How a fetch of each of the sample service's misbehaving segments must end, through
// either build's internet layer: one table that both are checked against (natively over
// libcurl in tests/web, under Wine over WinINet by tests/windows/web_check.cpp), with the
// time-outs shortened (to connect 5 s, without a byte 1 s) and the low-speed window too
// (kLowSpeedBytes in 2 s). Header-only, so that the
// Windows check can use it too. The pages of page-reset and page-silent are here as well:
// a service reached that then fails is told from one that can't be reached.
#pragma once

#include <vector>

#include "web/web_request.hpp"

struct SegmentAnswer {
  const char* path;  // after the service base
  int status;        // what web_request's status gives; 0: no answer
  bool complete;     // what its body_complete gives
  enum class Body { segment, empty, any } body;  // segment: 1001's segment 2, whole
  NoAnswer no_answer = NoAnswer::answered;  // what its no_answer gives, up to its kind
};

// The kind of a no_answer, as both builds tell it: an answer, nothing sent, a service not
// reached, or one reached that then failed (whether by silence or otherwise, which the
// platforms name differently).
inline int no_answer_kind(NoAnswer cause) {
  if (cause == NoAnswer::answered) return 0;
  if (cause == NoAnswer::not_sent) return 1;
  return service_unreached(cause) ? 2 : 3;
}

inline const std::vector<SegmentAnswer>& segment_answers() {
  using Body = SegmentAnswer::Body;
  static const std::vector<SegmentAnswer> table = {
      {"/hls/1001/2.ts", 200, true, Body::segment},
      {"/hls/seg-chunked/2.ts", 200, true, Body::segment},
      {"/hls/seg-close/2.ts", 200, true, Body::segment},  // no length: ends at the close
      {"/hls/seg-extra/2.ts", 200, true, Body::segment},  // the announced bytes only
      {"/hls/seg-slow/2.ts", 200, true, Body::segment},
      {"/hls/seg-redirect/2.ts", 200, true, Body::segment},
      {"/hls/seg-big-head/2.ts", 200, true, Body::segment},  // a header block over 6400 bytes
      {"/hls/seg-204/2.ts", 204, true, Body::empty},
      {"/hls/seg-404/2.ts", 404, true, Body::any},
      {"/hls/seg-cut/2.ts", 200, false, Body::any},  // half its Content-Length, then closed
      {"/hls/seg-stall/2.ts", 200, false, Body::empty},  // headers, then silence
      {"/hls/seg-hang/2.ts", 0, false, Body::empty, NoAnswer::answer_timed_out},  // silence
      {"/hls/seg-not-http/2.ts", 0, false, Body::empty, NoAnswer::other},
      {"/sound/page-reset?wp", 0, false, Body::empty, NoAnswer::other},  // reset, no status
      {"/sound/page-silent?wp", 0, false, Body::empty, NoAnswer::answer_timed_out},
      {"/hls/seg-redirect-loop/2.ts", 302, false, Body::empty},  // the 11th redirect ends it
      {"/hls/seg-trickle/2.ts", 200, false, Body::any},  // under the low-speed limit
      {"/hls/seg-gzip/2.ts", 200, false, Body::empty},   // a coding nobody asked for
      {"/hls/list-cut/index.m3u8", 200, false, Body::any},     // half its Content-Length
      {"/hls/list-stall/index.m3u8", 200, false, Body::any},   // then silence
      {"/sound/page-cut?wp", 200, false, Body::any},
      {"/hls/1001/2.ts\nX-Forged: 1", 0, false, Body::empty, NoAnswer::not_sent},
      {"/hls/1001/2.ts\r", 0, false, Body::empty, NoAnswer::not_sent},
  };
  return table;
}
