#include "tools/sample-service/segments.hpp"

#include <algorithm>
#include <cstdint>

#include "tools/sample-service/fixture.hpp"
#include "tools/sample-service/paths.hpp"

namespace sample_service {

namespace {

constexpr const char* kSegmentType = "video/mp2t";

// How a body goes out: chunk size, pause before each chunk, and where the connection drops.
struct Pace {
  std::size_t chunk = kStreamChunk;
  std::chrono::milliseconds pause{0};
  std::uint64_t cut_at = UINT64_MAX;
};

std::string missing_segment_page() {
  return "<!DOCTYPE html>\n<html>\n<head><title>404 Not Found</title></head>\n"
         "<body>\n<h1>404 Not Found</h1>\n<p>The segment is gone.</p>\n</body>\n</html>\n";
}

void stream_segment(const Sound& sound, std::size_t index, Pace pace, const StopSignal& stop,
                    httplib::Response& response) {
  const std::uint64_t size = sound.segment_size(index);
  response.set_content_provider(
      static_cast<std::size_t>(size), kSegmentType,
      [sound, index, pace, &stop, buffer = std::string()](
          std::size_t offset, std::size_t length, httplib::DataSink& sink) mutable {
        if (offset >= pace.cut_at) return false;  // httplib then drops the connection
        if (pace.pause.count() > 0 && stop.wait_for(pace.pause)) return false;
        const std::size_t n = static_cast<std::size_t>(
            std::min<std::uint64_t>({length, pace.chunk, pace.cut_at - offset}));
        buffer.resize(n);
        sound.read_segment(index, offset, buffer.data(), n);
        return sink.write(buffer.data(), n);
      });
}

std::string segment_bytes(const Sound& sound, std::size_t index) {
  std::string bytes(static_cast<std::size_t>(sound.segment_size(index)), '\0');
  sound.read_segment(index, 0, bytes.data(), bytes.size());
  return bytes;
}

std::uint32_t crc32_of(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void append_le(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// `bytes` as one gzip member of stored (uncompressed) deflate blocks: a valid gzip stream
// whose body still differs from the media at its start and end.
std::string gzip_member(std::string_view bytes) {
  std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
  constexpr std::size_t kStoredMax = 0xFFFF;
  std::size_t at = 0;
  do {
    const std::size_t n = std::min(kStoredMax, bytes.size() - at);
    out += static_cast<char>(at + n == bytes.size() ? 1 : 0);  // BFINAL, BTYPE 00
    append_le(out, static_cast<std::uint32_t>(n), 2);
    append_le(out, static_cast<std::uint32_t>(~n & 0xFFFF), 2);
    out.append(bytes.substr(at, n));
    at += n;
  } while (at < bytes.size());
  append_le(out, crc32_of(bytes), 4);
  append_le(out, static_cast<std::uint32_t>(bytes.size()), 4);
  return out;
}

// "503 Service Unavailable", with a Retry-After of `retry_after` seconds unless negative.
void answer_busy(httplib::Response& response, int retry_after) {
  response.status = 503;
  if (retry_after >= 0) response.set_header("Retry-After", std::to_string(retry_after));
  response.set_content("busy, try again later\n", "text/plain");
}

// kBigHeadLines header lines of 100 bytes each, CRLF included.
void add_filler_headers(httplib::Response& response) {
  for (std::size_t line = 0; line < kBigHeadLines; ++line) {
    const std::string name = "X-Trace-" + std::to_string(100 + line);  // 11 characters
    response.set_header(name, std::string(100 - name.size() - 4, static_cast<char>('a' + line % 26)));
  }
}

}  // namespace

void serve_segment(const Sound& sound, std::size_t index, const std::string& host,
                   std::size_t asked, const StopSignal& stop, httplib::Response& response) {
  Pace pace;
  switch (sound.fault_of(index)) {
    case SegmentFault::flaky:
      if (asked <= kFlakyFailures) return answer_busy(response, -1);
      break;
    case SegmentFault::retry_after:
      if (asked <= 1) return answer_busy(response, kRetryAfterSeconds);
      break;
    case SegmentFault::busy:
      return answer_busy(response, kBusyRetryAfterSeconds);
    case SegmentFault::not_found:
      response.status = 404;
      response.set_content(missing_segment_page(), "text/html; charset=utf-8");
      return;
    case SegmentFault::redirect:
      response.set_redirect("http://" + host + segment_path("1001", index), 302);
      return;
    case SegmentFault::redirect_loop:
      response.set_redirect("http://" + host + segment_path(sound.code, index), 302);
      return;
    case SegmentFault::hang_once:
      if (asked > 1) break;
      [[fallthrough]];
    case SegmentFault::hang:
      if (!stop.wait_for(kHangLimit)) {
        response.status = 504;
        response.set_content("segment timed out\n", "text/plain");
      }
      return;  // when stopping, the connection refuses to write and closes unanswered
    case SegmentFault::cut:
      pace.cut_at = sound.segment_size(index) / 2;
      break;
    case SegmentFault::slow:
      pace.chunk = kTsPacketSize;
      pace.pause = kSlowPause;
      break;
    case SegmentFault::big_head:
      add_filler_headers(response);
      break;
    case SegmentFault::trickle:
      pace.chunk = 1;
      pace.pause = kTricklePause;
      break;
    case SegmentFault::gzip:
      response.set_header("Content-Encoding", "gzip");
      response.set_content(gzip_member(segment_bytes(sound, index)), kSegmentType);
      return;
    default:  // none, and raw faults asked for in a way raw answers leave to routing (HEAD)
      break;
  }
  stream_segment(sound, index, pace, stop, response);
}

bool served_body(const Sound& sound, std::size_t index,
                 const std::function<bool(std::string_view)>& sink) {
  if (sound.lines == LineKind::refused) return false;  // listed where nothing answers
  switch (sound.fault_of(index)) {
    case SegmentFault::not_found:
      return sink(missing_segment_page());
    case SegmentFault::no_content:
      return sink({});
    case SegmentFault::cut:
    case SegmentFault::hang:
    case SegmentFault::chunk_cut:
    case SegmentFault::stall:
    case SegmentFault::not_http:
    case SegmentFault::redirect_loop:
    case SegmentFault::endless_chunked:
    case SegmentFault::endless_close:
    case SegmentFault::gzip:  // a client decodes no coding it did not ask for
    case SegmentFault::partial:
    case SegmentFault::length_overflow:
    case SegmentFault::packet_cut:
    case SegmentFault::busy:
      return false;
    default:
      break;
  }
  // A redirected segment ends at the real sound's segment of the same index, which holds
  // the same fixture bytes; a busy one that answers later comes whole once asked again.
  // Chunked and close-delimited bodies are whole, and a client keeps exactly the announced
  // bytes of a body followed by extra ones.
  std::string buffer;
  const std::uint64_t size = sound.segment_size(index);
  for (std::uint64_t offset = 0; offset < size; offset += buffer.size()) {
    buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kStreamChunk * 16, size - offset)));
    sound.read_segment(index, offset, buffer.data(), buffer.size());
    if (!sink(buffer)) return false;
  }
  return true;
}

}  // namespace sample_service
