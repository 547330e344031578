// ADTS headers, the config an MP4 reader gets from them, and the splitter's framing of a
// stream fed in pieces, through bad bytes and gaps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/adts.hpp"
#include "media/program_config.hpp"

namespace {

using media::AdtsHeader;
using media::AdtsSplitter;
using media::Damage;
using media::Fault;

// An ADTS frame: profile LC, `sampling_index`, `channels`, `raw` after the header, with a
// CRC field (two bytes 0xAB) when `crc`.
std::string frame(std::string raw, int sampling_index = 4, int channels = 2, bool crc = false) {
  const std::size_t length = raw.size() + (crc ? 9 : 7);
  std::string header = {'\xFF', static_cast<char>(crc ? 0xF0 : 0xF1),
                        static_cast<char>(1 << 6 | sampling_index << 2 | channels >> 2),
                        static_cast<char>((channels & 3) << 6 | length >> 11),
                        static_cast<char>(length >> 3 & 0xFF),
                        static_cast<char>((length & 7) << 5 | 0x1F), '\xFC'};
  if (crc) header += "\xAB\xAB";
  return header + raw;
}

// An ADTS frame of several raw data blocks, each followed by a CRC field (0xCDCD), its
// header listing where each block after the first starts; without `crc`, none of that.
std::string blocks_frame(const std::vector<std::string>& blocks, bool crc = true) {
  std::string positions, data;
  for (const std::string& block : blocks) {
    if (!data.empty()) positions += {static_cast<char>(data.size() >> 8), static_cast<char>(data.size() & 0xFF)};
    data += block + (crc ? "\xCD\xCD" : "");
  }
  std::string framed = frame(crc ? positions + "\xCD\xCD" + data : data, 4, 2, false);
  const std::size_t length = framed.size();
  framed[1] = static_cast<char>(crc ? 0xF0 : 0xF1);
  framed[6] = static_cast<char>(0xFC | (blocks.size() - 1));
  EXPECT_EQ(length, (static_cast<unsigned char>(framed[3]) & 3u) << 11 | static_cast<unsigned char>(framed[4]) << 3 |
                        static_cast<unsigned char>(framed[5]) >> 5);
  return framed;
}

TEST(AdtsHeader, ReadsTheFieldsOrRefuses) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
    std::uint32_t length, header_length, rate, channels;
  };
  std::string reserved_rate = frame("abc"), layer_one = frame("abc"), empty = frame("");
  reserved_rate[2] = static_cast<char>(1 << 6 | 13 << 2);
  layer_one[1] = '\xF3';
  const std::vector<Case> cases = {
      {"stereo 44.1 kHz", frame("abcd"), true, 11, 7, 44100, 2},
      {"mono 22.05 kHz with CRC", frame("abcd", 7, 1, true), true, 13, 9, 22050, 1},
      {"7.1 at 96 kHz", frame("x", 0, 7), true, 8, 7, 96000, 8},
      {"no sync word", "\xFF\x01" + frame("abcd").substr(2), false, 0, 0, 0, 0},
      {"layer not 0", layer_one, false, 0, 0, 0, 0},
      {"reserved sampling index", reserved_rate, false, 0, 0, 0, 0},
      {"no bytes after the header", empty, false, 0, 0, 0, 0},
      {"cut short", frame("abcd").substr(0, 6), false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto header = media::parse_adts_header(c.bytes);
    ASSERT_EQ(header.has_value(), c.valid);
    if (!header) continue;
    EXPECT_EQ(header->frame_length, c.length);
    EXPECT_EQ(header->header_length(), c.header_length);
    EXPECT_EQ(media::sample_rate(header->format.sampling_index), c.rate);
    EXPECT_EQ(media::channel_count(header->format.channel_config), c.channels);
    EXPECT_EQ(header->format.object_type, 2);
  }
}

