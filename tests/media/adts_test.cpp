// ADTS headers, the config an MP4 reader gets from them, and the splitter's framing of a
// stream fed in pieces, through bad bytes and gaps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/adts.hpp"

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
  EXPECT_EQ(media::audio_specific_config({2, 4, 2}), "\x12\x10");  // LC, 44.1 kHz, stereo
  EXPECT_EQ(media::audio_specific_config({2, 7, 1}), "\x13\x88");  // LC, 22.05 kHz, mono
  EXPECT_EQ(media::audio_specific_config({1, 3, 6}), "\x09\xB0");  // Main, 48 kHz, 5.1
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
