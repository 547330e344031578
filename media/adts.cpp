#include "media/adts.hpp"

#include <vector>

#include "media/byte_order.hpp"
#include "media/program_config.hpp"

namespace media {

namespace {

constexpr std::size_t kMinHeader = 7;
// Bytes taken frames leave at the buffer's start before they are erased.
constexpr std::size_t kCompactAt = 64 * 1024;
constexpr std::size_t kBlockCrc = 2;

// The raw data blocks of a frame of several blocks with a CRC, each without the CRC that
// follows it: the header lists where each block after the first starts, counted from the
// first. Empty when the positions don't fit the frame.
std::vector<std::string_view> listed_blocks(const AdtsHeader& header, std::string_view frame) {
  const std::string_view data = frame.substr(header.header_length());
  std::vector<std::size_t> starts = {0};
  for (std::uint32_t block = 1; block < header.raw_blocks; ++block)
    starts.push_back(read_be(frame, 7 + 2 * (block - 1), 2));
  starts.push_back(data.size());
  std::vector<std::string_view> blocks;
  for (std::size_t block = 0; block + 1 < starts.size(); ++block) {
    if (starts[block + 1] > data.size() || starts[block + 1] < starts[block] + kBlockCrc + 1) return {};
    blocks.push_back(data.substr(starts[block], starts[block + 1] - starts[block] - kBlockCrc));
  }
  return blocks;
}

}  // namespace

std::uint32_t sample_rate(std::uint8_t sampling_index) {
  static constexpr std::uint32_t kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                             22050, 16000, 12000, 11025, 8000,  7350};
  return sampling_index < std::size(kRates) ? kRates[sampling_index] : 0;
}

std::uint32_t channel_count(std::uint8_t channel_config) {
  if (channel_config == 7) return 8;
  return channel_config >= 1 && channel_config <= 6 ? channel_config : 0;
}

std::uint32_t channel_count(const AacFormat& format) {
  if (format.channel_config == 0) return program_config_channels(format.program_config);
  return channel_count(format.channel_config);
}

std::string audio_specific_config(const AacFormat& format) {
  std::string config;
  append_be(config, format.object_type << 11 | format.sampling_index << 7 |
                        format.channel_config << 3, 2);
  if (format.channel_config == 0) config += format.program_config;
  return config;
}

std::optional<AdtsHeader> parse_adts_header(std::string_view bytes) {
  if (bytes.size() < kMinHeader || !is_adts_sync(bytes[0], bytes[1])) return std::nullopt;
  const std::uint64_t bits = read_be(bytes, 0, 7);  // 56 bits, the sync word first
  AdtsHeader header;
  header.has_crc = !(bits >> 40 & 1);
  header.format.object_type = static_cast<std::uint8_t>((bits >> 38 & 3) + 1);
  header.format.sampling_index = static_cast<std::uint8_t>(bits >> 34 & 0xF);
  header.format.channel_config = static_cast<std::uint8_t>(bits >> 30 & 7);
  header.frame_length = static_cast<std::uint32_t>(bits >> 13 & 0x1FFF);
  header.raw_blocks = static_cast<std::uint32_t>((bits & 3) + 1);
  if (sample_rate(header.format.sampling_index) == 0) return std::nullopt;
  if (header.frame_length <= header.header_length()) return std::nullopt;
  return header;
}

AdtsSplitter::AdtsSplitter(Handler on_frame, Damage& damage)
    : on_frame_(std::move(on_frame)), damage_(damage) {}

void AdtsSplitter::feed(std::string_view bytes) {
  if (stopped_) return;
  buffer_.append(bytes);
  take_frames(false);
}

void AdtsSplitter::timestamp(std::uint64_t pts) {
  if (stopped_) return;
  const std::uint64_t from = erased_ + buffer_.size();
  if (!stamps_.empty() && stamps_.back().from == from) stamps_.pop_back();  // a PES with no bytes
  stamps_.push_back({from, pts});
}

void AdtsSplitter::gap() {
  if (stopped_) return;
  take_frames(true);
  drop_rest();
  stamps_.clear();  // what they stamped is lost
  lost_ = true;
  in_step_ = false;
  skipping_ = true;  // the gap is the fault: what follows it up to a sync word is its part
}

void AdtsSplitter::finish() {
  if (stopped_) return;
  take_frames(true);
  if (at_ < buffer_.size() && in_step_) damage_.note(Fault::cut_frame);
  drop_rest();
}

void AdtsSplitter::restart() {
  finish();
  in_step_ = false;
  skipping_ = false;
}

