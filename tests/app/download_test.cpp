// 按钮2 against the sample service over HTTP: the file, the message and the controls.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/core/texts.hpp"
#include "tests/app/handler_fixture.hpp"
#include "tests/support/scratch_mount.hpp"
#include "tests/web/exchange_settings_testing.hpp"
#include "tools/sample-service/fixture.hpp"

namespace {

using Download = HandlerTest;

const std::string kRealTitle = "運河東岸的雨夜錦書";

std::string fixture_without(std::size_t left_out) {
  std::string bytes;
  for (std::size_t i = 0; i < sample_service::kFixtureSegmentCount; ++i) {
    if (i != left_out) bytes += sample_service::fixture_segment(i);
  }
  return bytes;
}

Text failed_message(int count) {
  return concat_text(texts::kDoneButFailedBefore, Text(std::to_string(count)),
                     texts::kDoneButFailedAfter);
}


std::string segment_address(const std::string& code, int index) {
  return test_service::base_url() + "/hls/" + code + "/" + std::to_string(index) + ".ts";
}

TEST_F(Download, RealSoundFromCodeToFile) {
  resolve("1001");
  test_service::get().clear_requests();
  const std::size_t before = fake_window::calls().size();
  download();

  EXPECT_EQ(files(), std::vector<std::string>{kRealTitle + ".ts"});
  EXPECT_EQ(read(kRealTitle + ".ts"), sample_service::fixture_bytes());
  EXPECT_EQ(targets(), (std::vector<std::string>{"/hls/1001/0.ts", "/hls/1001/1.ts",
                                                 "/hls/1001/2.ts", "/hls/1001/3.ts",
                                                 "/hls/1001/4.ts", "/hls/1001/5.ts"}));

  const auto boxes = fake_window::boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].message, Text(texts::kDownloadDone));
  EXPECT_EQ(boxes[0].caption, Text(texts::kNoticeCaption));
  EXPECT_EQ(boxes[0].style, 0);
  EXPECT_EQ(boxes[0].inputs_disabled, (std::array<bool, 4>{true, true, true, true}));

  // Disabled from the start until the box has closed, enabled after it.
  const auto calls = fake_window::calls();
  const std::vector<std::string> expected = {
      "set 标签2",      "disable 编辑框1", "disable 编辑框2", "disable 按钮1", "disable 按钮2",
      "get 编辑框1",    "box",             "set 标签2",       "enable 编辑框1", "enable 编辑框2",
      "enable 按钮1",   "enable 按钮2"};
  EXPECT_EQ(std::vector<std::string>(calls.begin() + before, calls.end()), expected);
  for (Control c : {Control::segment_list, Control::code_box, Control::get_links_button, Control::download_button}) {
    EXPECT_FALSE(fake_window::disabled(c));
  }
  EXPECT_EQ(get_control_text(Control::status_label), Text());
}

// What a download leaves in the program's directory and says: each file's bytes by its
// name (UTF-8), and the message.
struct Outcome {
  std::map<std::string, std::string> files;
  Text message;
};

// The real sound's six segments served under `title`, with segment 2 whole or left out.
Outcome whole(const std::string& title) {
  return {{{title + ".ts", std::string(sample_service::fixture_bytes())}},
          Text(texts::kDownloadDone)};
}
Outcome without_segment_2(const std::string& title) {
  return {{{title + ".ts", fixture_without(2)}}, failed_message(1)};
}

// The last download's box said `message` while 标签2 read the downloading text, and 标签2 is
// empty once the box has closed.
void expect_reported(const Text& message) {
  const auto boxes = fake_window::boxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().message, message);
  EXPECT_EQ(boxes.back().label2, Text(texts::kDownloading));
  EXPECT_EQ(get_control_text(Control::status_label), Text());
}

