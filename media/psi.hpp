// The program tables of a transport stream: the association table (PAT) that names the
// program map's PID, and the program map (PMT) that names the streams and their types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "media/ts_packets.hpp"

namespace media {

inline constexpr std::uint16_t kPatPid = 0x0000;
inline constexpr std::uint8_t kStreamTypeAdtsAac = 0x0F;

// Gathers one PID's table sections from its packets. A section may span packets; one
// that starts while another is unfinished replaces it, one over 1024 bytes is dropped.
class SectionReader {
 public:
  // The section this packet completes (table_id up to and with its CRC), valid until the
  // next call; nullopt when none is complete, or when the completed one fails its CRC.
  std::optional<std::string_view> add(const TsPacket& packet);

 private:
  std::string section_;
  bool collecting_ = false;
};

// The PMT PID of the first program in a PAT section; nullopt when the section is not a
// current PAT or lists no program.
std::optional<std::uint16_t> read_pat(std::string_view section);

struct ProgramStreams {
  std::optional<std::uint16_t> aac_pid;  // the first stream of type 0x0F (ADTS AAC)
  bool other_audio = false;              // an audio stream of another coding (MPEG audio, AC-3...)
};

// The streams of a PMT section; nullopt when the section is not a current PMT.
std::optional<ProgramStreams> read_pmt(std::string_view section);

}  // namespace media
