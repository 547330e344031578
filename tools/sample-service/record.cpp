/*
 * Builds the JSON bodies the service returns for a sound's detail lookup and for its not-found and
 * forbidden cases. detail_record assembles one fixed-layout object from the sound's code, title,
 * total duration and a cover address on the given host. It also adds a source field whose escaping
 * depends on the sound's record kind, and the remaining fields are constant text.
 */
#include <cstdio>

#include "tools/sample-service/documents.hpp"
#include "tools/sample-service/paths.hpp"

namespace sample_service {

namespace {

// A JSON string literal; writes "\/" for "/" as the service's JSON writer does.
std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '/': out += "\\/"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string source_field(const Sound& sound, const std::string& host) {
  const std::string address = "http://" + host + playlist_path(sound.code);
  switch (sound.record) {
    // escaped_source writes the address with every slash escaped as "\/", plain_source writes the
    // same address unescaped, and no_source leaves the field out entirely.
    case RecordKind::escaped_source: return ",\"source\":" + json_string(address);
    case RecordKind::plain_source: return ",\"source\":\"" + address + "\"";
    case RecordKind::no_source: break;
  }
  return {};
}

long long duration_ms(const Sound& sound) {
  double seconds = 0;
  for (std::size_t index = 0; index < sound.segment_count(); ++index) {
    seconds += sound.segment_seconds(index);
  }
  // Segment lengths are summed in seconds and rounded to the nearest millisecond, halves up. For
  // example, segments of 2.25 s and 0.5 s give 2750.
  return static_cast<long long>(seconds * 1000 + 0.5);
}

}  // namespace

std::string detail_record(const Sound& sound, const std::string& host) {
  return "{\"success\":true,\"code\":0,\"info\":{\"sound\":{"
         "\"id\":" + json_string(sound.code) +
         ",\"soundstr\":" + json_string(sound.title) +
         ",\"intro\":" + json_string("<p>雨夜里录下的一段旋律。</p>") +
         ",\"user_id\":346286,\"username\":" + json_string("河边的录音师") +
         ",\"duration\":" + std::to_string(duration_ms(sound)) +
         ",\"front_cover\":" + json_string("http://" + host + "/covers/" + sound.code + ".jpg") +
         source_field(sound, host) +
         ",\"tags\":[" + json_string("钢琴") + "," + json_string("雨声") + "]"
         ",\"create_time\":\"2023-05-04 21:13:08\"}}}";
}

std::string missing_record() {
  // Failures keep the same success/code/info shape, with info holding a message string in place of
  // an object.
  return "{\"success\":false,\"code\":404,\"info\":\"声音不存在\"}";
}

std::string forbidden_record() {
  return "{\"success\":false,\"code\":403,\"info\":\"非法请求\"}";
}

}  // namespace sample_service
