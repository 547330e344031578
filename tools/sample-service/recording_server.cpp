#include "tools/sample-service/recording_server.hpp"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace sample_service {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

constexpr auto kPollSlice = std::chrono::milliseconds(50);

microseconds to_duration(time_t sec, time_t usec) {
  return std::chrono::seconds(sec) + microseconds(usec);
}

// Waits until `sock` is ready for `events`, at most `limit`, in short slices so that a stop
// is seen at once. False on time-out, on stop and on a poll error.
bool wait_socket(int sock, short events, microseconds limit, const StopSignal& stop) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    if (stop.raised()) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() < 0) return false;
    pollfd entry{sock, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::min(left, kPollSlice).count()) + 1);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

void set_flag(int sock, int level, int option) {
  const int on = 1;
  ::setsockopt(sock, level, option, &on, sizeof on);
}

void address_of(const sockaddr_storage& address, socklen_t size, std::string& ip, int& port) {
  char host[NI_MAXHOST] = "";
  char service[NI_MAXSERV] = "";
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), size, host, sizeof host,
                    service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
    ip = host;
    port = std::atoi(service);
  }
}

// Length of the request head at the start of `bytes`, through its blank line (a line break
// right after another, CRLF or LF); npos while the blank line hasn't arrived.
std::size_t head_length(std::string_view bytes) {
  for (std::size_t at = bytes.find('\n'); at != std::string_view::npos;
       at = bytes.find('\n', at + 1)) {
    const std::string_view rest = bytes.substr(at + 1);
    if (rest.starts_with("\n")) return at + 2;
    if (rest.starts_with("\r\n")) return at + 3;
  }
  return std::string_view::npos;
}

// A socket stream for httplib that can read a request's head ahead of the parser.
class RecordingStream final : public httplib::Stream {
public:
  RecordingStream(int sock, const StopSignal& stop, Pacer& pacer, microseconds read_limit,
                  microseconds write_limit)
      : sock_(sock),
        stop_(stop),
        pacer_(pacer),
        read_limit_(read_limit),
        write_limit_(write_limit) {}

  bool is_readable() const override {
    return has_pending() || wait_socket(sock_, POLLIN, read_limit_, stop_);
  }

  bool is_writable() const override { return wait_socket(sock_, POLLOUT, write_limit_, stop_); }

  ssize_t read(char* ptr, size_t size) override {
    if (!has_pending() && !receive_more()) return eof_ ? 0 : -1;
    const size_t n = std::min(size, buffer_.size() - begin_);
    std::memcpy(ptr, buffer_.data() + begin_, n);
    begin_ += n;
    return static_cast<ssize_t>(n);
  }

  // Writes what the pacer allows of `size` bytes, or fails (-1).
  ssize_t write(const char* ptr, size_t size) override {
    if (size == 0) return 0;
    const size_t allowed = pacer_.allow(size);
    if (allowed == 0 || !is_writable()) return -1;
    ssize_t sent;
    do {
      sent = ::send(sock_, ptr, allowed, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
  }

  // Writes all of `bytes`; false once a write fails or the service stops.
  bool write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = write(bytes.data(), bytes.size());
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      address_of(address, size, ip, port);
    }
  }

  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      address_of(address, size, ip, port);
    }
  }

  socket_t socket() const override { return sock_; }

  // Waits up to `limit` for the next request's first bytes (or the peer's close).
  bool wait_request(microseconds limit) const {
    return has_pending() || wait_socket(sock_, POLLIN, limit, stop_);
  }

  // The next request's head through its blank line, left unread for the parser; nullopt
  // when the peer closes, falls silent or the service stops first, or the head outgrows
  // kMaxHead.
  std::optional<std::string> peek_head() {
    for (;;) {
      const std::string_view pending = std::string_view(buffer_).substr(begin_);
      const std::size_t length = head_length(pending);
      if (length != std::string_view::npos) return std::string(pending.substr(0, length));
      if (pending.size() >= kMaxHead || !receive_more()) return std::nullopt;
    }
  }

  // Drops `count` pending bytes (a head answered without the parser).
  void skip(std::size_t count) { begin_ = std::min(buffer_.size(), begin_ + count); }

