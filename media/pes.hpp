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

// Reads the packets of one PID.
//
// The continuity counter: a packet that repeats the last one's counter and bytes is a
// duplicate, and dropped. A counter that skips (or repeats with other bytes: 15 lost) is a
// gap, Fault::continuity_gap, its missing packets counted, unless it is announced by the
// discontinuity flag (on a packet with or without payload) or it falls between two whole
// PES packets and the second's time stamp is not later than the first's: a second stream
// joined on without the flag, Fault::unflagged_join, nothing lost.
//
// A PES that ends before its declared length, or runs past it, is a
// Fault::pes_length_mismatch and a gap; a header that can't be read is a Fault::bad_pes,
// and its payload is dropped up to the next PES. Payload before the first PES start (the
// stream began inside one) is dropped as a Fault::continuity_gap.
class PesReader {
 public:
  PesReader(PesPayloadSink& sink, Damage& damage);

  // `packet` must belong to this reader's PID.
  void add(const TsPacket& packet);
  // Ends the stream: the last PES is checked against its declared length.
  void finish();
  // Ends the stream as finish() does, then reads the packets given next as a new stream,
  // its counter not compared with the last one (another PID followed in its place).
  void restart();

  // The first PES's presentation time stamp (90 kHz), when it has one.
  std::optional<std::uint64_t> first_pts() const { return first_pts_; }

 private:
  enum class Step { follows, duplicate, jumps };
  Step step(const TsPacket& packet);
  void jumped(const TsPacket& packet);
  void settle_jump(std::optional<std::uint64_t> pts);
  void lose_packets(std::uint64_t missing);
  void end_pes();
  void read_header();
  void deliver(std::string_view bytes);
  void break_stream(Fault fault);

  PesPayloadSink& sink_;
  Damage& damage_;
  std::optional<std::uint8_t> last_counter_;
  std::string last_payload_;  // the last packet's payload, to tell a duplicate by
  bool last_unit_start_ = false;
  bool flagged_ = false;      // a discontinuity flag came since the last payload
  std::uint64_t missing_ = 0;  // packets the last counter jump skipped
  // A jump between two whole PES packets, judged by the next one's time stamp.
  bool jump_pending_ = false;
  enum class State { waiting, header, payload } state_ = State::waiting;
  std::string header_;                  // a header being gathered across packets
  std::optional<std::uint64_t> left_;  // payload bytes the PES still declares; none: unbounded
  bool overrun_ = false;
  bool drop_explained_ = false;  // a fault stands for the payload dropped while waiting
  std::optional<std::uint64_t> first_pts_;
  std::optional<std::uint64_t> last_pts_;  // of the last PES with one
};

}  // namespace media