// Takes every frame that can be judged from the buffered bytes. With `final`, no more
// bytes follow them: a whole frame at the end is taken without its successor's sync.
void AdtsSplitter::take_frames(bool final) {
  const std::string_view data = buffer_;
  while (!stopped_) {
    if (!in_step_) skip_to_sync(data);
    const std::size_t left = data.size() - at_;
    if (left < kMinHeader) break;
    std::optional<AdtsHeader> header = parse_adts_header(data.substr(at_));
    if (!header) {
      lose_step();
      continue;
    }
    const std::size_t length = header->frame_length;
    if (left < length + 2) {  // the next frame's sync word is not here (yet)
      if (!final || left < length) break;
    } else if (!is_adts_sync(data[at_ + length], data[at_ + length + 1])) {
      lose_step();
      continue;
    }
    in_step_ = true;
    skipping_ = false;
    const std::string_view frame = data.substr(at_, length);
    stamp(*header);
    header->follows_loss = lost_;
    lost_ = false;
    at_ += length;
    if (!hand_on(*header, frame)) stopped_ = true;
  }
  if (at_ == buffer_.size() || at_ >= kCompactAt) {
    buffer_.erase(0, at_);
    erased_ += at_;
    at_ = 0;
  }
}

// Hands on each raw data block of a whole frame; false when the handler asked to stop.
bool AdtsSplitter::hand_on(AdtsHeader header, std::string_view frame) {
  if (header.raw_blocks == 1) return hand_on_block(header, frame.substr(header.header_length()));
  if (!header.has_crc) {
    damage_.refuse(Fault::unbounded_raw_blocks, frame.size());
    return true;
  }
  const std::vector<std::string_view> blocks = listed_blocks(header, frame);
  if (blocks.empty()) {  // the blocks are not where the header says
    damage_.note(Fault::bad_adts_header);
    damage_.audio_bytes_skipped += frame.size();
  }
  for (std::string_view block : blocks) {
    if (!hand_on_block(header, block)) return false;
    header.pts.reset();  // the time and a loss before belong to the frame's first block
    header.follows_loss = false;
  }
  return true;
}

bool AdtsSplitter::hand_on_block(AdtsHeader& header, std::string_view block) {
  if (header.format.channel_config == 0 && !take_layout(header.format, block)) {
    damage_.refuse(Fault::no_channel_layout, block.size());
    return true;
  }
  return on_frame_(header, block);
}

// For channel configuration 0: reads the program config element that leads `block` (and
// takes it out, unless nothing would be left) and puts the stream's layout in `format`;
// false when there is none yet.
bool AdtsSplitter::take_layout(AacFormat& format, std::string_view& block) {
  if (const std::optional<LeadingProgramConfig> leading = leading_program_config(block)) {
    layout_ = leading->config;
    if (leading->block_bytes < block.size()) block.remove_prefix(leading->block_bytes);
  }
  if (layout_.empty()) return false;
  format.program_config = layout_;
  return true;
}

// Gives the frame starting at at_ the time of the last PES that started at or before it
// and after the frame before; the stamps up to it are used up.
void AdtsSplitter::stamp(AdtsHeader& header) {
  const std::uint64_t start = erased_ + at_;
  std::size_t used = 0;
  while (used < stamps_.size() && stamps_[used].from <= start) header.pts = stamps_[used++].pts;
  stamps_.erase(stamps_.begin(), stamps_.begin() + static_cast<std::ptrdiff_t>(used));
}

// Skips to the next place where a sync word starts (or to the last byte).
void AdtsSplitter::skip_to_sync(std::string_view data) {
  std::size_t found = at_;
  while (found + 1 < data.size() && !is_adts_sync(data[found], data[found + 1])) ++found;
  skip(found - at_);
}

// No frame can be taken at the current byte: step over it and look for a sync word.
void AdtsSplitter::lose_step() {
  in_step_ = false;
  skip(1);
}

// Counts `count` bytes skipped while looking for a sync word; a stretch is one fault.
void AdtsSplitter::skip(std::size_t count) {
  if (count == 0) return;
  if (!skipping_) damage_.note(Fault::bad_adts_header);
  skipping_ = true;
  lost_ = true;
  damage_.audio_bytes_skipped += count;
  at_ += count;
  // A PES whose start was skipped lost its first frame: its time stamps no later frame.
  std::size_t passed = 0;
  while (passed < stamps_.size() && stamps_[passed].from < erased_ + at_) ++passed;
  stamps_.erase(stamps_.begin(), stamps_.begin() + static_cast<std::ptrdiff_t>(passed));
}

void AdtsSplitter::drop_rest() {
  damage_.audio_bytes_skipped += buffer_.size() - at_;
  erased_ += buffer_.size();
  buffer_.clear();
  at_ = 0;
}

}  // namespace media
