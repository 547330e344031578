/*
 * Cuts the embedded fixture into kFixtureSegmentCount runs of whole packets, with the boundaries
 * spread evenly by packet count.
 */
#include "tools/sample-service/fixture.hpp"

namespace sample_service {

namespace {

// First packet of segment `index`; index kFixtureSegmentCount gives the packet count.
std::size_t first_packet(std::size_t index) {
  // With 1000 packets and 6 segments, the starts are packets 0, 166, 333, 500, 666 and 833.
  const std::size_t packets = fixture_bytes().size() / kTsPacketSize;
  return packets * index / kFixtureSegmentCount;
}

}  // namespace

std::string_view fixture_segment(std::size_t index) {
  if (index >= kFixtureSegmentCount) return {};
  const std::size_t begin = first_packet(index) * kTsPacketSize;
  // The last segment runs to the file's end, so any trailing bytes short of a whole packet land in
  // it.
  const std::size_t end = index + 1 == kFixtureSegmentCount ? fixture_bytes().size()
                                                             : first_packet(index + 1) * kTsPacketSize;
  return fixture_bytes().substr(begin, end - begin);
}

}  // namespace sample_service
