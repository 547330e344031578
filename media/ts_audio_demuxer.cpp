#include "media/ts_audio_demuxer.hpp"

namespace media {

TsAudioDemuxer::TsAudioDemuxer(AdtsSplitter::Handler on_frame, Damage& damage)
    : splitter_(std::move(on_frame), damage),
      pes_(*this, damage),
      packets_([this](std::string_view bytes) { on_packet(bytes); }, damage),
      damage_(damage) {}

void TsAudioDemuxer::feed(std::string_view bytes) {
  if (!stopped()) packets_.feed(bytes);
}

void TsAudioDemuxer::finish() {
  if (stopped()) return;
  packets_.finish();
  if (stopped()) return;
  if (pmt_pid_ && !map_read_ && found_aac_) damage_.note(Fault::program_map_missing);
  pes_.finish();
  splitter_.finish();
}

void TsAudioDemuxer::on_packet(std::string_view bytes) {
  if (stopped()) return;
  const std::optional<TsPacket> packet = parse_ts_packet(bytes);
  if (!packet) return;  // flagged or malformed: a continuity gap shows if it was audio
  if (audio_pid_ && packet->pid == *audio_pid_)
    pes_.add(*packet);
  else if (packet->pid == kPatPid)
    read_pat(*packet);
  else if (pmt_pid_ && packet->pid == *pmt_pid_)
    read_pmt(*packet);
}

// The first program of the association table; another one named is read from its map on.
void TsAudioDemuxer::read_pat(const TsPacket& packet) {
  const std::optional<std::string_view> section = pat_.add(packet);
  if (!section) return;
  const std::optional<std::uint16_t> pmt_pid = media::read_pat(*section);
  if (!pmt_pid || pmt_pid == pmt_pid_) return;
  pmt_pid_ = pmt_pid;
  pmt_ = SectionReader();
  last_pmt_.clear();
  map_read_ = false;
}

// The first AAC stream of the program map, followed wherever a new map puts it.
void TsAudioDemuxer::read_pmt(const TsPacket& packet) {
  const std::optional<std::string_view> section = pmt_.add(packet);
  if (!section || *section == last_pmt_) return;
  const std::optional<ProgramStreams> streams = media::read_pmt(*section);
  if (!streams) return;
  last_pmt_.assign(*section);
  map_read_ = true;
  other_audio_ = other_audio_ || streams->other_audio;
  follow(streams->aac_pid);
}

// Reads `audio_pid` from here on: a stream of its own, after the end of the last one.
void TsAudioDemuxer::follow(std::optional<std::uint16_t> audio_pid) {
  if (audio_pid == audio_pid_) return;
  if (audio_pid_) {
    pes_.restart();
    splitter_.restart();
    if (!audio_pid) damage_.note(Fault::audio_stream_dropped);
  }
  audio_pid_ = audio_pid;
  found_aac_ = found_aac_ || audio_pid.has_value();
}

}  // namespace media