private:
  static constexpr std::size_t kMaxHead = 64 * 1024;

  bool has_pending() const { return begin_ < buffer_.size(); }

  // Appends the socket's next bytes to what is pending; false on time-out, stop, error or
  // end of stream.
  bool receive_more() {
    buffer_.erase(0, begin_);
    begin_ = 0;
    if (!wait_socket(sock_, POLLIN, read_limit_, stop_)) return false;
    std::array<char, 16 * 1024> chunk;
    ssize_t got;
    do {
      got = ::recv(sock_, chunk.data(), chunk.size(), 0);
    } while (got < 0 && errno == EINTR);
    eof_ = got == 0;
    if (got <= 0) return false;
    buffer_.append(chunk.data(), static_cast<size_t>(got));
    return true;
  }

  int sock_;
  const StopSignal& stop_;
  Pacer& pacer_;
  microseconds read_limit_;
  microseconds write_limit_;
  std::string buffer_;  // received bytes; those before begin_ are read
  size_t begin_ = 0;
  bool eof_ = false;
};

}  // namespace

RecordingServer::RecordingServer(const StopSignal& stop, ConnectionHooks hooks,
                                 std::size_t threads, const NetworkShape& shape)
    : stop_(stop), hooks_(std::move(hooks)), shape_(shape) {
  new_task_queue = [this, threads] {
    auto* pool = new httplib::ThreadPool(threads);
    ready_ = true;
    return pool;
  };
  // SO_REUSEADDR only: httplib's default adds SO_REUSEPORT, which lets a second server
  // bind a port already in use and share its connections.
  set_socket_options([this](socket_t sock) {
    set_flag(sock, SOL_SOCKET, SO_REUSEADDR);
    listening_ = sock;
  });
}

void RecordingServer::widen_backlog() const {
  if (listening_ != INVALID_SOCKET) ::listen(listening_, SOMAXCONN);
}

// Serves the connection's requests one after another, as httplib's own loop does, through a
// stream that reads each head ahead; closes the socket at the end. A connection whose head
// never completes closes unanswered. After a request httplib rejects before routing (a
// malformed request line, say), what follows can't be told apart from the next request, so
// the connection closes after httplib's answer. Each answer waits out the shape's delay from
// the moment its head arrived (the stop ends the wait, and the connection).
bool RecordingServer::process_and_close_socket(socket_t sock) {
  set_flag(sock, IPPROTO_TCP, TCP_NODELAY);  // a head and its body go out as written
  Pacer pacer(shape_, stop_);
  RecordingStream stream(sock, stop_, pacer, to_duration(read_timeout_sec_, read_timeout_usec_),
                         to_duration(write_timeout_sec_, write_timeout_usec_));
  const microseconds keep_alive = std::chrono::seconds(keep_alive_timeout_sec_);
  const Send send = [&stream](std::string_view bytes) { return stream.write_all(bytes); };
  bool ok = true;
  bool reset = false;
  for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
    if (!stream.wait_request(keep_alive)) break;
    const std::optional<std::string> head = stream.peek_head();
    if (!head) break;
    const auto arrived = Clock::now();
    if (hooks_.on_head) hooks_.on_head(*head);
    if (!pacer.begin_answer(arrived)) break;
    const bool last = left == 1;
    if (hooks_.answer_raw) {
      if (const auto reply = hooks_.answer_raw(*head, last, send)) {
        stream.skip(head->size());
        reset = reply->reset;
        if (reply->keep_open && !last && !reset) continue;
        break;
      }
    }
    bool routed = false;
    bool closed = false;
    ok = process_request(stream, last, closed, [&](httplib::Request& request) {
      routed = true;
      if (hooks_.before_routing) hooks_.before_routing(request);
    });
    if (!ok || closed || !routed) break;
  }
  if (reset) {
    // A close with a zero linger time sends a reset in place of the orderly end.
    const linger abort{1, 0};
    ::setsockopt(sock, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  } else {
    ::shutdown(sock, SHUT_RDWR);
  }
  ::close(sock);
  return ok;
}

}  // namespace sample_service
