/*
 * Answers a segment request with hand-written HTTP bytes for the faults that httplib's own
 * responses can't produce. answer_raw_segment parses the head and resolves the segment through the
 * path parser and the catalogue. Only when the segment's fault is raw does it read the segment's
 * bytes and hand them to send_fault, which writes the status line, headers and body pieces through
 * the caller's Send. The returned RawReply tells the connection loop whether it may keep serving,
 * and every reply built here leaves reset false.
 */
#include "tools/sample-service/raw_segments.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <string_view>

#include "tools/sample-service/paths.hpp"
#include "tools/sample-service/request_log.hpp"

namespace sample_service {

namespace {

constexpr std::string_view kTypeLine = "Content-Type: video/mp2t";

// The path of a request target: before any query or fragment, percent escapes decoded as
// httplib decodes them for routing.
std::string target_path(const std::string& target) {
  // The target is cut at the first '?' or '#' before decoding, so an escaped %3F stays part of the
  // path rather than starting a query.
  return httplib::detail::decode_url(target.substr(0, target.find_first_of("?#")), false);
}

// Whether the client asked for the connection to close after this answer.
bool wants_close(const LoggedRequest& request) {
  std::string connection = request.header("Connection");
  std::ranges::transform(connection, connection.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // HTTP/1.0 closes unless the client sent keep-alive, and any other version stays open unless it
  // sent close. The whole lowercased value is compared, so a list such as "close, upgrade" counts
  // as neither. Example: HTTP/1.0 with no Connection header gives "" != "keep-alive", which is
  // true.
  return request.version == "HTTP/1.0" ? connection != "keep-alive" : connection == "close";
}

// A status line, `lines`, "Connection: close" when `closing`, and the blank line.
std::string answer_head(std::string_view status, std::initializer_list<std::string> lines,
                        bool closing) {
  // Example: status "200 OK", lines {"A: 1"} and closing give "HTTP/1.1 200 OK\r\nA:
  // 1\r\nConnection: close\r\n\r\n".
  std::string head = "HTTP/1.1 " + std::string(status) + "\r\n";
  for (const std::string& line : lines) head += line + "\r\n";
  if (closing) head += "Connection: close\r\n";
  return head + "\r\n";
}

std::string length_line(std::size_t size) {
  return "Content-Length: " + std::to_string(size);
}

// Chunks of at most kRawChunk bytes covering `body`, each sent on its own.
bool send_chunks(std::string_view body, const Send& send) {
  for (std::size_t at = 0; at < body.size(); at += kRawChunk) {
    const std::string_view piece = body.substr(at, kRawChunk);
    char size_line[32];
    // Chunk sizes are written in hex, so a 10000-byte body goes out as chunks headed 1000, 1000
    // and 710, that is 4096, 4096 and 1808 bytes. An empty body sends nothing and succeeds, which
    // leaves the final zero chunk to the caller. The first failed send stops the rest.
    std::snprintf(size_line, sizeof size_line, "%zx\r\n", piece.size());
    if (!send(size_line + std::string(piece) + "\r\n")) return false;
  }
  return true;
}

// kExtraBytes of filler, readable in a dump.
std::string extra_bytes() {
  std::string filler;
  while (filler.size() < kExtraBytes) filler += "extra bytes past Content-Length; ";
  // The phrase is repeated past the target and then cut back, so exactly kExtraBytes go out
  // whatever the phrase's length.
  filler.resize(kExtraBytes);
  return filler;
}

// Sends `piece` (as a chunk when `chunked`) again and again until a send fails, the
// service stops, or the bytes or the time run out.
void send_endless(std::string_view piece, bool chunked, const StopSignal& stop,
                  const Send& send) {
  char size_line[32];
  std::snprintf(size_line, sizeof size_line, "%zx\r\n", piece.size());
  // The framed unit is built once, so in chunked mode every repeat carries the same size line.
  const std::string unit = chunked ? size_line + std::string(piece) + "\r\n" : std::string(piece);
  const auto deadline = std::chrono::steady_clock::now() + kEndlessLimit;
  // The byte budget counts payload only, not the size lines. Stop, deadline and a failed send are
  // each checked before every unit.
  for (unsigned long long sent = 0; sent < kEndlessBytes; sent += piece.size()) {
    if (stop.raised() || std::chrono::steady_clock::now() > deadline || !send(unit)) return;
  }
}

// Sends the fault's answer for `body`; the reply says what the connection does next.
RawReply send_fault(SegmentFault fault, const std::string& body, bool closing,
                    const StopSignal& stop, const Send& send) {
  const std::string type(kTypeLine);
  switch (fault) {
    case SegmentFault::chunked:
      send(answer_head("200 OK", {type, "Transfer-Encoding: chunked"}, closing));
      // keep_open needs every chunk and the zero chunk to have gone out and no close to be due.
      // The && chain stops at the first failed send.
      return {200, send_chunks(body, send) && send("0\r\n\r\n") && !closing};
    case SegmentFault::chunk_cut:
      send(answer_head("200 OK", {type, "Transfer-Encoding: chunked"}, closing));
      // Only whole chunks of the first half are sent, and their results are ignored. The final
      // zero chunk never follows, so the body ends mid-stream.
      send_chunks(std::string_view(body).substr(0, body.size() / 2), send);
      return {200, false};
    case SegmentFault::close_delimited:
      // Connection: close is forced here whatever `closing` says, because the close is what ends
      // the body.
      send(answer_head("200 OK", {type}, true) + body);
      return {200, false};
    case SegmentFault::stall:
      if (send(answer_head("200 OK", {type, length_line(body.size())}, closing))) {
        // The head promises the whole body but none follows. The wait ends on stop or after
        // kStallLimit, and the connection is never kept.
        stop.wait_for(kStallLimit);
      }
      return {200, false};
    case SegmentFault::no_content:
      // A 204 carries no body, so only the head's send decides whether the connection stays open.
      return {204, send(answer_head("204 No Content", {}, closing)) && !closing};
    case SegmentFault::extra_bytes:
      // The extra bytes travel in the same send, right after the declared length, and the
      // connection may still stay open.
      return {200, send(answer_head("200 OK", {type, length_line(body.size())}, closing) +
                        body + extra_bytes()) &&
                       !closing};
    case SegmentFault::not_http:
      // No status line is sent at all, and the reply's status 0 records that no HTTP answer went
      // out.
      send(body);
      return {0, false};
    case SegmentFault::partial: {
      const std::size_t half = body.size() / 2;
      // Example: a 1000-byte body gives half 500, "Content-Range: bytes 0-499/1000" and
      // Content-Length 500.
      const std::string range = "Content-Range: bytes 0-" + std::to_string(half - 1) + "/" +
                                std::to_string(body.size());
      return {206, send(answer_head("206 Partial Content", {type, range, length_line(half)},
                                    closing) +
                        body.substr(0, half)) &&
                       !closing};
    }
    case SegmentFault::length_overflow:
      // The declared length is larger than any 64-bit integer, and at most the first 1000 body
      // bytes follow before the close.
      send(answer_head("200 OK", {type, "Content-Length: 99999999999999999999999"}, true) +
           body.substr(0, 1000));
      return {200, false};
    case SegmentFault::packet_cut:
      // This is a close-delimited body with its last 100 bytes left out.
      send(answer_head("200 OK", {type}, true) + body.substr(0, body.size() - 100));
      return {200, false};
    case SegmentFault::endless_chunked:
      if (send(answer_head("200 OK", {type, "Transfer-Encoding: chunked"}, closing))) {
        // Both endless answers ignore the segment's body and repeat one filler piece of
        // kEndlessChunk bytes.
        send_endless(std::string(kEndlessChunk, '\x47'), true, stop, send);
      }
      return {200, false};
    case SegmentFault::endless_close:
      if (send(answer_head("200 OK", {type}, true))) {
        send_endless(std::string(kEndlessChunk, '\x47'), false, stop, send);
      }
      return {200, false};
    default:
      // A fault that isn't raw gets status 0 and no bytes. answer_raw_segment filters such faults
      // out before calling here.
      return {0, false};
  }
}

std::string segment_bytes(const Sound& sound, std::size_t index) {
  // The buffer is zero-filled at the segment's full size and then filled by reading from offset 0.
  std::string bytes(static_cast<std::size_t>(sound.segment_size(index)), '\0');
  sound.read_segment(index, 0, bytes.data(), bytes.size());
  return bytes;
}

}  // namespace

// True for exactly the twelve faults send_fault handles; any other fault is left to httplib's
// routing.
bool is_raw_fault(SegmentFault fault) {
  switch (fault) {
    case SegmentFault::chunked:
    case SegmentFault::chunk_cut:
    case SegmentFault::close_delimited:
    case SegmentFault::stall:
    case SegmentFault::no_content:
    case SegmentFault::extra_bytes:
    case SegmentFault::not_http:
    case SegmentFault::endless_chunked:
    case SegmentFault::endless_close:
    case SegmentFault::partial:
    case SegmentFault::length_overflow:
    case SegmentFault::packet_cut:
      return true;
    default:
      return false;
  }
}

std::optional<RawReply> answer_raw_segment(const std::string& head, bool last,
                                           const StopSignal& stop, const Send& send) {
  const LoggedRequest request = parse_request_head(head);
  // Only GET is answered raw, and any other method, HEAD included, falls through to httplib.
  if (request.method != "GET") return std::nullopt;
  const auto address = parse_segment_path(target_path(request.target));
  const auto sound = address ? find_sound(address->code) : std::nullopt;
  // The index is range-checked before fault_of is asked. A miss at any step returns nullopt
  // without sending anything.
  if (!sound || address->index >= sound->segment_count() ||
      !is_raw_fault(sound->fault_of(address->index))) {
    return std::nullopt;
  }
  // The answer closes when the connection is on its last request or when the client asked for a
  // close.
  const bool closing = last || wants_close(request);
  return send_fault(sound->fault_of(address->index), segment_bytes(*sound, address->index),
                    closing, stop, send);
}

}  // namespace sample_service
