// The AAC audio of a transport stream: the program tables followed to the first ADTS AAC
// stream, its PES packets put together and split into raw AAC frames.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "media/adts.hpp"
#include "media/faults.hpp"
#include "media/pes.hpp"
#include "media/psi.hpp"
#include "media/ts_packets.hpp"

namespace media {

// Fed a transport stream in any chunk sizes, hands on the frames of the first program's
// first AAC stream in order; the same bytes give the same frames and faults whatever the
// chunk sizes. Faults are noted in the Damage given; packets before the program tables
// name the audio stream are not read.
//
// The tables are read all along: when the association table names another program map,
// or the program map another AAC stream (streams joined from two muxes, a segment muxed
// again), the audio is followed there. A map that lists no AAC stream any more is a
// Fault::audio_stream_dropped, and a new map named but never seen a
// Fault::program_map_missing: the frames before stay, what follows is not read.
class TsAudioDemuxer : private PesPayloadSink {
 public:
  TsAudioDemuxer(AdtsSplitter::Handler on_frame, Damage& damage);

  void feed(std::string_view bytes);
  void finish();

  // Whether a frame handler asked to stop; later input is ignored.
  bool stopped() const { return splitter_.stopped(); }
  // Whether a valid program association table was read: the input is a transport stream.
  bool found_program() const { return pmt_pid_.has_value(); }
  // Whether a program map listed an AAC stream.
  bool found_aac() const { return found_aac_; }
  // Whether a program map listed an audio stream of another coding (and, so far, no AAC).
  bool found_other_audio() const { return other_audio_; }
  std::uint64_t bytes_fed() const { return packets_.bytes_fed(); }
  std::optional<std::uint64_t> first_pts() const { return pes_.first_pts(); }

 private:
  void on_packet(std::string_view bytes);
  void read_pat(const TsPacket& packet);
  void read_pmt(const TsPacket& packet);
  void follow(std::optional<std::uint16_t> audio_pid);
  void payload(std::string_view bytes) override { splitter_.feed(bytes); }
  void gap() override { splitter_.gap(); }
  void timestamp(std::uint64_t pts) override { splitter_.timestamp(pts); }

  AdtsSplitter splitter_;
  PesReader pes_;
  TsPacketReader packets_;
  Damage& damage_;
  SectionReader pat_;
  SectionReader pmt_;
  std::string last_pmt_;  // the last program map read, so a repeat of it is passed over
  std::optional<std::uint16_t> pmt_pid_;
  std::optional<std::uint16_t> audio_pid_;
  bool map_read_ = false;  // a map was read from pmt_pid_
  bool found_aac_ = false;
  bool other_audio_ = false;
};

}  // namespace media
