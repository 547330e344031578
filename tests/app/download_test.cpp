// 按钮2 against the sample service over HTTP: the file, the message and the controls.
#include <chrono>
#include <string>
#include <vector>

#include "app/texts.hpp"
#include "tests/app/handler_fixture.hpp"
#include "tools/sample-service/fixture.hpp"
#include "web/inet_curl_testing.hpp"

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

std::string whole() { return std::string(sample_service::fixture_bytes()); }
Text done() { return Text(texts::kDownloadDone); }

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
  for (Control c : {Control::编辑框1, Control::编辑框2, Control::按钮1, Control::按钮2}) {
    EXPECT_FALSE(fake_window::disabled(c));
  }
  EXPECT_EQ(get_control_text(Control::标签2), Text());
}

TEST_F(Download, FailedSegmentsAreLeftOutAndCounted) {
  inet_curl_set_timeouts_for_testing(std::chrono::seconds(5), std::chrono::seconds(1));
  const struct {
    const char* code;
    const char* title;
    std::string file;
    Text message;
  } cases[] = {
      {"seg-404", "缺失的分段", fixture_without(2), failed_message(1)},  // an error page
      {"seg-cut", "中断的分段", fixture_without(2), failed_message(1)},  // shorter than announced
      {"seg-hang", "无应答的分段", fixture_without(2), failed_message(1)},  // no answer in time
      {"seg-stall", "只有头部的分段", fixture_without(2), failed_message(1)},  // body never comes
      {"seg-chunk-cut", "分块中断的分段", fixture_without(2), failed_message(1)},  // no final chunk
      {"seg-not-http", "不是协议应答的分段", fixture_without(2), failed_message(1)},
      {"seg-redirect-loop", "循环跳转的分段", fixture_without(2), failed_message(1)},
      // Good segments, however they arrive.
      {"seg-big-head", "超长头部的分段", whole(), done()},  // status past the 5000-byte block
      {"seg-redirect", "跳转的分段", whole(), done()},
      {"seg-chunked", "分块传输的分段", whole(), done()},
      {"seg-close", "以断开收尾的分段", whole(), done()},  // ends at the close
      {"seg-extra", "多出字节的分段", whole(), done()},  // the announced bytes, then 3 as usual
      {"seg-slow", "缓慢的分段", whole(), done()},
      {"seg-204", "没有内容的分段", fixture_without(2), done()},  // a whole, empty answer
      {"key-line", "带密钥行的列表", whole(), done()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    resolve(c.code);
    download();
    EXPECT_EQ(read(std::string(c.title) + ".ts"), c.file);
    ASSERT_FALSE(fake_window::boxes().empty());
    EXPECT_EQ(fake_window::boxes().back().message, c.message);
  }
  inet_curl_reset_settings_for_testing();
}

TEST_F(Download, ListIsSplitAtLineBreaks) {
  // A trailing "\r\n" adds no item; an empty line is an item whose fetch fails.
  set_control_text(Control::编辑框1, Text(segment_address("1001", 0) + "\r\n\r\n" +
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
  EXPECT_EQ(files(), std::vector<std::string>{".ts"});
  EXPECT_EQ(read(".ts"), "");
  EXPECT_EQ(fake_window::boxes().back().message, Text(texts::kDownloadDone));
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
  EXPECT_FALSE(fake_window::disabled(Control::按钮2));
  EXPECT_TRUE(files().empty());
}

TEST_F(Download, UnwritableFileIsReported) {
  fake_window::reset((directory_ / "missing").string());
  ASSERT_EQ(program_start(), 0);
  resolve("1001");
  download();
  EXPECT_EQ(fake_window::boxes().back().message, Text(texts::kSaveFailed));
  EXPECT_TRUE(files().empty());
  EXPECT_FALSE(fake_window::disabled(Control::按钮2));
}

}  // namespace
