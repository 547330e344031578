// tavro-dl from the command line, as scripts use it: the real program with no display,
// against the sample service on a free port, which TAVRO_SERVICE_HOST names.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/service_saw.hpp"
#include "tests/media/media_tools.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/patience.hpp"
#include "tests/support/scratch_mount.hpp"
#include "tests/support/test_directory.hpp"
#include "tools/sample-service/fixture.hpp"
#include "tools/sample-service/format_change.hpp"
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

// The real sound without some of its segments.
std::string fixture_without(std::set<std::size_t> missing) {
  std::string bytes;
  for (std::size_t i = 0; i < sample_service::kFixtureSegmentCount; ++i) {
    if (!missing.contains(i)) bytes += sample_service::fixture_segment(i);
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

// A port of 127.0.0.1 where nothing listens: one the system just handed out and took back.
int closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  ::close(fd);
  return bound ? ntohs(address.sin_port) : 1;
}

const std::string kHelpHint = "Try 'tavro-dl --help' for more information.\n";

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
    service_ = sample_service::Service::start({}, &error);
    ASSERT_NE(service_, nullptr) << error;
  }

  void TearDown() override {
    service_.reset();
    std::filesystem::remove_all(directory_);
    std::filesystem::remove_all(temporary_);
  }

  // Starts tavro-dl with no display to open a window on, at the test's service unless
  // `options` names another.
  std::unique_ptr<test_support::ChildProcess> start(const Words& words,
                                                    test_support::ChildOptions options = {}) {
    options.environment.push_back("TAVRO_SERVICE_HOST=" + service_->host_port());
    options.unset.insert(options.unset.end(), {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
    return std::make_unique<test_support::ChildProcess>(TAVRO_DL_PATH, words, options);
  }

  // Starts tavro-dl as start does, under a 2 GiB address-space limit and a file size
  // limit (prlimit sets them, then becomes the program).
  std::unique_ptr<test_support::ChildProcess> start_limited(const Words& words,
                                                            const std::string& file_limit,
                                                            const Words& environment = {}) {
    test_support::ChildOptions options;
    options.environment = {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=",
                           "TAVRO_SERVICE_HOST=" + service_->host_port()};
    options.environment.insert(options.environment.end(), environment.begin(), environment.end());
    // The address space at 2 GiB, where the build allows a limit (a sanitized one can't
    // start under one): memory that grew with the segment would end the program.
    Words limited = {"--fsize=" + file_limit, "--", TAVRO_DL_PATH};
    if (TAVRO_ADDRESS_LIMIT) limited.insert(limited.begin(), "--as=2147483648");
    limited.insert(limited.end(), words.begin(), words.end());
    return std::make_unique<test_support::ChildProcess>("/usr/bin/prlimit", limited, options);
  }

  // A read-only file system of its own at directory_/NAME (as root, permissions stop
  // nothing); nullptr, with the reason in `error`, when this process may not mount (and a
  // failed test when the mount won't turn read-only).
  std::unique_ptr<test_support::ScratchMount> read_only_directory(const std::string& name,
                                                                  std::string* error) {
    const std::filesystem::path path = directory_ / name;
    std::filesystem::create_directory(path);
    auto mount = test_support::ScratchMount::mount(path, 1 << 20, error);
    if (mount && !mount->make_read_only()) {
      ADD_FAILURE() << "the mount at " << path << " could not be made read-only";
      return nullptr;
    }
    return mount;
  }

  Outcome finish(test_support::ChildProcess& program) {
    Outcome run;
    const auto deadline = std::chrono::steady_clock::now() + test_support::kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      if (const std::optional<std::string> line = program.read_line(1s)) {
        run.out += *line + "\n";
      } else if (program.wait(100ms)) {
        break;
      }
    }
    const std::optional<int> status = program.wait(test_support::kPatience);
    // Lines written after the last read timed out and just before the program ended.
    while (const std::optional<std::string> line = program.read_line(100ms)) {
      run.out += *line + "\n";
    }
    if (status && WIFEXITED(*status)) run.status = WEXITSTATUS(*status);
    run.err = program.read_stderr();
    return run;
  }

  Outcome run(const Words& words, test_support::ChildOptions options = {}) {
    return finish(*start(words, std::move(options)));
  }

  // Runs tavro-dl as run does, keeping every byte of its standard output (a pipe).
  Outcome run_to_pipe(const Words& words, test_support::ChildOptions options = {}) {
    return finish_to_pipe(*start(words, std::move(options)));
  }
  // As finish, keeping every byte of standard output.
  Outcome finish_to_pipe(test_support::ChildProcess& program) {
    Outcome run;
    const auto deadline = std::chrono::steady_clock::now() + test_support::kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      if (const std::optional<std::string> bytes = program.read_output(1s)) {
        run.out += *bytes;
      } else if (program.wait(100ms)) {
        break;
      }
    }
    const std::optional<int> status = program.wait(test_support::kPatience);
    while (const std::optional<std::string> bytes = program.read_output(100ms)) run.out += *bytes;
    if (status && WIFEXITED(*status)) run.status = WEXITSTATUS(*status);
    run.err = program.read_stderr();
    return run;
  }

  // TMPDIR for a program the test starts: an empty directory of the test's, where a
  // download's spool goes.
  test_support::ChildOptions with_temporary_directory() {
    std::filesystem::create_directories(temporary_);
    test_support::ChildOptions options;
    options.environment = {"TMPDIR=" + temporary_.string()};
    return options;
  }
  std::size_t temporary_files() const {
    const auto entries = std::filesystem::directory_iterator(temporary_);
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
  }

  // Every file in the test's directory, temporary ones included, sorted.
  std::vector<std::string> all_files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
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
  std::filesystem::path temporary_ = std::filesystem::temp_directory_path() /
                                     ("tavro-cli-spool-" + std::to_string(::getpid()));
  std::unique_ptr<sample_service::Service> service_;
};

