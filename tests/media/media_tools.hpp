// What the media tests share: the fixtures, a converter run, hand-made transport packets,
// and the ffmpeg tools that judge a written file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "media/ts_to_m4a.hpp"

namespace media_test {

// The bytes of tests/media/fixtures/`name`; empty (and the test failed) when it is missing.
std::string fixture(const std::string& name);

struct Converted {
  media::ConvertResult result;
  std::string file;
};

// `ts` converted with `tags`, fed in pieces of `piece` bytes (0: all at once).
Converted convert(std::string_view ts, const media::M4aTags& tags = {}, std::size_t piece = 0);

// One 188-byte packet: the header, `payload` (at most 184 bytes) placed after an
// adaptation field that fills the rest.
std::string ts_packet(std::uint16_t pid, bool unit_start, std::uint8_t counter, std::string_view payload);
// A table section (table_id, the long header with version 0 current, `body`, its CRC),
// behind a pointer field of 0: the payload of a unit-start packet.
std::string psi_payload(std::uint8_t table_id, std::uint16_t id, std::string_view body);

struct ToolRun {
  int status = -1;  // the exit status; -1 when the tool did not run or end within a minute
  std::string out;
  std::string err;
};
// Whether `tool` is on the PATH.
bool have_tool(const std::string& tool);
// Runs `tool` (looked up on the PATH) with `arguments`.
ToolRun run_tool(const std::string& tool, const std::vector<std::string>& arguments);

// "size md5" of each audio frame ffmpeg reads from the file at `path`: ADTS headers of a
// transport stream are stripped first, so its frames compare with an M4A file's.
std::vector<std::string> frame_hashes(const std::string& path);

// The segments of a stream an HLS packager cut, in order: each starts with its tables (PIDs
// below 0x20). Whole 188-byte packets only; empty for an empty stream.
std::vector<std::string> segments_of(const std::string& ts);

}  // namespace media_test
