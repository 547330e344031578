// Converting a transport stream's AAC audio into an M4A file, streamed: bytes in, bytes out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/faults.hpp"
#include "media/m4a_writer.hpp"
#include "media/media_io.hpp"
#include "media/ts_audio_demuxer.hpp"

namespace media {

enum class Outcome {
  converted,              // every frame of the stream is in the file (and silence where its
                          // time stamps skip ahead)
  converted_with_damage,  // a usable file of the sound frames; the damage says what was lost
  not_transport_stream,   // no program table found: not MPEG-TS (nothing written)
  no_audio_stream,        // a transport stream without an audio stream (nothing written)
  audio_not_aac,          // its audio is of another coding, e.g. MP2/MP3 (nothing written)
  no_audio_frames,        // an AAC stream without one frame (nothing written)
  aac_not_stored,         // AAC frames, none of which can be stored (nothing written);
                          // damage.refused says why
  format_changed,         // the sample rate, channels or profile change mid-stream: one M4A
                          // track can't hold both, so nothing is kept (nothing written)
  output_failed,          // the output refused bytes: what it holds is not a usable file
};

struct ConvertResult {
  Outcome outcome = Outcome::no_audio_frames;
  Damage damage;                 // every fault seen, even when the outcome is a refusal
  std::uint64_t frames = 0;       // frames in the file, silent ones included; 0 when there is none
  std::uint64_t silent_frames = 0;  // frames of silence that fill gaps in the stream's time
  std::uint32_t sample_rate = 0;  // of the first frame; 0 when there was none
  std::uint32_t channels = 0;
  AacFormat first_format;         // of the first frame
  AacFormat changed_to;           // format_changed: the format the audio changed to
  std::uint64_t bytes_written = 0;
};

// Whether the outcome left a complete, playable file in the output.
inline bool has_file(Outcome outcome) {
  return outcome == Outcome::converted || outcome == Outcome::converted_with_damage;
}

// One short English line for a command line to print: "converted: 88 frames, 44100 Hz,
// 2 channels", "converted with damage: 88 frames, 44100 Hz, 2 channels, 16 of them silence
// where the stream's time had a gap; audio packets missing (1 fault, 0 audio bytes lost)"
// or "not an MPEG transport stream".
std::string describe(const ConvertResult& result);

// Fed a transport stream in pieces of any size, writes the M4A file to `out`. Nothing is
// written before the first AAC frame, and a refusal found later (a format change) cuts the
// output back to nothing, so a refused input leaves the output empty. The same input gives
// the same bytes whatever the piece sizes.
class TsToM4aConverter {
 public:
  // `table`, when given, keeps the frame-size table (it must outlive the converter); else
  // memory does, 4 bytes a frame.
  TsToM4aConverter(MediaOutput& out, M4aTags tags, TableStore* table = nullptr);

  // Reads the next bytes. False once more input would change nothing (a refusal is
  // certain: no program table in the first 1 MiB; the audio changed format; the output
  // failed): the caller may stop reading and call finish().
  bool feed(std::string_view bytes);
  // Remembers the state after every byte fed so far, so that rewind() can come back to it.
  void mark();
  // Forgets every byte fed since the last mark (since the start when there is none): the
  // output is cut back and the frames, the faults and the demuxer's state are as they were.
  // The next bytes fed follow on from the mark's. False when the output refused to cut
  // back (finish() then reports output_failed).
  bool rewind();
  // Ends the input, completes the file when there are frames, and gives the outcome.
  // Call once.
  ConvertResult finish();

 private:
  // Where the stream's time stands: the time stamp (90 kHz) of a frame, and the samples
  // stored since it.
  struct Clock {
    std::optional<std::uint64_t> stamp;
    std::uint64_t samples = 0;
  };
  // Everything fed bytes change, apart from the output and the writer's table.
  struct State {
    ConvertResult result;
    AacFormat format;
    Clock clock;
    // Frames after a loss, held until a time stamp tells how much was lost before them.
    std::vector<std::string> held;
    bool output_failed = false;
    bool format_changed = false;
  };
  struct Mark {
    State state;
    M4aWriter::Mark writer;
    std::optional<TsAudioDemuxer> demuxer;
  };

  bool on_frame(const AdtsHeader& header, std::string_view raw);
  bool store(std::string_view raw);
  void fill_gap_before(std::uint64_t pts);
  void release_held();
  Outcome refusal() const;

  M4aWriter writer_;
  State state_;
  std::optional<TsAudioDemuxer> demuxer_;  // always present; an optional to be put back whole
  Mark mark_;
};

// The whole of `ts` converted at once, as by one TsToM4aConverter.
ConvertResult convert_ts_to_m4a(std::string_view ts, MediaOutput& out, const M4aTags& tags);

}  // namespace media
