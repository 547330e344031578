// The silent frame that fills a gap: for every channel layout and profile it is made for,
// ffmpeg decodes it strictly to zeros, 1024 samples a channel.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "media/silence.hpp"
#include "tests/media/media_tools.hpp"
#include "tests/support/test_directory.hpp"

namespace {

// `frame` behind an ADTS header of `format`, `count` times.
std::string adts_stream(const media::AacFormat& format, const std::string& frame, int count) {
  // No CRC (0xF1), and the profile field is object_type - 1. The 13-bit frame length includes the
  // 7 header bytes, the buffer fullness is all ones, and 0xFC marks one raw block.
  const std::size_t length = 7 + frame.size();
  const unsigned char header[7] = {
      0xFF, 0xF1,
      static_cast<unsigned char>((format.object_type - 1) << 6 | format.sampling_index << 2 | format.channel_config >> 2),
      static_cast<unsigned char>((format.channel_config & 3) << 6 | length >> 11),
      static_cast<unsigned char>(length >> 3 & 0xFF),
      static_cast<unsigned char>((length & 7) << 5 | 0x1F),
      0xFC};
  std::string stream;
  for (int i = 0; i < count; ++i) stream += std::string(reinterpret_cast<const char*>(header), 7) + frame;
  return stream;
}

// Runs object types 1, 2 and 4 with channel configurations 1 to 7, all at sampling index 4. A
// missing ffmpeg fails the test rather than skipping it.
TEST(SilentFrame, DecodesToZerosInEveryLayoutAndProfile) {
  if (!media_test::have_tool("ffmpeg")) FAIL() << "ffmpeg decodes the frames: scripts/install-deps.sh native installs it";
  const std::filesystem::path directory = fresh_test_directory("silence-");
  for (const std::uint8_t object_type : {1, 2, 4}) {
    for (std::uint8_t config = 1; config <= 7; ++config) {
      SCOPED_TRACE("object type " + std::to_string(object_type) + ", channel configuration " + std::to_string(config));
      const media::AacFormat format{object_type, 4, config, {}};  // 44100 Hz
      const std::string frame = media::silent_frame(format);
      ASSERT_FALSE(frame.empty());
      const std::string path = (directory / "silence.aac").string();
      // The temporary stream closes at the end of this statement, so the file is complete before
      // ffmpeg opens it. The same path is overwritten for each case.
      std::ofstream(path, std::ios::binary) << adts_stream(format, frame, 10);
      // -xerror makes any decoding error end ffmpeg with a failure; the output is raw 16-bit PCM.
      const auto run = media_test::run_tool("ffmpeg", {"-v", "error", "-xerror", "-f", "aac", "-i", path, "-f", "s16le", "-"});
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err, "");
      // 10 frames × 1024 samples × channels × 2 bytes: 40960 for configuration 2.
      EXPECT_EQ(run.out.size(), 10u * 1024 * media::channel_count(config) * 2);
      EXPECT_EQ(run.out.find_first_not_of('\0'), std::string::npos) << "not silence";
    }
  }
  std::filesystem::remove_all(directory);
  // Object type 3 and configuration 0 get an empty frame.
  EXPECT_EQ(media::silent_frame({3, 4, 2, {}}), "") << "SSR: not made";
  EXPECT_EQ(media::silent_frame({2, 4, 0, {}}), "") << "a layout inside the frames: not made";
}

}  // namespace
