// Big-endian numbers in byte strings, as transport streams and MP4 boxes store them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace media {

// The byte at `at` as 0..255; `at` must be inside `bytes`.
inline std::uint32_t byte_at(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

// The `width` bytes (1..8) from `at`, most significant first; they must be inside `bytes`.
inline std::uint64_t read_be(std::string_view bytes, std::size_t at, int width) {
  std::uint64_t value = 0;
  for (int i = 0; i < width; ++i) value = value << 8 | byte_at(bytes, at + i);
  return value;
}

// Appends the low `width` bytes (1..8) of `value`, most significant first.
inline void append_be(std::string& out, std::uint64_t value, int width) {
  for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
    out.push_back(static_cast<char>(value >> shift & 0xFF));
}

// Overwrites `width` bytes at `at` (which must exist) with `value`, most significant first.
inline void put_be(std::string& out, std::size_t at, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i)
    out[at + i] = static_cast<char>(value >> (8 * (width - 1 - i)) & 0xFF);
}

}  // namespace media
