/*
 * Gives the service tests a bare loopback TCP client and a parser for the bytes an HTTP answer
 * arrives as. RawConnection connects in its constructor and only records whether that worked, so
 * `send` and `receive` do nothing on a connection that failed. `receive` appends to one growing
 * buffer that callers read through `received()` and can clear between answers. `raw_exchange`
 * chains connect, send and one receive with no stop test, so it returns at the close or the limit.
 * `parse_answer` cuts the head, then picks the framing by status and header lines and, for chunked
 * bodies, hands the rest to `read_chunks`.
 */
#include "tests/service/raw_http.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace service_test {

// No exception is thrown: a failed socket leaves fd_ at -1, and connected_ then stays false.
RawConnection::RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The && skips connect when socket failed, so connect is never called on -1.
  connected_ = fd_ >= 0 &&
               ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) ::close(fd_);
}

bool RawConnection::send(std::string_view bytes) {
  while (connected_ && !bytes.empty()) {
    // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising SIGPIPE,
    // which would end the test process; a partial write loops for the remainder.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // Some bytes may already have gone out when this returns false.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // With nothing left to send this is true on a connected socket, so an empty `bytes` reports only
  // the connection state.
  return connected_;
}

void RawConnection::receive(std::chrono::milliseconds limit,
                            const std::function<bool(const std::string&)>& done) {
  // The deadline is fixed once, so several polls together wait no longer than `limit`; after 150
  // ms of a 200 ms limit the next poll gets 50 ms.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buffer[16384];
  // `done` is asked before each wait, so bytes already received that satisfy it return at once
  // without polling.
  while (connected_ && !peer_closed_ && !(done && done(received_))) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd entry{fd_, POLLIN, 0};
    // Running out of time and a poll error both return quietly with peer_closed_ unchanged;
    // callers tell them apart from a close only through peer_closed().
    if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) return;
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      peer_closed_ = true;  // an orderly close or a reset
      return;
    }
    // A recv may bring part of an answer; the loop keeps going until `done`, the close or the
    // deadline.
    received_.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string raw_exchange(int port, const std::string& request, std::chrono::milliseconds limit) {
  RawConnection connection(port);
  // An empty string stands for both a failed connect and a failed send.
  if (!connection.send(request)) return {};
  // No stop test, so this waits for the peer's close or the whole limit and returns whatever part
  // arrived.
  connection.receive(limit);
  return connection.received();
}

namespace {

bool same_name(std::string_view a, std::string_view b) {
  // std::ranges::equal also needs equal lengths; the bytes go to tolower as unsigned char, which
  // tolower requires for bytes above 0x7F.
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

// Decodes the chunked body at the front of `bytes` into `answer`; sets complete and rest
// once the final chunk and its blank line have arrived.
void read_chunks(std::string_view bytes, RawAnswer& answer) {
  // Each pass takes one size line, that many data bytes and their CRLF; any piece not yet arrived
  // returns with complete still false.
  for (;;) {
    const std::size_t line_end = bytes.find("\r\n");
    if (line_end == std::string_view::npos) return;
    // strtoul reads hex digits up to the first other character, so "1a;x" gives 26; a line with no
    // digits parses as 0 and is taken as the final chunk.
    const std::size_t size = std::strtoul(std::string(bytes.substr(0, line_end)).c_str(), nullptr, 16);
    bytes.remove_prefix(line_end + 2);
    if (size == 0) {
      // Only a final chunk followed directly by the blank line completes the body; a trailer line
      // there leaves complete false.
      if (!bytes.starts_with("\r\n")) return;
      answer.complete = true;
      answer.rest = bytes.substr(2);
      return;
    }
    // Data is appended before its CRLF is checked, so a partial chunk shows in body without being
    // counted: size 10 with 6 bytes arrived adds 6 bytes and leaves chunks alone.
    answer.body += bytes.substr(0, size);
    if (bytes.size() < size + 2) return;
    ++answer.chunks;
    bytes.remove_prefix(size + 2);
  }
}

}  // namespace

// Scans the head line by line, the status line included; only spaces before the value are dropped,
// so tabs and trailing blanks stay in it.
std::string RawAnswer::header(std::string_view name) const {
  std::string_view lines = head;
  while (!lines.empty()) {
    const std::size_t end = lines.find("\r\n");
    const std::string_view line = lines.substr(0, end);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && same_name(line.substr(0, colon), name)) {
      std::string_view value = line.substr(colon + 1);
      while (value.starts_with(' ')) value.remove_prefix(1);
      return std::string(value);
    }
    // The last line has no CRLF after it, so the scan ends there.
    if (end == std::string_view::npos) break;
    lines.remove_prefix(end + 2);
  }
  return {};
}

RawAnswer parse_answer(std::string_view bytes) {
  RawAnswer answer;
  const std::size_t head_end = bytes.find("\r\n\r\n");
  // Bytes that aren't an HTTP answer, or a head whose blank line hasn't arrived, give a default
  // answer: empty status_line and complete false.
  if (!bytes.starts_with("HTTP/") || head_end == std::string_view::npos) return answer;
  answer.head = bytes.substr(0, head_end + 4);
  answer.status_line = bytes.substr(0, bytes.find("\r\n"));
  bytes.remove_prefix(head_end + 4);

  // Reads the number after the first space: "HTTP/1.1 404 Not Found" gives 404. With no space,
  // npos + 1 wraps to 0 and atoi of "HTTP/…" gives 0.
  const int status = std::atoi(answer.status_line.c_str() + answer.status_line.find(' ') + 1);
  const std::string length = answer.header("Content-Length");
  // Order matters: bodiless statuses win over any framing header, chunked wins over
  // Content-Length, and only then a length; a 204 carrying Content-Length is still "none".
  if (status / 100 == 1 || status == 204 || status == 304) {
    answer.framing = "none";
    answer.complete = true;
    answer.rest = bytes;
  } else if (same_name(answer.header("Transfer-Encoding"), "chunked")) {
    answer.framing = "chunked";
    read_chunks(bytes, answer);
  } else if (!length.empty()) {
    const std::size_t size = std::strtoul(length.c_str(), nullptr, 10);
    answer.framing = "length";
    answer.body = bytes.substr(0, size);
    // body holds what arrived even when short; rest is filled only once the full length is there.
    answer.complete = bytes.size() >= size;
    if (answer.complete) answer.rest = bytes.substr(size);
  } else {
    // Everything after the head is body, and complete stays false, since only the close can end
    // it.
    answer.framing = "close";
    answer.body = bytes;
  }
  return answer;
}

}  // namespace service_test
