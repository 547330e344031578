/*
 * Shared helpers for the media tests: fixtures read from the folder named by MEDIA_FIXTURES, a
 * converter run fed in pieces, and hand-built transport packets and table sections with their CRC.
 * Tools are found by walking PATH, and run_tool collects a child's stdout until it ends or the
 * patience runs out, then its status and stderr. frame_hashes builds on run_tool to read ffmpeg's
 * framemd5 lines. segments_of cuts a transport stream at the packets that carry tables.
 */
#include "tests/media/media_tools.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/child_process.hpp"
#include "tests/support/patience.hpp"

namespace media_test {

namespace {

// Splits PATH at ':' and returns the first folder's entry named `tool` that exists; it checks
// existence only. Returns empty when PATH is unset or nothing matches.
std::string find_on_path(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const auto candidate = std::filesystem::path(folder) / tool;
    if (std::filesystem::exists(candidate)) return candidate.string();
  }
  return "";
}

// CRC-32 as MPEG-2 table sections use it: polynomial 0x04C11DB7 taken most significant bit first,
// starting from all ones, with no final inversion.
std::uint32_t section_crc(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (unsigned char byte : bytes) {
    crc ^= static_cast<std::uint32_t>(byte) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000 ? crc << 1 ^ 0x04C11DB7 : crc << 1;
  }
  return crc;
}

// Writes the low `width` bytes of `value`, most significant first: 0x1234 at width 2 gives 0x12
// then 0x34.
void append_be(std::string& out, std::uint64_t value, int width) {
  for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

}  // namespace

// A file that cannot be opened yields an empty string, since nothing is read from the failed
// stream.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(MEDIA_FIXTURES) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << "fixture missing: " << name;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Piece 0 becomes size + 1, so the whole stream goes in one feed; an empty stream gets no feed,
// only finish. The output is read after finish, so it includes whatever finish wrote.
Converted convert(std::string_view ts, const media::M4aTags& tags, std::size_t piece) {
  media::StringOutput out;
  media::TsToM4aConverter converter(out, tags);
  if (piece == 0) piece = ts.size() + 1;
  for (std::size_t at = 0; at < ts.size(); at += piece) converter.feed(ts.substr(at, piece));
  Converted converted{converter.finish(), ""};
  converted.file = out.bytes();
  return converted;
}

// Header: sync 0x47, the unit start bit 0x4000 or'd with the PID, then control 0x30 (adaptation
// field and payload) or 0x10 (payload only), plus the 4-bit counter. For a 1-byte payload, fill is
// 183: a length byte of 182, a flags byte of 0 and 181 bytes of 0xFF stuffing. A fill of 1 is the
// length byte 0 alone.
std::string ts_packet(std::uint16_t pid, bool unit_start, std::uint8_t counter, std::string_view payload) {
  std::string packet;
  append_be(packet, 0x47, 1);
  append_be(packet, (unit_start ? 0x4000 : 0) | pid, 2);
  const std::size_t fill = 184 - payload.size();
  append_be(packet, (fill ? 0x30 : 0x10) | (counter & 0x0F), 1);
  if (fill) {
    append_be(packet, fill - 1, 1);
    if (fill > 1) packet += '\0' + std::string(fill - 2, '\xFF');
  }
  return packet.append(payload);
}

// The length field carries the syntax and reserved bits (0xB000). The length counts what follows
// it: 5 header bytes, the body and the 4-byte CRC. The CRC covers everything from table_id on, and
// the leading zero is the pointer field.
std::string psi_payload(std::uint8_t table_id, std::uint16_t id, std::string_view body) {
  std::string section;
  append_be(section, table_id, 1);
  append_be(section, 0xB000 | (5 + body.size() + 4), 2);
  append_be(section, id, 2);
  append_be(section, 0xC1, 1);  // version 0, current
  append_be(section, 0, 2);     // section 0 of 0
  section.append(body);
  append_be(section, section_crc(section), 4);
  return std::string(1, '\0') + section;
}

bool have_tool(const std::string& tool) { return !find_on_path(tool).empty(); }

// The status stays -1 when the tool is not found, does not end in time, or ends by a signal,
// because only WIFEXITED sets it. Output is read until read_output gives nothing or the deadline
// passes; stderr is read after the wait.
ToolRun run_tool(const std::string& tool, const std::vector<std::string>& arguments) {
  ToolRun run;
  const std::string program = find_on_path(tool);
  if (program.empty()) return run;
  test_support::ChildProcess child(program, arguments);
  // Everything the tool prints, to its end: a tool slowed by a loaded machine is waited
  // for; only a hang reaches the tests' patience.
  const auto deadline = std::chrono::steady_clock::now() + test_support::kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto piece = child.read_output(test_support::kPatience);
    if (!piece) break;
    run.out += *piece;
  }
  const auto status = child.wait(test_support::kPatience);
  if (status && WIFEXITED(*status)) run.status = WEXITSTATUS(*status);
  run.err = child.read_stderr();
  return run;
}

// Logs errors only, maps the audio streams, and copies without decoding; for .ts input,
// aac_adtstoasc strips the ADTS headers. Output is framemd5 on stdout.
std::vector<std::string> frame_hashes(const std::string& path) {
  std::vector<std::string> arguments = {"-v", "error", "-i", path, "-map", "0:a", "-c", "copy"};
  if (path.ends_with(".ts")) arguments.insert(arguments.end(), {"-bsf:a", "aac_adtstoasc"});
  arguments.insert(arguments.end(), {"-f", "framemd5", "-"});
  const ToolRun run = run_tool("ffmpeg", arguments);
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> hashes;
  std::stringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    // Lines starting with '#' are framemd5's header lines.
    if (line.empty() || line[0] == '#') continue;
    // stream, dts, pts, duration, size, hash, then any side data: keep size and hash
    std::stringstream fields(line);
    std::vector<std::string> field;
    for (std::string piece; field.size() < 6 && std::getline(fields, piece, ',');) field.push_back(piece);
    // Lines with fewer than six fields are dropped; size and hash are kept joined by a comma.
    if (field.size() == 6) hashes.push_back(field[4] + "," + field[5]);
  }
  return hashes;
}

// Trailing bytes short of a whole packet are ignored.
std::vector<std::string> segments_of(const std::string& ts) {
  std::vector<std::string> segments;
  bool in_tables = false;
  for (std::size_t at = 0; at + 188 <= ts.size(); at += 188) {
    // A table packet has a PID below 0x20: the top 5 PID bits in byte 1 are zero and the low byte
    // is below 0x20.
    const bool table = (ts[at + 1] & 0x1F) == 0 && static_cast<unsigned char>(ts[at + 2]) < 0x20;
    // A segment opens at the first packet and at each table packet that follows a non-table one,
    // so adjacent table packets share a segment. For example, packets T T A A T A give [T T A A]
    // and [T A].
    if (segments.empty() || (table && !in_tables)) segments.emplace_back();
    in_tables = table;
    segments.back().append(ts, at, 188);
  }
  return segments;
}

}  // namespace media_test
