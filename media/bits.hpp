// Reading and writing bit fields, most significant bit first, as AAC's syntax packs them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace media {

class BitReader {
 public:
  explicit BitReader(std::string_view bytes) : bytes_(bytes) {}

  // The next `count` bits (0..32) as a number. Past the end it reads zero bits, and ok()
  // turns false for good.
  std::uint32_t read(int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i, ++at_) {
      const std::size_t byte = at_ / 8;
      const std::uint32_t bit = byte < bytes_.size() ? static_cast<unsigned char>(bytes_[byte]) >> (7 - at_ % 8) & 1 : 0;
      value = value << 1 | bit;
    }
    return value;
  }
  // Skips to the next whole byte from the start.
  void align() { at_ = (at_ + 7) / 8 * 8; }
  bool ok() const { return at_ <= 8 * bytes_.size(); }
  std::uint64_t bits_read() const { return at_; }

 private:
  std::string_view bytes_;
  std::uint64_t at_ = 0;
};

class BitWriter {
 public:
  // Appends the low `count` bits (0..32) of `value`.
  void write(std::uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i, ++at_) {
      if (at_ % 8 == 0) bytes_.push_back('\0');
      if (value >> i & 1) bytes_.back() = static_cast<char>(bytes_.back() | 0x80 >> (at_ % 8));
    }
  }
  // Pads with zero bits to the next whole byte from the start.
  void align() { at_ = (at_ + 7) / 8 * 8; }
  // The bytes written, the last one padded with zero bits.
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  std::uint64_t at_ = 0;
};

}  // namespace media