TEST_F(Download, EachSegmentFaultCostsThatSegmentAlone) {
  // Time-outs short enough for a test; a trickle that keeps moving is not idle.
  set_test_timeouts(std::chrono::seconds(5), std::chrono::seconds(1));
  set_test_low_speed_time(std::chrono::seconds(2));
  const struct {
    const char* code;
    Outcome outcome;
  } cases[] = {
      {"seg-404", without_segment_2("缺失的分段")},          // an error page is no segment
      {"seg-cut", without_segment_2("中断的分段")},          // fewer bytes than announced
      {"seg-chunk-cut", without_segment_2("分块中断的分段")},  // no final chunk
      {"seg-hang", without_segment_2("无应答的分段")},       // no answer in time
      {"seg-stall", without_segment_2("只有头部的分段")},    // headers, then silence
      {"seg-204", without_segment_2("没有内容的分段")},      // a 2xx without a byte
      {"seg-not-http", without_segment_2("不是协议应答的分段")},  // no status line
      {"seg-redirect-loop", without_segment_2("循环跳转的分段")},
      {"seg-trickle", without_segment_2("涓流的分段")},      // under the low-speed limit
      {"seg-gzip", without_segment_2("压缩的分段")},         // a coding nobody asked for
      {"seg-206", without_segment_2("部分内容的分段")},      // half, though no range was asked
      {"seg-length-overflow", without_segment_2("长度溢出的分段")},  // a length no number holds
      {"seg-packet-cut", without_segment_2("断包的分段")},   // a transport stream cut mid-packet
      {"seg-chunked", whole("分块传输的分段")},
      {"seg-close", whole("以断开收尾的分段")},              // ended by the close
      {"seg-slow", whole("缓慢的分段")},                     // a packet every 20 ms
      {"seg-extra", whole("多出字节的分段")},                // the announced bytes only
      {"seg-redirect", whole("跳转的分段")},
      {"seg-big-head", whole("超长头部的分段")},             // a header block over 5000 bytes
      {"key-line", whole("带密钥行的列表")},                 // a key line cut across to segment 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    empty_directory();
    resolve(c.code);
    download();
    expect_reported(c.outcome.message);
    EXPECT_EQ(contents(), c.outcome.files);
  }
  reset_test_settings();
}

TEST_F(Download, NothingFetchedKeepsTheEarlierFile) {
  // all-fail bears 1001's title, and every one of its segments is refused.
  resolve("all-fail");
  download();
  expect_reported(Text(texts::kDownloadFailed));
  EXPECT_TRUE(contents().empty());

  resolve("1001");
  download();
  resolve("all-fail");
  download();
  expect_reported(Text(texts::kDownloadFailed));
  EXPECT_EQ(contents(), whole(kRealTitle).files);
}

TEST_F(Download, ReportsProgressBeforeTheFirstFetchAndAfterEach) {
  using fake_window::ProgressReport;
  resolve("seg-404");
  download();
  std::vector<ProgressReport> expected = {{0, 6, 0}};
  long long kept = 0;
  for (int i = 0; i < 6; ++i) {
    if (i != 2) kept += static_cast<long long>(sample_service::fixture_segment(i).size());
    expected.push_back({i + 1, 6, kept});  // the failed third segment adds nothing
  }
  EXPECT_EQ(fake_window::progress_reports(), expected);
}

TEST_F(Download, ListIsSplitAtLineBreaks) {
  // A trailing "\r\n" adds no item; an empty line is an item whose fetch fails.
  set_control_text(Control::segment_list, Text(segment_address("1001", 0) + "\r\n\r\n" +
                                         segment_address("1001", 1) + "\r\n"));
  download();
  EXPECT_EQ(targets(), (std::vector<std::string>{"/hls/1001/0.ts", "/hls/1001/1.ts"}));
  EXPECT_EQ(read(".ts"), std::string(sample_service::fixture_segment(0)) +
                             std::string(sample_service::fixture_segment(1)));
  EXPECT_EQ(fake_window::boxes().back().message, failed_message(1));
}

TEST_F(Download, EmptyListWritesAnEmptyFile) {
  download();
  EXPECT_TRUE(targets().empty());
  expect_reported(Text(texts::kDownloadDone));
  EXPECT_EQ(contents(), (std::map<std::string, std::string>{{".ts", ""}}));
}

// An empty list brings nothing: it never takes the place of an earlier file of the name,
// and says that nothing was saved.
TEST_F(Download, EmptyListKeepsAnEarlierFile) {
  std::ofstream(directory_ / ".ts", std::ios::binary) << "an earlier download";
  download();
  EXPECT_TRUE(targets().empty());
  expect_reported(Text(texts::kDownloadFailed));
  EXPECT_EQ(contents(), (std::map<std::string, std::string>{{".ts", "an earlier download"}}));
  EXPECT_FALSE(fake_window::disabled(Control::download_button));
}

