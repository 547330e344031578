// The catalogue: every code the service knows, and for each sound how its page, detail record
// and playlist look and where its segments' bytes come from.
//
// Fixed codes: "1001", the real sound, and the misbehaving ones (README.md lists them all).
// Synthetic codes: "synth-<count>x<bytes>", <count> segments of <bytes> bytes each;
// "long-<count>", the real sound <count> times over, a copy a segment;
// "cookies-<count>", <count> segments of one packet each, every answer a cookie flood.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sample_service {

enum class PageKind { utf8, no_marker, gbk };
enum class RecordKind { escaped_source, no_source, plain_source };
enum class LineKind { absolute, capitals, query, relative, https, refused };
enum class SegmentFault {
  none, not_found, cut, slow, hang, redirect, redirect_loop, big_head,
  // These go out as raw bytes (raw_segments.hpp): httplib's framing can't produce them.
  chunked, chunk_cut, close_delimited, stall, no_content, extra_bytes, not_http,
  endless_chunked, endless_close,
  trickle,  // one byte every kTricklePause, far under the client's low-speed limit
  gzip,     // the bytes as a gzip member, "Content-Encoding: gzip", though none was asked for
  partial,          // "206 Partial Content" with the first half, though no range was asked for
  length_overflow,  // a Content-Length too large for any number, then the first 1000 bytes
  packet_cut,       // ended by the close in the middle of a transport-stream packet
  // Busy answers, "503 Service Unavailable", that a client may try again:
  flaky,        // to the first kFlakyFailures requests, then the whole segment
  retry_after,  // with "Retry-After: kRetryAfterSeconds" to the first request, then whole
  busy,         // with "Retry-After: kBusyRetryAfterSeconds" to every request
  hang_once,    // the first request hangs as `hang`'s; every later one gets the whole segment
};
// The documents a sound's document fault can apply to (document_faults.hpp).
enum class Document { none, page, record, playlist };
// cut_second: the document's second request is cut as `cut`'s, every other one is whole.
enum class DocumentFault { none, cut, chunk_cut, stall, endless, reset, silent, cut_second };

inline constexpr std::size_t kFaultySegment = 2;  // the segment a sound's fault applies to
inline constexpr std::size_t kTwiceSegment = 1;   // the segment a "twice" playlist repeats
inline constexpr std::uint64_t kMaxSynthCount = 100000;
inline constexpr std::uint64_t kMaxSynthBytes = std::uint64_t{1} << 36;
inline constexpr double kSynthSegmentSeconds = 2.0;
// Where LineKind::refused segment lines point: a loopback port nothing listens on.
inline constexpr const char* kRefusedHost = "127.0.0.1:1";
inline constexpr std::uint64_t kMaxFloodCount = 10000;
inline constexpr std::uint64_t kMaxLongCount = 100000;  // copies of a "long-<count>" sound  // segments of a "cookies-<count>" sound
inline constexpr std::size_t kFlakyFailures = 2;
inline constexpr int kRetryAfterSeconds = 2;
inline constexpr int kBusyRetryAfterSeconds = 3600;

struct Sound {
  std::string code;
  std::string title;  // UTF-8
  PageKind page = PageKind::utf8;
  RecordKind record = RecordKind::escaped_source;
  LineKind lines = LineKind::absolute;
  // Segments: the fixture's cut, or synth_count synthetic segments of synth_bytes each.
  bool synthetic = false;
  std::uint64_t synth_count = 0;
  std::uint64_t synth_bytes = 0;
  // Segments: synth_count copies of the real sound, one continuous stream (repeat.hpp).
  bool repeats_fixture = false;
  // Segments: the format-change sound's (format_change.hpp), a discontinuity before
  // kFormatChangeSegment.
  bool format_change = false;
  SegmentFault fault = SegmentFault::none;  // applies to segment kFaultySegment only
  // When not empty: segment i's fault is faults[i] (none past its end), and `fault` is unused.
  std::vector<SegmentFault> faults;
  bool repeats_segment = false;             // the playlist lists kTwiceSegment twice in a row
  bool key_line = false;                    // the playlist names a key before its segments
  Document faulty_document = Document::none;  // where document_fault applies
  DocumentFault document_fault = DocumentFault::none;
  bool cookie_flood = false;  // every answer sets kFloodCookies new cookies (routes.cpp)

  std::size_t segment_count() const;
  // Size and nominal length of segment `index` (< segment_count()).
  std::uint64_t segment_size(std::size_t index) const;
  double segment_seconds(std::size_t index) const;
  SegmentFault fault_of(std::size_t index) const;
  // Whether segment `index` answers by how often it has been asked (flaky, retry_after,
  // hang_once).
  bool counts_requests(std::size_t index) const;
  // Writes bytes [offset, offset + size) of segment `index`; the range lies inside it.
  void read_segment(std::size_t index, std::uint64_t offset, char* out, std::size_t size) const;
  // Whether the playlist has #EXT-X-DISCONTINUITY before segment `index`.
  bool discontinuity_before(std::size_t index) const;
  // Segment indexes in playlist order.
  std::vector<std::size_t> listed() const;
};

// The sound of `code`; nullopt for a code the catalogue lacks.
std::optional<Sound> find_sound(std::string_view code);

// The fixed codes in catalogue order.
std::vector<std::string> fixed_codes();

}  // namespace sample_service
