#include "media/m4a_moov.hpp"

#include <algorithm>
#include <cstdio>

#include "media/byte_order.hpp"

namespace media {

namespace {

constexpr std::uint64_t kMax32 = 0xFFFFFFFF;

struct Track {
  const MoovContents& contents;
  const FrameTotals& totals;
  std::uint64_t frames;
  std::uint32_t rate;
  std::uint64_t duration;  // in samples: the time scale of every box is the sample rate
  Trim trim;               // none when it would leave nothing to play
  std::uint64_t played() const { return duration - trim.priming - trim.padding; }
};

// The identity matrix of the movie and track headers.
void unity_matrix(BoxBuilder& box) {
  for (std::uint32_t value : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u})
    box.number(value, 4);
}

// Opens a full box whose times take version 1 (64 bits) when the duration needs it;
// writes the creation and modification times (0). Returns the width of a time field.
int open_timed(BoxBuilder& box, std::string_view type, std::uint32_t flags, std::uint64_t duration) {
  const int width = duration > kMax32 ? 8 : 4;
  box.open_full(type, width == 8 ? 1 : 0, flags);
  box.number(0, width);
  box.number(0, width);
  return width;
}

void movie_header(BoxBuilder& box, const Track& track) {
  const int width = open_timed(box, "mvhd", 0, track.played());
  box.number(track.rate, 4);
  box.number(track.played(), width);
  box.number(0x00010000, 4);  // rate 1.0
  box.number(0x0100, 2);      // volume 1.0
  box.zeros(10);
  unity_matrix(box);
  box.zeros(24);
  box.number(2, 4);  // next track ID
  box.close();
}

void track_header(BoxBuilder& box, const Track& track) {
  const int width = open_timed(box, "tkhd", 0x3, track.played());  // enabled, in the movie
  box.number(1, 4);  // track ID
  box.zeros(4);
  box.number(track.played(), width);
  box.zeros(8);
  box.number(0, 2);       // layer
  box.number(1, 2);       // alternate group: the audio tracks
  box.number(0x0100, 2);  // volume 1.0
  box.zeros(2);
  unity_matrix(box);
  box.zeros(8);  // width and height
  box.close();
}

// The edit list that plays the samples after the priming and before the padding.
void edits(BoxBuilder& box, const Track& track) {
  if (track.trim == Trim{}) return;
  const int width = track.played() > kMax32 || track.trim.priming > kMax32 ? 8 : 4;
  box.open("edts");
  box.open_full("elst", width == 8 ? 1 : 0, 0);
  box.number(1, 4);
  box.number(track.played(), width);       // in the movie's time scale, the sample rate
  box.number(track.trim.priming, width);   // where in the track the play starts
  box.number(0x00010000, 4);               // at rate 1.0
  box.close();
  box.close();
}

void handler(BoxBuilder& box, std::string_view type, std::string_view maker, std::string_view name) {
  box.open_full("hdlr", 0, 0);
  box.zeros(4);
  box.bytes(type);
  box.bytes(maker);
  box.zeros(8);
  box.bytes(name);
  box.zeros(1);
  box.close();
}

// One descriptor of the elementary stream box: tag, a 1-byte size, then `body`.
void descriptor(std::string& out, std::uint8_t tag, std::string_view body) {
  append_be(out, tag, 1);
  // The size in groups of 7 bits, each but the last with its top bit set: one byte below 128.
  for (int shift = 21; shift > 0; shift -= 7)
    if (body.size() >> shift) append_be(out, 0x80 | (body.size() >> shift & 0x7F), 1);
  append_be(out, body.size() & 0x7F, 1);
  out.append(body);
}

// The elementary stream descriptor: AAC audio, its buffer and bit rates, and the
// AudioSpecificConfig a decoder starts from.
void elementary_stream(BoxBuilder& box, const Track& track) {
  std::string config;
  append_be(config, 0x40, 1);  // audio of the MPEG-4 family
  append_be(config, 0x15, 1);  // an audio stream
  append_be(config, track.totals.largest(), 3);
  append_be(config, track.totals.peak_rate(), 4);
  append_be(config, track.totals.average_rate(), 4);
  descriptor(config, 0x05, audio_specific_config(track.contents.format));
  std::string stream;
  append_be(stream, 0, 3);  // ES ID 0, no flags
  descriptor(stream, 0x04, config);
  descriptor(stream, 0x06, std::string_view("\x02", 1));  // the MP4 file's sync layer
  std::string descriptors;
  descriptor(descriptors, 0x03, stream);
  box.open_full("esds", 0, 0);
  box.bytes(descriptors);
  box.close();
}

void sample_description(BoxBuilder& box, const Track& track) {
  box.open_full("stsd", 0, 0);
  box.number(1, 4);
  box.open("mp4a");
  box.zeros(6);
  box.number(1, 2);  // data reference 1
  box.zeros(8);
  box.number(channel_count(track.contents.format), 2);
  box.number(16, 2);  // sample size
  box.zeros(4);
  box.number(track.rate <= 0xFFFF ? track.rate << 16 : 0, 4);  // 16.16; above 65535 Hz the config says
  elementary_stream(box, track);
  box.close();
  box.close();
}

// Appends the offset of each of the `chunks` chunks, `width` bytes each, from the frame
// sizes; false when the sizes could not be read, the output failed, or the sizes don't
// make that many chunks.
bool chunk_offsets(TableStore& frame_sizes, std::uint64_t first_frame_offset, std::uint64_t chunks, int width,
                   MediaOutput& out) {
  constexpr std::size_t kPiece = 64 * 1024;
  std::string offsets;
  std::uint64_t offset = first_frame_offset, frame = 0, written = 0;
  bool appended = true;
  const bool read = frame_sizes.read([&](std::string_view sizes) {
    for (std::size_t at = 0; at + 4 <= sizes.size(); at += 4, ++frame) {
      if (frame % kFramesPerChunk == 0) {
        append_be(offsets, offset, width);
        ++written;
      }
      offset += read_be(sizes, at, 4);
    }
    if (offsets.size() >= kPiece) {
      appended = out.append(offsets);
      offsets.clear();
    }
    return appended;
  });
  return read && appended && written == chunks && out.append(offsets);
}

// Frames to chunks: every chunk holds kFramesPerChunk frames but the last.
void chunk_tables(BoxBuilder& box, const Track& track) {
  const std::uint64_t chunks = (track.frames + kFramesPerChunk - 1) / kFramesPerChunk;
  const std::uint64_t last = track.frames - (chunks - 1) * kFramesPerChunk;
  box.open_full("stsc", 0, 0);
  const bool uneven = chunks > 1 && last != kFramesPerChunk;
  box.number(uneven ? 2 : 1, 4);
  box.number(1, 4);
  box.number(chunks > 1 ? kFramesPerChunk : last, 4);
  box.number(1, 4);
  if (uneven) {
    box.number(chunks, 4);
    box.number(last, 4);
    box.number(1, 4);
  }
  box.close();

  const std::uint64_t last_offset = track.contents.first_frame_offset + track.totals.last_chunk_start();
  const int width = last_offset > kMax32 ? 8 : 4;
  box.open_full(width == 8 ? "co64" : "stco", 0, 0);
  box.number(chunks, 4);
  box.splice(chunks * width, [sizes = track.contents.frame_sizes, first = track.contents.first_frame_offset,
                               chunks, width](MediaOutput& out) {
    return chunk_offsets(*sizes, first, chunks, width, out);
  });
  box.close();
}

void sample_tables(BoxBuilder& box, const Track& track) {
  box.open("stbl");
  sample_description(box, track);
  box.open_full("stts", 0, 0);
  box.number(1, 4);
  box.number(track.frames, 4);
  box.number(kSamplesPerFrame, 4);
  box.close();
  chunk_tables(box, track);
  box.open_full("stsz", 0, 0);
  box.number(0, 4);  // sizes differ: one a frame
  box.number(track.frames, 4);
  box.splice(track.frames * 4, [sizes = track.contents.frame_sizes, frames = track.frames](MediaOutput& out) {
    std::uint64_t written = 0;
    const bool read = sizes->read([&](std::string_view piece) {
      written += piece.size();
      return out.append(piece);
    });
    return read && written == frames * 4;
  });
  box.close();
  box.close();
}

void media(BoxBuilder& box, const Track& track) {
  box.open("mdia");
  const int width = open_timed(box, "mdhd", 0, track.duration);
  box.number(track.rate, 4);
  box.number(track.duration, width);
  box.number(0x55C4, 2);  // language "und"
  box.zeros(2);
  box.close();
  handler(box, "soun", std::string(4, '\0'), "SoundHandler");
  box.open("minf");
  box.open_full("smhd", 0, 0);
  box.zeros(4);
  box.close();
  box.open("dinf");
  box.open_full("dref", 0, 0);
  box.number(1, 4);
  box.open_full("url ", 0, 1);  // the data is in this file
  box.close();
  box.close();
  box.close();
  sample_tables(box, track);
  box.close();
  box.close();
}

void tag(BoxBuilder& box, std::string_view type, std::string_view text) {
  if (text.empty()) return;
  box.open(type);
  box.open("data");
  box.number(1, 4);  // UTF-8 text
  box.number(0, 4);  // no locale
  box.bytes(text);
  box.close();
  box.close();
}

// The gapless tag: priming, padding and the samples played, as hexadecimal words.
void gapless_tag(BoxBuilder& box, const Track& track) {
  if (track.trim == Trim{}) return;
  char text[128];
  std::snprintf(text, sizeof text, " 00000000 %08llX %08llX %016llX", static_cast<unsigned long long>(track.trim.priming),
                static_cast<unsigned long long>(track.trim.padding), static_cast<unsigned long long>(track.played()));
  box.open("----");
  box.open_full("mean", 0, 0);
  box.bytes("com.apple.iTunes");
  box.close();
  box.open_full("name", 0, 0);
  box.bytes("iTunSMPB");
  box.close();
  box.open("data");
  box.number(1, 4);  // UTF-8 text
  box.number(0, 4);
  box.bytes(text);
  for (int word = 0; word < 8; ++word) box.bytes(" 00000000");
  box.close();
  box.close();
}

void user_data(BoxBuilder& box, const M4aTags& tags, const Track& track) {
  if (tags.title.empty() && tags.tool.empty() && tags.comment.empty() && track.trim == Trim{}) return;
  box.open("udta");
  box.open_full("meta", 0, 0);
  handler(box, "mdir", "appl", "");
  box.open("ilst");
  tag(box, "\xA9" "nam", tags.title);
  tag(box, "\xA9" "too", tags.tool);
  tag(box, "\xA9" "cmt", tags.comment);
  gapless_tag(box, track);
  box.close();
  box.close();
  box.close();
}

}  // namespace

