// The program as users get it: tavro-dl on an X server of its own, driven from outside
// like a user, against the sample service on a free port, which TAVRO_SERVICE_HOST names.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/service_saw.hpp"
#include "tests/e2e/virtual_display.hpp"
#include "tests/e2e/x11_driver.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/patience.hpp"
#include "tests/support/scratch_mount.hpp"
#include "tests/support/test_directory.hpp"
#include "tools/sample-service/fixture.hpp"
#include "tools/sample-service/service.hpp"

namespace {

using namespace std::chrono_literals;

const std::string kCaption = "Tavro音乐下载 1.0 本软件由Quenrid编写";
const std::string kBoxCaption = "温馨提示！！！";

// Centres of the controls in the client area.
constexpr int kCodeBox[] = {96 + 52, 206 + 13};
constexpr int kGetLinks[] = {210 + 64, 206 + 12};
constexpr int kDownload[] = {346 + 64, 206 + 12};

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A copy of tavro-dl in a directory of its own (the program saves next to itself when it
// can), the sample service, and an X server.
class TavroDl : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = fresh_test_directory("tavro-e2e-");
    program_ = directory_ / "tavro-dl";
    std::filesystem::copy_file(TAVRO_DL_PATH, program_);

    std::string error;
    service_ = sample_service::Service::start({}, &error);
    ASSERT_NE(service_, nullptr) << error;

    display_ = std::make_unique<VirtualDisplay>((directory_ / "xvfb.log").string());
    ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
    driver_ = x11::Driver::connect(display_->name());
    ASSERT_NE(driver_, nullptr);
  }

  void TearDown() override {
    program_process_.reset();
    driver_.reset();
    display_.reset();
    service_.reset();
    std::filesystem::remove_all(directory_);
  }

  // Starts the program and waits for its window; `environment` is added to the test's.
  x11::WindowId start_program(const std::vector<std::string>& environment = {}) {
    test_support::ChildOptions options;
    options.environment = {"DISPLAY=" + display_->name(), "QT_QPA_PLATFORM=xcb",
                           "TAVRO_SERVICE_HOST=" + service_->host_port()};
    options.environment.insert(options.environment.end(), environment.begin(), environment.end());
    options.output_path = (directory_ / "stderr.log").string();
    program_process_ = std::make_unique<test_support::ChildProcess>(
        program_.string(), std::vector<std::string>{}, options);
    return driver_->wait_for_window(kCaption, test_support::kPatience);
  }

  bool service_saw(const std::string& target, std::chrono::seconds timeout) const {
    return ::service_saw(*service_, target, timeout);
  }

  // Types the code and presses 按钮1; returns once the playlist has been asked for.
  bool resolve(x11::WindowId window, const std::string& code) {
    driver_->click(window, kCodeBox[0], kCodeBox[1]);
    driver_->type(code);
    driver_->click(window, kGetLinks[0], kGetLinks[1]);
    return service_saw("/hls/" + code + "/index.m3u8", test_support::kPatience);
  }

  std::string program_errors() const { return read_file(directory_ / "stderr.log"); }

  std::filesystem::path directory_;
  std::filesystem::path program_;
  std::unique_ptr<sample_service::Service> service_;
  std::unique_ptr<VirtualDisplay> display_;
  std::unique_ptr<x11::Driver> driver_;
  std::unique_ptr<test_support::ChildProcess> program_process_;
};

TEST_F(TavroDl, SavesTheRealSoundNextToItself) {
  const x11::WindowId window = start_program();
  ASSERT_NE(window, 0u) << program_errors();
  ASSERT_TRUE(resolve(window, "1001"));
  driver_->click(window, kDownload[0], kDownload[1]);

  const x11::WindowId box = driver_->wait_for_window(kBoxCaption, test_support::kPatience);
  ASSERT_NE(box, 0u) << program_errors();
  EXPECT_EQ(read_file(directory_ / "運河東岸的雨夜錦書.ts"), sample_service::fixture_bytes());
  driver_->close(box);
  const auto deadline = std::chrono::steady_clock::now() + test_support::kPatience;
  while (driver_->has_window(kBoxCaption) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_FALSE(driver_->has_window(kBoxCaption));

  driver_->close(window);
  EXPECT_EQ(program_process_->wait(test_support::kPatience), 0) << program_errors();
}

// The segment under way never ends, so a program that waited for its download would never
// end either.
TEST_F(TavroDl, ClosingDuringADownloadEndsAtOnceAndSavesNothing) {
  const x11::WindowId window = start_program();
  ASSERT_NE(window, 0u) << program_errors();
  ASSERT_TRUE(resolve(window, "seg-endless"));
  driver_->click(window, kDownload[0], kDownload[1]);
  ASSERT_TRUE(service_saw("/hls/seg-endless/2.ts", test_support::kPatience));

  driver_->close(window);
  EXPECT_EQ(program_process_->wait(test_support::kPatience), 0) << program_errors();
  for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
    EXPECT_NE(entry.path().extension(), ".ts") << entry.path();
  }
  const std::string errors = program_errors();
  EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
}

