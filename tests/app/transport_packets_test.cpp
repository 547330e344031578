// The packet rule for segments: a body that starts as a transport stream must be whole
// packets, however its bytes were cut into pieces on the way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/transport_packets.hpp"

namespace {

// `count` packets of 188 bytes, each the sync byte and then `fill`.
std::string packets(int count, char fill = '\x11') {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += '\x47' + std::string(187, fill);
  return bytes;
}

bool whole_in_pieces(const std::string& body, std::size_t piece_size) {
  TransportPackets check;
  for (std::size_t at = 0; at < body.size(); at += piece_size) {
    check.feed(std::string_view(body).substr(at, piece_size));
  }
  return check.whole();
}

TEST(TransportPackets, WholePacketsPassCutOnesFail) {
  std::string wrong_sync = packets(3);
  wrong_sync[188 * 2] = '\x48';
  const struct {
    const char* what;
    std::string body;
    bool whole;
  } cases[] = {
      {"empty", "", true},
      {"one packet", packets(1), true},
      {"many packets", packets(500), true},
      {"a sync byte in every byte", packets(4, '\x47'), true},
      {"cut inside the last packet", packets(10).substr(0, 188 * 10 - 1), false},
      {"one byte past a packet", packets(2) + "\x47", false},
      {"a packet without its sync byte", wrong_sync, false},
      {"just the sync byte", "\x47", false},
      {"not a transport stream, any length", std::string(1001, 'x'), true},
      {"a sync byte later on is not judged", "x" + packets(2), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (std::size_t piece : {std::size_t{1}, std::size_t{100}, std::size_t{188},
                              std::size_t{1024}, std::size_t{1} << 20}) {
      SCOPED_TRACE(piece);
      EXPECT_EQ(whole_in_pieces(c.body, piece), c.whole);
    }
  }
}

}  // namespace
