#include "tools/sample-service/synth.hpp"

namespace sample_service {

namespace {

// The splitmix64 finaliser: a cheap, well-spread 64-bit mix.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

constexpr char kSyncByte = 0x47;

}  // namespace

// Byte p of a segment is byte (p mod 8) of mix(key ^ p / 8), key derived from the segment.
void synth_fill(std::uint64_t segment, std::uint64_t offset, char* out, std::size_t size) {
  const std::uint64_t key = mix(segment);
  std::uint64_t word = mix(key ^ (offset >> 3));
  for (std::size_t k = 0; k < size; ++k) {
    const std::uint64_t p = offset + k;
    if (k > 0 && (p & 7) == 0) word = mix(key ^ (p >> 3));
    out[k] = static_cast<char>(word >> (8 * (p & 7)));
    if (p == 0 && out[k] == kSyncByte) out[k] = kSyncByte - 1;
  }
}

}  // namespace sample_service