// The taskbar shows the download as under way from its start, with each count; as failed
// before the box of a download that lost segments, brought nothing or could not save;
// and nothing once the box has closed.
TEST_F(Download, TaskbarFollowsTheDownloadAndItsEnd) {
  const struct {
    const char* what;
    const char* code;  // nullptr: an empty list
    bool earlier_file;  // a file of the name in the directory before
    const char* end;    // the state told before the box, if any
  } cases[] = {
      {"whole", "1001", false, nullptr},
      {"a failed segment", "seg-404", false, "state error"},
      {"nothing came", "all-fail", false, "state error"},
      {"an empty list", nullptr, false, nullptr},
      {"an empty list over an earlier file", nullptr, true, "state error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    empty_directory();
    if (c.earlier_file) std::ofstream(directory_ / ".ts") << "an earlier download";
    fake_window::reset(directory_.string());
    ASSERT_EQ(program_start(Text(test_service::base_url())), 0);
    if (c.code) resolve(c.code);
    download();
    const int total = c.code ? 6 : 0;
    std::vector<std::string> expected = {"state normal"};
    for (int done = 0; done <= total; ++done)
      expected.push_back("progress " + std::to_string(done) + "/" + std::to_string(total));
    if (c.end) expected.push_back(c.end);
    expected.insert(expected.end(), {"box", "state none"});
    EXPECT_EQ(fake_window::taskbar_calls(), expected);
  }
}

TEST_F(Download, TaskbarShowsAFailedSaveAsAnError) {
  fake_window::reset((directory_ / "missing").string());
  ASSERT_EQ(program_start(Text(test_service::base_url())), 0);
  resolve("1001");
  download();
  expect_reported(Text(texts::kSaveFailed));
  const auto calls = fake_window::taskbar_calls();
  EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
            (std::vector<std::string>{"state error", "box", "state none"}));
}

TEST_F(Download, SecondDownloadReplacesTheFile) {
  std::ofstream(directory_ / (kRealTitle + ".ts"), std::ios::binary)
      << std::string(sample_service::fixture_bytes()) + "left over from before";
  resolve("1001");
  download();
  EXPECT_EQ(read(kRealTitle + ".ts"), sample_service::fixture_bytes());
}

