// tavro-dl from the command line, as scripts use it: the real program with no display,
// against the sample service at the build's service address.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/fixed_port_service.hpp"
#include "tests/support/test_directory.hpp"
#include "tests/support/child_process.hpp"
#include "tools/sample-service/fixture.hpp"
#include "tools/sample-service/service.hpp"

namespace {

using namespace std::chrono_literals;
using Words = std::vector<std::string>;

const std::string kTitle = "運河東岸的雨夜錦書";
const std::string kFile = kTitle + ".ts";

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The real sound without one of its segments.
std::string fixture_without(std::size_t missing) {
  std::string bytes;
  for (std::size_t i = 0; i < sample_service::kFixtureSegmentCount; ++i) {
    if (i != missing) bytes += sample_service::fixture_segment(i);
  }
  return bytes;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

struct Outcome {
  int status = -1;  // the exit status; -1 when it did not exit by itself in time
  std::string out;
  std::string err;
};

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = fresh_test_directory("tavro-cli-");

    std::string error;
    service_ = start_service_on_fixed_port(TAVRO_SERVICE_PORT, error);
    ASSERT_NE(service_, nullptr) << error;
  }

  void TearDown() override {
    service_.reset();
    std::filesystem::remove_all(directory_);
  }

  // Starts tavro-dl with no display to open a window on.
  std::unique_ptr<test_support::ChildProcess> start(const Words& words,
                                                    test_support::ChildOptions options = {}) {
    options.environment.insert(options.environment.end(),
                               {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
    return std::make_unique<test_support::ChildProcess>(TAVRO_DL_PATH, words, options);
  }

  Outcome finish(test_support::ChildProcess& program) {
    Outcome run;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (const std::optional<std::string> line = program.read_line(1s)) {
        run.out += *line + "\n";
      } else if (program.wait(100ms)) {
        break;
      }
    }
    const std::optional<int> status = program.wait(30s);
    if (status && WIFEXITED(*status)) run.status = WEXITSTATUS(*status);
    run.err = program.read_stderr();
    return run;
  }

  Outcome run(const Words& words, test_support::ChildOptions options = {}) {
    return finish(*start(words, std::move(options)));
  }

  // The .ts files the program left in the test's directory.
  std::vector<std::string> saved_files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
      if (entry.path().extension() == ".ts") names.push_back(entry.path().filename().string());
    }
    return names;
  }

  bool service_saw(const std::string& target, std::chrono::seconds timeout) const {
    return ::service_saw(*service_, target, timeout);
  }

  std::string dir() const { return directory_.string(); }

  std::filesystem::path directory_;
  std::unique_ptr<sample_service::Service> service_;
};

std::string segment_address(const std::string& code, int index) {
  return "http://127.0.0.1:" + std::to_string(TAVRO_SERVICE_PORT) + "/hls/" + code + "/" +
         std::to_string(index) + ".ts";
}

