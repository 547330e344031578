// ADTS: the framing of AAC in a transport stream. Each frame is a 7-byte header (9 with
// a CRC) and one to four raw data blocks of 1024 samples each.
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
  std::uint8_t channel_config = 0;  // 1..7; 0: the layout is program_config's
  std::string program_config;       // with channel_config 0: the layout's program config
                                    // element, as an AudioSpecificConfig carries it
  bool operator==(const AacFormat&) const = default;
};

// Samples a second for a sampling index; 0 for an index outside 0..12.
std::uint32_t sample_rate(std::uint8_t sampling_index);
// Channels of a channel configuration 1..7 (7 is 7.1: 8); 0 for any other.
std::uint32_t channel_count(std::uint8_t channel_config);
// Channels of a format: its configuration's, or with 0 its program config element's (0
// when it has none).
std::uint32_t channel_count(const AacFormat& format);
// The AudioSpecificConfig that tells an MP4 reader how to decode the frames: 2 bytes, then
// the program config element with channel configuration 0.
std::string audio_specific_config(const AacFormat& format);

struct AdtsHeader {
  AacFormat format;
  bool has_crc = false;            // the header is 9 bytes: a CRC field follows
  std::uint32_t frame_length = 0;  // the whole frame, header included
  std::uint32_t raw_blocks = 1;    // raw data blocks in this ADTS frame (1..4)
  // Bytes before the first raw data block: with a CRC and several blocks, the header
  // lists where each further block starts.
  std::uint32_t header_length() const { return 7 + (has_crc ? 2 * raw_blocks : 0); }
  // The presentation time (90 kHz, 33 bits) of a PES whose first frame this is, when the
  // PES gave one; set by AdtsSplitter, not by parse_adts_header, and only on the first raw
  // data block of the frame.
  std::optional<std::uint64_t> pts;
  // Bytes of the stream were lost right before this frame (a gap, bytes skipped); set by
  // AdtsSplitter, on the frame's first raw data block.
  bool follows_loss = false;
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
//
// Each raw data block is handed on as a frame of its own: the blocks of a frame with a
// CRC are found at the positions its header lists (and their CRCs dropped); a frame of
// several blocks without CRC gives no bounds and is refused (Fault::unbounded_raw_blocks).
// With channel configuration 0 the layout is the program config element that leads a
// block: it is taken out of the block into the format, which carries it on to the blocks
// that follow; a block with no layout before it is refused (Fault::no_channel_layout).
class AdtsSplitter {
 public:
  // Gets each raw data block with its frame's header, whose format carries the stream's
  // program config element when channel_config is 0; both valid during the call.
  // Returning false stops the splitter for good.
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
  // Ends the stream as finish() does, then reads what is fed next as a new stream, which
  // starts with a frame (another audio stream followed in its place).
  void restart();
  bool stopped() const { return stopped_; }

 private:
  void take_frames(bool final);
  bool hand_on(AdtsHeader header, std::string_view frame);
  bool hand_on_block(AdtsHeader& header, std::string_view block);
  bool take_layout(AacFormat& format, std::string_view& block);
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
  std::string layout_;  // the last program config element read, as AacFormat carries it
  bool lost_ = false;  // bytes were lost since the last frame taken
};

}  // namespace media
