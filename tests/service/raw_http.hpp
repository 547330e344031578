// Bytes on a bare loopback socket, for what an httplib client can't show: the order of the
// header lines it sends, the exact bytes and framing of an answer, and when the peer closes.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace service_test {

// A client connection to 127.0.0.1:`port`; every wait is bounded by the caller's limit.
class RawConnection {
public:
  explicit RawConnection(int port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }
  bool send(std::string_view bytes);
  // Receives into received() until `done(received())` holds, the peer closes, or `limit`
  // passes; without `done`, until the close or the limit.
  void receive(std::chrono::milliseconds limit,
               const std::function<bool(const std::string&)>& done = {});
  const std::string& received() const { return received_; }
  void clear_received() { received_.clear(); }
  bool peer_closed() const { return peer_closed_; }

private:
  int fd_ = -1;
  bool connected_ = false;
  bool peer_closed_ = false;
  std::string received_;
};

// Sends `request` to 127.0.0.1:`port` and returns everything received until the peer
// closes or `limit` passes (send "Connection: close" to get the whole answer quickly).
std::string raw_exchange(int port, const std::string& request, std::chrono::milliseconds limit);

// One HTTP answer cut from the front of some received bytes by its own framing.
struct RawAnswer {
  std::string status_line;  // without its CRLF; empty when the bytes aren't an HTTP answer
  std::string head;         // status line and header lines through the blank line
  std::string framing;      // "length", "chunked", "none" (1xx, 204, 304) or "close"
  std::string body;         // decoded; what arrived of it when incomplete
  std::size_t chunks = 0;   // non-empty chunks of a chunked body
  bool complete = false;    // the framing's end arrived ("close": never known from bytes)
  std::string rest;         // bytes after a complete answer

  // Value of the first header line named `name` (any case); empty when there is none.
  std::string header(std::string_view name) const;
};

RawAnswer parse_answer(std::string_view bytes);

}  // namespace service_test