TEST(AdtsHeader, AudioSpecificConfigPacksObjectTypeRateAndChannels) {
  EXPECT_EQ(media::audio_specific_config({2, 4, 2, {}}), "\x12\x10");  // LC, 44.1 kHz, stereo
  EXPECT_EQ(media::audio_specific_config({2, 7, 1, {}}), "\x13\x88");  // LC, 22.05 kHz, mono
  EXPECT_EQ(media::audio_specific_config({1, 3, 6, {}}), "\x09\xB0");  // Main, 48 kHz, 5.1
}

struct Split {
  std::vector<std::string> frames;
  Damage damage;
};

// `stream` through a splitter in pieces of `piece` bytes, with a gap before each offset
// of `gaps`.
Split split(const std::string& stream, std::size_t piece, std::vector<std::size_t> gaps = {}) {
  Split out;
  AdtsSplitter splitter(
      [&](const AdtsHeader&, std::string_view raw) {
        out.frames.emplace_back(raw);
        return true;
      },
      out.damage);
  std::size_t at = 0;
  for (std::size_t gap : gaps) {
    for (; at < gap; at += std::min(piece, gap - at)) splitter.feed(std::string_view(stream).substr(at, std::min(piece, gap - at)));
    splitter.gap();
  }
  for (; at < stream.size(); at += piece) splitter.feed(std::string_view(stream).substr(at, piece));
  splitter.finish();
  return out;
}

TEST(AdtsSplitter, SameFramesWhateverThePieces) {
  const std::string stream = frame("first") + frame("second", 4, 2, true) + frame(std::string(300, 'x'));
  for (std::size_t piece : {1, 2, 7, 64, 1000}) {
    SCOPED_TRACE(piece);
    const Split out = split(stream, piece);
    EXPECT_EQ(out.frames, (std::vector<std::string>{"first", "second", std::string(300, 'x')}));
    EXPECT_FALSE(out.damage.any());
  }
}

TEST(AdtsSplitter, SkipsBadBytesToTheNextConfirmedFrame) {
  struct Case {
    const char* name;
    std::string stream;
    std::vector<std::string> frames;
    Fault fault;
    std::uint64_t skipped;
  };
  const std::string a = frame("aaaa"), b = frame("bbbb"), c = frame("cccc");
  std::string broken_sync = b;
  broken_sync[1] = 0;
  const std::vector<Case> cases = {
      {"garbage before the first frame", "junk" + a + b, {"aaaa", "bbbb"}, Fault::bad_adts_header, 4},
      {"a false sync word between frames", a + "\xFF\xF1zz" + b + c, {"aaaa", "bbbb", "cccc"},
       Fault::bad_adts_header, 4},
      {"a broken sync word costs its frame and the one before", a + a + broken_sync + c,
       {"aaaa", "cccc"}, Fault::bad_adts_header, 22},
      {"a frame cut short at the end", a + b.substr(0, 9), {"aaaa"}, Fault::cut_frame, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t piece : {1, 5, 4096}) {
      const Split out = split(c.stream, piece);
      EXPECT_EQ(out.frames, c.frames);
      EXPECT_EQ(out.damage.first, c.fault);
      EXPECT_EQ(out.damage.audio_bytes_skipped, c.skipped);
    }
  }
}

TEST(AdtsSplitter, AGapDropsTheFrameItCutsAndResyncsWithoutAFaultOfItsOwn) {
  const std::string a = frame("aaaa"), b = frame("bbbb"), c = frame("cccc");
  // The gap falls inside b: its head is dropped, the tail before c is skipped.
  const std::string stream = a + b.substr(0, 5) + b.substr(5) + c;
  const Split out = split(stream, 3, {a.size() + 5});
  EXPECT_EQ(out.frames, (std::vector<std::string>{"aaaa", "cccc"}));
  EXPECT_FALSE(out.damage.any());  // the gap's own fault is the caller's to note
  EXPECT_EQ(out.damage.audio_bytes_skipped, b.size());
}

