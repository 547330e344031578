#include "media/ts_packets.hpp"

#include <algorithm>
#include <cstring>

#include "media/byte_order.hpp"

namespace media {

namespace {

// Bytes the reader needs to judge a packet: the packet and the next one's sync byte.
constexpr std::size_t kJudged = kTsPacketSize + 1;

}  // namespace

std::optional<TsPacket> parse_ts_packet(std::string_view packet) {
  if (packet.size() != kTsPacketSize || packet[0] != kTsSyncByte) return std::nullopt;
  const std::uint32_t flags = byte_at(packet, 1);
  if (flags & 0x80) return std::nullopt;  // transport_error_indicator
  TsPacket out;
  out.unit_start = flags & 0x40;
  out.pid = static_cast<std::uint16_t>((flags & 0x1F) << 8 | byte_at(packet, 2));
  const std::uint32_t control = byte_at(packet, 3);
  out.continuity = control & 0x0F;
  out.has_payload = control & 0x10;
  std::size_t at = 4;
  if (control & 0x20) {
    const std::size_t length = byte_at(packet, 4);
    at = 5 + length;
    if (at > kTsPacketSize) return std::nullopt;
    out.discontinuity = length > 0 && (byte_at(packet, 5) & 0x80);
  }
  if (out.has_payload) out.payload = packet.substr(at);
  return out;
}

TsPacketReader::TsPacketReader(Handler on_packet, Damage& damage)
    : on_packet_(std::move(on_packet)), damage_(damage) {}

void TsPacketReader::feed(std::string_view bytes) {
  bytes_fed_ += bytes.size();
  while (!bytes.empty()) {
    if (pending_.empty()) {
      const std::size_t used = take_packets(bytes, false);
      pending_.assign(bytes.substr(used));
      return;
    }
    // Top the pending bytes up to two packets and a byte and read them. When what is
    // left came from `bytes` alone, read on from `bytes` itself instead of copying it.
    const std::size_t taken = std::min(bytes.size(), 2 * kTsPacketSize + 1 - pending_.size());
    pending_.append(bytes.substr(0, taken));
    const std::size_t used = take_packets(pending_, false);
    const std::size_t left = pending_.size() - used;
    if (left <= taken) {
      pending_.clear();
      bytes.remove_prefix(taken - left);
    } else {
      pending_.erase(0, used);
      bytes.remove_prefix(taken);
    }
  }
}

void TsPacketReader::finish() {
  const std::size_t used = take_packets(pending_, true);
  skip(pending_.size() - used);
  pending_.clear();
}

// Hands on the packets of `data` that can be judged; returns how many bytes were used
// (packets taken or skipped). With `final`, a last packet without successor is taken.
std::size_t TsPacketReader::take_packets(std::string_view data, bool final) {
  std::size_t at = 0;
  for (;;) {
    const std::size_t left = data.size() - at;
    if (!in_step_) {
      const void* sync = left ? std::memchr(data.data() + at, kTsSyncByte, left) : nullptr;
      const std::size_t found = sync ? static_cast<const char*>(sync) - data.data() : data.size();
      skip(found - at);
      at = found;
      const std::size_t rest = data.size() - at;
      if (rest < kJudged) {
        if (!(final && rest == kTsPacketSize)) return at;
      } else if (data[at + kTsPacketSize] != kTsSyncByte) {
        skip(1);
        ++at;
        continue;
      }
      in_step_ = true;
      skipping_ = false;
      continue;
    }
    if (left < kJudged && !(final && left == kTsPacketSize)) return at;
    if (left >= kJudged && data[at + kTsPacketSize] != kTsSyncByte) {
      in_step_ = false;  // this packet is cut short, or something follows it
      skip(1);
      ++at;
      continue;
    }
    ++packets_;
    on_packet_(data.substr(at, kTsPacketSize));
    at += kTsPacketSize;
  }
}

// Counts `count` bytes out of step; the first of a stretch is a fault.
void TsPacketReader::skip(std::size_t count) {
  if (count == 0) return;
  if (!skipping_) damage_.note(Fault::lost_sync);
  skipping_ = true;
}

}  // namespace media