namespace {

// The bit rate of `bytes` played over `frames` frames.
std::uint32_t bit_rate(std::uint64_t bytes, std::uint64_t frames, std::uint32_t rate) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes * 8 * rate / (frames * kSamplesPerFrame), kMax32));
}

// Frames in a second of the peak rate: whole frames, at least one.
std::uint64_t frames_a_second(std::uint32_t rate) { return std::max<std::uint32_t>(1, rate / kSamplesPerFrame); }

}  // namespace

void FrameTotals::add(std::uint32_t size) {
  if (frames_ % kFramesPerChunk == 0) last_chunk_start_ = bytes_;
  ++frames_;
  bytes_ += size;
  largest_ = std::max(largest_, size);
  second_bytes_ += size;
  const std::uint64_t per_second = frames_a_second(rate_);
  if (frames_ % per_second == 0) {
    peak_ = std::max(peak_, bit_rate(second_bytes_, per_second, rate_));
    second_bytes_ = 0;
  }
}

std::uint32_t FrameTotals::average_rate() const { return frames_ == 0 ? 0 : bit_rate(bytes_, frames_, rate_); }

// A second cut short at the end counts as if whole (or as the whole track, when shorter).
std::uint32_t FrameTotals::peak_rate() const {
  const std::uint64_t per_second = frames_a_second(rate_);
  if (frames_ % per_second == 0) return peak_;
  return std::max(peak_, bit_rate(second_bytes_, std::min(per_second, frames_), rate_));
}

BoxBuilder build_moov(const MoovContents& contents) {
  const std::uint64_t frames = contents.totals->frames();
  const std::uint32_t rate = sample_rate(contents.format.sampling_index);
  const std::uint64_t duration = frames * kSamplesPerFrame;
  const Trim& trim = contents.trim;
  const bool playable = trim.priming < duration && trim.padding < duration - trim.priming;
  const Track track{contents, *contents.totals, frames, rate, duration, playable ? trim : Trim{}};
  BoxBuilder box;
  box.open("moov");
  movie_header(box, track);
  box.open("trak");
  track_header(box, track);
  edits(box, track);
  media(box, track);
  box.close();
  user_data(box, contents.tags ? *contents.tags : M4aTags{}, track);
  box.close();
  return box;
}

}  // namespace media
