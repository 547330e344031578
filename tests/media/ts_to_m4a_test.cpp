// The whole conversion: real streams made with ffmpeg, checked by ffprobe and ffmpeg
// (fields, frame hashes, a strict decode); damaged streams; refusals; and the same bytes
// whatever the input's piece sizes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "media/ts_to_m4a.hpp"
#include "tests/fuzz/mp4_check.hpp"
#include "tests/media/full_output.hpp"
#include "tests/media/media_tools.hpp"
#include "tests/support/test_directory.hpp"

namespace {

using media::Fault;
using media::Outcome;
using media_test::convert;
using media_test::fixture;
using media_test::run_tool;

// The three strings are expected back as the file's title, encoder and comment tags in probe's
// output, so the non-ASCII note also checks that the text reaches the tags unchanged.
const media::M4aTags kTags{"Sound ♪ 1", "tavro-dl 1.0.0", "https://example.org/sound/abc"};

// Each test gets its own fresh directory for the files handed to ffmpeg and ffprobe, and TearDown
// removes it with everything saved there.
class Converted : public ::testing::Test {
 protected:
  void SetUp() override {
    // A missing tool fails the test rather than skipping it, so the checks that need ffmpeg can't
    // pass without running.
    if (!media_test::have_tool("ffprobe") || !media_test::have_tool("ffmpeg"))
      FAIL() << "ffmpeg and ffprobe are needed to check the files: scripts/install-deps.sh native installs them";
    directory_ = fresh_test_directory("media-");
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::string save(const std::string& name, const std::string& bytes) {
    // A second save under the same name overwrites the first, which is how each loop pass below
    // reuses "in.ts" and "out.m4a".
    const std::string path = (directory_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // What ffprobe reads of the file: "key=value" lines of the format, stream and tags.
  std::string probe(const std::string& path) {
    // "nw=1" drops the section wrappers, leaving bare key=value lines; the tests compare the text
    // whole, in ffprobe's order: stream fields, then format fields, then the tags.
    const auto run = run_tool("ffprobe", {"-v", "error", "-show_entries",
                                          "format=format_name,duration:stream=codec_name,sample_rate,channels,nb_frames:format_tags=title,encoder,comment",
                                          "-of", "default=nw=1", path});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  }

  // A strict decode: ffmpeg stops at the first error and prints every one.
  void expect_clean_decode(const std::string& path) {
    // "-f null -" decodes and throws the sound away; with "-xerror" the status turns non-zero at
    // the first error, and an empty stderr means nothing was printed even at error level.
    const auto run = run_tool("ffmpeg", {"-v", "error", "-xerror", "-i", path, "-f", "null", "-"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
  }

  std::filesystem::path directory_;
};

// The time a player plays `frames` frames for: all their samples but the encoder's priming
// of one frame.
std::string seconds(std::uint64_t frames, std::uint32_t rate) {
  char text[32];
  // A frame holds 1024 samples and the first one is priming, so 88 frames at 44100 Hz give 87 ×
  // 1024 / 44100 = "2.020136", the six decimals ffprobe prints.
  std::snprintf(text, sizeof text, "%.6f", static_cast<double>((frames - 1) * 1024) / rate);
  return text;
}

TEST_F(Converted, GoodStreamsKeepEveryFrameAndPlay) {
  struct Case {
    const char* fixture;
    std::uint32_t rate, channels;
    const char* frames_of;  // the stream ffmpeg reads the same frames from
  };
  // Each fixture is checked against its own frames except raw-blocks-crc.ts, whose frames ffmpeg
  // reads the same as those of stereo-44100.ts.
  for (const Case& c : {Case{"stereo-44100.ts", 44100, 2, "stereo-44100.ts"},
                        Case{"mono-22050.ts", 22050, 1, "mono-22050.ts"},
                        Case{"crc.ts", 44100, 2, "crc.ts"}, Case{"long-pes.ts", 48000, 2, "long-pes.ts"},
                        Case{"pts-wrap.ts", 44100, 2, "pts-wrap.ts"},
                        Case{"quad-pce.ts", 44100, 4, "quad-pce.ts"},  // the layout in a program config element
                        // four raw data blocks a frame: ffmpeg reads only the first of each
                        Case{"raw-blocks-crc.ts", 44100, 2, "stereo-44100.ts"}}) {
    SCOPED_TRACE(c.fixture);
    const auto [result, file] = convert(fixture(c.fixture), kTags);
    // ASSERT returns from the whole test, since nothing after it has a file to check.
    ASSERT_EQ(result.outcome, Outcome::converted) << media::describe(result);
    EXPECT_EQ(mp4_check::check_m4a(file), "");
    const std::string ts = save("in.ts", fixture(c.frames_of)), m4a = save("out.m4a", file);

    // Both files go through ffmpeg's frame hashes, so equal lists mean every frame was copied
    // unchanged, in order, with none added or lost.
    const auto source_frames = media_test::frame_hashes(ts);
    EXPECT_EQ(media_test::frame_hashes(m4a), source_frames);
    EXPECT_EQ(result.frames, source_frames.size());
    // nb_frames and duration are built from the converter's own frame count, so the container's
    // sample table and edit must agree with it.
    EXPECT_EQ(probe(m4a), "codec_name=aac\nsample_rate=" + std::to_string(c.rate) +
                              "\nchannels=" + std::to_string(c.channels) +
                              "\nnb_frames=" + std::to_string(result.frames) +
                              "\nformat_name=mov,mp4,m4a,3gp,3g2,mj2\nduration=" + seconds(result.frames, c.rate) +
                              "\nTAG:title=Sound ♪ 1\nTAG:encoder=tavro-dl 1.0.0\nTAG:comment=https://example.org/sound/abc\n");
    expect_clean_decode(m4a);
    // The summary line uses "channel" for one and "channels" otherwise, e.g. "converted: 88
    // frames, 44100 Hz, 2 channels".
    EXPECT_EQ(media::describe(result), "converted: " + std::to_string(result.frames) + " frames, " +
                                           std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) +
                                           (c.channels == 1 ? " channel" : " channels"));
  }
}

TEST_F(Converted, DamagedStreamsKeepTheSoundFramesAndSayWhatWasLost) {
  struct Case {
    const char* fixture;
    Fault first;
    std::uint32_t faults;
    std::uint64_t frames;  // of the 88 of stereo-44100.ts
    std::uint64_t silent;  // of those, silence where frames were lost
  };
  // Every damaged case still has 88 frames: lost sound is filled with silent frames so the count
  // and timing match the source, and `silent` counts those fills.
  const std::vector<Case> cases = {
      {"missing-stretch.ts", Fault::continuity_gap, 1, 88, 16},
      {"cut-packet.ts", Fault::lost_sync, 2, 88, 1},  // then the packet's counter is missing
      {"bad-sync.ts", Fault::bad_adts_header, 1, 88, 2},  // and the frame before, which can't be confirmed
      {"long-pes-length.ts", Fault::pes_length_mismatch, 1, 88, 0},  // the PES ended on a frame's end
  };
  const std::string stereo = save("stereo.ts", fixture("stereo-44100.ts"));
  const auto stereo_frames = media_test::frame_hashes(stereo);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const auto [result, file] = convert(fixture(c.fixture), kTags);
    ASSERT_EQ(result.outcome, Outcome::converted_with_damage) << media::describe(result);
    EXPECT_EQ(result.damage.first, c.first);
    EXPECT_EQ(result.damage.count, c.faults);
    EXPECT_EQ(result.frames, c.frames);
    EXPECT_EQ(result.silent_frames, c.silent);
    EXPECT_EQ(mp4_check::check_m4a(file), "");
    const std::string m4a = save("out.m4a", file);
    const auto frames = media_test::frame_hashes(m4a);
    ASSERT_EQ(frames.size(), c.frames);
    // Each frame is the source's frame at its place, or one silent frame in place of a lost one.
    std::set<std::string> others;
    std::uint64_t silent = 0;
    // Comparing index by index works only because the fills keep every surviving frame at its own
    // place; any frame that differs from the source's there is counted as a fill.
    for (std::size_t at = 0; at < frames.size(); ++at) {
      if (frames[at] == stereo_frames[at]) continue;
      ++silent;
      others.insert(frames[at]);
    }
    EXPECT_EQ(silent, c.silent) << "frames other than the source's at their place";
    // All fills are expected to be one and the same silent frame, so the set of differing hashes
    // holds at most one entry.
    EXPECT_LE(others.size(), 1u) << "one silent frame fills every gap";
    // Only the duration is searched for, as it follows the frame count: 88 frames give
    // "duration=2.020136".
    EXPECT_NE(probe(m4a).find("duration=" + seconds(c.frames, 44100)), std::string::npos);
    expect_clean_decode(m4a);
  }
}

// The 188-byte packets of a transport stream, and back.
std::vector<std::string> packets_of(const std::string& ts) {
  std::vector<std::string> packets;
  // A tail shorter than 188 bytes is dropped, so joined(packets_of(ts)) equals ts only when its
  // size is a multiple of 188.
  for (std::size_t at = 0; at + 188 <= ts.size(); at += 188) packets.push_back(ts.substr(at, 188));
  return packets;
}
std::string joined(const std::vector<std::string>& packets) {
  std::string ts;
  for (const std::string& packet : packets) ts += packet;
  return ts;
}
std::uint16_t pid_of(const std::string& packet) {
  // The PID is 13 bits: the low five bits of byte 1 above all of byte 2, e.g. bytes 0x41 0x00 give
  // 0x100.
  return static_cast<std::uint16_t>((packet[1] & 0x1F) << 8 | static_cast<unsigned char>(packet[2]));
}

// `expected` joined after `more`.
std::vector<std::string> then(std::vector<std::string> expected, const std::vector<std::string>& more) {
  // `expected` is taken by value, so the caller's vector is left as it was.
  expected.insert(expected.end(), more.begin(), more.end());
  return expected;
}

// One shape for cases whose input is built from fixtures: the outcome, the first fault, and the
// exact frame hashes the output must hold.
struct Altered {
  const char* name;
  std::string input;
  Outcome outcome;
  Fault first;
  std::vector<std::string> frames;  // "size,md5" of each frame the file must hold, in order
};

TEST_F(Converted, TheAudioIsFollowedWhereTheTablesMoveIt) {
  const std::string stereo = fixture("stereo-44100.ts"), other = fixture("other-pids.ts");
  const auto stereo_frames = media_test::frame_hashes(save("stereo.ts", stereo));
  const auto other_frames = media_test::frame_hashes(save("other.ts", other));
  std::vector<std::string> no_map;  // other-pids.ts without its program map (PID 0x1100)
  // Every packet on the program map's PID is dropped while the PAT still names it, so the map is
  // announced but never arrives.
  for (const std::string& packet : packets_of(other))
    if (pid_of(packet) != 0x1100) no_map.push_back(packet);
  // In the first case the converter must move to the second mux's PIDs and keep both sets of
  // frames; in the other two it keeps only the first stream's frames and reports the fault for
  // what follows.
  const std::vector<Altered> cases = {
      {"a second mux, its map and audio on other PIDs", stereo + other, Outcome::converted, Fault::none,
       then(stereo_frames, other_frames)},
      {"then a map of MP2 audio on the AAC's PID", stereo + fixture("mp2-audio.ts"), Outcome::converted_with_damage,
       Fault::audio_stream_dropped, stereo_frames},
      {"then a new map named that never comes", stereo + joined(no_map), Outcome::converted_with_damage,
       Fault::program_map_missing, stereo_frames},
  };
  for (const Altered& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [result, file] = convert(c.input, kTags);
    ASSERT_EQ(result.outcome, c.outcome) << media::describe(result);
    EXPECT_EQ(result.damage.first, c.first);
    EXPECT_EQ(mp4_check::check_m4a(file), "");
    const std::string m4a = save("out.m4a", file);
    EXPECT_EQ(media_test::frame_hashes(m4a), c.frames);
    expect_clean_decode(m4a);
  }
}

// A packet of `pid` with an adaptation field and no payload: a PCR, and the discontinuity
// flag when `flagged`.
std::string pcr_only_packet(std::uint16_t pid, std::uint8_t counter, bool flagged) {
  // The fourth byte 0x20 marks an adaptation field with no payload; its length 183 fills the
  // packet, 188 minus the 4-byte header and the length byte itself; the next byte sets the
  // discontinuity flag (0x80) and the PCR flag (0x10).
  std::string packet = {'\x47', static_cast<char>(pid >> 8), static_cast<char>(pid & 0xFF),
                        static_cast<char>(0x20 | counter), static_cast<char>(183),
                        static_cast<char>((flagged ? 0x80 : 0) | 0x10)};
  // Six zero bytes are the PCR the flag announces, then 0xFF stuffing pads the packet to 188
  // bytes.
  packet += std::string(6, '\0');
  return packet + std::string(188 - packet.size(), '\xFF');
}

TEST_F(Converted, TheCounterTellsDuplicatesLossAndJoinsApart) {
  const std::string stereo = fixture("stereo-44100.ts");
  const auto stereo_frames = media_test::frame_hashes(save("stereo.ts", stereo));
  const std::vector<std::string> packets = packets_of(stereo);
  std::vector<std::size_t> audio;
  for (std::size_t at = 0; at < packets.size(); ++at)
    if (pid_of(packets[at]) == 0x100) audio.push_back(at);
  // The middle audio packet by count, as an index into `packets`.
  const std::size_t mid = audio[audio.size() / 2];
  std::vector<std::string> duplicated = packets, lost15;
  // The copy goes in front of the original, so two adjacent audio packets carry the same counter:
  // a duplicate to drop, not a fault.
  duplicated.insert(duplicated.begin() + static_cast<std::ptrdiff_t>(mid), packets[mid]);
  for (std::size_t at = 0; at < packets.size(); ++at)
    if (at < audio[40] || at >= audio[55]) lost15.push_back(packets[at]);  // audio packets 40..54
  // The continuity counter is the low four bits of byte 3; a packet without payload keeps the
  // previous counter, so the PCR-only packet gets the last audio packet's value.
  const std::uint8_t last_counter = packets[audio.back()][3] & 0x0F;
  // With the flag, the counters restarting in the second copy count as no fault; without it the
  // join is reported as unflagged_join, yet both copies' 176 frames are kept.
  const std::vector<Altered> cases = {
      {"an audio packet sent twice", joined(duplicated), Outcome::converted, Fault::none, stereo_frames},
      {"a second encode after a PCR-only packet that flags the break",
       stereo + pcr_only_packet(0x100, last_counter, true) + stereo, Outcome::converted, Fault::none,
       then(stereo_frames, stereo_frames)},
      {"a second encode joined on without the flag", stereo + stereo, Outcome::converted_with_damage,
       Fault::unflagged_join, then(stereo_frames, stereo_frames)},
  };
  for (const Altered& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [result, file] = convert(c.input, kTags);
    ASSERT_EQ(result.outcome, c.outcome) << media::describe(result);
    EXPECT_EQ(result.damage.first, c.first);
    // Each damaged case here reports exactly one fault, and none of the three counts a missing
    // packet.
    EXPECT_EQ(result.damage.count, c.first == Fault::none ? 0u : 1u);
    EXPECT_EQ(result.damage.packets_missing, 0u);
    EXPECT_EQ(media_test::frame_hashes(save("out.m4a", file)), c.frames);
  }
  // Called without tags; the line tells that the join lost nothing.
  EXPECT_EQ(media::describe(convert(stereo + stereo).result),
            "converted with damage: 176 frames, 44100 Hz, 2 channels; a stream joined on without the discontinuity "
            "flag (nothing lost) (1 fault, 0 audio bytes lost)");

  // Fifteen lost packets leave the next one with the last one's counter: it is no duplicate.
  const auto [lost, file] = convert(joined(lost15), kTags);
  ASSERT_EQ(lost.outcome, Outcome::converted_with_damage) << media::describe(lost);
  EXPECT_EQ(lost.damage.first, Fault::continuity_gap);
  EXPECT_EQ(lost.damage.count, 1u);
  // Fifteen are counted although the counter shows no jump: packet 55 carries packet 39's counter
  // plus 16, which is the same value modulo 16.
  EXPECT_EQ(lost.damage.packets_missing, 15u);
  // The lost time is silence: every other frame is the source's, at its place.
  const auto frames = media_test::frame_hashes(save("lost.m4a", file));
  ASSERT_EQ(frames.size(), stereo_frames.size());
  EXPECT_GT(lost.silent_frames, 0u);
  std::uint64_t differ = 0;
  // Each bool adds 0 or 1, so `differ` counts the frames that differ from the source's at the same
  // index.
  for (std::size_t at = 0; at < frames.size(); ++at) differ += frames[at] != stereo_frames[at];
  EXPECT_EQ(differ, lost.silent_frames);

  // A stream that begins inside a PES: its head is missing, and that is said.
  std::vector<std::string> headless = packets;
  // Removing the first audio packet removes the start of the first PES, so its remaining bytes
  // arrive before any PES header.
  headless.erase(headless.begin() + static_cast<std::ptrdiff_t>(audio[0]));
  const auto begun = convert(joined(headless)).result;
  ASSERT_EQ(begun.outcome, Outcome::converted_with_damage) << media::describe(begun);
  EXPECT_EQ(begun.damage.first, Fault::continuity_gap);
  EXPECT_EQ(begun.damage.count, 1u);
  // Those bytes are skipped and counted rather than decoded.
  EXPECT_GT(begun.damage.audio_bytes_skipped, 0u);
}

TEST(ConvertDamage, TheLineSaysTheSilenceAndTheFirstFault) {
  const auto gap = convert(fixture("missing-stretch.ts")).result;
  ASSERT_GT(gap.damage.packets_missing, 0u);
  // The wording follows the count: "audio packet" for exactly one, "audio packets" otherwise.
  const std::string packets = gap.damage.packets_missing == 1 ? " audio packet and " : " audio packets and ";
  EXPECT_EQ(media::describe(gap), "converted with damage: 88 frames, 44100 Hz, 2 channels, 16 of them silence where "
                                  "the stream's time had a gap; audio packets missing (1 fault, at least " +
                                      std::to_string(gap.damage.packets_missing) + packets +
                                      std::to_string(gap.damage.audio_bytes_skipped) + " audio bytes lost)");
}

// The number of samples ffmpeg decodes from the file at `path`, its edit list applied.
std::uint64_t decoded_samples(const std::string& path, std::uint32_t channels) {
  // "s16le" writes two bytes per sample per channel, so the byte count over 2 × channels gives
  // samples per channel; e.g. 265216 mono samples are 530432 bytes.
  const auto run = run_tool("ffmpeg", {"-v", "error", "-i", path, "-f", "s16le", "-"});
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out.size() / (2 * channels);
}

TEST_F(Converted, AMissingSegmentIsSilenceAndWhatFollowsKeepsItsPlace) {
  // The stream with the gap must come out the same length as the whole one, with only the missing
  // stretch silent.
  const auto whole = convert(fixture("gap-whole.ts"), kTags);
  const auto gap = convert(fixture("gap.ts"), kTags);
  ASSERT_EQ(whole.result.outcome, Outcome::converted) << media::describe(whole.result);
  ASSERT_EQ(gap.result.outcome, Outcome::converted_with_damage) << media::describe(gap.result);
  EXPECT_EQ(gap.result.damage.first, Fault::continuity_gap);
  EXPECT_EQ(mp4_check::check_m4a(gap.file), "");
  const std::string whole_m4a = save("whole.m4a", whole.file), gap_m4a = save("gap.m4a", gap.file);
  const auto whole_frames = media_test::frame_hashes(whole_m4a), gap_frames = media_test::frame_hashes(gap_m4a);
  ASSERT_EQ(gap_frames.size(), whole_frames.size()) << "the gap is filled";
  // The second 2 s segment's frames are silence; every other frame is where it was.
  std::size_t first = 0, last = 0, differ = 0;
  for (std::size_t at = 0; at < gap_frames.size(); ++at) {
    if (gap_frames[at] == whole_frames[at]) continue;
    if (differ++ == 0) first = at;
    last = at;
  }
  EXPECT_EQ(differ, gap.result.silent_frames);
  // If the differing frames form one run, the span last + 1 − first equals their count.
  EXPECT_EQ(last + 1 - first, differ) << "one stretch of silence";
  // 2 s at 44100 Hz is about 86.13 frames of 1024; 86 frames give 1.9969 s, inside the 0.05 s
  // allowance of about two frames.
  EXPECT_NEAR(static_cast<double>(differ) * 1024 / 44100, 2.0, 0.05) << "the missing segment's 2 s";
  // Every frame of the run has the same hash: one silent frame repeated.
  EXPECT_EQ(std::set<std::string>(gap_frames.begin() + first, gap_frames.begin() + last + 1).size(), 1u);
  // Equal probe output means the same duration, stream fields, format and tags as the whole
  // stream.
  EXPECT_EQ(probe(gap_m4a), probe(whole_m4a)) << "the same length, format and tags";
  // Both files are mono, hence one channel.
  EXPECT_EQ(decoded_samples(gap_m4a, 1), decoded_samples(whole_m4a, 1));
  expect_clean_decode(gap_m4a);
}

TEST_F(Converted, TheEncodersPrimingIsLeftOutAsPlayersReadIt) {
  const auto [result, file] = convert(fixture("gap-whole.ts"), kTags);
  const std::string m4a = save("whole.m4a", file);
  // 6 s of sound, 1024 samples of priming, padding to a whole frame.
  EXPECT_EQ(result.frames, (6 * 44100 + 1024 + 1023) / 1024);
  // Leaving out the first frame's 1024 priming samples leaves 259 × 1024 = 265216 samples to play.
  EXPECT_EQ(decoded_samples(m4a, 1), (result.frames - 1) * 1024) << "the priming is not played";
  char gapless[64];
  // The hex fields give 00000400 = 1024 for the priming and, last, the played sample count, 265216
  // = 0x40C00 here.
  std::snprintf(gapless, sizeof gapless, " 00000000 00000400 00000000 %016llX",
                static_cast<unsigned long long>((result.frames - 1) * 1024));
  EXPECT_NE(file.find(gapless), std::string::npos) << "iTunSMPB: " << gapless;
  // After the box type come 4 bytes of version and flags and 4 of entry count, so the first
  // entry's segment duration sits at +12 and its media time at +16, each read as 32 bits.
  const std::size_t elst = file.find("elst");
  ASSERT_NE(elst, std::string::npos);
  EXPECT_EQ(mp4_check::be(file, elst + 12, 4), (result.frames - 1) * 1024) << "the edit's duration";
  EXPECT_EQ(mp4_check::be(file, elst + 16, 4), 1024u) << "the edit starts after the priming";
}

// After rolled-back failures the output must equal, byte for byte, converting the four segments
// straight through.
TEST(ConvertRollback, ASegmentRolledBackLeavesTheBytesOfOneNeverFed) {
  const std::vector<std::string> segments = media_test::segments_of(fixture("gap-whole.ts"));
  ASSERT_EQ(segments.size(), 4u);
  const std::string other = fixture("stereo-44100.ts");
  std::string long_noise;
  // Twelve copies of one segment give more frames than the converter holds back, so the rewind
  // must undo frames already past that hold.
  for (int copy = 0; copy < 12; ++copy) long_noise += segments[1];
  struct Case {
    const char* name;
    std::string failed;  // what a failed answer brought before it was found not whole
  };
  const std::vector<Case> cases = {
      {"an error page", "<html><body>503 Service Unavailable</body></html>"},
      {"a body cut short", segments[1].substr(0, 5000)},
      {"a body cut inside a packet", segments[1].substr(0, 4000 + 77)},
      {"another sound's audio (a format change)", other},
      {"more frames than the writer holds back", long_noise},
  };
  const auto whole = convert(fixture("gap-whole.ts"), kTags);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    media::StringOutput out;
    media::TsToM4aConverter converter(out, kTags);
    // Segment 0 is fed and marked; the mark sets the point rewind returns to.
    converter.feed(segments[0]);
    converter.mark();
    converter.feed(c.failed);
    // rewind must succeed and drop everything fed since the mark, whatever that was.
    ASSERT_TRUE(converter.rewind());
    // A second failed try rewound to the same mark shows that the mark survives a rewind.
    converter.feed(c.failed.substr(0, c.failed.size() / 2));  // a second try, failed too
    ASSERT_TRUE(converter.rewind());
    // From segment 1 on, each segment is marked once fed, as after a whole answer.
    for (std::size_t at = 1; at < segments.size(); ++at) {
      converter.feed(segments[at]);
      converter.mark();
    }
    const auto result = converter.finish();
    EXPECT_EQ(result.outcome, Outcome::converted) << media::describe(result);
    // The byte compare goes through EXPECT_TRUE, so a mismatch doesn't print both files.
    EXPECT_TRUE(out.bytes() == whole.file) << "different bytes";
  }
}

// A transport stream of the program tables alone: a PAT naming PMT PID 0x1000, a PMT
// listing one stream of `stream_type` on PID 0x100.
std::string tables_only(char stream_type) {
  const std::string pat_body("\x00\x01\xF0\x00", 4);
  // The cases pass '\x0F' for an AAC stream and '\x06' for a data stream; that is the only byte
  // that varies.
  const std::string pmt_body = std::string("\xE1\x00\xF0\x00", 4) + stream_type + std::string("\xE1\x00\xF0\x00", 4);
  return media_test::ts_packet(0, true, 0, media_test::psi_payload(0x00, 1, pat_body)) +
         media_test::ts_packet(0x1000, true, 0, media_test::psi_payload(0x02, 1, pmt_body));
}

// Each refusal must leave no file bytes at all, give a describe line naming the reason, and have
// has_file false for its outcome.
TEST(ConvertRefusal, WhatCantBeConvertedWritesNothingAndSaysWhy) {
  struct Case {
    const char* name;
    std::string input;
    Outcome outcome;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"nothing", "", Outcome::not_transport_stream, "not an MPEG transport stream"},
      {"a web page", "<html><body>Not found</body></html>\n", Outcome::not_transport_stream, "not an MPEG transport stream"},
      {"bare ADTS audio", fixture("raw-adts.aac"), Outcome::not_transport_stream, "not an MPEG transport stream"},
      {"MP2 audio", fixture("mp2-audio.ts"), Outcome::audio_not_aac, "the audio is not AAC"},
      {"video only", fixture("video-only.ts"), Outcome::no_audio_stream, "no audio stream in the transport stream"},
      {"a data stream only", tables_only('\x06'), Outcome::no_audio_stream, "no audio stream in the transport stream"},
      {"an AAC stream without packets", tables_only('\x0F'), Outcome::no_audio_frames, "no AAC audio frames in the stream"},
      {"several raw blocks a frame, no CRC", fixture("raw-blocks-no-crc.ts"), Outcome::aac_not_stored,
       "AAC that can't be stored: ADTS frames of several raw blocks without CRC, so without their bounds"},
      {"channel configuration 0, its layout never given", fixture("quad-no-layout.ts"), Outcome::aac_not_stored,
       "AAC that can't be stored: AAC channel configuration 0 without a program config element"},
      {"a rate change", fixture("rate-change.ts"), Outcome::format_changed,
       "the audio changes format mid-stream (AAC LC, 44100 Hz, 2 channels, then AAC LC, 22050 Hz, 1 channel), "
       "which one M4A file can't hold"},
      {"a channel change", fixture("channels-change.ts"), Outcome::format_changed,
       "the audio changes format mid-stream (AAC LC, 44100 Hz, 2 channels, then AAC LC, 44100 Hz, 1 channel), "
       "which one M4A file can't hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [result, file] = convert(c.input, kTags);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(media::describe(result), c.line);
    EXPECT_EQ(file, "");
    EXPECT_FALSE(media::has_file(result.outcome));
  }
}

TEST(ConvertStreaming, TheSameBytesWhateverThePieceSizes) {
  // Damaged fixtures are included, so the fault count and skipped bytes must match too, not only
  // the file.
  for (const char* name : {"stereo-44100.ts", "crc.ts", "long-pes.ts", "cut-packet.ts", "missing-stretch.ts",
                           "bad-sync.ts", "long-pes-length.ts", "gap.ts"}) {
    SCOPED_TRACE(name);
    const std::string ts = fixture(name);
    const auto whole = convert(ts, kTags);
    ASSERT_FALSE(whole.file.empty());
    // Pieces of 1 and 2 bytes split every field; 187, 188 and 189 fall just before, on and after
    // packet bounds; the larger ones carry many packets at once.
    for (std::size_t piece : {1, 2, 187, 188, 189, 4096, 65536}) {
      SCOPED_TRACE(piece);
      // The third argument feeds the input in pieces of that size.
      const auto pieces = convert(ts, kTags, piece);
      EXPECT_TRUE(pieces.file == whole.file) << "different bytes";
      EXPECT_EQ(pieces.result.frames, whole.result.frames);
      EXPECT_EQ(pieces.result.damage.count, whole.result.damage.count);
      EXPECT_EQ(pieces.result.damage.audio_bytes_skipped, whole.result.damage.audio_bytes_skipped);
    }
  }
}

TEST(ConvertStreaming, FeedSaysWhenMoreInputChangesNothing) {
  media::StringOutput out;
  media::TsToM4aConverter text(out, {});
  // 64 KiB of 'x', holding no packet sync bytes.
  const std::string page(64 * 1024, 'x');
  int fed = 0;
  while (text.feed(page) && fed < 100) ++fed;
  // Fifteen feeds (960 KiB) return true, and the sixteenth, reaching 1 MiB, returns false.
  EXPECT_EQ(fed, 15) << "gives up after 1 MiB without a program table";
  EXPECT_EQ(text.finish().outcome, Outcome::not_transport_stream);

  media::TsToM4aConverter change(out, {});
  const std::string ts = fixture("rate-change.ts");
  const std::size_t stereo_size = fixture("stereo-44100.ts").size();
  // The first stereo_size bytes are accepted; the rest holds the change of format, after which
  // feed returns false.
  EXPECT_TRUE(change.feed(std::string_view(ts).substr(0, stereo_size)));
  EXPECT_FALSE(change.feed(std::string_view(ts).substr(stereo_size)));
  EXPECT_EQ(change.finish().outcome, Outcome::format_changed);
  // `out` is shared by both converters, so an empty string means neither left any bytes.
  EXPECT_EQ(out.bytes(), "") << "the frames before the change are cut back off";
}

TEST(ConvertStreaming, AFailingOutputEndsInOutputFailed) {
  // Each room given to FullOutput must end in output_failed, whatever point the writing stops at.
  for (std::size_t room : {0, 100, 10000}) {
    SCOPED_TRACE(room);
    FullOutput out(room);
    // The one-call form takes the whole input at once.
    const auto result = media::convert_ts_to_m4a(fixture("stereo-44100.ts"), out, kTags);
    EXPECT_EQ(result.outcome, Outcome::output_failed);
    EXPECT_EQ(media::describe(result), "the output could not be written");
  }
}

}  // namespace
