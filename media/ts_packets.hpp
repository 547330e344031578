// Transport-stream packets: finding them in a byte stream fed in any chunk sizes, and
// reading one packet's header.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "media/faults.hpp"

namespace media {

inline constexpr std::size_t kTsPacketSize = 188;
inline constexpr char kTsSyncByte = 0x47;

struct TsPacket {
  std::uint16_t pid = 0;
  bool unit_start = false;     // a PES packet or a table section starts in this payload
  std::uint8_t continuity = 0; // 0..15, counts the packets of a PID that carry a payload
  bool has_payload = false;
  bool discontinuity = false;  // the adaptation field announces a break in the counter
  std::string_view payload;    // a view into the packet given to parse_ts_packet
};

// The header of one packet of exactly 188 bytes starting with the sync byte; nullopt when
// it is flagged as erroneous or its adaptation field runs past its end.
std::optional<TsPacket> parse_ts_packet(std::string_view packet);

// Cuts a byte stream into packets. A packet is taken when it starts with the sync byte
// and the next packet does too (the last one at finish() needs no successor), so a packet
// cut short is dropped rather than read with the next one's bytes. Bytes out of step are
// skipped until two sync bytes 188 apart are found again; each such stretch is one
// Fault::lost_sync. The same bytes give the same packets whatever the chunk sizes.
class TsPacketReader {
 public:
  using Handler = std::function<void(std::string_view packet)>;
  // `on_packet` gets each packet (188 bytes, valid only during the call) in order.
  TsPacketReader(Handler on_packet, Damage& damage);

  void feed(std::string_view bytes);
  // Ends the stream: the last whole packet is handed on, a cut tail is a fault.
  void finish();

  std::uint64_t packets() const { return packets_; }
  std::uint64_t bytes_fed() const { return bytes_fed_; }

 private:
  std::size_t take_packets(std::string_view data, bool final);
  void skip(std::size_t count);

  Handler on_packet_;
  Damage& damage_;
  std::string pending_;  // at most two packets and a byte, from between two feeds
  bool in_step_ = false;
  bool skipping_ = false;
  std::uint64_t packets_ = 0;
  std::uint64_t bytes_fed_ = 0;
};

}  // namespace media