std::string segment_address(const sample_service::Service& service, const std::string& code,
                            int index) {
  return service.base_url() + "/hls/" + code + "/" + std::to_string(index) + ".ts";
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
  for (int i = 0; i < 6; ++i) segments.push_back(segment_address(*service_, "1001", i));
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
      {{"seg-404"}, 1, "缺失的分段.ts", fixture_without({2}),
       "seg-404: 下载完成，但有1个片段下载失败！！！"},
      {{"seg-cut"}, 1, "中断的分段.ts", fixture_without({2}),
       "seg-cut: 下载完成，但有1个片段下载失败！！！"},
      {{"empty"}, 2, "", "", "empty: 未获取到下载链接！！"},
      {{"all-fail"}, 2, "", "", "all-fail: 下载失败，未保存文件！！！"},
      {{"no-such-sound"}, 2, "", "", "no-such-sound: 未获取到下载链接！！"},
      {{"seg-gzip"}, 1, "压缩的分段.ts", fixture_without({2}),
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

  // A page whose connection is reset before any answer: the service was reached, so the
  // page is a failed one and resolution goes on, not a service that can't be reached.
  const Outcome reset = run({"--resolve", "page-reset"});
  EXPECT_EQ(reset.status, 0) << reset.err;
  const nlohmann::json reset_page = nlohmann::json::parse(reset.out);
  EXPECT_EQ(reset_page["title"], "");
  EXPECT_EQ(reset_page["segments"].size(), 6u);
}

TEST_F(CommandLine, SavesInADirectoryThatCodePage936CannotSpell) {
  const std::filesystem::path music = directory_ / "jörg 음악 🎵";
  std::filesystem::create_directory(music);
  const Outcome r = run({"--download", "1001", "-q", "-d", music.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(music / kFile), sample_service::fixture_bytes());
}

TEST_F(CommandLine, AMissingDirectoryIsMadeWithItsParents) {
  const std::filesystem::path deep = directory_ / "no" / "such" / "directory";
  const Outcome r = run({"--download", "1001", "-q", "-d", deep.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(deep / kFile), sample_service::fixture_bytes());
}

// A directory that can't be made or written is said, with its path and the system's
// reason, before the service is asked anything.
TEST_F(CommandLine, AnUnusableDirectoryIsSaidBeforeAnyFetch) {
  std::ofstream(directory_ / "file") << "not a directory";
  const std::string under_a_file = dir() + "/file/sub";
  const Outcome made = run({"--download", "1001", "-d", under_a_file});
  EXPECT_EQ(made.status, 2);
  EXPECT_EQ(made.err, "tavro-dl: cannot make the directory " + under_a_file + ": Not a directory\n");
  const Outcome file = run({"--download", "1001", "-d", dir() + "/file"});
  EXPECT_EQ(file.status, 2);
  EXPECT_EQ(file.err, "tavro-dl: cannot make the directory " + dir() + "/file: Not a directory\n");

  EXPECT_TRUE(service_->requests().empty());

  std::string error;
  const auto mount = read_only_directory("read-only", &error);
  if (!mount) GTEST_SKIP() << "needs a file system of its own: " << error;
  const std::filesystem::path read_only = directory_ / "read-only";
  const Outcome r = run({"--download", "1001", "-d", read_only.string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "tavro-dl: cannot save in " + read_only.string() + ": Read-only file system\n");
  EXPECT_TRUE(service_->requests().empty());
}

TEST_F(CommandLine, ASaveThatFailsExitsTwoWithTheWindowsMessage) {
  // A directory on a file system too small for the sound: it can be written, the save fails.
  std::string error;
  const auto mount = test_support::ScratchMount::mount(directory_, 16 * 1024, &error);
  if (!mount) GTEST_SKIP() << "needs a file system of its own: " << error;
  const Outcome r = run({"--download", "1001", "-d", dir()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(lines_of(r.err).back(), "1001: 保存文件失败！！！");
  EXPECT_TRUE(saved_files().empty());
}

// Sounds of one run whose file names are the same: each is kept, the later ones under
// their code, and the run says so.
TEST_F(CommandLine, ABatchNeverReplacesASoundItSaved) {
  const Outcome r = run({"--download", "1001", "same-title", "emoji-a", "emoji-b", "1001",
                         "-d", dir()});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> files = saved_files();
  std::sort(files.begin(), files.end());
  const std::vector<std::string> expected = {
      "曲__ [emoji-b].ts", "曲__.ts", "運河東岸的雨夜錦書 [1001].ts",
      "運河東岸的雨夜錦書 [same-title].ts", "運河東岸的雨夜錦書.ts"};
  EXPECT_EQ(files, expected);
  for (const std::string& file : files) {
    EXPECT_EQ(read_file(directory_ / file), sample_service::fixture_bytes()) << file;
  }
  EXPECT_NE(r.err.find("same-title: 運河東岸的雨夜錦書.ts was saved earlier in this run; "
                       "saving as 運河東岸的雨夜錦書 [same-title].ts"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("運河東岸的雨夜錦書 [same-title].ts: 6/6 segments"), std::string::npos);
}

// A code that isn't UTF-8 text is refused before anything is asked, from the command line
// or from a codes file.
TEST_F(CommandLine, ACodeThatIsNotTextIsAUsageError) {
  const Outcome words = run({"--download", "\xe9t\xe9", "-d", dir()});
  EXPECT_EQ(words.status, 64);
  EXPECT_TRUE(words.err.starts_with("tavro-dl: a code is not UTF-8 text\n")) << words.err;
  const std::filesystem::path codes = directory_ / "codes.txt";
  std::ofstream(codes) << "1001\n\xff\xfe\n";
  const Outcome file = run({"--download", "-a", codes.string(), "-d", dir()});
  EXPECT_EQ(file.status, 64);
  EXPECT_EQ(file.err, "tavro-dl: a code in " + codes.string() + " is not UTF-8 text\n");
  EXPECT_TRUE(service_->requests().empty());
  EXPECT_TRUE(saved_files().empty());
}

TEST_F(CommandLine, SeveralCodesReportTheWorstAndSaveTheRest) {
  const Outcome r = run({"--download", "-q", "seg-404", "empty", "1001", "-d", dir()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "seg-404: 下载完成，但有1个片段下载失败！！！\n"
            "empty: 未获取到下载链接！！\n");
  EXPECT_EQ(read_file(directory_ / kFile), sample_service::fixture_bytes());
  EXPECT_EQ(read_file(directory_ / "缺失的分段.ts"), fixture_without({2}));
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

  // One that can't be read: its path and the system's reason, and nothing asked.
  service_->clear_requests();
  const std::string none = (directory_ / "none.txt").string();
  const Outcome missing = run({"--resolve", "-a", none});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "tavro-dl: cannot read " + none + ": No such file or directory\n");
  const Outcome directory = run({"--download", "--codes-from", dir(), "-d", dir()});
  EXPECT_EQ(directory.status, 2);
  EXPECT_EQ(directory.err, "tavro-dl: cannot read " + dir() + ": Is a directory\n");
  EXPECT_TRUE(service_->requests().empty());
}

TEST_F(CommandLine, QuietSaysNothingWhenAllIsWell) {
  const Outcome r = run({"--download", "1001", "-q", "-d", dir()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(directory_ / kFile), sample_service::fixture_bytes());
}

TEST_F(CommandLine, UsageErrorsExit64WithOneLineAndAHint) {
  const struct {
    Words words;
    std::string error;
  } cases[] = {
      {{"--fetch", "1001"}, "unknown option --fetch"},
      {{"1001"}, "say --resolve, --download or --convert"},
      {{"--download"}, "no code given"},
      {{"--resolve", "--download", "1001"}, "--resolve, --download and --convert exclude each other"},
      {{"--download", "1001", "-d"}, "-d needs a directory"},
      {{"--resolve", "1001", "--service"}, "--service needs HOST[:PORT]"},
      {{"--resolve", "1001", "--service", "http://127.0.0.1"},
       "--service: not a host[:port]: http://127.0.0.1"},
      {{"--resolve", "1001", "--service=127.0.0.1:0"}, "--service: not a host[:port]: 127.0.0.1:0"},
      {{"--download", "1001", "seg-404", "-o", "-"}, "-o takes one code, not several or -a"},
      {{"--download", "1001", "-o", "x", "-d", "out"}, "-o and -d exclude each other"},
      {{"--resolve", "1001", "-o", "x"}, "-o goes with --download"},
      {{"--download", "1001", "--retries", "many"}, "--retries: not a number from 0 to 100: many"},
      {{"--resolve", "1001", "--retries", "2"}, "--retries goes with --download"},
      {{"--download", "1001", "-N", "0"}, "-N: not a number from 1 to 16: 0"},
      {{"--download", "1001", "--concurrent=17"}, "-N: not a number from 1 to 16: 17"},
      {{"--download", "1001", "-N"}, "-N needs a number"},
      {{"--resolve", "1001", "-N", "4"}, "-N goes with --download"},
      {{"--download", "1001", "--archive"}, "--archive needs a file"},
      {{"--download", "1001", "-o", "-", "--archive", "a"},
       "--archive records saved files; -o - saves none"},
      {{"--download", "1001", "-o", "-", "--format", "m4a"},
       "-o - --format m4a: an M4A file can't be written to a stream"},
      {{"--download", "1001", "-o", "-", "-c"}, "-c keeps a file to go on with; -o - keeps none"},
      {{"--resolve", "1001", "--continue"}, "-c goes with --download"},
      {{"--download", "1001", "--format", "mp3"}, "--format: not ts or m4a: mp3"},
      {{"--convert"}, "no file given"},
      {{"--convert", "a.ts", "b.ts", "-o", "x.m4a"}, "-o takes one file, not several"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const Outcome r = run(c.words);
    EXPECT_EQ(r.status, 64);
    EXPECT_EQ(r.err, "tavro-dl: " + c.error + "\n" + kHelpHint);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_TRUE(service_->requests().empty());
}

TEST_F(CommandLine, HelpAndVersionGoToStandardOutput) {
  const Outcome help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("usage: tavro-dl")) << help.out;
  // Every option by its long name, and what the program does.
  for (const char* option : {"--resolve", "--download", "--codes-from FILE", "--dir DIR",
                             "--output FILE",
                             "--quiet", "--service HOST[:PORT]", "--help", "--version",
                             "--retries N"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  EXPECT_NE(help.out.find("Resolves sounds of the music service"), std::string::npos);
  const Outcome version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "tavro-dl " TAVRO_VERSION "\n");
}

TEST_F(CommandLine, InterruptingADownloadExits130AndLeavesNoFile) {
  for (const std::string code : {"seg-hang", "seg-slow"}) {
    SCOPED_TRACE(code);
    service_->clear_requests();
    const auto program = start({"--download", code, "-d", dir()});
    ASSERT_TRUE(service_saw("/hls/" + code + "/2.ts", test_support::kPatience));  // the slow one is on its way
    program->send_signal(SIGINT);
    const Outcome r = finish(*program);
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_TRUE(saved_files().empty());
  }
}

// Ctrl+C or SIGTERM while a segment streams in: neither the earlier file nor a
// temporary file is left changed or behind. (The limits bound what a program that ignored
// the signal would write.)
TEST_F(CommandLine, EndingADownloadLeavesTheEarlierFileAndNoTemporaryFile) {
  const std::string earlier = "无尽的分块分段.ts";
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    std::ofstream(directory_ / earlier) << "an earlier download";
    service_->clear_requests();
    const auto program =
        start_limited({"--download", "seg-endless", "-q", "-d", dir()}, "4294967296");
    ASSERT_TRUE(service_saw("/hls/seg-endless/2.ts", test_support::kPatience));
    program->send_signal(signal);
    const Outcome r = finish(*program);
    EXPECT_EQ(r.status, 128 + signal) << r.err;
    EXPECT_EQ(all_files(), std::vector<std::string>{earlier});
    EXPECT_EQ(read_file(directory_ / earlier), "an earlier download");
  }
}

// A segment without end under a 2 GiB address-space limit and a 64 MiB file size limit:
// memory stays flat, so the file size limit ends the download as a full disk would, with
// the earlier file kept, the path and the system's reason on stderr, and exit status 2.
TEST_F(CommandLine, AnEndlessSegmentEndsInAFailedSaveNotACrash) {
  const struct {
    const char* code;
    const char* title;
  } cases[] = {
      {"seg-endless", "无尽的分块分段"},                  // chunked, no final chunk ever
      {"seg-endless-close", "无尽的无长度分段"},          // no length, no close
      {"synth-1x10737418240", "合成音 synth-1x10737418240"},  // announces 10 GiB
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const std::string earlier = std::string(c.title) + ".ts";
    for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
      std::filesystem::remove(entry.path());
    }
    std::ofstream(directory_ / earlier) << "an earlier download";
    const Outcome r = finish(*start_limited({"--download", c.code, "-q", "-d", dir()}, "67108864"));
    EXPECT_EQ(r.status, 2) << r.err;
    const std::vector<std::string> lines = lines_of(r.err);
    ASSERT_GE(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines.back(), std::string(c.code) + ": 保存文件失败！！！");
    EXPECT_NE(lines[lines.size() - 2].find(dir()), std::string::npos) << r.err;
    EXPECT_NE(lines[lines.size() - 2].find("File too large"), std::string::npos) << r.err;
    EXPECT_EQ(all_files(), std::vector<std::string>{earlier});
    EXPECT_EQ(read_file(directory_ / earlier), "an earlier download");
  }
}

// The same segment without end on standard output: it waits in the spool, which the file
// size limit stops as it would stop a file; the whole segments before it were written, no
// spool is left, and memory stayed flat.
TEST_F(CommandLine, AnEndlessSegmentOnStandardOutputEndsInAFailedSpool) {
  const std::string spool_variable = with_temporary_directory().environment.front();
  const Outcome r = finish_to_pipe(*start_limited({"--download", "seg-endless", "-q", "-o", "-"},
                                                  "67108864", {spool_variable}));
  EXPECT_EQ(r.status, 2) << r.err;
  const std::vector<std::string> lines = lines_of(r.err);
  ASSERT_EQ(lines.size(), 2u) << r.err;
  EXPECT_NE(lines[0].find(temporary_.string()), std::string::npos) << r.err;
  EXPECT_NE(lines[0].find("File too large"), std::string::npos) << r.err;
  EXPECT_EQ(lines[1], "seg-endless: 保存文件失败！！！");
  EXPECT_EQ(temporary_files(), 0u);
  const std::string first_two = std::string(sample_service::fixture_segment(0)) +
                                std::string(sample_service::fixture_segment(1));
  EXPECT_TRUE(r.out == first_two) << r.out.size() << " bytes, not " << first_two.size();
}

TEST_F(CommandLine, AFailedSaveNamesThePathAndTheSystemsReason) {
  // A directory on a file system too small for the sound: it can be written, the save fails.
  std::string error;
  const auto mount = test_support::ScratchMount::mount(directory_, 16 * 1024, &error);
  if (!mount) GTEST_SKIP() << "needs a file system of its own: " << error;
  const Outcome r = run({"--download", "1001", "-q", "-d", dir()});
  EXPECT_EQ(r.status, 2);
  const std::vector<std::string> lines = lines_of(r.err);
  ASSERT_EQ(lines.size(), 2u) << r.err;
  EXPECT_TRUE(lines[0].starts_with("1001: " + dir())) << r.err;
  EXPECT_NE(lines[0].find("No space left on device"), std::string::npos) << r.err;
  EXPECT_EQ(lines[1], "1001: 保存文件失败！！！");
}

// How many requests the service saw for `target`.
std::size_t requests_for(const sample_service::Service& service, const std::string& target) {
  const auto requests = service.requests();
  return static_cast<std::size_t>(std::count_if(
      requests.begin(), requests.end(), [&](const auto& r) { return r.target == target; }));
}

// --retries N fetches a segment whose fetch failed again, up to N more times, only while
// the failure may pass; the exit status and the finished line count what still failed.
// seg-flaky's segment 3 answers 503 twice, then comes whole.
TEST_F(CommandLine, AFailedSegmentIsFetchedAgainWhileItsFailureMayPass) {
  const std::string flaky = "时好时坏的分段.ts";
  const struct {
    Words words;
    std::size_t requests;  // of segment 3 (index 2)
    int status;
    std::string bytes;
    std::vector<std::string> progress;  // every line of stderr but the window's message
  } cases[] = {
      {{"seg-flaky", "--retries", "2"}, 3, 0, std::string(sample_service::fixture_bytes()),
       {flaky + ": segment 3 of 6 failed (HTTP 503), retry 1 of 2 in 1 s",
        flaky + ": segment 3 of 6 failed (HTTP 503), retry 2 of 2 in 2 s",
        flaky + ": 6/6 segments, 94.4 KiB in 0:0"}},
      {{"seg-flaky", "--retries=1"}, 2, 1, fixture_without({2}),
       {flaky + ": segment 3 of 6 failed (HTTP 503), retry 1 of 1 in 1 s",
        flaky + ": 5/6 segments, 1 failed, 78.6 KiB in 0:0"}},
      {{"seg-flaky"}, 1, 1, fixture_without({2}),  // the window's rule: no retry
       {flaky + ": 5/6 segments, 1 failed, 78.6 KiB in 0:0"}},
      // A 404 would come back the same: fetched once, whatever N is.
      {{"seg-404", "--retries", "100"}, 1, 1, fixture_without({2}),
       {"缺失的分段.ts: 5/6 segments, 1 failed, 78.6 KiB in 0:0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
    service_->clear_requests();  // seg-flaky counts its requests from here
    Words words = {"--download", "-d", dir()};
    words.insert(words.end(), c.words.begin(), c.words.end());
    const Outcome r = run(words);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(requests_for(*service_, "/hls/" + c.words[0] + "/2.ts"), c.requests);
    EXPECT_EQ(requests_for(*service_, "/hls/" + c.words[0] + "/3.ts"), 1u);
    const std::vector<std::string> files = saved_files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(read_file(directory_ / files[0]), c.bytes);
    std::vector<std::string> lines = lines_of(r.err);
    ASSERT_EQ(lines.size(), c.progress.size() + 1) << r.err;
    for (std::size_t i = 0; i < c.progress.size(); ++i) {
      EXPECT_TRUE(lines[i].starts_with(c.progress[i])) << lines[i];
    }
  }
}

// -o takes --retries as -d does: the sound whole on standard output and in the file named.
TEST_F(CommandLine, RetriesHoldForOutputToAFileOrStandardOutput) {
  const std::string file = (directory_ / "flaky.ts").string();
  service_->clear_requests();
  const Outcome piped = run_to_pipe({"--download", "seg-flaky", "--retries", "2", "-o", "-"},
                                    with_temporary_directory());
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_TRUE(piped.out == sample_service::fixture_bytes()) << piped.out.size() << " bytes";
  EXPECT_NE(piped.err.find("-: segment 3 of 6 failed (HTTP 503), retry 2 of 2 in 2 s"),
            std::string::npos)
      << piped.err;
  service_->clear_requests();
  const Outcome saved = run({"--download", "seg-flaky", "--retries=2", "-q", "-o", file});
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(read_file(file), sample_service::fixture_bytes());
  EXPECT_EQ(requests_for(*service_, "/hls/seg-flaky/2.ts"), 3u);
}

// A Retry-After in seconds sets the wait (2 s where the backoff would be 1 s), shown on
// the terminal's line; the finished line no longer shows it.
TEST_F(CommandLine, RetryAfterSetsTheWaitShownOnTheTerminal) {
  test_support::ChildOptions options;
  options.errors_on_terminal = true;
  const Outcome r = run({"--download", "seg-retry-after", "--retries", "3", "-d", dir()}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(directory_ / "稍后再试的分段.ts"), sample_service::fixture_bytes());
  EXPECT_EQ(requests_for(*service_, "/hls/seg-retry-after/2.ts"), 2u);
  const std::size_t retry = r.err.find("  retry 1 of 3 in 2 s");
  ASSERT_NE(retry, std::string::npos) << r.err;
  const std::string line = r.err.substr(r.err.rfind('\r', retry));
  EXPECT_TRUE(line.starts_with("\r稍后再试的分段.ts  2/6  ")) << r.err;
  EXPECT_NE(r.err.find("\r稍后再试的分段.ts  6/6  94.4 KiB  "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("retry 2"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("segments,"), std::string::npos) << r.err;  // no plain line
}

// Ctrl+C while a segment waits for another try (seg-busy asks for an hour, the wait is
// held to a minute) ends the program at once: status 130, no file, no further fetch.
TEST_F(CommandLine, InterruptingAWaitBeforeARetryExits130AndLeavesNoFile) {
  const std::filesystem::path log = directory_.string() + ".log";
  test_support::ChildOptions options;
  options.output_path = log.string();
  const auto program = start({"--download", "seg-busy", "--retries", "5", "-d", dir()}, options);
  const std::string waiting =
      "一直繁忙的分段.ts: segment 3 of 6 failed (HTTP 503), retry 1 of 5 in 60 s";
  const auto deadline = std::chrono::steady_clock::now() + test_support::kPatience;
  while (read_file(log).find(waiting) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  const std::string said = read_file(log);
  std::filesystem::remove(log);
  ASSERT_NE(said.find(waiting), std::string::npos) << said;
  program->send_signal(SIGINT);
  const Outcome r = finish(*program);
  EXPECT_EQ(r.status, 130);
  EXPECT_TRUE(all_files().empty());
  EXPECT_EQ(requests_for(*service_, "/hls/seg-busy/2.ts"), 1u);
  EXPECT_EQ(requests_for(*service_, "/hls/seg-busy/3.ts"), 0u);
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

// The service chosen at run time: --service wins over TAVRO_SERVICE_HOST; a variable that
// names no host[:port] is a usage error before anything is asked.
TEST_F(CommandLine, TheServiceIsChosenAtRunTime) {
  const std::string elsewhere = "127.0.0.1:" + std::to_string(closed_port());
  test_support::ChildOptions variable;
  variable.environment = {"TAVRO_SERVICE_HOST=" + elsewhere};
  const Outcome option_wins = run({"--resolve", "1001", "--service", service_->host_port()}, variable);
  EXPECT_EQ(option_wins.status, 0) << option_wins.err;
  EXPECT_EQ(nlohmann::json::parse(option_wins.out)["title"], kTitle);

  const Outcome variable_used = run({"--resolve", "1001"}, variable);
  EXPECT_EQ(variable_used.status, 69) << variable_used.err;

  service_->clear_requests();
  for (const std::string bad : {"bad host", "127.0.0.1:", "127.0.0.1:65536", "[::1]:80", ":80"}) {
    SCOPED_TRACE(bad);
    test_support::ChildOptions options;
    options.environment = {"TAVRO_SERVICE_HOST=" + bad};
    const Outcome r = run({"--download", "1001", "-d", dir()}, options);
    EXPECT_EQ(r.status, 64);
    EXPECT_EQ(r.err, "tavro-dl: TAVRO_SERVICE_HOST: not a host[:port]: " + bad + "\n");
  }
  EXPECT_TRUE(service_->requests().empty());
}

// No answer from the service is told apart from nothing listed: one line naming the host,
// the port and the cause, status 69, and the run ends there.
TEST_F(CommandLine, AnUnreachableServiceExits69NamingHostPortAndCause) {
  const std::string refused = "127.0.0.1:" + std::to_string(closed_port());
  const struct {
    std::string service;
    std::string said;
  } cases[] = {
      {refused, refused + ": connection refused"},
      {"no-such-host.invalid", "no-such-host.invalid:80: host name not found"},
  };
  for (const auto& c : cases) {
    for (const Words& mode : {Words{"--resolve"}, Words{"--download", "-d", dir()}}) {
      SCOPED_TRACE(c.service + " " + mode[0]);
      Words words = {"1001", "empty", "--service", c.service};
      words.insert(words.end(), mode.begin(), mode.end());
      const Outcome r = run(words);
      EXPECT_EQ(r.status, 69);
      EXPECT_EQ(r.err, "tavro-dl: cannot reach the service at " + c.said + "\n");
      EXPECT_EQ(r.out, "");
      EXPECT_TRUE(saved_files().empty());
    }
  }
}

#ifdef TAVRO_THREADLESS_LIBRARY
// A system with no thread to give: one line and status 71, before anything is asked of the
// service or made on disk; never the abort of an uncaught error.
TEST_F(CommandLine, NoThreadFromTheSystemExits71HavingAskedNothing) {
  const std::string made = dir() + "/made";
  for (const Words& words : {Words{"--download", "1001", "-d", made}, Words{"--resolve", "1001"}}) {
    SCOPED_TRACE(words[0]);
    test_support::ChildOptions options;
    options.environment.push_back(std::string("LD_PRELOAD=") + TAVRO_THREADLESS_LIBRARY);
    const Outcome r = run(words, options);
    EXPECT_EQ(r.status, 71);
    EXPECT_EQ(r.err, "tavro-dl: cannot start a thread: the system has none to give\n");
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(service_->requests().empty());
    const bool nothing_saved = !std::filesystem::exists(made) || std::filesystem::is_empty(made);
    EXPECT_TRUE(nothing_saved);
  }
}
#endif

// Standard output that refuses what is written: status 74, as its own.
TEST_F(CommandLine, AFullStandardOutputExits74) {
  for (const Words& words : {Words{"--resolve", "1001"}, Words{"--help"}, Words{"--version"},
                             Words{"--download", "1001", "-o", "-"}}) {
    SCOPED_TRACE(words[0]);
    Words shell = {"-c", "exec \"$0\" \"$@\" >/dev/full", TAVRO_DL_PATH};
    shell.insert(shell.end(), words.begin(), words.end());
    test_support::ChildOptions options;
    options.environment.push_back("TAVRO_SERVICE_HOST=" + service_->host_port());
    const Outcome r = finish(*std::make_unique<test_support::ChildProcess>("/bin/sh", shell, options));
    EXPECT_EQ(r.status, 74);
    EXPECT_EQ(r.err, "tavro-dl: cannot write to standard output\n");
  }
}

// -o FILE: the one sound saved at exactly that path (no safe-name rule), the same bytes as
// a plain download saves, the same status, and nothing else left in its directory; a
// download that fetched nothing keeps an earlier FILE.
TEST_F(CommandLine, OutputSavesTheSoundAtThePathGiven) {
  const struct {
    std::string code;
    std::string name;  // under the test's directory "out"
    int status;
    std::string plain_file;  // what a plain download saves; empty: nothing
  } cases[] = {
      {"1001", "x.ts", 0, kFile},
      {"seg-404", "缺失 without extension", 1, "缺失的分段.ts"},
      {"title-chars", "a\\b:c?.ts", 0, ".._.._越界 a_b_c_d_e_f_g_h_i_j.ts"},
      {"all-fail", "earlier.ts", 2, ""},
  };
  const std::filesystem::path out = directory_ / "out";
  const std::filesystem::path plain = directory_ / "plain";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    std::filesystem::remove_all(out);
    std::filesystem::remove_all(plain);
    std::filesystem::create_directories(out);
    std::ofstream(out / "earlier.ts") << "an earlier download";
    const Outcome reference = run({"--download", c.code, "-q", "-d", plain.string()});
    const std::string file = (out / c.name).string();
    const Outcome r = run({"--download", c.code, "-o", file});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(reference.status, c.status) << reference.err;
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
      names.insert(entry.path().filename().string());
    }
    if (c.plain_file.empty()) {
      EXPECT_EQ(names, std::set<std::string>{"earlier.ts"});
      EXPECT_EQ(read_file(out / "earlier.ts"), "an earlier download");
      continue;
    }
    EXPECT_EQ(names, (std::set<std::string>{"earlier.ts", c.name}));
    const std::string saved = read_file(file);
    EXPECT_FALSE(saved.empty());
    EXPECT_TRUE(saved == read_file(plain / c.plain_file)) << saved.size() << " bytes";
    // The progress line names the file as it was given.
    EXPECT_TRUE(r.err.starts_with(file + ": ")) << r.err;
  }
}

// -o -: standard output (a pipe) gets the bytes a plain download saves, a failed segment
// left out the same way, with the same status and messages on stderr; no spool is left
// in the temporary directory, and nothing is saved.
TEST_F(CommandLine, OutputToStandardOutputIsTheSavedFileByteForByte) {
  const struct {
    std::string code;
    int status;
    std::string plain_file;
    std::string message;
  } cases[] = {
      {"1001", 0, kFile, "1001: 下载完成！！！"},
      {"seg-404", 1, "缺失的分段.ts", "seg-404: 下载完成，但有1个片段下载失败！！！"},
      {"seg-cut", 1, "中断的分段.ts", "seg-cut: 下载完成，但有1个片段下载失败！！！"},
      {"synth-3x3000000", 0, "合成音 synth-3x3000000.ts", "synth-3x3000000: 下载完成！！！"},
      {"all-fail", 2, "", "all-fail: 下载失败，未保存文件！！！"},
  };
  const std::filesystem::path plain = directory_ / "plain";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    std::filesystem::remove_all(plain);
    const Outcome reference = run({"--download", c.code, "-q", "-d", plain.string()});
    ASSERT_EQ(reference.status, c.status) << reference.err;
    const std::string expected = c.plain_file.empty() ? "" : read_file(plain / c.plain_file);
    const Outcome r = run_to_pipe({"--download", c.code, "-o", "-"}, with_temporary_directory());
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(r.out == expected) << r.out.size() << " bytes, not " << expected.size();
    const std::vector<std::string> lines = lines_of(r.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.message);
    if (!c.plain_file.empty()) {
      EXPECT_TRUE(lines[0].starts_with("-: ")) << r.err;
    }
    EXPECT_EQ(temporary_files(), 0u);
    EXPECT_EQ(all_files(), std::vector<std::string>{"plain"});  // nothing saved here
  }
}

// A reader that closes its end early: the run stops at once (no later segment or code is
// asked for), says nothing, exits 141 and leaves no spool. A progress line drawn on a
// terminal is ended, so the shell's prompt starts a line of its own.
TEST_F(CommandLine, AReaderThatClosesEarlyEndsTheRunQuietlyWith141) {
  const struct {
    Words words;
    std::string not_asked;  // a request that a program that went on would make
    bool terminal;          // stderr on a terminal
  } cases[] = {
      {{"--download", "synth-20x1048576", "-o", "-"}, "/hls/synth-20x1048576/1.ts", false},
      {{"--download", "synth-20x1048576", "-o", "-"}, "/hls/synth-20x1048576/1.ts", true},
      {{"--resolve", "many", "many", "1001"}, "/sound/1001?wp", false},  // lines of 600 KB
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[0] + (c.terminal ? " on a terminal" : ""));
    service_->clear_requests();
    test_support::ChildOptions options = with_temporary_directory();
    options.errors_on_terminal = c.terminal;
    const auto program = start(c.words, options);
    std::string read;
    while (read.size() < 1000) {
      const std::optional<std::string> bytes = program->read_output(test_support::kPatience);
      ASSERT_TRUE(bytes) << "only " << read.size() << " bytes came";
      read += *bytes;
    }
    program->close_output();
    const std::optional<int> status = program->wait(test_support::kPatience);
    ASSERT_TRUE(status) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 141);
    const std::string err = program->read_stderr();
    if (c.terminal) {  // the progress line, redrawn, then ended; no message
      EXPECT_TRUE(err.starts_with("\r-  0/20  0 B")) << err;
      EXPECT_TRUE(err.ends_with("\r\n")) << err;
      EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    } else {
      EXPECT_EQ(err, "");
    }
    EXPECT_EQ(temporary_files(), 0u);
    for (const auto& request : service_->requests()) {
      EXPECT_NE(request.target, c.not_asked);
    }
  }
}

// -o FILE that can't be saved is said, with the reason, before anything is asked: a name
// that names a directory, a directory that is missing (it is not made) or read-only; and
// -o - onto a terminal.
TEST_F(CommandLine, AnUnusableOutputFileIsSaidBeforeAnyFetch) {
  std::ofstream(directory_ / "file") << "not a directory";
  const struct {
    std::string file;
    std::string reason;
  } cases[] = {
      {dir() + "/missing/x.ts", "No such file or directory"},
      {dir() + "/file/x.ts", "Not a directory"},
      {dir(), "Is a directory"},
      {dir() + "/new/", "it names a directory (it ends in a separator)"},
      {dir() + "/..", "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Outcome r = run({"--download", "1001", "-o", c.file});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tavro-dl: cannot save as " + c.file + ": " + c.reason + "\n");
  }
  EXPECT_FALSE(std::filesystem::exists(directory_ / "missing"));
  EXPECT_FALSE(std::filesystem::exists(directory_ / "new"));
  // Standard output on a terminal, which the sound's bytes would garble.
  test_support::ChildOptions terminal;
  terminal.output_on_terminal = true;
  const Outcome on_terminal = run({"--download", "1001", "-o", "-"}, terminal);
  EXPECT_EQ(on_terminal.status, 2);
  EXPECT_EQ(on_terminal.err,
            "tavro-dl: -o - writes the sound's bytes, not text: send them to a player or a "
            "file (-o - | mpv -), not to a terminal\n");
  EXPECT_EQ(on_terminal.out, "");
  EXPECT_TRUE(service_->requests().empty());

  std::string error;
  const auto mount = read_only_directory("read-only", &error);
  if (!mount) GTEST_SKIP() << "needs a file system of its own: " << error;
  const std::filesystem::path read_only = directory_ / "read-only";
  const std::string file = (read_only / "x.ts").string();
  const Outcome r = run({"--download", "1001", "-o", file});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "tavro-dl: cannot save as " + file + ": Read-only file system\n");
  EXPECT_TRUE(service_->requests().empty());
}

// The window where there is no display: one line and a status of its own, not the
// toolkit's abort.
TEST_F(CommandLine, TheWindowWithoutADisplaySaysSoInOneLine) {
  const Outcome r = run({});
  EXPECT_EQ(r.status, 69);
  EXPECT_EQ(r.err,
            "tavro-dl: no display to open the window on; the command line works without one "
            "(tavro-dl --help)\n");
  // The window reads the service variable too, and refuses one that names no host.
  test_support::ChildOptions options;
  options.environment = {"TAVRO_SERVICE_HOST=http://music.example/"};
  const Outcome bad = run({}, options);
  EXPECT_EQ(bad.status, 64);
  EXPECT_EQ(bad.err, "tavro-dl: TAVRO_SERVICE_HOST: not a host[:port]: http://music.example/\n");
}

}  // namespace

namespace {

// Lines of a run's standard error with the time a download took ("in 0:01") left out,
// in order, but the lines that tell a retry, sorted after them: segments fetched at once
// may wait for their retries at once.
std::vector<std::string> untimed_lines(const std::string& err) {
  std::vector<std::string> lines, retries;
  for (std::string& line : lines_of(err)) {
    const std::size_t in = line.rfind(" in ");
    if (line.find("), retry ") != std::string::npos) {
      retries.push_back(line);
    } else {
      if (in != std::string::npos && line.find(" segments") != std::string::npos) line.resize(in);
      lines.push_back(line);
    }
  }
  std::sort(retries.begin(), retries.end());
  lines.insert(lines.end(), retries.begin(), retries.end());
  return lines;
}



// Fetched four at a time, a batch with a failed, a cut, a retried and a redirected segment
// gives the files, the report, the status and the tries of one at a time.
TEST_F(CommandLine, FourAtATimeGivesTheFilesAndReportOfOneAtATime) {
  const Words codes = {"seg-mixed", "1001", "seg-404", "seg-cut", "seg-redirect"};
  Outcome runs[2];
  const char* counts[2] = {"1", "4"};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(counts[k]);
    service_->clear_requests();  // seg-mixed's flaky segment starts afresh
    const std::filesystem::path into = directory_ / counts[k];
    Words words = {"--download", "--retries", "2", "-N", counts[k], "-d", into.string()};
    words.insert(words.end(), codes.begin(), codes.end());
    runs[k] = run(words);
    EXPECT_EQ(runs[k].status, 1) << runs[k].err;
    EXPECT_EQ(requests_for(*service_, "/hls/seg-mixed/3.ts"), 3u);  // retried twice
    EXPECT_EQ(requests_for(*service_, "/hls/seg-mixed/2.ts"), 3u);  // a cut too
    EXPECT_EQ(requests_for(*service_, "/hls/seg-mixed/1.ts"), 1u);  // a 404 is not
    EXPECT_EQ(read_file(into / "多种故障的分段.ts"), fixture_without({1, 2}));
    EXPECT_EQ(read_file(into / "跳转的分段.ts"), sample_service::fixture_bytes());
    EXPECT_EQ(read_file(into / kFile), sample_service::fixture_bytes());
  }
  EXPECT_EQ(untimed_lines(runs[1].err), untimed_lines(runs[0].err));
  EXPECT_NE(runs[1].err.find("多种故障的分段.ts: segment 4 of 6 failed (HTTP 503), retry 2 of 2"),
            std::string::npos) << runs[1].err;
  EXPECT_NE(runs[1].err.find("seg-mixed: 下载完成，但有2个片段下载失败！！！"), std::string::npos);
  for (const auto& entry : std::filesystem::directory_iterator(directory_ / "1")) {
    const std::filesystem::path four = directory_ / "4" / entry.path().filename();
    EXPECT_EQ(read_file(four), read_file(entry.path())) << four;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory_ / "4"), {}), 5);

  // -o FILE and -o - take -N too: the same bytes.
  service_->clear_requests();
  const std::string file = (directory_ / "mixed.ts").string();
  const Outcome saved = run({"--download", "seg-mixed", "--retries=2", "-N", "4", "-q", "-o", file});
  EXPECT_EQ(saved.status, 1) << saved.err;
  EXPECT_EQ(read_file(file), fixture_without({1, 2}));
  service_->clear_requests();
  const Outcome piped = run_to_pipe({"--download", "seg-mixed", "--retries", "2", "-N", "4",
                                     "-q", "-o", "-"}, with_temporary_directory());
  EXPECT_EQ(piped.status, 1) << piped.err;
  EXPECT_TRUE(piped.out == fixture_without({1, 2})) << piped.out.size() << " bytes";
  EXPECT_EQ(temporary_files(), 0u);
}

// Ctrl+C while segments stream in four at a time (one without end, one that never
// answers): every transfer stops, status 130, no part file, the earlier file as it was.
TEST_F(CommandLine, InterruptingAConcurrentDownloadKeepsTheEarlierFileAndNoPartFile) {
  for (const std::string code : {"seg-endless", "seg-hang"}) {
    SCOPED_TRACE(code);
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
    const std::string earlier = code == "seg-hang" ? "无应答的分段.ts" : "无尽的分块分段.ts";
    std::ofstream(directory_ / earlier) << "an earlier download";
    service_->clear_requests();
    const auto program =
        start_limited({"--download", code, "-N", "4", "-q", "-d", dir()}, "4294967296");
    ASSERT_TRUE(service_saw("/hls/" + code + "/2.ts", test_support::kPatience));
    program->send_signal(SIGINT);
    const auto sent = std::chrono::steady_clock::now();
    const Outcome r = finish(*program);
    // Sooner than the 30 s idle time-out that would have ended a transfer left running
    // (the endless segment would never have ended at all).
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 30s);
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_EQ(all_files(), std::vector<std::string>{earlier});
    EXPECT_EQ(read_file(directory_ / earlier), "an earlier download");
  }
}

// A code saved whole goes into the archive; a later run skips it without a request and
// says so, in a line of stderr or, with --resolve, a JSON line. Failed and partly saved
// codes stay out, so they are tried again. Lines that are no code are passed over.
TEST_F(CommandLine, TheArchiveSkipsSavedCodesWithNoRequestAndKeepsTheOthers) {
  const std::string archive = dir() + "/archive.txt";
  std::ofstream(archive, std::ios::binary) << "\n  \nnot\xff" "utf8\r\n\x01\n  seg-close \r\n";
  const Outcome first = run({"--download", "-d", dir(), "--archive", archive, "1001",
                             "seg-404", "all-fail", "seg-close"});
  EXPECT_EQ(first.status, 2) << first.err;
  EXPECT_NE(first.err.find("seg-close: skipped (in the archive)\n"), std::string::npos);
  EXPECT_EQ(read_file(archive), "\n  \nnot\xff" "utf8\r\n\x01\n  seg-close \r\n1001\n");
  EXPECT_EQ(requests_for(*service_, "/sound/seg-close?wp"), 0u);

  service_->clear_requests();
  std::filesystem::remove(directory_ / kFile);
  const Outcome again = run({"--download", "-d", dir(), "--archive", archive, "1001", "seg-404"});
  EXPECT_EQ(again.status, 1) << again.err;
  EXPECT_TRUE(again.err.starts_with("1001: skipped (in the archive)\n")) << again.err;
  EXPECT_FALSE(std::filesystem::exists(directory_ / kFile));
  for (const auto& request : service_->requests()) {
    EXPECT_EQ(request.target.find("1001"), std::string::npos) << request.target;
  }
  EXPECT_EQ(requests_for(*service_, "/hls/seg-404/2.ts"), 1u);

  const Outcome resolved = run({"--resolve", "--archive", archive, "1001", "seg-404"});
  EXPECT_EQ(resolved.status, 0) << resolved.err;
  const std::vector<std::string> lines = lines_of(resolved.out);
  ASSERT_EQ(lines.size(), 2u) << resolved.out;
  EXPECT_EQ(lines[0], R"({"code":"1001","skipped":true})");
  EXPECT_EQ(nlohmann::json::parse(lines[1])["title"], "缺失的分段");
}

// Two runs appending to one archive at once: every code each saved is there, on a line
// of its own, once.
TEST_F(CommandLine, TwoRunsSharingAnArchiveLoseNoLine) {
  const std::string archive = dir() + "/archive.txt";
  Words words[2];
  std::set<std::string> codes;
  for (int k = 0; k < 2; ++k) {
    words[k] = {"--download", "-q", "-d", dir() + "/" + std::to_string(k), "--archive", archive};
    for (int n = 1; n <= 40; ++n) {
      const std::string code = "synth-" + std::to_string(2 * n + k) + "x188";
      words[k].push_back(code);
      codes.insert(code);
    }
  }
  const auto one = start(words[0]);
  const auto other = start(words[1]);
  EXPECT_EQ(finish(*one).status, 0);
  EXPECT_EQ(finish(*other).status, 0);
  const std::string text = read_file(archive);
  std::vector<std::string> lines = lines_of(text);
  EXPECT_TRUE(text.ends_with("\n"));
  EXPECT_EQ(lines.size(), codes.size());
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), codes);
}

// An archive that can't be read or appended to is said in one line, status 2, before any
// request.
TEST_F(CommandLine, AnUnusableArchiveIsSaidBeforeAnyFetch) {
  const struct {
    std::string archive;
    std::string reason;
  } cases[] = {
      {dir(), "Is a directory"},
      {dir() + "/missing/archive.txt", "No such file or directory"},
  };
  for (const auto& c : cases) {
    const Outcome r = run({"--download", "1001", "-d", dir(), "--archive", c.archive});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tavro-dl: cannot use the archive " + c.archive + ": " + c.reason + "\n");
  }
  EXPECT_TRUE(service_->requests().empty());

  std::string error;
  const auto mount = read_only_directory("read-only", &error);
  if (!mount) GTEST_SKIP() << "needs a file system of its own: " << error;
  const std::string read_only = (directory_ / "read-only" / "archive.txt").string();
  const Outcome r = run({"--download", "1001", "-d", dir(), "--archive", read_only});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "tavro-dl: cannot use the archive " + read_only + ": Read-only file system\n");
  EXPECT_TRUE(service_->requests().empty());
}

// A sound whose page gave no title is saved under its code, not as the hidden ".ts", and
// a second one of that name in the batch gets a distinct one.
TEST_F(CommandLine, AnUntitledSoundIsNamedByItsCode) {
  const Outcome r = run({"--download", "-d", dir(), "page-cut", "page-cut"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> files = saved_files();
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"page-cut [page-cut].ts", "page-cut.ts"}));
  EXPECT_EQ(read_file(directory_ / "page-cut.ts"), sample_service::fixture_bytes());
  EXPECT_TRUE(r.err.starts_with("page-cut: the sound's page gave no title; saving as page-cut.ts\n"))
      << r.err;
  EXPECT_NE(r.err.find("page-cut: page-cut.ts was saved earlier in this run; saving as "
                       "page-cut [page-cut].ts\n"),
            std::string::npos)
      << r.err;
}

