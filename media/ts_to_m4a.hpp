// Converting a transport stream's AAC audio into an M4A file, streamed: bytes in, bytes out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "media/faults.hpp"
#include "media/m4a_writer.hpp"
#include "media/media_io.hpp"
#include "media/ts_audio_demuxer.hpp"

namespace media {

enum class Outcome {
  converted,              // every frame of the stream is in the file
  converted_with_damage,  // a usable file of the sound frames; the damage says what was lost
  not_transport_stream,   // no program table found: not MPEG-TS (nothing written)
  no_audio_stream,        // a transport stream without an audio stream (nothing written)
  audio_not_aac,          // its audio is of another coding, e.g. MP2/MP3 (nothing written)
  no_audio_frames,        // an AAC stream without one frame (nothing written)
  aac_not_stored,         // AAC frames, none of which can be stored (nothing written);
                          // damage.refused says why
  output_failed,          // the output refused bytes: what it holds is not a usable file
};

struct ConvertResult {
  Outcome outcome = Outcome::no_audio_frames;
  Damage damage;                 // every fault seen, even when the outcome is a refusal
  Fault stopped_by = Fault::none;  // Fault::format_change when the frames after it were left out
  std::uint64_t frames = 0;       // frames in the file
  std::uint32_t sample_rate = 0;  // of the frames in the file; 0 when none
  std::uint32_t channels = 0;
  std::uint64_t bytes_written = 0;
};

// Whether the outcome left a complete, playable file in the output.
inline bool has_file(Outcome outcome) {
  return outcome == Outcome::converted || outcome == Outcome::converted_with_damage;
}

// One short English line for a command line to print: "converted: 88 frames, 44100 Hz,
// 2 channels" or "not an MPEG transport stream".
std::string describe(const ConvertResult& result);

// Fed a transport stream in pieces of any size, writes the M4A file to `out`. Nothing is
// written before the first AAC frame, so a refused input leaves the output empty. The same
// input gives the same bytes whatever the piece sizes.
class TsToM4aConverter {
 public:
  TsToM4aConverter(MediaOutput& out, M4aTags tags);

  // Reads the next bytes. False once more input would change nothing (a refusal is
  // certain: no program table in the first 1 MiB; the stream stopped at a format change;
  // the output failed): the caller may stop reading and call finish().
  bool feed(std::string_view bytes);
  // Ends the input, completes the file when there are frames, and gives the outcome.
  // Call once.
  ConvertResult finish();

 private:
  bool on_frame(const AdtsHeader& header, std::string_view raw);
  Outcome refusal() const;

  M4aWriter writer_;
  ConvertResult result_;
  AacFormat format_;
  bool output_failed_ = false;
  TsAudioDemuxer demuxer_;
};

// The whole of `ts` converted at once, as by one TsToM4aConverter.
ConvertResult convert_ts_to_m4a(std::string_view ts, MediaOutput& out, const M4aTags& tags);

}  // namespace media