TEST_F(CommandLine, ResolvesTheRealSoundToOneJsonLine) {
  const Outcome r = run({"--resolve", "1001"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 1u) << r.out;
  const nlohmann::json sound = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(sound["code"], "1001");
  EXPECT_EQ(sound["title"], kTitle);
  EXPECT_EQ(sound["file"], kFile);
  std::vector<std::string> segments;
  for (int i = 0; i < 6; ++i) segments.push_back(segment_address("1001", i));
  EXPECT_EQ(sound["segments"].get<std::vector<std::string>>(), segments);
  EXPECT_TRUE(saved_files().empty());
}

TEST_F(CommandLine, ResolvesEachCodeInTurnAndReportsWhatListedNothing) {
  const Outcome r = run({"--resolve", "empty", "title-chars", "1001"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "empty: 未获取到下载链接！！\n");
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  const nlohmann::json empty = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(empty["title"], "空的播放列表");
  EXPECT_TRUE(empty["segments"].empty());
  // Quotes and backslashes of a title come through the JSON escaped and back whole.
  const nlohmann::json chars = nlohmann::json::parse(lines[1]);
  EXPECT_EQ(chars["title"], R"(..\..\越界 a\b/c:d*e?f"g<h>i|j)");
  EXPECT_EQ(chars["file"], ".._.._越界 a_b_c_d_e_f_g_h_i_j.ts");
  EXPECT_EQ(nlohmann::json::parse(lines[2])["title"], kTitle);
}

TEST_F(CommandLine, DownloadsTheRealSoundByteForByte) {
  const Outcome r = run({"--download", "1001", "-d", dir()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file(directory_ / kFile), sample_service::fixture_bytes());
  // Not a terminal: one plain line for the sound, then the message the window shows.
  const std::vector<std::string> lines = lines_of(r.err);
  ASSERT_EQ(lines.size(), 2u) << r.err;
  EXPECT_TRUE(lines[0].starts_with(kFile + ": 6/6 segments, 94.4 KiB in 0:0")) << lines[0];
  EXPECT_EQ(lines[1], "1001: 下载完成！！！");
  EXPECT_EQ(r.err.find('\r'), std::string::npos);
}

TEST_F(CommandLine, ExitStatusAndFileFollowTheWindowsOutcome) {
  const struct {
    Words words;
    int status;
    std::string file;  // empty: no file at all
    std::string bytes;
    std::string message;
  } cases[] = {
      {{"seg-404"}, 1, "缺失的分段.ts", fixture_without(2),
       "seg-404: 下载完成，但有1个片段下载失败！！！"},
      {{"seg-cut"}, 1, "中断的分段.ts", fixture_without(2),
       "seg-cut: 下载完成，但有1个片段下载失败！！！"},
      {{"empty"}, 2, "", "", "empty: 未获取到下载链接！！"},
      {{"all-fail"}, 2, "", "", "all-fail: 下载失败，未保存文件！！！"},
      {{"no-such-sound"}, 2, "", "", "no-such-sound: 未获取到下载链接！！"},
      {{"seg-gzip"}, 1, "压缩的分段.ts", fixture_without(2),
       "seg-gzip: 下载完成，但有1个片段下载失败！！！"},
      {{"cookie-flood"}, 0, "饼干洪水.ts", std::string(sample_service::fixture_bytes()),
       "cookie-flood: 下载完成！！！"},
      {{"title-con"}, 0, "_CON.ts", std::string(sample_service::fixture_bytes()),
       "title-con: 下载完成！！！"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[0]);
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
    Words words = {"--download", "-d", dir()};
    words.insert(words.end(), c.words.begin(), c.words.end());
    const Outcome r = run(words);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(lines_of(r.err).back(), c.message);
    if (c.file.empty()) {
      EXPECT_TRUE(saved_files().empty());
    } else {
      EXPECT_EQ(saved_files(), std::vector<std::string>{c.file});
      EXPECT_EQ(read_file(directory_ / c.file), c.bytes);
    }
  }
}

// A page, detail record or playlist that did not end cleanly is a failed request: a cut
// playlist lists nothing, so an earlier whole file of that title stays as it was; an endless
// page fails at its size limit without ending the batch.
TEST_F(CommandLine, DocumentsCutOrEndlessListNothingFromThemAndTheBatchGoesOn) {
  const std::string earlier = "an earlier whole download";
  std::ofstream(directory_ / "中断的列表.ts", std::ios::binary) << earlier;
  const Outcome r = run({"--download", "-q", "-d", dir(), "list-cut", "detail-cut",
                         "list-chunk-cut", "1001"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "list-cut: 未获取到下载链接！！\n"
            "detail-cut: 未获取到下载链接！！\n"
            "list-chunk-cut: 未获取到下载链接！！\n");
  EXPECT_EQ(read_file(directory_ / "中断的列表.ts"), earlier);
  EXPECT_EQ(read_file(directory_ / kFile), sample_service::fixture_bytes());
  EXPECT_EQ(saved_files().size(), 2u);

  const Outcome endless = run({"--resolve", "page-endless", "1001"});
  EXPECT_EQ(endless.status, 0) << endless.err;
  const std::vector<std::string> lines = lines_of(endless.out);
  ASSERT_EQ(lines.size(), 2u) << endless.out;
  const nlohmann::json page = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(page["title"], "");  // the page failed; its playlist came whole
  EXPECT_EQ(page["segments"].size(), 6u);
  EXPECT_EQ(nlohmann::json::parse(lines[1])["title"], kTitle);
}

TEST_F(CommandLine, SavesInADirectoryThatCodePage936CannotSpell) {
  const std::filesystem::path music = directory_ / "jörg 음악 🎵";
  std::filesystem::create_directory(music);
  const Outcome r = run({"--download", "1001", "-q", "-d", music.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(music / kFile), sample_service::fixture_bytes());
}

TEST_F(CommandLine, ASaveThatFailsExitsTwoWithTheWindowsMessage) {
  const Outcome r = run({"--download", "1001", "-d", dir() + "/no/such/directory"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(lines_of(r.err).back(), "1001: 保存文件失败！！！");
}

TEST_F(CommandLine, SeveralCodesReportTheWorstAndSaveTheRest) {
  const Outcome r = run({"--download", "-q", "seg-404", "empty", "1001", "-d", dir()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "seg-404: 下载完成，但有1个片段下载失败！！！\n"
            "empty: 未获取到下载链接！！\n");
  EXPECT_EQ(read_file(directory_ / kFile), sample_service::fixture_bytes());
  EXPECT_EQ(read_file(directory_ / "缺失的分段.ts"), fixture_without(2));
}

TEST_F(CommandLine, CodesComeFromAFileOrStandardInput) {
  const std::filesystem::path codes = directory_ / "codes.txt";
  std::ofstream(codes) << "1001\r\n\r\n  seg-404  \n";
  const Outcome from_file = run({"--download", "-q", "-a", codes.string(), "-d", dir()});
  EXPECT_EQ(from_file.status, 1) << from_file.err;
  EXPECT_EQ(saved_files().size(), 2u);

  test_support::ChildOptions options;
  options.input_path = codes.string();
  const Outcome from_input = run({"--resolve", "-a", "-"}, options);
  EXPECT_EQ(from_input.status, 0) << from_input.err;
  const std::vector<std::string> lines = lines_of(from_input.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(lines[1])["code"], "seg-404");

  const Outcome missing = run({"--resolve", "-a", (directory_ / "none.txt").string()});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("none.txt"), std::string::npos) << missing.err;
}

TEST_F(CommandLine, QuietSaysNothingWhenAllIsWell) {
  const Outcome r = run({"--download", "1001", "-q", "-d", dir()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(directory_ / kFile), sample_service::fixture_bytes());
}

TEST_F(CommandLine, UsageErrorsExit64WithTheUsage) {
  const Words cases[] = {
      {"--fetch", "1001"}, {"1001"}, {"--download"}, {"--resolve", "--download", "1001"},
      {"--download", "1001", "-d"},
  };
  for (const Words& words : cases) {
    SCOPED_TRACE(words[0]);
    const Outcome r = run(words);
    EXPECT_EQ(r.status, 64);
    EXPECT_TRUE(r.err.starts_with("tavro-dl: ")) << r.err;
    EXPECT_NE(r.err.find("usage: tavro-dl"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_TRUE(service_->requests().empty());
}

TEST_F(CommandLine, HelpAndVersionGoToStandardOutput) {
  const Outcome help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("usage: tavro-dl")) << help.out;
  const Outcome version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "tavro-dl " TAVRO_VERSION "\n");
}

TEST_F(CommandLine, InterruptingADownloadExits130AndLeavesNoFile) {
  for (const std::string code : {"seg-hang", "seg-slow"}) {
    SCOPED_TRACE(code);
    service_->clear_requests();
    const auto program = start({"--download", code, "-d", dir()});
    ASSERT_TRUE(service_saw("/hls/" + code + "/2.ts", 20s));  // the slow one is on its way
    program->send_signal(SIGINT);
    const Outcome r = finish(*program);
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_TRUE(saved_files().empty());
  }
}

TEST_F(CommandLine, ProgressIsRedrawnOnATerminal) {
  test_support::ChildOptions options;
  options.errors_on_terminal = true;
  const Outcome r = run({"--download", "1001", "-d", dir()}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("\r" + kFile + "  0/6  0 B  -  - left"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\r" + kFile + "  6/6  94.4 KiB  "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("1001: 下载完成！！！"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("segments,"), std::string::npos) << r.err;  // no plain line
}

}  // namespace
