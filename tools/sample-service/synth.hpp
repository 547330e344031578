// Bytes of synthetic segments: pseudo-random, fixed by (segment index, offset) alone, so any
// stretch of any segment can be produced on demand without holding the segment.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sample_service {

// Writes bytes [offset, offset + size) of synthetic segment `segment` to `out`. A segment
// never starts with the transport stream's sync byte (0x47): a client judges a body that
// does as packets of 188 bytes, which random bytes are not.
void synth_fill(std::uint64_t segment, std::uint64_t offset, char* out, std::size_t size);

}  // namespace sample_service
