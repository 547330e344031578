/*
 * Maps the segment indices onto the two embedded halves, two segments per half.
 */
#include "tools/sample-service/format_change.hpp"

#include "tools/sample-service/fixture.hpp"

namespace sample_service {

std::string_view format_change_segment(std::size_t index) {
  if (index >= kFormatChangeSegmentCount) return {};
  const std::string_view half = index < kFormatChangeSegment ? change_before_bytes()
                                                             : change_after_bytes();
  // Each half in two at a packet boundary.
  const std::size_t middle = half.size() / kTsPacketSize / 2 * kTsPacketSize;
  // Even indices take the first part of their half, odd indices the rest.
  return index % 2 == 0 ? half.substr(0, middle) : half.substr(middle);
}

}  // namespace sample_service