#ifdef TAVRO_THREADLESS_LIBRARY
// 按钮2 when the system has no thread to give: nothing starts and the window stays as it
// was; once threads are there again, the next click downloads.
TEST_F(TavroDl, ADownloadWithNoThreadLeavesTheWindowAsItWas) {
  const std::filesystem::path no_threads = directory_ / "no-threads";
  const x11::WindowId window =
      start_program({std::string("LD_PRELOAD=") + TAVRO_THREADLESS_LIBRARY,
                     "TAVRO_THREADLESS_ONCE=" + no_threads.string()});
  ASSERT_NE(window, 0u) << program_errors();
  ASSERT_TRUE(resolve(window, "1001"));

  std::ofstream(no_threads).put('x');
  driver_->click(window, kDownload[0], kDownload[1]);
  EXPECT_FALSE(service_saw("/hls/1001/0.ts", 3s));
  EXPECT_FALSE(driver_->has_window(kBoxCaption));
  EXPECT_TRUE(program_process_->running()) << program_errors();

  std::filesystem::remove(no_threads);
  driver_->click(window, kDownload[0], kDownload[1]);
  const x11::WindowId box = driver_->wait_for_window(kBoxCaption, test_support::kPatience);
  ASSERT_NE(box, 0u) << program_errors();
  EXPECT_EQ(read_file(directory_ / "運河東岸的雨夜錦書.ts"), sample_service::fixture_bytes());
  driver_->close(box);
  driver_->close(window);
  EXPECT_EQ(program_process_->wait(test_support::kPatience), 0) << program_errors();
}
#endif

// Installed for the whole system, the program's directory can't be written: the window
// saves in the user's music folder (XDG_MUSIC_DIR, made when missing) instead.
TEST_F(TavroDl, SavesInTheMusicFolderWhenItsOwnDirectoryIsReadOnly) {
  const std::filesystem::path installed = directory_ / "bin";
  std::filesystem::create_directory(installed);
  std::string error;
  const auto mount = test_support::ScratchMount::mount(
      installed, std::filesystem::file_size(program_) + (1 << 20), &error);
  if (!mount) GTEST_SKIP() << "needs a file system of its own: " << error;
  program_ = installed / "tavro-dl";
  std::filesystem::copy_file(TAVRO_DL_PATH, program_);
  ASSERT_TRUE(mount->make_read_only());

  const std::filesystem::path home = directory_ / "home";
  std::filesystem::create_directories(home / "config");
  std::ofstream(home / "config" / "user-dirs.dirs")
      << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
      << "XDG_MUSIC_DIR=\"$HOME/音乐\"\n";
  const x11::WindowId window = start_program(
      {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string()});
  ASSERT_NE(window, 0u) << program_errors();
  ASSERT_TRUE(resolve(window, "1001"));
  driver_->click(window, kDownload[0], kDownload[1]);

  const x11::WindowId box = driver_->wait_for_window(kBoxCaption, test_support::kPatience);
  ASSERT_NE(box, 0u) << program_errors();
  EXPECT_EQ(read_file(home / "音乐" / "運河東岸的雨夜錦書.ts"), sample_service::fixture_bytes());
  EXPECT_FALSE(std::filesystem::exists(installed / "運河東岸的雨夜錦書.ts"));
  driver_->close(box);
  driver_->close(window);
  EXPECT_EQ(program_process_->wait(test_support::kPatience), 0) << program_errors();
}

}  // namespace
