// The M4A writer's file layout: the boxes before and after the frames, the tags, the
// 64-bit forms past 4 GiB, and a failing output.
#include <gtest/gtest.h>

#include <string>

#include "media/m4a_writer.hpp"
#include "tests/fuzz/mp4_check.hpp"
#include "tests/media/full_output.hpp"

namespace {

using media::M4aTags;
using media::M4aWriter;

// The one format every writer here is given: object type 2, sampling index 4, channel
// configuration 2, no program config.
const media::AacFormat kStereo44100{2, 4, 2, {}};

// Writes `frames` frames, frame i being 100 + i % 7 bytes of the byte value i, and expects every
// step to succeed. The writer's own byte count must equal what reached the output.
std::string write(const M4aTags& tags, int frames) {
  media::StringOutput out;
  M4aWriter writer(out, tags);
  EXPECT_TRUE(writer.begin(kStereo44100));
  for (int i = 0; i < frames; ++i) EXPECT_TRUE(writer.add_frame(std::string(100 + i % 7, static_cast<char>(i))));
  EXPECT_TRUE(writer.finish({}));
  EXPECT_EQ(writer.bytes_written(), out.bytes().size());
  return out.bytes();
}

// The counts sit around 64, the frames per chunk the co64 test below relies on. The layout is ftyp
// at 0 (28 bytes), free at 28 (8 bytes), the mdat header at 36, frames from 44, then moov. For 1
// frame of 100 bytes: the mdat size is 108 and "moov" is found at 148, after moov's own 4-byte
// size.
TEST(M4aWriter, FtypFreeAndMdatThenTheFramesThenTheMoov) {
  for (int frames : {1, 63, 64, 65, 200}) {
    SCOPED_TRACE(frames);
    const std::string file = write({"Title", "tavro-dl 1.0.0", "https://example.org/s/1"}, frames);
    EXPECT_EQ(mp4_check::check_m4a(file), "");
    EXPECT_EQ(file.substr(0, 28), std::string("\0\0\0\x1C" "ftypM4A \0\0\x02\0M4A mp42isom", 28));
    EXPECT_EQ(file.substr(28, 8), std::string("\0\0\0\x08" "free", 8));
    EXPECT_EQ(file.substr(40, 4), "mdat");
    std::size_t frame_bytes = 0;
    for (int i = 0; i < frames; ++i) frame_bytes += 100 + i % 7;
    EXPECT_EQ(mp4_check::be(file, 36, 4), 8 + frame_bytes);
    EXPECT_EQ(file.find("moov"), 44 + frame_bytes + 4);
  }
}

// The second search passes its length, 34, so the zero bytes inside the literal are searched too.
// Its data box size 0x1E is 16 header bytes plus the 14-byte text.
TEST(M4aWriter, WritesTheTagsGivenAndLeavesOutTheEmpty) {
  const std::string tagged = write({"Sound ♪", "tavro-dl 1.0.0", "https://example.org/s/1"}, 3);
  EXPECT_NE(tagged.find("\xA9" "nam\0\0\0\x17" "data\0\0\0\x01\0\0\0\0Sound ♪", 0), std::string::npos);
  EXPECT_NE(tagged.find(std::string("\xA9" "too\0\0\0\x1E" "data\0\0\0\x01\0\0\0\0tavro-dl 1.0.0", 34)), std::string::npos);
  EXPECT_NE(tagged.find("https://example.org/s/1"), std::string::npos);
  EXPECT_NE(tagged.find("mdirappl"), std::string::npos);

  // An empty comment tag leaves no ©cmt box, and the file still checks out.
  const std::string no_comment = write({"Sound", "tavro-dl 1.0.0", ""}, 3);
  EXPECT_EQ(no_comment.find("\xA9" "cmt"), std::string::npos);
  EXPECT_EQ(mp4_check::check_m4a(no_comment), "");
  // With no tags at all, no udta box is written.
  const std::string untagged = write({}, 3);
  EXPECT_EQ(untagged.find("udta"), std::string::npos);
  EXPECT_EQ(mp4_check::check_m4a(untagged), "");
}

// Keeps the first bytes and everything from `tail_from` on; counts the rest.
class SparseOutput : public media::MediaOutput {
 public:
  // Stands in for a file over 4 GiB without holding it in memory: only the first 64 bytes and the
  // bytes from `tail_from` on are kept.
  explicit SparseOutput(std::uint64_t tail_from) : tail_from_(tail_from) {}
  // For example, 10 bytes appended at size_ 60 put 4 of them into head_. The tail takes the part
  // from tail_from_ on, or the whole piece once size_ is already past it.
  bool append(std::string_view bytes) override {
    if (size_ < 64) head_.append(bytes.substr(0, 64 - size_));
    if (size_ + bytes.size() > tail_from_) tail_.append(bytes.substr(size_ >= tail_from_ ? 0 : tail_from_ - size_));
    size_ += bytes.size();
    return true;
  }
  // Patches succeed only inside the kept head, so any header the writer rewrites later must lie in
  // the first 64 bytes.
  bool write_at(std::uint64_t offset, std::string_view bytes) override {
    if (offset + bytes.size() > head_.size()) return false;
    head_.replace(offset, bytes.size(), bytes);
    return true;
  }
  bool cut_back(std::uint64_t) override { return false; }
  std::string head_, tail_;
  std::uint64_t size_ = 0;
  std::uint64_t tail_from_;
};

// 2^32 / 8000 + 200 = 537070 frames, so mdat_end = 44 + 537070 * 8000 = 4296560044, past 4 GiB.
// The output's tail starts at mdat_end, so it holds the moov.
TEST(M4aWriter, PastFourGibTheMdatTakesA64BitSizeAndTheChunksCo64) {
  const std::string frame(8000, 'a');
  const std::uint64_t frames = (std::uint64_t{1} << 32) / frame.size() + 200;  // the last chunks past 4 GiB
  const std::uint64_t mdat_end = 44 + frames * frame.size();
  SparseOutput out(mdat_end);
  M4aWriter writer(out, {"big", "", ""});
  ASSERT_TRUE(writer.begin(kStereo44100));
  for (std::uint64_t i = 0; i < frames; ++i) ASSERT_TRUE(writer.add_frame(frame));
  ASSERT_TRUE(writer.finish({}));
  // A 64-bit mdat header over the free box.
  EXPECT_EQ(out.head_.substr(28, 8), std::string("\0\0\0\x01" "mdat", 8));
  // The 64-bit size counts from the header at 28 to the end of the frames.
  EXPECT_EQ(mp4_check::be(out.head_, 36, 8), mdat_end - 28);
  const std::string& moov = out.tail_;
  EXPECT_NE(moov.find("co64"), std::string::npos);
  EXPECT_EQ(moov.find("stco"), std::string::npos);
  // The last chunk's offset, 64 bits at the end of co64.
  const std::size_t co64 = moov.find("co64");
  // Chunks of 64 frames: (537070 + 63) / 64 = 8392. The entry count sits 8 bytes past the "co64"
  // type, and the 8-byte entries start 12 bytes past it. The last entry, 44 + 8391 * 64 * 8000 =
  // 4296192044, needs 64 bits.
  const std::uint64_t chunks = (frames + 63) / 64;
  EXPECT_EQ(mp4_check::be(moov, co64 + 8, 4), chunks);
  EXPECT_EQ(mp4_check::be(moov, co64 + 12 + 8 * (chunks - 1), 8), 44 + (chunks - 1) * 64 * frame.size());
}

// Room 0 refuses the first bytes. Room 44 holds exactly ftyp, free and the mdat header. 70000 is
// less than the 100000 frame bytes. In each case some step must fail, and the loop stops at the
// first failure.
TEST(M4aWriter, AFailingOutputIsReported) {
  for (std::size_t room : {0, 44, 70000}) {
    SCOPED_TRACE(room);
    FullOutput out(room);
    M4aWriter writer(out, {});
    bool written = writer.begin(kStereo44100);
    for (int i = 0; i < 1000 && written; ++i) written = writer.add_frame(std::string(100, 'x'));
    if (written) written = writer.finish({});
    EXPECT_FALSE(written);
  }
}

}  // namespace
