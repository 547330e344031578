// An httplib server whose connections read each request's head ahead of httplib, so the
// service can log it exactly as received (httplib's own Request::headers is a map sorted by
// name, and httplib drops a request it can't parse unseen), and can answer a request with
// bytes of its own that httplib's framing can't produce. It also stops promptly: once the
// stop signal is raised, connections stop reading and writing, idle or not.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <httplib.h>

#include "tools/sample-service/pacing.hpp"
#include "tools/sample-service/stop_signal.hpp"

namespace sample_service {

// Writes bytes to the connection; false once writing fails or the service stops.
using Send = std::function<bool(std::string_view bytes)>;

// What a raw answer did: the status it sent (0 when it sent no HTTP answer at all),
// whether the connection may serve the next request, and whether it ends with a reset
// (no orderly close: the peer's next read fails) rather than a close.
struct RawReply {
  int status = 0;
  bool keep_open = false;
  bool reset = false;
};

struct ConnectionHooks {
  // Every request head, through its blank line, exactly as received, before anything else
  // sees it (requests httplib later rejects included).
  std::function<void(const std::string& head)> on_head;
  // May answer the request itself through `send`; nullopt leaves it to httplib's routing.
  // `last` is true when the connection closes after this request whatever the answer.
  std::function<std::optional<RawReply>(const std::string& head, bool last, const Send& send)>
      answer_raw;
  // Runs on the parsed request just before httplib routes it.
  std::function<void(httplib::Request& request)> before_routing;
};

class RecordingServer : public httplib::Server {
public:
  // `threads` connections are served at once; more wait in a queue. Every hook is optional.
  // Every answer, raw or routed, waits out `shape`'s delay and goes out at its rate.
  RecordingServer(const StopSignal& stop, ConnectionHooks hooks, std::size_t threads,
                  const NetworkShape& shape = {});

  // True once listening has started and the threads that serve connections exist; before
  // that a connection is accepted but waits (thread start-up takes long under sanitizers).
  bool ready() const { return ready_; }

  // Once bound: lets up to SOMAXCONN connections wait to be accepted. httplib's backlog is
  // 5, so a burst of concurrent connections would have some dropped, their clients trying
  // again a second later.
  void widen_backlog() const;

private:
  bool process_and_close_socket(socket_t sock) override;

  const StopSignal& stop_;
  ConnectionHooks hooks_;
  NetworkShape shape_;
  std::atomic<bool> ready_{false};
  std::atomic<socket_t> listening_{INVALID_SOCKET};  // the socket last set up for binding
};

}  // namespace sample_service
