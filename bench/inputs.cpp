/*
 * Builds the text benchmarks' inputs: ASCII word soup, text of two-byte characters in code page
 * 936's range, UTF-8 of three-byte CJK characters mixed with ASCII letters, and HLS playlists.
 * Each generator uses its own fixed seed, so every run gets the same bytes. Each public function
 * keeps its own map from size to text and builds a size only on its first request. Returned
 * references stay valid, because inserting into a std::map moves no existing element.
 */
#include "inputs.hpp"

#include <map>
#include <random>

namespace {

// Builds the text for `key` only when the map lacks it, stores it, and returns the stored copy.
template <typename Make>
const std::string& cached(std::map<std::size_t, std::string>& cache, std::size_t key,
                          Make make) {
  auto found = cache.find(key);
  if (found == cache.end()) found = cache.emplace(key, make(key)).first;
  return found->second;
}

std::string make_ascii(std::size_t size) {
  static const char* const kWords[] = {"segment", "http://", "example", "stream", "title",
                                       "media", "sound", "=", "\"", ".ts", "\r\n", " "};
  std::mt19937 random(1);
  std::string out;
  out.reserve(size + 16);
  while (out.size() < size) out += kWords[random() % 12];
  out.resize(size);
  return out;
}

// One two-byte character in four hundred is followed by an ASCII space; whole
// characters only, padded with spaces to `size`.
std::string make_cp936(std::size_t size) {
  std::mt19937 random(2);
  std::string out;
  out.reserve(size);
  // The 3 bytes leave room for a pair and a possible space, so no character is ever cut. For
  // example, with a size of 5 the loop stops at 4 or 3 bytes, and the rest is padded with spaces.
  while (out.size() + 3 <= size) {
    out += static_cast<char>(0xB0 + random() % 0x48);  // lead B0..F7
    out += static_cast<char>(0xA1 + random() % 0x5E);  // trail A1..FE
    if (random() % 400 == 0) out += ' ';
  }
  out.resize(size, ' ');
  return out;
}

std::string make_utf8(std::size_t size) {
  std::mt19937 random(3);
  std::string out;
  out.reserve(size + 4);
  // The last character may be added when one byte is left, so the result can run up to 2 bytes
  // over `size`.
  while (out.size() < size) {
    if (random() % 8 == 0) {
      out += static_cast<char>('a' + random() % 26);
      continue;
    }
    // The codes 0x4E00..0x9DFF all need three UTF-8 bytes, and code >> 12 is 4..9, so lead bytes
    // are E4..E9.
    const unsigned code = 0x4E00 + random() % 0x5000;  // CJK unified ideographs
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

std::string make_playlist(std::size_t segments) {
  std::string out = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n";
  for (std::size_t i = 0; i < segments; ++i)
    out += "#EXTINF:10.000,\nhttp://media.example/sound/4711/seg-" + std::to_string(i) + ".ts\n";
  return out + "#EXT-X-ENDLIST\n";
}

}  // namespace

const std::string& ascii_text(std::size_t size) {
  static std::map<std::size_t, std::string> cache;
  return cached(cache, size, make_ascii);
}

const std::string& cp936_text(std::size_t size) {
  static std::map<std::size_t, std::string> cache;
  return cached(cache, size, make_cp936);
}

const std::string& utf8_text(std::size_t size) {
  static std::map<std::size_t, std::string> cache;
  return cached(cache, size, make_utf8);
}

const std::string& playlist(int segments) {
  static std::map<std::size_t, std::string> cache;
  return cached(cache, static_cast<std::size_t>(segments), make_playlist);
}
