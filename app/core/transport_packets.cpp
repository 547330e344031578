#include "app/core/transport_packets.hpp"

#include "media/ts_packets.hpp"

namespace {

// The transport stream's packet, as the demuxer reads it.
constexpr long long kPacketSize = static_cast<long long>(media::kTsPacketSize);
constexpr char kSyncByte = media::kTsSyncByte;

}  // namespace

void TransportPackets::feed(std::string_view piece) {
  if (piece.empty()) return;
  if (size_ == 0) judged_ = piece.front() == kSyncByte;
  if (judged_ && !broken_) {
    // The first packet start at or after this piece's first byte.
    const long long first = (kPacketSize - size_ % kPacketSize) % kPacketSize;
    for (long long at = first; at < static_cast<long long>(piece.size()); at += kPacketSize) {
      if (piece[static_cast<std::size_t>(at)] != kSyncByte) {
        broken_ = true;
        break;
      }
    }
  }
  size_ += static_cast<long long>(piece.size());
}

bool TransportPackets::whole() const {
  return !judged_ || (!broken_ && size_ % kPacketSize == 0);
}
