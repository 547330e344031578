// The real sound: an MPEG-TS file of synthesised music, embedded from fixtures/sound-1001.ts
// at build time (fixtures/make-fixture.sh regenerates it), and its cut into segments.
#pragma once

#include <cstddef>
#include <string_view>

namespace sample_service {

inline constexpr std::size_t kTsPacketSize = 188;
inline constexpr std::size_t kFixtureSegmentCount = 6;
inline constexpr double kFixtureSeconds = 12.0;  // the length make-fixture.sh synthesises

// The whole file, as committed.
std::string_view fixture_bytes();

// Segment `index` (0 to kFixtureSegmentCount - 1): a run of whole 188-byte packets; the
// segments in order join into fixture_bytes(). Empty when `index` is out of range.
std::string_view fixture_segment(std::size_t index);

}  // namespace sample_service