TEST(AdtsSplitter, HandsOnEachRawBlockOfAFrame) {
  struct Case {
    const char* name;
    std::string stream;
    std::vector<std::string> frames;
    Fault fault, refused;
  };
  std::string misplaced = blocks_frame({"one", "two"});
  misplaced[8] = '\x40';  // the second block said to start past the frame's end
  const std::vector<Case> cases = {
      {"three blocks with CRC", blocks_frame({"one", "two", "three"}) + frame("four"), {"one", "two", "three", "four"},
       Fault::none, Fault::none},
      {"blocks where the header does not put them", misplaced + frame("four"), {"four"}, Fault::bad_adts_header,
       Fault::none},
      {"two blocks without CRC: no bounds", blocks_frame({"one", "two"}, false) + frame("four"), {"four"},
       Fault::unbounded_raw_blocks, Fault::unbounded_raw_blocks},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t piece : {1, 4096}) {
      const Split out = split(c.stream, piece);
      EXPECT_EQ(out.frames, c.frames);
      EXPECT_EQ(out.damage.first, c.fault);
      EXPECT_EQ(out.damage.refused, c.refused);
      EXPECT_EQ(out.damage.audio_bytes_skipped, c.frames.size() == 4 ? 0 : c.stream.size() - frame("four").size());
    }
  }
}

// The raw data block ffmpeg's encoder starts a quad stream with: a program config element
// (one front pair, one back pair; "Lavc59.37.100" as its comment), then a fill element.
const std::string kQuadBlock = std::string("\xA0\xA0\x80\x80\x04\x22\x0D", 7) + "Lavc59.37.100" + "\xDE\x02";
// The element as an AudioSpecificConfig carries it (ffmpeg's own remux gives these bytes).
const std::string kQuadConfig = std::string("\x05\x04\x04\x00\x21\x10\x0D", 7) + "Lavc59.37.100";

TEST(ProgramConfig, ReadFromTheBlockAsTheAudioSpecificConfigCarriesIt) {
  const auto leading = media::leading_program_config(kQuadBlock);
  ASSERT_TRUE(leading);
  EXPECT_EQ(leading->config, kQuadConfig);
  EXPECT_EQ(leading->block_bytes, 20u);
  EXPECT_EQ(media::program_config_channels(kQuadConfig), 4u);
  const media::AacFormat quad{2, 4, 0, kQuadConfig};
  EXPECT_EQ(media::audio_specific_config(quad), std::string("\x12\x00", 2) + kQuadConfig);
  EXPECT_EQ(media::channel_count(quad), 4u);

  EXPECT_FALSE(media::leading_program_config(kQuadBlock.substr(0, 12))) << "its comment cut short";
  EXPECT_FALSE(media::leading_program_config("\x21\x10" "abc")) << "a block that starts with a channel pair";
  EXPECT_EQ(media::program_config_channels(""), 0u);
}

TEST(AdtsSplitter, ChannelConfigurationZeroTakesItsLayoutFromTheFrames) {
  Damage damage;
  std::vector<std::pair<std::string, std::string>> frames;  // raw block, program config
  AdtsSplitter splitter(
      [&](const AdtsHeader& header, std::string_view raw) {
        frames.emplace_back(raw, header.format.program_config);
        return true;
      },
      damage);
  // Before any layout, with one (taken out of the block), and after it.
  splitter.feed(frame("early", 4, 0) + frame(kQuadBlock, 4, 0) + frame("later", 4, 0) + frame("end", 4, 0));
  splitter.finish();
  EXPECT_EQ(frames, (std::vector<std::pair<std::string, std::string>>{
                        {"\xDE\x02", kQuadConfig}, {"later", kQuadConfig}, {"end", kQuadConfig}}));
  EXPECT_EQ(damage.first, Fault::no_channel_layout);
  EXPECT_EQ(damage.refused, Fault::no_channel_layout);
  EXPECT_EQ(damage.audio_bytes_skipped, 5u);
}

TEST(AdtsSplitter, AHandlerThatRefusesStopsItForGood) {
  const std::string stream = frame("aaaa") + frame("bbbb") + frame("cccc");
  Damage damage;
  int calls = 0;
  AdtsSplitter splitter([&](const AdtsHeader&, std::string_view) { return ++calls < 2; }, damage);
  splitter.feed(stream);
  splitter.finish();
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(splitter.stopped());
}

}  // namespace
