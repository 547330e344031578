/*
 * Writes the sound's HLS media playlist. It starts with a fixed header whose target duration comes
 * from the longest segment, then an optional key line. Next comes an #EXTINF and an address for
 * each segment in listed() order, and finally the end marker. The sound's LineKind decides how
 * each address is spelled.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/sample-service/documents.hpp"
#include "tools/sample-service/paths.hpp"

namespace sample_service {

namespace {

std::string segment_line(const Sound& sound, const std::string& host, std::size_t index) {
  switch (sound.lines) {
    case LineKind::absolute: return "http://" + host + segment_path(sound.code, index);
    case LineKind::capitals: return "HTTP://" + host + segment_path(sound.code, index, ".TS");
    case LineKind::query:
      return "http://" + host + segment_path(sound.code, index) + "?auth_key=1700000000-0-0-5f2b9c";
    // Relative lines resolve against the playlist's own directory, /hls/<code>/.
    case LineKind::relative: return std::to_string(index) + ".ts";
    case LineKind::https: return "https://" + host + segment_path(sound.code, index);
    case LineKind::refused: return std::string("http://") + kRefusedHost + segment_path(sound.code, index);
  }
  // Reached only for a value that is not one of the enumerators; it yields an empty address line.
  return {};
}

std::string extinf(double seconds) {
  char line[48];
  // Three decimals, so 2.0 becomes "#EXTINF:2.000,"; snprintf truncates rather than overflowing
  // the 48-byte buffer.
  std::snprintf(line, sizeof line, "#EXTINF:%.3f,\n", seconds);
  return line;
}

// Whole seconds, rounded up, of the longest segment; at least 1.
long target_duration(const Sound& sound) {
  // Starting at 1 keeps the target at 1 or more even with no segments; every segment counts,
  // listed or not, so 2.0 s and 2.4 s give 3.
  double longest = 1;
  for (std::size_t index = 0; index < sound.segment_count(); ++index) {
    longest = std::max(longest, sound.segment_seconds(index));
  }
  return static_cast<long>(std::ceil(longest));
}

}  // namespace

std::string playlist(const Sound& sound, const std::string& host) {
  std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" +
                     std::to_string(target_duration(sound)) + "\n#EXT-X-MEDIA-SEQUENCE:0\n";
  if (sound.key_line) {
    // Written once, before any segment line, so it applies to every segment.
    text += "#EXT-X-KEY:METHOD=AES-128,URI=\"http://" + host + key_path(sound.code) + "\"\n";
  }
  for (const std::size_t index : sound.listed()) {
    // Any discontinuity tag goes before the segment's #EXTINF, not between the #EXTINF and its
    // address.
    if (sound.discontinuity_before(index)) text += "#EXT-X-DISCONTINUITY\n";
    text += extinf(sound.segment_seconds(index));
    text += segment_line(sound, host, index) + "\n";
  }
  return text + "#EXT-X-ENDLIST\n";
}

}  // namespace sample_service
