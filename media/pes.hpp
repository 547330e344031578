// PES packets of one elementary stream, put together from its transport packets: the
// headers read and dropped, the payload handed on as one continuous byte stream.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "media/faults.hpp"
#include "media/ts_packets.hpp"

namespace media {

// Where the payload goes: its bytes in order, and a gap wherever bytes are missing.
struct PesPayloadSink {
  virtual ~PesPayloadSink() = default;
  virtual void payload(std::string_view bytes) = 0;
  virtual void gap() = 0;
  // The payload that follows starts a PES presented at `pts` (90 kHz).
  virtual void timestamp(std::uint64_t /*pts*/) {}
};

// Reads the packets of one PID. A continuity counter that skips is a gap
// (Fault::continuity_gap), a repeated packet is dropped; a PES that ends before its
// declared length, or runs past it, is a Fault::pes_length_mismatch and a gap; a header
// that can't be read is a Fault::bad_pes, and its payload is dropped up to the next PES.
class PesReader {
 public:
  PesReader(PesPayloadSink& sink, Damage& damage);

  // `packet` must belong to this reader's PID.
  void add(const TsPacket& packet);
  // Ends the stream: the last PES is checked against its declared length.
  void finish();

  // The first PES's presentation time stamp (90 kHz), when it has one.
  std::optional<std::uint64_t> first_pts() const { return first_pts_; }

 private:
  bool follows_on(const TsPacket& packet);
  void end_pes();
  void read_header();
  void deliver(std::string_view bytes);
  void break_stream(Fault fault);

  PesPayloadSink& sink_;
  Damage& damage_;
  std::optional<std::uint8_t> last_counter_;
  enum class State { waiting, header, payload } state_ = State::waiting;
  std::string header_;                  // a header being gathered across packets
  std::optional<std::uint64_t> left_;  // payload bytes the PES still declares; none: unbounded
  bool overrun_ = false;
  std::optional<std::uint64_t> first_pts_;
};

}  // namespace media
