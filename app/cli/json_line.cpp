/*
 * Builds JSON text by hand. Every string goes through json_string(), which escapes byte by byte,
 * and json_line() joins a sound's fields in a fixed order.
 */
#include "app/cli/json_line.hpp"

namespace {

// The escape of a character that JSON doesn't allow as it stands; empty when it does.
std::string escape(char c) {
  switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
  }
  // Only bytes 0x00 to 0x1F are left to escape here; 0x7F and every byte from 0x80 up (UTF-8) pass
  // as they are.
  if (static_cast<unsigned char>(c) >= 0x20) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  return std::string("\\u00") + kHex[(c >> 4) & 0xF] + kHex[c & 0xF];
}

}  // namespace

std::string json_string(std::string_view text) {
  std::string json = "\"";
  for (char c : text) {
    const std::string escaped = escape(c);
    if (escaped.empty()) json += c;
    else json += escaped;
  }
  return json + "\"";
}

std::string json_line(const ResolvedSound& sound) {
  std::string line = "{\"code\":" + json_string(sound.code) +
                     ",\"title\":" + json_string(sound.title) +
                     ",\"file\":" + json_string(sound.file) + ",\"segments\":[";
  // Commas go only between segments, so an empty list gives [].
  for (std::size_t i = 0; i < sound.segments.size(); ++i) {
    if (i > 0) line += ',';
    line += json_string(sound.segments[i]);
  }
  return line + "]}\n";
}

std::string skipped_json_line(std::string_view code) {
  return "{\"code\":" + json_string(code) + ",\"skipped\":true}\n";
}
