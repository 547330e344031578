// The real sound repeated as one continuous stream, a copy a segment: for sounds of any
// length whose audio is real AAC, made on demand from the fixture.
#pragma once

#include <cstdint>
#include <string>

namespace sample_service {

// Copy `copy` (from 0) of the fixture, its continuity counters following on from the
// copies before it and its PTS, DTS and PCR moved on by their length, so that copies
// 0, 1, 2, ... joined are one stream without a gap.
std::string repeated_fixture(std::uint64_t copy);

}  // namespace sample_service
