#include "media/silence.hpp"

#include <cstdint>
#include <vector>

namespace media {

namespace {

class BitWriter {
 public:
  void put(std::uint32_t value, int bits) {
    for (int bit = bits - 1; bit >= 0; --bit) {
      if (used_ % 8 == 0) bytes_.push_back('\0');
      if (value >> bit & 1) bytes_.back() = static_cast<char>(bytes_.back() | 0x80 >> used_ % 8);
      ++used_;
    }
  }
  // The bytes, the last one padded with zero bits.
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  std::uint64_t used_ = 0;
};

enum Element : std::uint32_t { kSingle = 0, kPair = 1, kLfe = 3, kEnd = 7 };

// One channel's stream with no spectral data: a long window, no scale factor bands, no
// pulse, TNS or gain-control data.
void silent_channel(BitWriter& bits) {
  bits.put(0, 8);  // global gain: no band uses it
  bits.put(0, 1);  // ics_reserved_bit
  bits.put(0, 2);  // ONLY_LONG_SEQUENCE
  bits.put(0, 1);  // window shape
  bits.put(0, 6);  // max_sfb: no bands
  bits.put(0, 1);  // no predictor data
  bits.put(0, 3);  // no pulse, TNS or gain-control data
}

void element(BitWriter& bits, Element type, std::uint32_t tag) {
  bits.put(type, 3);
  bits.put(tag, 4);
  if (type == kPair) bits.put(0, 1);  // no common window: two channel streams follow
  silent_channel(bits);
  if (type == kPair) silent_channel(bits);
}

}  // namespace

std::string silent_frame(const AacFormat& format) {
  // The elements of each channel configuration, in stream order.
  static const std::vector<std::vector<Element>> kLayouts = {
      {kSingle}, {kPair}, {kSingle, kPair}, {kSingle, kPair, kSingle},
      {kSingle, kPair, kPair}, {kSingle, kPair, kPair, kLfe}, {kSingle, kPair, kPair, kPair, kLfe}};
  const bool codable = format.object_type == 1 || format.object_type == 2 || format.object_type == 4;
  if (!codable || format.channel_config < 1 || format.channel_config > 7) return {};
  BitWriter bits;
  std::uint32_t singles = 0, pairs = 0, lfes = 0;
  for (const Element type : kLayouts[format.channel_config - 1]) {
    std::uint32_t& count = type == kSingle ? singles : type == kPair ? pairs : lfes;
    element(bits, type, count++);
  }
  bits.put(kEnd, 3);
  return bits.bytes();
}

}  // namespace media
