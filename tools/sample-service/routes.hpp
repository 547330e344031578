// The service's answers, route by route:
//   GET /sound/<code>                     the page
//   GET /sound/detail?ids=%5B<code>%5D    the detail record (403 without the program's
//                                         X-Requested-With and Referer header lines)
//   GET /hls/<code>/index.m3u8            the playlist
//   GET /hls/<code>/<index>.ts            a segment (any query is ignored)
//   GET /hls/<code>/key.bin               the key a playlist's key line names
//   GET /__digest/<code>                  {"code","bytes","sha256"} of the joined segments
//   GET /__log, DELETE /__log             the request log as text; forgetting it
#pragma once

#include <string>

#include <httplib.h>

#include "tools/sample-service/request_log.hpp"
#include "tools/sample-service/stop_signal.hpp"

namespace sample_service {

struct RouteContext {
  const StopSignal* stop = nullptr;
  RequestLog* log = nullptr;
  std::string own_host;  // host:port the server listens on, for requests without Host
};

void add_routes(httplib::Server& server, const RouteContext& context);

}  // namespace sample_service
