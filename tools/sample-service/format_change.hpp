// The `format-change` sound: AAC stereo at 44.1 kHz, then, after a discontinuity, AAC mono
// at 48 kHz; two transport streams embedded from fixtures/change-{before,after}.ts at build
// time (fixtures/make-format-change.sh regenerates them), each cut into two segments.
#pragma once

#include <cstddef>
#include <string_view>

namespace sample_service {

inline constexpr std::size_t kFormatChangeSegmentCount = 4;
// The first segment of the second format: the playlist has #EXT-X-DISCONTINUITY before it.
inline constexpr std::size_t kFormatChangeSegment = 2;
inline constexpr double kFormatChangeHalfSeconds = 2.0;  // each half's length

// The halves, as committed.
std::string_view change_before_bytes();
std::string_view change_after_bytes();

// Segment `index` (0 to kFormatChangeSegmentCount - 1): a run of whole 188-byte packets;
// the segments in order join into the two halves. Empty when `index` is out of range.
std::string_view format_change_segment(std::size_t index);

}  // namespace sample_service
