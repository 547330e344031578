// An httplib server whose connections keep the bytes of each request's head as they arrive,
// so the service can log header lines in the order the client sent them (httplib's own
// Request::headers is a map sorted by name). It also stops promptly: once the stop signal
// is raised, connections stop reading and writing, idle or not.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include <httplib.h>

#include "tools/sample-service/stop_signal.hpp"

namespace sample_service {

class RecordingServer : public httplib::Server {
public:
  // Runs on the connection's thread once a request's line and header lines are read, before
  // the request is routed. `head` holds them as received, through the blank line.
  using HeadHandler = std::function<void(std::string head, httplib::Request& request)>;

  // `threads` connections are served at once; more wait in a queue.
  RecordingServer(const StopSignal& stop, HeadHandler on_head, std::size_t threads);

private:
  bool process_and_close_socket(socket_t sock) override;

  const StopSignal& stop_;
  HeadHandler on_head_;
};

}  // namespace sample_service
