#include "media/ts_audio_demuxer.hpp"

namespace media {

TsAudioDemuxer::TsAudioDemuxer(AdtsSplitter::Handler on_frame, Damage& damage)
    : splitter_(std::move(on_frame), damage),
      pes_(*this, damage),
      packets_([this](std::string_view bytes) { on_packet(bytes); }, damage) {}

void TsAudioDemuxer::feed(std::string_view bytes) {
  if (!stopped()) packets_.feed(bytes);
}

void TsAudioDemuxer::finish() {
  if (stopped()) return;
  packets_.finish();
  if (stopped()) return;
  pes_.finish();
  splitter_.finish();
}

// The first program found in the association table is the one read, and the first AAC
// stream its map lists; later versions of the tables change neither.
void TsAudioDemuxer::on_packet(std::string_view bytes) {
  if (stopped()) return;
  const std::optional<TsPacket> packet = parse_ts_packet(bytes);
  if (!packet) return;  // flagged or malformed: a continuity gap shows if it was audio
  if (audio_pid_ && packet->pid == *audio_pid_) {
    pes_.add(*packet);
  } else if (packet->pid == kPatPid && !pmt_pid_) {
    if (const auto section = pat_.add(*packet)) pmt_pid_ = read_pat(*section);
  } else if (pmt_pid_ && packet->pid == *pmt_pid_ && !audio_pid_) {
    if (const auto section = pmt_.add(*packet)) {
      if (const auto streams = read_pmt(*section)) {
        audio_pid_ = streams->aac_pid;
        other_audio_ = other_audio_ || streams->other_audio;
      }
    }
  }
}

}  // namespace media
