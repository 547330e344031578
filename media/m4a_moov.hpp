// The movie box that closes an M4A file: one AAC track over the frames of its mdat, and
// the tags a player shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "media/adts.hpp"
#include "media/media_io.hpp"
#include "media/mp4_boxes.hpp"

namespace media {

// Texts in UTF-8; an empty one is left out of the file.
struct M4aTags {
  std::string title;    // the item a player names the file by
  std::string tool;     // the program and version that wrote the file ("tavro-dl 1.0.0")
  std::string comment;  // e.g. the address of the sound's page
};

// The samples a player leaves out of the track: the encoder's priming before the sound and
// its padding after it.
struct Trim {
  std::uint64_t priming = 0;
  std::uint64_t padding = 0;
  bool operator==(const Trim&) const = default;
};

// Frames a chunk of the sample tables holds (the last chunk may hold fewer).
inline constexpr std::uint32_t kFramesPerChunk = 64;

// What the moov says of the frames besides their sizes, gathered as they are added, so
// that the table is read only to be written.
class FrameTotals {
 public:
  FrameTotals() = default;
  explicit FrameTotals(std::uint32_t rate) : rate_(rate) {}
  void add(std::uint32_t size);

  std::uint64_t frames() const { return frames_; }
  std::uint64_t bytes() const { return bytes_; }
  std::uint32_t largest() const { return largest_; }
  // Bits a second over the whole track, and over its fullest second.
  std::uint32_t average_rate() const;
  std::uint32_t peak_rate() const;
  // Bytes of the frames before the last chunk's first frame.
  std::uint64_t last_chunk_start() const { return last_chunk_start_; }

 private:
  std::uint32_t rate_ = 0;
  std::uint64_t frames_ = 0;
  std::uint64_t bytes_ = 0;
  std::uint32_t largest_ = 0;
  std::uint32_t peak_ = 0;           // over the whole seconds so far
  std::uint64_t second_bytes_ = 0;   // of the second being filled
  std::uint64_t last_chunk_start_ = 0;
};

struct MoovContents {
  AacFormat format;
  const M4aTags* tags = nullptr;
  const FrameTotals* totals = nullptr;  // of at least one frame
  // The frame sizes, 4 bytes a frame, big-endian, in file order: read while the moov is
  // written, once for the chunk offsets and once for the size table.
  TableStore* frame_sizes = nullptr;
  std::uint64_t first_frame_offset = 0;  // where the first frame starts in the file
  Trim trim;  // ignored when it would leave no sample to play
};

// The moov box. Times start at zero and every date is 0, so the same frames always give
// the same bytes; chunk offsets take 64 bits only when one passes 4 GiB. The chunk offsets
// and the size table are made from `contents.frame_sizes` as the box is written. A trim
// is written twice, as players read it: an edit list (the movie's and track's durations
// are the edited one) and the gapless tag iTunSMPB.
BoxBuilder build_moov(const MoovContents& contents);

}  // namespace media
