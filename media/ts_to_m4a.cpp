#include "media/ts_to_m4a.hpp"

namespace media {

namespace {

// A transport stream names its program within its first packets; this much input without
// a program table is not one.
constexpr std::uint64_t kProgramSearchLimit = 1024 * 1024;

std::string damage_text(const ConvertResult& result) {
  const Damage& damage = result.damage;
  std::string text = std::string(fault_text(damage.first));
  if (result.stopped_by != Fault::none && result.stopped_by != damage.first)
    text += ", stopped at " + std::string(fault_text(result.stopped_by));
  else if (result.stopped_by != Fault::none)
    text += ", stopped there";
  text += " (" + std::to_string(damage.count) + (damage.count == 1 ? " fault, " : " faults, ");
  if (damage.packets_missing > 0)
    text += "at least " + std::to_string(damage.packets_missing) +
            (damage.packets_missing == 1 ? " audio packet and " : " audio packets and ");
  text += std::to_string(damage.audio_bytes_skipped) + " audio bytes lost)";
  return text;
}

}  // namespace

std::string describe(const ConvertResult& result) {
  switch (result.outcome) {
    case Outcome::converted:
    case Outcome::converted_with_damage: {
      std::string line = result.outcome == Outcome::converted ? "converted" : "converted with damage";
      line += ": " + std::to_string(result.frames) + " frames, " +
              std::to_string(result.sample_rate) + " Hz, " + std::to_string(result.channels) +
              (result.channels == 1 ? " channel" : " channels");
      if (result.outcome == Outcome::converted_with_damage) line += "; " + damage_text(result);
      return line;
    }
    case Outcome::not_transport_stream: return "not an MPEG transport stream";
    case Outcome::no_audio_stream: return "no audio stream in the transport stream";
    case Outcome::audio_not_aac: return "the audio is not AAC";
    case Outcome::no_audio_frames: return "no AAC audio frames in the stream";
    case Outcome::aac_not_stored: return "AAC that can't be stored: " + std::string(fault_text(result.damage.refused));
    case Outcome::output_failed: return "the output could not be written";
  }
  return "unknown outcome";
}

TsToM4aConverter::TsToM4aConverter(MediaOutput& out, M4aTags tags)
    : writer_(out, std::move(tags)),
      demuxer_([this](const AdtsHeader& header, std::string_view raw) { return on_frame(header, raw); },
               result_.damage) {}

bool TsToM4aConverter::feed(std::string_view bytes) {
  demuxer_.feed(bytes);
  const bool hopeless = !demuxer_.found_program() && demuxer_.bytes_fed() >= kProgramSearchLimit;
  return !demuxer_.stopped() && !hopeless;
}

ConvertResult TsToM4aConverter::finish() {
  demuxer_.finish();
  if (!output_failed_ && writer_.frames() > 0) output_failed_ = !writer_.finish();
  result_.frames = writer_.frames();
  result_.bytes_written = writer_.bytes_written();
  if (output_failed_)
    result_.outcome = Outcome::output_failed;
  else if (result_.frames > 0)
    result_.outcome = result_.damage.any() ? Outcome::converted_with_damage : Outcome::converted;
  else
    result_.outcome = refusal();
  return result_;
}

// Stores a frame; false when nothing more can be stored (a format change, a failed output).
bool TsToM4aConverter::on_frame(const AdtsHeader& header, std::string_view raw) {
  if (writer_.frames() == 0) {
    format_ = header.format;
    result_.sample_rate = sample_rate(format_.sampling_index);
    result_.channels = channel_count(format_);
    output_failed_ = !writer_.begin(format_);
  } else if (header.format != format_) {
    result_.damage.note(Fault::format_change);
    result_.stopped_by = Fault::format_change;
    return false;
  }
  output_failed_ = output_failed_ || !writer_.add_frame(raw);
  return !output_failed_;
}

Outcome TsToM4aConverter::refusal() const {
  if (!demuxer_.found_program()) return Outcome::not_transport_stream;
  if (result_.damage.refused != Fault::none) return Outcome::aac_not_stored;
  if (demuxer_.found_aac()) return Outcome::no_audio_frames;
  return demuxer_.found_other_audio() ? Outcome::audio_not_aac : Outcome::no_audio_stream;
}

ConvertResult convert_ts_to_m4a(std::string_view ts, MediaOutput& out, const M4aTags& tags) {
  TsToM4aConverter converter(out, tags);
  converter.feed(ts);
  return converter.finish();
}

}  // namespace media
