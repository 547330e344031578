// The movie box that closes an M4A file: one AAC track over the frames of its mdat, and
// the tags a player shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "media/adts.hpp"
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

struct MoovContents {
  AacFormat format;
  const M4aTags* tags = nullptr;
  std::string_view frame_sizes;        // 4 bytes a frame, big-endian, in file order; not empty
  std::uint64_t first_frame_offset = 0;  // where the first frame starts in the file
  Trim trim;  // ignored when it would leave no sample to play
};

// Frames a chunk of the sample tables holds (the last chunk may hold fewer).
inline constexpr std::uint32_t kFramesPerChunk = 64;

// The moov box. Times start at zero and every date is 0, so the same frames always give
// the same bytes; chunk offsets take 64 bits only when one passes 4 GiB. A trim is written
// twice, as players read it: an edit list (the movie's and track's durations are the
// edited one) and the gapless tag iTunSMPB. The frame-size
// table is spliced in by reference from `contents.frame_sizes`.
BoxBuilder build_moov(const MoovContents& contents);

}  // namespace media