// --format m4a: the sound's AAC frames in an M4A file, as ffprobe and ffmpeg read it.

const std::string kM4a = kTitle + ".m4a";

// What ffprobe reads of an M4A file: "key=value" lines of its stream, format and tags.
std::string probe(const std::filesystem::path& path) {
  const auto run = media_test::run_tool(
      "ffprobe", {"-v", "error", "-show_entries",
                  "stream=codec_name,sample_rate,channels,nb_frames:format=duration:"
                  "format_tags=title,encoder,comment",
                  "-of", "default=nw=1", path.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

// The real sound's frames, as ffmpeg reads them from the fixture (written in `directory`).
std::vector<std::string> fixture_frames(const std::filesystem::path& directory) {
  std::filesystem::create_directories(directory);
  const std::filesystem::path path = directory / "fixture.ts";
  std::ofstream(path, std::ios::binary) << sample_service::fixture_bytes();
  return media_test::frame_hashes(path.string());
}

// An M4A file's bytes but its tags: the file with its udta box (the moov's last) cut off,
// and the moov's size, which counts them, left out.
std::string before_tags(const std::string& m4a) {
  const std::size_t moov = m4a.rfind("moov");
  const std::size_t tags = m4a.rfind("udta");
  if (moov == std::string::npos || tags == std::string::npos || moov < 4 || tags < moov + 4)
    return m4a;
  return m4a.substr(0, moov - 4) + m4a.substr(moov, tags - 4 - moov);
}

class M4aCommandLine : public CommandLine {
 protected:
  void SetUp() override {
    if (!media_test::have_tool("ffprobe") || !media_test::have_tool("ffmpeg"))
      FAIL() << "ffmpeg and ffprobe check the files: scripts/install-deps.sh native installs them";
    CommandLine::SetUp();
  }
};

TEST_F(M4aCommandLine, DownloadsTheRealSoundAsM4aWithItsFramesAndTags) {
  const Outcome r = run({"--download", "1001", "--format", "m4a", "-d", dir()});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = lines_of(r.err);
  ASSERT_EQ(lines.size(), 2u) << r.err;
  EXPECT_TRUE(lines[0].starts_with(kM4a + ": 6/6 segments, 94.4 KiB in 0:0")) << lines[0];
  EXPECT_EQ(lines[1], "1001: 下载完成！！！");
  EXPECT_EQ(all_files(), std::vector<std::string>{kM4a});

  const std::vector<std::string> frames = fixture_frames(temporary_);
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(media_test::frame_hashes((directory_ / kM4a).string()), frames);
  // Played: every sample but the encoder's priming of one frame.
  char duration[32];
  std::snprintf(duration, sizeof duration, "%.6f", (frames.size() - 1) * 1024 / 44100.0);
  EXPECT_EQ(probe(directory_ / kM4a),
            "codec_name=aac\nsample_rate=44100\nchannels=1\nnb_frames=" +
                std::to_string(frames.size()) + "\nduration=" + duration + "\nTAG:title=" +
                kTitle + "\nTAG:encoder=tavro-dl " TAVRO_VERSION "\nTAG:comment=" +
                service_->base_url() + "/sound/1001?wp\n");
}

// The title tag is the page's title as written, characters code page 936 lacks included;
// the file name keeps to code page 936's rule.
TEST_F(M4aCommandLine, TheTitleTagKeepsWhatTheFileNameCantHold) {
  const struct {
    const char* code;
    std::string title, file;
  } cases[] = {
      {"title-unicode", "Café Ö 曲😀 ♪", "Café _ 曲__ _.m4a"},
      {"emoji-a", "曲😀", "曲__.m4a"},
      {"1001", kTitle, kM4a},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const Outcome r = run({"--download", c.code, "--format", "m4a", "-q", "-d", dir() + "/" + c.code});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::filesystem::path file = directory_ / c.code / c.file;
    ASSERT_TRUE(std::filesystem::exists(file)) << c.file;
    EXPECT_NE(probe(file).find("\nTAG:title=" + c.title + "\n"), std::string::npos) << probe(file);
  }
}

// However the file is asked for (in a directory, -o with any case of ".m4a", segments at
// once, retries), it is the same file, and a .ts download beside it is unchanged.
TEST_F(M4aCommandLine, TheM4aFileIsTheSameHoweverItIsAskedFor) {
  ASSERT_EQ(run({"--download", "1001", "--format", "m4a", "-d", dir()}).status, 0);
  const std::string expected = read_file(directory_ / kM4a);
  ASSERT_FALSE(expected.empty());
  const struct {
    Words words;
    std::string file;
  } cases[] = {
      {{"-N", "4", "--format", "m4a", "-d", dir() + "/n4"}, "n4/" + kM4a},
      {{"-N", "16", "--retries", "2", "--format", "m4a", "-d", dir() + "/n16"}, "n16/" + kM4a},
      {{"-o", dir() + "/x.M4A"}, "x.M4A"},
      {{"-o", dir() + "/y.m4a", "--format", "m4a", "-N", "3"}, "y.m4a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Words words = {"--download", "1001", "-q"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    const Outcome r = run(words);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(read_file(directory_ / c.file) == expected);
  }
  ASSERT_EQ(run({"--download", "1001", "-q", "-d", dir()}).status, 0);
  EXPECT_EQ(read_file(directory_ / kFile), sample_service::fixture_bytes());
}

// A segment whose failure passes, fetched again (at once with others too): the whole
// sound's frames, and no damage said.
TEST_F(M4aCommandLine, RetriesGiveTheWholeSound) {
  for (const std::string concurrent : {"1", "4"}) {
    SCOPED_TRACE(concurrent);
    service_->clear_requests();  // seg-flaky's busy answers start afresh
    const Outcome r = run({"--download", "seg-flaky", "--format", "m4a", "--retries", "2", "-N",
                           concurrent, "-d", dir()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("damage"), std::string::npos) << r.err;
    EXPECT_EQ(media_test::frame_hashes(dir() + "/时好时坏的分段.m4a"), fixture_frames(temporary_));
  }
}

// A failed segment: its time is silence, so the frames of the others keep their places and
// the file is the sound's length; the gap is said in the result line, and the failure
// reported as for a .ts file.
TEST_F(M4aCommandLine, AFailedSegmentIsSilenceAndTheOtherFramesKeepTheirPlaces) {
  for (const std::string concurrent : {"1", "4"}) {
    SCOPED_TRACE(concurrent);
    const Outcome r = run({"--download", "seg-404", "--format", "m4a", "-N", concurrent, "-d", dir()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("seg-404: 缺失的分段.m4a: converted with damage: "), std::string::npos) << r.err;
    EXPECT_TRUE(r.err.ends_with("seg-404: 下载完成，但有1个片段下载失败！！！\n")) << r.err;
    EXPECT_NE(r.err.find(" of them silence where the stream's time had a gap; audio packets missing"),
              std::string::npos) << r.err;
    // The file's frames are the whole sound's, but one run of silence where segment 2's were.
    const std::vector<std::string> all = fixture_frames(temporary_);
    const std::vector<std::string> kept = media_test::frame_hashes(dir() + "/缺失的分段.m4a");
    ASSERT_EQ(kept.size(), all.size());
    std::size_t head = 0, tail = 0;
    while (head < kept.size() && kept[head] == all[head]) ++head;
    while (tail < kept.size() - head && kept[kept.size() - 1 - tail] == all[all.size() - 1 - tail]) ++tail;
    EXPECT_GT(head, 0u);
    EXPECT_GT(tail, 0u);
    EXPECT_EQ(std::set<std::string>(kept.begin() + head, kept.end() - tail).size(), 1u) << "one silent frame";
    EXPECT_NEAR((kept.size() - head - tail) * 1024 / 44100.0, 2.0, 0.3) << "segment 2's 2 s or so";
    const auto duration = [](const std::string& probed) {
      const std::size_t at = probed.find("duration=");
      return at == std::string::npos ? probed : probed.substr(at, probed.find('\n', at) - at);
    };
    ASSERT_EQ(run({"--download", "1001", "--format", "m4a", "-q", "-d", dir()}).status, 0);
    EXPECT_EQ(duration(probe(directory_ / "缺失的分段.m4a")), duration(probe(directory_ / kM4a))) << "the sound's length";
    std::filesystem::remove(directory_ / kM4a);
  }
}

// Audio that can't go in M4A (the synthetic sounds are no transport stream): the sound is
// saved as .ts as it came, the line says so, and the status says the file asked for was not
// made, so the archive does not take the code.
TEST_F(M4aCommandLine, ASoundThatCantBeM4aIsSavedAsTsAndFailsTheRun) {
  const std::string archive = dir() + "/archive.txt";
  const std::string code = "synth-3x1000";
  const std::string stem = "合成音 " + code;
  const Outcome r = run({"--download", code, "--format", "m4a", "-d", dir(), "--archive", archive});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find(code + ": " + stem + ".m4a not made (not an MPEG transport stream); saved as " +
                       stem + ".ts\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(all_files(), (std::vector<std::string>{"archive.txt", stem + ".ts"}));
  EXPECT_EQ(std::filesystem::file_size(directory_ / (stem + ".ts")), 3000u);
  EXPECT_EQ(read_file(archive), "");

  // -o FILE.m4a: the .ts file beside it.
  const Outcome o = run({"--download", code, "-q", "-o", dir() + "/one.m4a"});
  EXPECT_EQ(o.status, 2) << o.err;
  EXPECT_TRUE(std::filesystem::exists(directory_ / "one.ts"));
  EXPECT_FALSE(std::filesystem::exists(directory_ / "one.m4a"));

  // A convertible sound is recorded once its M4A file is saved.
  ASSERT_EQ(run({"--download", "1001", "--format", "m4a", "-d", dir(), "--archive", archive}).status, 0);
  EXPECT_EQ(read_file(archive), "1001\n");
}

// Audio whose format changes mid-stream (stereo 44.1 kHz, then after a discontinuity mono
// 48 kHz) can't go in one M4A file: however it is fetched, the whole sound is kept as .ts
// byte for byte, the line says why, the status is 2 and the archive does not take the code;
// converting that .ts later fails with the same reason.
TEST_F(M4aCommandLine, AFormatChangeKeepsTheWholeSoundAsTs) {
  const std::string code = "format-change";
  const std::string stem = "格式变化的声音";
  const std::string reason =
      "the audio changes format mid-stream (AAC LC, 44100 Hz, 2 channels, then AAC LC, 48000 Hz, "
      "1 channel), which one M4A file can't hold";
  const std::string whole =
      std::string(sample_service::change_before_bytes()) + std::string(sample_service::change_after_bytes());
  const struct {
    std::string name;
    Words words;
  } cases[] = {
      {"in turn", {}},
      {"at once", {"-N", "4"}},
      {"kept for -c", {"-c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path directory = directory_ / c.name;
    const std::string archive = (directory / "archive.txt").string();
    Words words = {"--download", code, "--format", "m4a", "-d", directory.string(), "--archive", archive};
    words.insert(words.end(), c.words.begin(), c.words.end());
    const Outcome r = run(words);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(code + ": " + stem + ".m4a not made (" + reason + "); saved as " + stem + ".ts\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(directory / (stem + ".ts")), whole);
    EXPECT_EQ(read_file(archive), "");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"archive.txt", stem + ".ts"}));
  }

  const std::string saved = (directory_ / "in turn" / (stem + ".ts")).string();
  const Outcome converted = run({"--convert", saved});
  EXPECT_EQ(converted.status, 2) << converted.err;
  EXPECT_EQ(converted.err, saved + ": not converted: " + reason + "\n");
  EXPECT_FALSE(std::filesystem::exists(directory_ / "in turn" / (stem + ".m4a")));
}

// A long sound (the real one, a copy a segment, as one stream) converts without damage:
// every frame of every copy, as many segments as there are, in a file of their duration.
TEST_F(M4aCommandLine, ALongSoundConvertsWithoutDamage) {
  const Outcome r = run({"--download", "long-40", "--format", "m4a", "-N", "4", "-d", dir()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines_of(r.err).size(), 2u) << r.err;  // no damage said
  const std::vector<std::string> frames = fixture_frames(temporary_);
  const std::string probed = probe(directory_ / "长音 long-40.m4a");
  EXPECT_NE(probed.find("nb_frames=" + std::to_string(40 * frames.size()) + "\n"), std::string::npos)
      << probed;
  const std::vector<std::string> kept = media_test::frame_hashes(dir() + "/长音 long-40.m4a");
  ASSERT_EQ(kept.size(), 40 * frames.size());
  EXPECT_TRUE(std::equal(frames.begin(), frames.end(), kept.end() - frames.size()));
}

// A batch names its M4A files as its .ts files: by the title, by the code when there is
// none, and never over a file of the run.
TEST_F(M4aCommandLine, ABatchNamesItsM4aFilesAsItsTsFiles) {
  const Outcome r = run({"--download", "--format", "m4a", "-d", dir(), "1001", "same-title", "page-cut"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(all_files(), (std::vector<std::string>{"page-cut.m4a", kTitle + " [same-title].m4a", kM4a}));
  EXPECT_NE(r.err.find("same-title: " + kM4a + " was saved earlier in this run; saving as " + kTitle +
                       " [same-title].m4a\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("page-cut: the sound's page gave no title; saving as page-cut.m4a\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(media_test::frame_hashes(dir() + "/page-cut.m4a"), fixture_frames(temporary_));
}

// A file system too small for the M4A file (or a converted one): the save fails with the
// path and the system's reason, and nothing is left in the directory.
TEST_F(M4aCommandLine, AFullDiskFailsTheSaveAndLeavesNothing) {
  std::string error;
  const auto mount = test_support::ScratchMount::mount(directory_, 48 * 1024, &error);
  if (!mount) GTEST_SKIP() << "needs a file system of its own: " << error;
  const Outcome r = run({"--download", "long-2", "-q", "--format", "m4a", "-d", dir()});
  EXPECT_EQ(r.status, 2);
  const std::vector<std::string> lines = lines_of(r.err);
  ASSERT_EQ(lines.size(), 2u) << r.err;
  EXPECT_TRUE(lines[0].starts_with("long-2: " + dir())) << r.err;
  EXPECT_NE(lines[0].find("No space left on device"), std::string::npos) << r.err;
  EXPECT_EQ(lines[1], "long-2: 保存文件失败！！！");
  EXPECT_TRUE(all_files().empty());

  std::ofstream(directory_ / "big.ts", std::ios::binary) << sample_service::fixture_bytes().substr(0, 30000);
  const Outcome converted = run({"--convert", "-q", dir() + "/big.ts", "-o", dir() + "/big.m4a"});
  EXPECT_EQ(converted.status, 2) << converted.err;
  EXPECT_NE(converted.err.find("No space left on device"), std::string::npos) << converted.err;
  EXPECT_EQ(all_files(), std::vector<std::string>{"big.ts"});
}

TEST_F(M4aCommandLine, InterruptingAnM4aDownloadLeavesNoFile) {
  for (const std::string code : {"seg-hang", "seg-slow"}) {
    SCOPED_TRACE(code);
    service_->clear_requests();
    const auto program = start({"--download", code, "--format", "m4a", "-d", dir()});
    ASSERT_TRUE(service_saw("/hls/" + code + "/2.ts", test_support::kPatience));
    program->send_signal(SIGINT);
    const Outcome r = finish(*program);
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_TRUE(all_files().empty());
  }
}

// --convert of the .ts file the window saves gives the file --download --format m4a gives,
// but for the page's address, which a file does not know: byte for byte up to the tags,
// and the title from the file's name.
TEST_F(M4aCommandLine, ConvertingASavedSoundGivesTheDownloadedFile) {
  ASSERT_EQ(run({"--download", "1001", "-q", "--format", "m4a", "-o", dir() + "/downloaded.m4a"}).status, 0);
  ASSERT_EQ(run({"--download", "1001", "-q", "-d", dir()}).status, 0);
  const Outcome r = run({"--convert", dir() + "/" + kFile});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = lines_of(r.err);
  ASSERT_EQ(lines.size(), 2u) << r.err;
  EXPECT_TRUE(lines[0].starts_with(dir() + "/" + kM4a + ": 94.4 KiB in 0:0")) << lines[0];
  EXPECT_EQ(lines[1], dir() + "/" + kFile + ": converted: 518 frames, 44100 Hz, 1 channel");
  EXPECT_TRUE(read_file(directory_ / kFile) == sample_service::fixture_bytes());  // unchanged
  const std::string converted = read_file(directory_ / kM4a);
  EXPECT_TRUE(before_tags(converted) == before_tags(read_file(directory_ / "downloaded.m4a")));
  const std::string tags = probe(directory_ / kM4a);
  EXPECT_NE(tags.find("TAG:title=" + kTitle + "\n"), std::string::npos) << tags;
  EXPECT_EQ(tags.find("TAG:comment"), std::string::npos) << tags;

  // Several files into a directory, and one to a file of its own.
  std::filesystem::copy_file(directory_ / kFile, directory_ / "copy.ts");
  const Outcome many = run({"--convert", "-q", "-d", dir() + "/m", dir() + "/" + kFile, dir() + "/copy.ts"});
  EXPECT_EQ(many.status, 0) << many.err;
  EXPECT_EQ(many.err, "");
  EXPECT_TRUE(read_file(directory_ / "m" / kM4a) == converted);
  EXPECT_TRUE(before_tags(read_file(directory_ / "m/copy.m4a")) == before_tags(converted));
  // Two files of one name into one directory: the second beside the first, never over it.
  std::filesystem::create_directory(directory_ / "other");
  std::filesystem::copy_file(directory_ / "copy.ts", directory_ / "other/COPY.ts");
  const Outcome same = run({"--convert", "-d", dir() + "/s", dir() + "/copy.ts", dir() + "/other/COPY.ts"});
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_NE(same.err.find(dir() + "/other/COPY.ts: " + dir() + "/s/COPY.m4a was written earlier in "
                          "this run; writing " + dir() + "/s/COPY (2).m4a\n"),
            std::string::npos)
      << same.err;
  EXPECT_TRUE(std::filesystem::exists(directory_ / "s/copy.m4a"));
  EXPECT_TRUE(std::filesystem::exists(directory_ / "s/COPY (2).m4a"));
  ASSERT_EQ(run({"--convert", "-q", dir() + "/copy.ts", "-o", dir() + "/o.m4a"}).status, 0);
  EXPECT_TRUE(read_file(directory_ / "o.m4a") == read_file(directory_ / "m/copy.m4a"));
}

// A stream with a stretch missing: its frames are kept, and the result line says what was
// lost even when quiet.
TEST_F(M4aCommandLine, ConvertingADamagedStreamKeepsItsFramesAndSaysSo) {
  std::ofstream(directory_ / "gap.ts", std::ios::binary) << media_test::fixture("missing-stretch.ts");
  const Outcome r = run({"--convert", "-q", dir() + "/gap.ts"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.err.starts_with(dir() + "/gap.ts: converted with damage: ")) << r.err;
  EXPECT_NE(r.err.find("audio packets missing"), std::string::npos) << r.err;
  EXPECT_FALSE(media_test::frame_hashes(dir() + "/gap.m4a").empty());
}

// What can't be converted: one line naming the file and the reason, status 2, nothing at
// the M4A path and an earlier file there untouched; the other files go on.
TEST_F(M4aCommandLine, AFileThatCantBeConvertedIsSaidAndWritesNothing) {
  std::ofstream(directory_ / "text.ts") << std::string(3 << 20, 'x');  // over the 1 MiB searched
  std::ofstream(directory_ / "mp2.ts", std::ios::binary) << media_test::fixture("mp2-audio.ts");
  std::ofstream(directory_ / "video.ts", std::ios::binary) << media_test::fixture("video-only.ts");
  std::ofstream(directory_ / "rate.ts", std::ios::binary) << media_test::fixture("rate-change.ts");
  std::ofstream(directory_ / "good.ts", std::ios::binary) << sample_service::fixture_bytes();
  const struct {
    std::string stem;
    std::string reason;
  } cases[] = {
      {"text", "not an MPEG transport stream"},
      {"mp2", "the audio is not AAC"},
      {"video", "no audio stream in the transport stream"},
      {"rate", "the audio changes format mid-stream (AAC LC, 44100 Hz, 2 channels, then AAC LC, 22050 Hz, "
               "1 channel), which one M4A file can't hold"},
      {"missing", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stem);
    std::ofstream(directory_ / (c.stem + ".m4a")) << "an earlier file";
    const std::string source = dir() + "/" + c.stem + ".ts";
    const Outcome r = run({"--convert", "-q", source, dir() + "/good.ts"});
    EXPECT_EQ(r.status, 2) << r.err;
    const std::string line = c.reason.empty()
                                 ? "tavro-dl: cannot read " + source + ": No such file or directory\n"
                                 : source + ": not converted: " + c.reason + "\n";
    EXPECT_EQ(r.err, line);
    EXPECT_EQ(read_file(directory_ / (c.stem + ".m4a")), "an earlier file");
    EXPECT_TRUE(std::filesystem::exists(directory_ / "good.m4a"));
    std::filesystem::remove(directory_ / "good.m4a");
  }
  for (const auto& entry : std::filesystem::directory_iterator(directory_))
    EXPECT_FALSE(entry.path().filename().string().ends_with(".part")) << entry.path();
}

// -c: a download that ends early keeps TARGET.part and TARGET.resume, and a later run with
// -c fetches only the segments the part file lacks.
class ContinueCommandLine : public CommandLine {
 protected:
  // The segments a resume record at `path` holds: its lines after the header (the first
  // three and one a listed address, `listed` of them); -1 while there is none.
  static int recorded_segments(const std::filesystem::path& path, int listed) {
    const std::string text = read_file(path);
    const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    return text.empty() ? -1 : lines - 3 - listed;
  }

  // Starts a download of `code` with `words` added, waits until its record holds the two
  // segments before the one that hangs, then ends it with `signal`: what a run that stopped
  // there leaves. `target` is the file it saves.
  void interrupt(const std::string& code, const Words& words, const std::string& target,
                 int signal) {
    Words all = {"--download", code, "-c", "-d", dir()};
    all.insert(all.end(), words.begin(), words.end());
    const auto program = start(all);
    const std::filesystem::path record = directory_ / (target + ".resume");
    const auto deadline = std::chrono::steady_clock::now() + 2min;
    while (recorded_segments(record, 6) < 2 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    ASSERT_EQ(recorded_segments(record, 6), 2) << "awaited: segments 0 and 1 in " << record;
    ASSERT_TRUE(service_saw("/hls/" + code + "/2.ts", 120s));
    program->send_signal(signal);
    const Outcome r = finish(*program);
    if (signal == SIGINT) {
      EXPECT_EQ(r.status, 130) << r.err;
    }
  }

  // The segment indexes the service was asked for from request `first` on.
  std::vector<int> segments_asked(std::size_t first) const {
    std::vector<int> asked;
    const auto requests = service_->requests();
    for (std::size_t i = first; i < requests.size(); ++i) {
      const std::string& target = requests[i].target;
      if (target.ends_with(".ts"))
        asked.push_back(std::stoi(target.substr(target.rfind('/') + 1)));
    }
    return asked;
  }
};

// Ctrl+C and SIGKILL at segment 2 (of .ts and .m4a, one at a time and four at once): the
// next run with -c fetches segments 2 to 5 only, and saves what an uninterrupted run saves.
TEST_F(ContinueCommandLine, AfterAnInterruptOnlyTheMissingSegmentsAreFetched) {
  const std::string code = "seg-hang-once", title = "先无应答的分段";
  const struct {
    int signal;
    Words words;
    std::string extension;
  } cases[] = {
      {SIGINT, {}, ".ts"},
      {SIGKILL, {}, ".ts"},
      {SIGINT, {"-N", "4"}, ".ts"},
      {SIGKILL, {"--format", "m4a"}, ".m4a"},
      {SIGINT, {"--format", "m4a", "-N", "4"}, ".m4a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("signal " + std::to_string(c.signal) + ", " + c.extension + ", " +
                 std::to_string(c.words.size()) + " more words");
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_ / "whole");
    service_->clear_requests();
    const std::string target = title + c.extension;
    interrupt(code, c.words, target, c.signal);
    EXPECT_TRUE(std::filesystem::exists(directory_ / (target + ".part")));

    const std::size_t first = service_->requests().size();
    Words again = {"--download", code, "-c", "-d", dir()};
    again.insert(again.end(), c.words.begin(), c.words.end());
    const Outcome r = run(again);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(
        r.err.starts_with(code + ": continuing " + target + ".part: 2 of 6 segments there\n"))
        << r.err;
    std::vector<int> asked = segments_asked(first);
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(all_files(), (std::vector<std::string>{"whole", target}));

    Words whole = {"--download", code, "-q", "-d", dir() + "/whole"};
    whole.insert(whole.end(), c.words.begin(), c.words.end());
    ASSERT_EQ(run(whole).status, 0);
    EXPECT_TRUE(read_file(directory_ / target) == read_file(directory_ / "whole" / target));
    if (c.extension == ".ts") {
      EXPECT_TRUE(read_file(directory_ / target) == sample_service::fixture_bytes());
    }
  }
}

// A playlist fetch cut between the two runs lists nothing: that run keeps the part file
// and its record as they were, and the next one still takes them up.
TEST_F(ContinueCommandLine, ACutPlaylistLeavesTheKeptDownloadForTheNextRun) {
  const std::string code = "list-cut-second", target = "再次中断的列表.ts";
  interrupt(code, {}, target, SIGINT);
  const std::string part = read_file(directory_ / (target + ".part"));
  const std::string record = read_file(directory_ / (target + ".resume"));

  const Outcome cut = run({"--download", code, "-c", "-d", dir()});
  EXPECT_EQ(cut.status, 2) << cut.err;
  EXPECT_TRUE(read_file(directory_ / (target + ".part")) == part);
  EXPECT_EQ(read_file(directory_ / (target + ".resume")), record);

  const std::size_t first = service_->requests().size();
  const Outcome r = run({"--download", code, "-c", "-d", dir()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(segments_asked(first), (std::vector<int>{2, 3, 4, 5}));
  EXPECT_TRUE(read_file(directory_ / target) == sample_service::fixture_bytes());
  EXPECT_EQ(all_files(), std::vector<std::string>{target});
}

// A kept download that does not agree with the run, or with itself, starts afresh with a
// line that says why; one that can't be kept at all is said, and the download goes on.
TEST_F(ContinueCommandLine, AKeptDownloadThatDoesNotAgreeStartsAfresh) {
  const std::string code = "seg-hang-once", target = "先无应答的分段.ts";
  interrupt(code, {}, target, SIGINT);
  const std::filesystem::path part = directory_ / (target + ".part");
  const std::filesystem::path record = directory_ / (target + ".resume");
  const std::string kept_part = read_file(part), kept_record = read_file(record);
  std::string other_list = kept_record;
  other_list.replace(other_list.find("/0.ts"), 5, "/9.ts");
  std::string other_code = kept_record;
  other_code.replace(other_code.find("code seg-hang-once"), 18, "code 1001");
  const std::string lead = code + ": starting afresh: ";
  const struct {
    std::string part, record;
    std::string line;  // on stderr before the progress
  } cases[] = {
      {kept_part, other_list, lead + "the playlist changed since the part was saved"},
      {kept_part, other_code, lead + target + ".resume is of another code, 1001"},
      {kept_part.substr(1), kept_record,
       lead + target + ".part holds " + std::to_string(kept_part.size() - 1) + " bytes, not the " +
           std::to_string(kept_part.size()) + " its record names"},
      {kept_part + "x", kept_record,
       lead + target + ".part holds " + std::to_string(kept_part.size() + 1) + " bytes, not the " +
           std::to_string(kept_part.size()) + " its record names"},
      {kept_part, "no record\n", lead + target + ".resume is no record this program wrote"},
      {kept_part, "", lead + target + ".part has no record of what it holds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::ofstream(part, std::ios::binary | std::ios::trunc) << c.part;
    std::filesystem::remove(record);
    if (!c.record.empty()) std::ofstream(record, std::ios::binary) << c.record;
    const std::size_t first = service_->requests().size();
    const Outcome r = run({"--download", code, "-c", "-d", dir()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.starts_with(c.line + "\n")) << r.err;
    EXPECT_EQ(segments_asked(first), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(read_file(directory_ / target) == sample_service::fixture_bytes());
    EXPECT_EQ(all_files(), std::vector<std::string>{target});
  }

  std::filesystem::create_directory(record);  // a record that can't be read
  const Outcome r = run({"--download", code, "-c", "-d", dir()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.err.starts_with(code + ": cannot keep the download for --continue (" +
                                record.string() + ": Is a directory); downloading without it\n"))
      << r.err;
  EXPECT_TRUE(read_file(directory_ / target) == sample_service::fixture_bytes());
}

// The archive and -c in one batch: the rerun skips what was saved and continues what was cut.
TEST_F(ContinueCommandLine, TheArchiveSkipsWhatIsDoneAndTheRerunContinuesWhatWasCut) {
  const std::string archive = dir() + "/archive.txt", target = "先无应答的分段.ts";
  interrupt("seg-hang-once", {"--archive", archive, "1001"}, target, SIGINT);
  EXPECT_EQ(read_file(archive), "");  // seg-hang-once comes first and was cut
  const std::size_t first = service_->requests().size();
  const Outcome r = run({"--download", "seg-hang-once", "1001", "-c", "--archive", archive,
                         "-d", dir()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(segments_asked(first), (std::vector<int>{2, 3, 4, 5, 0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(read_file(archive), "seg-hang-once\n1001\n");
  const Outcome rerun = run({"--download", "seg-hang-once", "1001", "-c", "--archive", archive,
                             "-d", dir()});
  EXPECT_EQ(rerun.err, "seg-hang-once: skipped (in the archive)\n1001: skipped (in the archive)\n");
  EXPECT_EQ(all_files(), (std::vector<std::string>{"archive.txt", target, kFile}));
}

}  // namespace