TEST_F(Download, TitlesBecomeSafeNamesInTheProgramDirectory) {
  const struct {
    const char* code;
    std::string name;  // UTF-8
  } cases[] = {
      {"title-chars", ".._.._越界 a_b_c_d_e_f_g_h_i_j.ts"},
      {"title-con", "_CON.ts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
    resolve(c.code);
    download();
    EXPECT_EQ(files(), std::vector<std::string>{c.name});
    EXPECT_EQ(read(c.name), sample_service::fixture_bytes());
    EXPECT_EQ(fake_window::boxes().back().message, Text(texts::kDownloadDone));
  }
  EXPECT_FALSE(std::filesystem::exists(directory_.parent_path() / "越界 a"));
}

TEST_F(Download, LongTitleIsCutToA255ByteName) {
  std::string title;  // the service's 300-character title, as it builds it
  for (int run = 1; run <= 30; ++run) {
    title += "长标题第" + std::to_string(run / 10) + std::to_string(run % 10) + "段测试。";
  }
  resolve("title-long");
  download();
  const auto names = files();
  ASSERT_EQ(names.size(), 1u);
  const std::string& name = names[0];
  // Cut within one character (3 bytes at most) of the limit, at a character boundary.
  EXPECT_LE(name.size(), 255u);
  EXPECT_GT(name.size(), 255u - 3u);
  ASSERT_TRUE(name.ends_with(".ts"));
  const std::string stem = name.substr(0, name.size() - 3);
  EXPECT_EQ(title.substr(0, stem.size()), stem);
  EXPECT_EQ(wide_to_multibyte(multibyte_to_wide(gbk(stem), 936), 65001), Text(stem));
  EXPECT_EQ(read(name), sample_service::fixture_bytes());
}

TEST_F(Download, AWorkerThatCannotStartLeavesTheWindowAsItWas) {
  resolve("1001");
  const std::vector<std::string> before = fake_window::calls();
  fake_window::refuse_threads();
  download();
  EXPECT_EQ(fake_window::calls(), before);
  EXPECT_TRUE(fake_window::boxes().empty());
  EXPECT_FALSE(fake_window::disabled(Control::download_button));
  EXPECT_TRUE(files().empty());
}

// A save that fails leaves an earlier file as it was and no temporary file behind.
TEST_F(Download, FailedSaveKeepsTheEarlierFile) {
  const std::string earlier = "an earlier download";
  const struct {
    const char* what;
    std::size_t disk_bytes;  // a file system of this size over the directory; 0: none
    bool read_only;
  } cases[] = {
      {"a full disk", 64 * 1024, false},  // the sound is 94 KiB
      {"a read-only directory", 1024 * 1024, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    const auto disk = test_support::ScratchMount::mount(directory_, c.disk_bytes, &error);
    if (!disk) {
      GTEST_SKIP() << "needs a file system of its own: " << error;
    }
    std::ofstream(directory_ / (kRealTitle + ".ts"), std::ios::binary) << earlier;
    if (c.read_only) {
      ASSERT_TRUE(disk->make_read_only());
    }
    resolve("1001");
    download();
    expect_reported(Text(texts::kSaveFailed));
    EXPECT_EQ(contents(), (std::map<std::string, std::string>{{kRealTitle + ".ts", earlier}}));
  }
}

// A disk that fills up mid-download ends it at once: no more segments are fetched into
// it, the earlier file stays, and no temporary file is left.
TEST_F(Download, DiskFillingUpStopsTheDownloadAtOnce) {
  std::string error;
  const auto disk = test_support::ScratchMount::mount(directory_, 1024 * 1024, &error);
  if (!disk) {
    GTEST_SKIP() << "needs a file system of its own: " << error;
  }
  const std::string title = "合成音 synth-16x262144";  // 4 MiB in all
  std::ofstream(directory_ / (title + ".ts"), std::ios::binary) << "an earlier download";
  resolve("synth-16x262144");
  test_service::get().clear_requests();
  download();
  expect_reported(Text(texts::kSaveFailed));
  EXPECT_EQ(contents(),
            (std::map<std::string, std::string>{{title + ".ts", "an earlier download"}}));
  EXPECT_LT(targets().size(), 8u) << "the download went on fetching into a full disk";
}

// A temporary file that a killed download left behind goes with the next download into
// the directory; one whose process still runs stays.
TEST_F(Download, StaleTemporaryFileIsRemovedByTheNextDownload) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);  // its id is now no process's
  const std::string stale = ".tavro-dl-" + std::to_string(child) + "-0.part";
  const std::string running = ".tavro-dl-1-0.part";
  std::ofstream(directory_ / stale) << "left by a killed download";
  std::ofstream(directory_ / running) << "a running download's";
  resolve("1001");
  download();
  expect_reported(Text(texts::kDownloadDone));
  EXPECT_EQ(files().size(), 2u);
  EXPECT_EQ(read(kRealTitle + ".ts"), sample_service::fixture_bytes());
  EXPECT_EQ(read(running), "a running download's");
}

TEST_F(Download, MissingOrUnknownProgramDirectoryFailsTheSave) {
  // With no directory the name alone must not land in the file system's root.
  const std::filesystem::path at_root = std::filesystem::path("/") / (kRealTitle + ".ts");
  ASSERT_FALSE(std::filesystem::exists(at_root));
  for (const std::string& directory : {(directory_ / "missing").string(), std::string()}) {
    SCOPED_TRACE(directory);
    fake_window::reset(directory);
    ASSERT_EQ(program_start(Text(test_service::base_url())), 0);
    resolve("1001");
    download();
    expect_reported(Text(texts::kSaveFailed));
    EXPECT_FALSE(fake_window::disabled(Control::download_button));
  }
  EXPECT_TRUE(contents().empty());
  EXPECT_FALSE(std::filesystem::exists(at_root));
  std::filesystem::remove(at_root);
}

TEST_F(Download, ProgramDirectoryCodePage936CannotSpell) {
  for (const std::string name : {"jörg", "음악 폴더", "🎵"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path directory = directory_ / name;
    std::filesystem::create_directories(directory);
    fake_window::reset(directory.string());
    ASSERT_EQ(program_start(Text(test_service::base_url())), 0);
    resolve("1001");
    download();
    expect_reported(Text(texts::kDownloadDone));
    EXPECT_EQ(read_file(directory / (kRealTitle + ".ts")), sample_service::fixture_bytes());
  }
}

}  // namespace
