// The AAC audio of a transport stream: the program tables followed to the first ADTS AAC
// stream, its PES packets put together and split into raw AAC frames.
#pragma once

#include <cstdint>
#include <optional>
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
class TsAudioDemuxer : private PesPayloadSink {
 public:
  TsAudioDemuxer(AdtsSplitter::Handler on_frame, Damage& damage);

  void feed(std::string_view bytes);
  void finish();

  // Whether a frame handler asked to stop; later input is ignored.
  bool stopped() const { return splitter_.stopped(); }
  // Whether a valid program association table was read: the input is a transport stream.
  bool found_program() const { return pmt_pid_.has_value(); }
  bool found_aac() const { return audio_pid_.has_value(); }
  // Whether a program map listed an audio stream of another coding (and, so far, no AAC).
  bool found_other_audio() const { return other_audio_; }
  std::uint64_t bytes_fed() const { return packets_.bytes_fed(); }
  std::optional<std::uint64_t> first_pts() const { return pes_.first_pts(); }

 private:
  void on_packet(std::string_view bytes);
  void payload(std::string_view bytes) override { splitter_.feed(bytes); }
  void gap() override { splitter_.gap(); }
  void timestamp(std::uint64_t pts) override { splitter_.timestamp(pts); }

  AdtsSplitter splitter_;
  PesReader pes_;
  TsPacketReader packets_;
  SectionReader pat_;
  SectionReader pmt_;
  std::optional<std::uint16_t> pmt_pid_;
  std::optional<std::uint16_t> audio_pid_;
  bool other_audio_ = false;
};

}  // namespace media
