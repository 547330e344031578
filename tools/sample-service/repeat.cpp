#include "tools/sample-service/repeat.hpp"

#include <map>
#include <string>
#include <string_view>

#include "tools/sample-service/fixture.hpp"

namespace sample_service {

namespace {

constexpr std::uint64_t kTimestampMask = (std::uint64_t{1} << 33) - 1;

using Packet = unsigned char*;

std::uint16_t pid_of(const unsigned char* p) {
  return static_cast<std::uint16_t>((p[1] & 0x1F) << 8 | p[2]);
}
bool has_payload(const unsigned char* p) { return (p[3] & 0x10) != 0; }
bool has_field(const unsigned char* p) { return (p[3] & 0x20) != 0 && p[4] > 0; }

std::uint64_t timestamp(const unsigned char* b) {
  return std::uint64_t{(b[0] >> 1) & 7u} << 30 | std::uint64_t{b[1]} << 22 |
         static_cast<std::uint64_t>(b[2] >> 1) << 15 | std::uint64_t{b[3]} << 7 | b[4] >> 1;
}

void put_timestamp(Packet b, std::uint64_t value) {
  value &= kTimestampMask;
  b[0] = static_cast<unsigned char>((b[0] & 0xF1) | ((value >> 29) & 0x0E));
  b[1] = static_cast<unsigned char>(value >> 22);
  b[2] = static_cast<unsigned char>(((value >> 14) & 0xFE) | 1);
  b[3] = static_cast<unsigned char>(value >> 7);
  b[4] = static_cast<unsigned char>(((value << 1) & 0xFE) | 1);
}

// Where the PES header of a unit-start packet begins; 0 when the packet starts none.
std::size_t pes_start(const unsigned char* p) {
  if ((p[1] & 0x40) == 0 || !has_payload(p)) return 0;
  const std::size_t start = 4 + ((p[3] & 0x20) ? 1u + p[4] : 0u);
  if (start + 19 > kTsPacketSize || p[start] != 0 || p[start + 1] != 0 || p[start + 2] != 1) return 0;
  return start;
}

// The PES header's PTS and DTS fields, by their place in the packet (0: none).
void timestamp_fields(const unsigned char* p, std::size_t start, std::size_t fields[2]) {
  const int flags = p[start + 7] >> 6;
  fields[0] = flags >= 2 ? start + 9 : 0;
  fields[1] = flags == 3 ? start + 14 : 0;
}

struct FixtureFacts {
  std::map<std::uint16_t, unsigned> payload_packets;  // per PID
  std::uint64_t samples = 0;  // of the fixture's AAC frames
  std::uint64_t rate = 0;     // their sample rate
};

// The payload bytes of a packet: after the header, and after the PES header at a unit start.
std::string_view elementary_bytes(const unsigned char* p) {
  std::size_t at = 4 + ((p[3] & 0x20) ? 1u + p[4] : 0u);
  if (const std::size_t start = pes_start(p)) at = start + 9 + p[start + 8];
  if (at >= kTsPacketSize) return {};
  return {reinterpret_cast<const char*>(p) + at, kTsPacketSize - at};
}

// Packets with a payload per PID, and the samples and rate of the ADTS frames of the PES
// stream, so that a copy's time stamps can move on by exactly the fixture's length.
FixtureFacts facts() {
  FixtureFacts f;
  const std::string_view bytes = fixture_bytes();
  std::string audio;
  int audio_pid = -1;  // the PID of the first PES
  for (std::size_t at = 0; at + kTsPacketSize <= bytes.size(); at += kTsPacketSize) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    if (has_payload(p)) ++f.payload_packets[pid_of(p)];
    if (audio_pid < 0 && pid_of(p) != 0 && pes_start(p) != 0) audio_pid = pid_of(p);
    if (has_payload(p) && pid_of(p) == audio_pid) audio += elementary_bytes(p);
  }
  static constexpr std::uint64_t kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                             22050, 16000, 12000, 11025, 8000, 7350};
  for (std::size_t at = 0; at + 7 <= audio.size();) {
    const auto* h = reinterpret_cast<const unsigned char*>(audio.data() + at);
    const std::size_t length = static_cast<std::size_t>((h[3] & 3) << 11 | h[4] << 3 | h[5] >> 5);
    if (h[0] != 0xFF || (h[1] & 0xF6) != 0xF0 || length < 7) break;
    if (f.rate == 0 && ((h[2] >> 2) & 0xF) < 13) f.rate = kRates[(h[2] >> 2) & 0xF];
    f.samples += 1024 * ((h[6] & 3) + 1u);
    at += length;
  }
  return f;
}

// How far a copy's time stamps move on (90 kHz): the copies before it, to the tick.
std::uint64_t shift_of(const FixtureFacts& f, std::uint64_t copy) {
  return f.rate == 0 ? 0 : copy * f.samples * 90000 / f.rate;
}

}  // namespace

std::string repeated_fixture(std::uint64_t copy) {
  static const FixtureFacts kFacts = facts();
  std::string bytes(fixture_bytes());
  const std::uint64_t shift = shift_of(kFacts, copy);
  for (std::size_t at = 0; at + kTsPacketSize <= bytes.size(); at += kTsPacketSize) {
    auto* p = reinterpret_cast<unsigned char*>(bytes.data() + at);
    const std::uint16_t pid = pid_of(p);
    if (has_payload(p)) {
      const auto counter = (p[3] & 0x0Fu) + copy * kFacts.payload_packets.at(pid);
      p[3] = static_cast<unsigned char>((p[3] & 0xF0) | (counter & 0x0F));
    }
    if (has_field(p) && (p[5] & 0x10)) {  // a PCR: its 33-bit base moves on
      std::uint64_t base = std::uint64_t{p[6]} << 25 | std::uint64_t{p[7]} << 17 |
                           std::uint64_t{p[8]} << 9 | std::uint64_t{p[9]} << 1 | p[10] >> 7;
      base = (base + shift) & kTimestampMask;
      p[6] = static_cast<unsigned char>(base >> 25);
      p[7] = static_cast<unsigned char>(base >> 17);
      p[8] = static_cast<unsigned char>(base >> 9);
      p[9] = static_cast<unsigned char>(base >> 1);
      p[10] = static_cast<unsigned char>((p[10] & 0x7F) | ((base & 1) << 7));
    }
    const std::size_t start = pid == 0 ? 0 : pes_start(p);
    if (start == 0) continue;
    std::size_t fields[2];
    timestamp_fields(p, start, fields);
    for (const std::size_t field : fields)
      if (field != 0) put_timestamp(p + field, timestamp(p + field) + shift);
  }
  return bytes;
}

}  // namespace sample_service
