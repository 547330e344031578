// Transport packets cut from a byte stream in any pieces, through cut packets and bytes
// out of step; packet headers; the program tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/psi.hpp"
#include "media/ts_packets.hpp"
#include "tests/media/media_tools.hpp"

namespace {

using media::Damage;
using media::Fault;
using media_test::ts_packet;

struct Read {
  std::vector<std::string> packets;
  Damage damage;
};

// Feeds `stream` in pieces of `piece` bytes and collects each packet the reader hands on, with the
// damage it records.
Read read(const std::string& stream, std::size_t piece) {
  Read out;
  media::TsPacketReader reader([&](std::string_view packet) { out.packets.emplace_back(packet); }, out.damage);
  for (std::size_t at = 0; at < stream.size(); at += piece) reader.feed(std::string_view(stream).substr(at, piece));
  reader.finish();
  return out;
}

TEST(TsPacketReader, FindsThePacketsThroughDamageWhateverThePieces) {
  const std::string a = ts_packet(0x100, true, 0, "a"), b = ts_packet(0x100, false, 1, "b"),
                    c = ts_packet(0x100, false, 2, "c");
  struct Case {
    const char* name;
    std::string stream;
    std::vector<std::string> packets;
    std::uint32_t faults;
  };
  // Each damaged case counts one fault. 'G' is 0x47, the sync byte, so "GET" and "G\x47zz" begin
  // with false syncs.
  const std::vector<Case> cases = {
      {"whole packets", a + b + c, {a, b, c}, 0},
      {"bytes before the first", "GET / junk" + a + b, {a, b}, 1},
      {"a packet cut short in the middle", a + b.substr(0, 100) + c, {a, c}, 1},
      {"a sync byte inside the bytes out of step", a + "G\x47zz" + b + c, {a, b, c}, 1},
      {"a cut tail", a + b + c.substr(0, 50), {a, b}, 1},
      {"a page of text", std::string(20, '\n') + "<html>Gone</html>", {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cuts fall inside, on and one past packet boundaries: 188 is one packet, 189 one more,
    // and 377 is 2 × 188 + 1.
    for (std::size_t piece : {1, 100, 188, 189, 377, 65536}) {
      SCOPED_TRACE(piece);
      const Read out = read(c.stream, piece);
      EXPECT_EQ(out.packets, c.packets);
      EXPECT_EQ(out.damage.count, c.faults);
      if (c.faults) {
        EXPECT_EQ(out.damage.first, Fault::lost_sync);
      }
    }
  }
}

TEST(TsPacket, ReadsTheHeaderAndFindsThePayloadPastTheAdaptationField) {
  // A 7-byte payload leaves a 177-byte adaptation field for the parser to skip.
  const std::string bytes = ts_packet(0x1FF, true, 9, "payload");  // the payload points in
  const auto packet = media::parse_ts_packet(bytes);
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->pid, 0x1FF);
  EXPECT_TRUE(packet->unit_start);
  EXPECT_EQ(packet->continuity, 9);
  EXPECT_EQ(packet->payload, "payload");

  std::string overlong = ts_packet(0x100, false, 0, "x");
  // Byte 4 is the adaptation length; after the header only 184 bytes remain, including that length
  // byte, so 184 cannot fit.
  overlong[4] = static_cast<char>(184);  // an adaptation field longer than the packet
  EXPECT_FALSE(media::parse_ts_packet(overlong));
  std::string flagged = ts_packet(0x100, false, 0, "x");
  flagged[1] = static_cast<char>(flagged[1] | 0x80);  // the transport error indicator
  EXPECT_FALSE(media::parse_ts_packet(flagged));
}

TEST(ProgramTables, FollowThePatToThePmtsAacStream) {
  media::SectionReader pat_reader, pmt_reader;
  // Two PAT entries: program 0 to PID 0x10, then program 1 to PID 0x1000 (the 0xF000 word masked
  // to 13 bits).
  const std::string pat = ts_packet(0, true, 0, media_test::psi_payload(0x00, 1, std::string("\x00\x00\xE0\x10\x00\x01\xF0\x00", 8)));
  const auto pat_section = pat_reader.add(*media::parse_ts_packet(pat));
  ASSERT_TRUE(pat_section);
  EXPECT_EQ(media::read_pat(*pat_section), 0x1000);  // the network entry skipped

  // A PMT listing MP2 audio, then AAC; long enough (with descriptors) to span two packets.
  std::string streams = std::string("\xE1\x00\xF0\x00", 4) + std::string("\x03\xE1\x01\xF0\x00", 5) +
                        std::string("\x0F\xE1\x02\xF0\xC8", 5) + std::string(200, '\x05');
  // The body is 214 bytes: PCR PID and program info, the MP2 entry, and the AAC entry with 200
  // bytes of descriptors (0xC8). With its headers, CRC and pointer field that makes 227 bytes, so
  // the section needs a second packet and the first add returns nothing.
  const std::string section = media_test::psi_payload(0x02, 1, streams);
  const std::string first = ts_packet(0x1000, true, 0, section.substr(0, 184));
  const std::string second = ts_packet(0x1000, false, 1, section.substr(184));
  EXPECT_FALSE(pmt_reader.add(*media::parse_ts_packet(first)));
  const auto pmt_section = pmt_reader.add(*media::parse_ts_packet(second));
  ASSERT_TRUE(pmt_section);
  const auto pmt = media::read_pmt(*pmt_section);
  ASSERT_TRUE(pmt);
  EXPECT_EQ(pmt->aac_pid, 0x102);
  EXPECT_TRUE(pmt->other_audio);

  std::string corrupt = pat;
  // The 21-byte payload starts at 167, so byte 183 is the last body byte of the section; flipping
  // its low bit leaves the stored CRC wrong.
  corrupt[183] = static_cast<char>(corrupt[183] ^ 1);  // in the section: its CRC fails
  EXPECT_FALSE(media::SectionReader().add(*media::parse_ts_packet(corrupt)));
}

}  // namespace
