#include "media/psi.hpp"

#include "media/byte_order.hpp"

namespace media {

namespace {

constexpr std::size_t kMaxSection = 1024;
constexpr std::size_t kCrcSize = 4;

// The checksum of the tables: over a whole section, CRC field included, it gives 0.
std::uint32_t section_crc(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (char byte : bytes) {
    crc ^= static_cast<std::uint32_t>(static_cast<unsigned char>(byte)) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000 ? crc << 1 ^ 0x04C11DB7 : crc << 1;
  }
  return crc;
}

// The whole-section length from its first three bytes.
std::size_t section_length(std::string_view section) {
  return 3 + (read_be(section, 1, 2) & 0x0FFF);
}

// Whether `section` is a current table `table_id` with the long header, long enough for
// `fixed` bytes of header before its loop and the CRC.
bool is_current_table(std::string_view section, std::uint32_t table_id, std::size_t fixed) {
  return section.size() >= fixed + kCrcSize && byte_at(section, 0) == table_id &&
         (byte_at(section, 1) & 0x80) && (byte_at(section, 5) & 0x01);
}

bool is_other_audio(std::uint32_t stream_type) {
  switch (stream_type) {
    case 0x03: case 0x04:                        // MPEG-1/2 audio (MP2, MP3)
    case 0x11: case 0x1C:                        // AAC in LATM, MPEG-4 audio without framing
    case 0x81: case 0x82: case 0x83: case 0x84:  // AC-3, DTS, TrueHD, E-AC-3 (ATSC/BD)
    case 0x85: case 0x86: case 0x87:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<std::string_view> SectionReader::add(const TsPacket& packet) {
  std::string_view payload = packet.payload;
  if (packet.unit_start) {
    if (payload.empty() || 1 + byte_at(payload, 0) > payload.size()) {
      collecting_ = false;
      return std::nullopt;
    }
    payload.remove_prefix(1 + byte_at(payload, 0));
    section_.clear();
    collecting_ = true;
  }
  if (!collecting_) return std::nullopt;
  section_.append(payload.substr(0, kMaxSection + 1 - section_.size()));
  if (section_.size() < 3) return std::nullopt;
  const std::size_t length = section_length(section_);
  if (length > kMaxSection) collecting_ = false;
  if (!collecting_ || section_.size() < length) return std::nullopt;
  collecting_ = false;
  const std::string_view section = std::string_view(section_).substr(0, length);
  if (section_crc(section) != 0) return std::nullopt;
  return section;
}

std::optional<std::uint16_t> read_pat(std::string_view section) {
  if (!is_current_table(section, 0x00, 8)) return std::nullopt;
  const std::size_t end = section.size() - kCrcSize;
  for (std::size_t at = 8; at + 4 <= end; at += 4) {
    if (read_be(section, at, 2) == 0) continue;  // the network table, not a program
    return static_cast<std::uint16_t>(read_be(section, at + 2, 2) & 0x1FFF);
  }
  return std::nullopt;
}

std::optional<ProgramStreams> read_pmt(std::string_view section) {
  if (!is_current_table(section, 0x02, 12)) return std::nullopt;
  const std::size_t end = section.size() - kCrcSize;
  ProgramStreams streams;
  std::size_t at = 12 + (read_be(section, 10, 2) & 0x0FFF);
  for (; at + 5 <= end; at += 5 + (read_be(section, at + 3, 2) & 0x0FFF)) {
    const std::uint32_t type = byte_at(section, at);
    if (type == kStreamTypeAdtsAac && !streams.aac_pid)
      streams.aac_pid = static_cast<std::uint16_t>(read_be(section, at + 1, 2) & 0x1FFF);
    streams.other_audio = streams.other_audio || is_other_audio(type);
  }
  return streams;
}

}  // namespace media
