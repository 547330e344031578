#include "media/ts_to_m4a.hpp"

#include <type_traits>

#include "media/silence.hpp"

namespace media {

namespace {

// A transport stream names its program within its first packets; this much input without
// a program table is not one.
constexpr std::uint64_t kProgramSearchLimit = 1024 * 1024;

std::string damage_text(const ConvertResult& result) {
  const Damage& damage = result.damage;
  std::string text = std::string(fault_text(damage.first));
  text += " (" + std::to_string(damage.count) + (damage.count == 1 ? " fault, " : " faults, ");
  if (damage.packets_missing > 0)
    text += "at least " + std::to_string(damage.packets_missing) +
            (damage.packets_missing == 1 ? " audio packet and " : " audio packets and ");
  text += std::to_string(damage.audio_bytes_skipped) + " audio bytes lost)";
  return text;
}

// "44100 Hz, 2 channels".
std::string format_text(std::uint32_t rate, std::uint32_t channels) {
  return std::to_string(rate) + " Hz, " + std::to_string(channels) + (channels == 1 ? " channel" : " channels");
}

// "AAC LC, 44100 Hz, 2 channels".
std::string full_format_text(const AacFormat& format) {
  static constexpr const char* kProfiles[] = {"AAC Main", "AAC LC", "AAC SSR", "AAC LTP"};
  const std::string profile = format.object_type >= 1 && format.object_type <= 4 ? kProfiles[format.object_type - 1] : "AAC";
  return profile + ", " + format_text(sample_rate(format.sampling_index), channel_count(format.channel_config));
}

}  // namespace

std::string describe(const ConvertResult& result) {
  switch (result.outcome) {
    case Outcome::converted:
    case Outcome::converted_with_damage: {
      std::string line = result.outcome == Outcome::converted ? "converted" : "converted with damage";
      line += ": " + std::to_string(result.frames) + " frames, " +
              format_text(result.sample_rate, result.channels);
      if (result.silent_frames > 0)
        line += ", " + std::to_string(result.silent_frames) + " of them silence where the stream's time had a gap";
      if (result.outcome == Outcome::converted_with_damage) line += "; " + damage_text(result);
      return line;
    }
    case Outcome::not_transport_stream: return "not an MPEG transport stream";
    case Outcome::no_audio_stream: return "no audio stream in the transport stream";
    case Outcome::audio_not_aac: return "the audio is not AAC";
    case Outcome::no_audio_frames: return "no AAC audio frames in the stream";
    case Outcome::aac_not_stored: return "AAC that can't be stored: " + std::string(fault_text(result.damage.refused));
    case Outcome::format_changed:
      return "the audio changes format mid-stream (" + full_format_text(result.first_format) + ", then " +
             full_format_text(result.changed_to) + "), which one M4A file can't hold";
    case Outcome::output_failed: return "the output could not be written";
  }
  return "unknown outcome";
}

// A mark keeps a copy of the demuxer, put back in the same place: its parts refer to each
// other and to the converter by address, which the copy keeps.
static_assert(std::is_copy_constructible_v<TsAudioDemuxer>);

TsToM4aConverter::TsToM4aConverter(MediaOutput& out, M4aTags tags, TableStore* table)
    : writer_(out, std::move(tags), table) {
  demuxer_.emplace([this](const AdtsHeader& header, std::string_view raw) { return on_frame(header, raw); },
                   state_.result.damage);
  mark();
}

bool TsToM4aConverter::feed(std::string_view bytes) {
  demuxer_->feed(bytes);
  const bool hopeless = !demuxer_->found_program() && demuxer_->bytes_fed() >= kProgramSearchLimit;
  return !demuxer_->stopped() && !hopeless;
}

void TsToM4aConverter::mark() {
  mark_.state = state_;
  mark_.writer = writer_.mark();
  mark_.demuxer.reset();
  mark_.demuxer.emplace(*demuxer_);
}

bool TsToM4aConverter::rewind() {
  const bool failed = state_.output_failed;
  state_ = mark_.state;
  demuxer_.reset();
  demuxer_.emplace(*mark_.demuxer);
  state_.output_failed = failed || !writer_.rewind(mark_.writer);
  return !state_.output_failed;
}

ConvertResult TsToM4aConverter::finish() {
  demuxer_->finish();
  release_held();
  ConvertResult& result = state_.result;
  if (state_.format_changed) {
    state_.output_failed = state_.output_failed || !writer_.rewind({});
  } else if (!state_.output_failed && writer_.frames() > 0) {
    // The encoder's priming, which the stream does not state: one frame, as AAC encoders
    // commonly start. A single frame is kept whole.
    const Trim trim{writer_.frames() > 1 ? kSamplesPerFrame : 0, 0};
    state_.output_failed = !writer_.finish(trim);
  }
  result.frames = state_.format_changed ? 0 : writer_.frames();
  result.bytes_written = writer_.bytes_written();
  if (state_.output_failed)
    result.outcome = Outcome::output_failed;
  else if (state_.format_changed)
    result.outcome = Outcome::format_changed;
  else if (result.frames > 0)
    result.outcome = result.damage.any() ? Outcome::converted_with_damage : Outcome::converted;
  else
    result.outcome = refusal();
  return result;
}

// Stores a frame, after silence for the time missing before it; false when nothing more can
// be stored (a format change, a failed output).
bool TsToM4aConverter::on_frame(const AdtsHeader& header, std::string_view raw) {
  ConvertResult& result = state_.result;
  if (writer_.frames() == 0) {
    state_.format = header.format;
    result.first_format = header.format;
    result.sample_rate = sample_rate(header.format.sampling_index);
    result.channels = channel_count(header.format);
    state_.output_failed = !writer_.begin(header.format);
  } else if (header.format != state_.format) {
    result.damage.note(Fault::format_change);
    result.changed_to = header.format;
    state_.format_changed = true;
    return false;
  }
  if (header.pts) {
    fill_gap_before(*header.pts);
  } else if (header.follows_loss || !state_.held.empty()) {
    // Where the loss was, and so where silence goes, is known; how long it was, only at
    // the next time stamp. A PES holds a few frames: more than kMostHeld, and the stamp is
    // not coming.
    constexpr std::size_t kMostHeld = 64;
    if (state_.held.size() < kMostHeld && state_.clock.stamp) {
      state_.held.emplace_back(raw);
      return true;
    }
    release_held();
  }
  return store(raw);
}

bool TsToM4aConverter::store(std::string_view raw) {
  state_.output_failed = state_.output_failed || !writer_.add_frame(raw);
  state_.clock.samples += kSamplesPerFrame;
  return !state_.output_failed;
}

void TsToM4aConverter::release_held() {
  for (const std::string& frame : state_.held) store(frame);
  state_.held.clear();
}

// A frame stamped `pts` comes next: when the stream's time has run ahead of the samples
// stored and held since the last stamp by a frame or more (a lost stretch, a missing
// segment), that time is filled with silent frames before the held ones, where the loss
// was, so the frames keep their place. Time that runs back, or ahead by more than
// kLongestGap (a new time line, not a gap), is taken as it is.
void TsToM4aConverter::fill_gap_before(std::uint64_t pts) {
  constexpr std::uint64_t kPtsWrap = std::uint64_t{1} << 33;
  constexpr std::uint64_t kLongestGap = 600;  // seconds
  Clock& clock = state_.clock;
  const std::uint64_t rate = sample_rate(state_.format.sampling_index);
  if (clock.stamp) {
    const std::uint64_t samples = clock.samples + state_.held.size() * kSamplesPerFrame;
    const std::uint64_t expected = (*clock.stamp + samples * 90000 / rate) % kPtsWrap;
    const std::uint64_t ahead = (pts + kPtsWrap - expected) % kPtsWrap;
    const std::uint64_t missing = (ahead * rate / 90000 + kSamplesPerFrame / 2) / kSamplesPerFrame;
    const std::string silence = missing > 0 && ahead <= kLongestGap * 90000 ? silent_frame(state_.format) : "";
    for (std::uint64_t frame = 0; frame < missing && !silence.empty() && !state_.output_failed; ++frame) {
      state_.output_failed = !writer_.add_frame(silence);
      ++state_.result.silent_frames;
    }
  }
  release_held();
  clock = {pts, 0};
}

Outcome TsToM4aConverter::refusal() const {
  if (!demuxer_->found_program()) return Outcome::not_transport_stream;
  if (state_.result.damage.refused != Fault::none) return Outcome::aac_not_stored;
  if (demuxer_->found_aac()) return Outcome::no_audio_frames;
  return demuxer_->found_other_audio() ? Outcome::audio_not_aac : Outcome::no_audio_stream;
}

ConvertResult convert_ts_to_m4a(std::string_view ts, MediaOutput& out, const M4aTags& tags) {
  TsToM4aConverter converter(out, tags);
  converter.feed(ts);
  return converter.finish();
}

}  // namespace media
