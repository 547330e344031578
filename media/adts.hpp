// ADTS: the framing of AAC in a transport stream. Each frame is a 7-byte header (9 with
// a CRC) and one raw AAC frame of 1024 samples.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/faults.hpp"

namespace media {

inline constexpr std::uint32_t kSamplesPerFrame = 1024;

// What a decoder must know of the frames, the same for every frame of a stream.
struct AacFormat {
  std::uint8_t object_type = 0;     // 1 Main, 2 LC, 3 SSR, 4 LTP (the ADTS profile + 1)
  std::uint8_t sampling_index = 0;  // 0..12: 96000 Hz down to 7350 Hz
  std::uint8_t channel_config = 0;  // 1..7; 0 (a layout given inside the frames) is not stored
  bool operator==(const AacFormat&) const = default;
};

// Samples a second for a sampling index; 0 for an index outside 0..12.
std::uint32_t sample_rate(std::uint8_t sampling_index);
// Channels of a channel configuration 1..7 (7 is 7.1: 8); 0 for any other.
std::uint32_t channel_count(std::uint8_t channel_config);
// The 2-byte AudioSpecificConfig that tells an MP4 reader how to decode the frames.
std::string audio_specific_config(const AacFormat& format);

struct AdtsHeader {
  AacFormat format;
  bool has_crc = false;            // the header is 9 bytes: a CRC field follows
  std::uint32_t frame_length = 0;  // the whole frame, header included
  std::uint32_t raw_blocks = 1;    // raw AAC frames in this ADTS frame (1..4)
  // The presentation time (90 kHz, 33 bits) of a PES whose first frame this is, when the
  // PES gave one; set by AdtsSplitter, not by parse_adts_header.
  std::optional<std::uint64_t> pts;
  // Bytes of the stream were lost right before this frame (a gap, bytes skipped); set by
  // AdtsSplitter.
  bool follows_loss = false;
  std::uint32_t header_length() const { return has_crc ? 9 : 7; }
};

// Whether `first` and `second` are a sync word (12 one bits) with layer 0: where a header can start.
inline bool is_adts_sync(unsigned char first, unsigned char second) {
  return first == 0xFF && (second & 0xF6) == 0xF0;
}

// The header at the start of `bytes` (at least 7 bytes); nullopt when there is no sync
// word, the layer is not 0, the sampling index is reserved, or the frame would hold no
// bytes after its header.
std::optional<AdtsHeader> parse_adts_header(std::string_view bytes);

// Splits an ADTS byte stream, fed in any pieces, into frames. A frame is taken when its
// header is valid and the next frame's sync word follows it (at a gap or at the end, a
// whole frame needs no successor). Bytes where no frame can be taken are skipped until
// the next such frame: a Fault::bad_adts_header for each stretch, and every skipped byte
// counted in the damage.
class AdtsSplitter {
 public:
  // Gets each frame's header and its raw AAC bytes (header stripped), valid during the
  // call; returning false stops the splitter for good.
  using Handler = std::function<bool(const AdtsHeader&, std::string_view raw)>;
  AdtsSplitter(Handler on_frame, Damage& damage);

  void feed(std::string_view bytes);
  // The bytes fed next start a PES presented at `pts`: the first frame that starts in them
  // gets it.
  void timestamp(std::uint64_t pts);
  // Bytes are missing before whatever is fed next: whole frames buffered are handed on,
  // a frame cut short is dropped, and the splitter looks for a sync word again.
  void gap();
  // Ends the stream as gap() does; a frame cut short at the end is a Fault::cut_frame.
  void finish();
  bool stopped() const { return stopped_; }

 private:
  void take_frames(bool final);
  void skip_to_sync(std::string_view data);
  void lose_step();
  void skip(std::size_t count);
  void drop_rest();
  void stamp(AdtsHeader& header);

  Handler on_frame_;
  Damage& damage_;
  std::string buffer_;
  std::size_t at_ = 0;  // the first byte of buffer_ not yet taken or skipped
  std::uint64_t erased_ = 0;  // bytes erased from buffer_'s front so far
  struct Stamp {
    std::uint64_t from;  // counted from the first byte fed
    std::uint64_t pts;
  };
  std::vector<Stamp> stamps_;  // PES times not yet given to a frame, in order
  bool in_step_ = false;
  bool skipping_ = false;
  bool stopped_ = false;
  bool lost_ = false;  // bytes were lost since the last frame taken
};

}  // namespace media
