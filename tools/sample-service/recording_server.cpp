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

// A socket stream for httplib that can record what it hands out to the request parser.
class RecordingStream final : public httplib::Stream {
public:
  RecordingStream(int sock, const StopSignal& stop, microseconds read_limit,
                  microseconds write_limit)
      : sock_(sock), stop_(stop), read_limit_(read_limit), write_limit_(write_limit) {}

  bool is_readable() const override {
    return begin_ < end_ || wait_socket(sock_, POLLIN, read_limit_, stop_);
  }

  bool is_writable() const override { return wait_socket(sock_, POLLOUT, write_limit_, stop_); }

  ssize_t read(char* ptr, size_t size) override {
    if (begin_ == end_ && !fill()) return eof_ ? 0 : -1;
    const size_t n = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_.data() + begin_, n);
    if (recording_) record_.append(ptr, n);
    begin_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t sent;
    do {
      sent = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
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

  // From now on, what read() hands out is kept.
  void start_record() {
    record_.clear();
    recording_ = true;
  }

  std::string take_record() {
    recording_ = false;
    return std::move(record_);
  }

  // Waits up to `limit` for the next request's first bytes (or the peer's close).
  bool wait_request(microseconds limit) const {
    return begin_ < end_ || wait_socket(sock_, POLLIN, limit, stop_);
  }

private:
  // Refills the empty buffer; false on time-out, stop, error or end of stream.
  bool fill() {
    begin_ = end_ = 0;
    if (!wait_socket(sock_, POLLIN, read_limit_, stop_)) return false;
    ssize_t got;
    do {
      got = ::recv(sock_, buffer_.data(), buffer_.size(), 0);
    } while (got < 0 && errno == EINTR);
    eof_ = got == 0;
    if (got <= 0) return false;
    end_ = static_cast<size_t>(got);
    return true;
  }

  int sock_;
  const StopSignal& stop_;
  microseconds read_limit_;
  microseconds write_limit_;
  std::array<char, 16 * 1024> buffer_{};
  size_t begin_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
  bool recording_ = false;
  std::string record_;
};

}  // namespace

RecordingServer::RecordingServer(const StopSignal& stop, HeadHandler on_head,
                                 std::size_t threads)
    : stop_(stop), on_head_(std::move(on_head)) {
  new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  // SO_REUSEADDR only: httplib's default adds SO_REUSEPORT, which lets a second server
  // bind a port already in use and share its connections.
  set_socket_options([](socket_t sock) { set_flag(sock, SOL_SOCKET, SO_REUSEADDR); });
}

// Serves the connection's requests one after another, as httplib's own loop does, through a
// recording stream; closes the socket at the end.
bool RecordingServer::process_and_close_socket(socket_t sock) {
  set_flag(sock, IPPROTO_TCP, TCP_NODELAY);  // a head and its body go out as written
  RecordingStream stream(sock, stop_, to_duration(read_timeout_sec_, read_timeout_usec_),
                         to_duration(write_timeout_sec_, write_timeout_usec_));
  const microseconds keep_alive = std::chrono::seconds(keep_alive_timeout_sec_);
  bool ok = true;
  for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
    if (!stream.wait_request(keep_alive)) break;
    stream.start_record();
    bool closed = false;
    ok = process_request(stream, left == 1, closed, [&](httplib::Request& request) {
      on_head_(stream.take_record(), request);
    });
    if (!ok || closed) break;
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return ok;
}

}  // namespace sample_service
