// Start-up, the created event and the end of the program, with the fake window.
#include <chrono>
#include <set>
#include <thread>

#include "tests/app/handler_fixture.hpp"
#include "tests/support/patience.hpp"

namespace {

using Program = HandlerTest;

Text title() {
  std::lock_guard lock(g_sound_title_lock);
  return g_sound_title;
}

TEST_F(Program, StartLoadsTheWindowSkinsItAndMakesItTranslucent) {
  // SetUp ran program_start once.
  EXPECT_EQ(fake_window::windows_loaded(), 1);
  const auto skins = fake_window::skin_styles();
  ASSERT_EQ(skins.size(), 1u);
  EXPECT_GE(skins[0], 1);
  EXPECT_LE(skins[0], 3);
  EXPECT_EQ(fake_window::alphas(),
            (std::vector<std::pair<NativeWindow, int>>{{fake_window::kMainWindowHandle, 240}}));
  EXPECT_EQ(title(), Text());
}

TEST_F(Program, EveryStyleOccursOverManyStarts) {
  std::set<int> seen;
  for (int start = 0; start < 200 && seen.size() < 3; ++start) {
    on_window_created();
    seen.insert(fake_window::skin_styles().back());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // a new tick, a new seed
  }
  EXPECT_EQ(seen, (std::set<int>{1, 2, 3}));
}

TEST_F(Program, ExitHookReleasesTheTitleAndALaterWorkerSavesNothing) {
  resolve("1001");
  ASSERT_FALSE(title().empty());
  on_program_exit();
  EXPECT_EQ(title(), Text());
  download();
  EXPECT_TRUE(files().empty());
  EXPECT_TRUE(fake_window::boxes().empty());
}

TEST_F(Program, ClosingDuringADownloadWritesNoFile) {
  resolve("seg-slow");
  fake_window::click(Control::download_button);
  // Wait until the slow segment is on its way, then end the program.
  const auto deadline = std::chrono::steady_clock::now() + test_support::kPatience;
  auto asked_for_slow_segment = [] {
    for (const auto& request : test_service::get().requests()) {
      if (request.target == "/hls/seg-slow/2.ts") return true;
    }
    return false;
  };
  while (!asked_for_slow_segment() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const bool asked = asked_for_slow_segment();
  on_program_exit();
  fake_window::join_threads();
  ASSERT_TRUE(asked) << "the slow segment was never asked for";
  EXPECT_TRUE(files().empty());
  EXPECT_TRUE(fake_window::boxes().empty());
  EXPECT_TRUE(fake_window::disabled(Control::download_button));  // the window is gone; nothing re-enabled
}

// The exit hook takes the download's temporary file away before it returns (the process
// ends right after it), and an earlier file of the title stays as it was.
TEST_F(Program, ClosingDuringADownloadRemovesItsTemporaryFileAtOnce) {
  std::ofstream(directory_ / "缓慢的分段.ts") << "an earlier download";
  resolve("seg-slow");
  fake_window::click(Control::download_button);
  const auto deadline = std::chrono::steady_clock::now() + test_support::kPatience;
  while (files().size() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::size_t seen = files().size();
  on_program_exit();
  const std::vector<std::string> left = files();
  fake_window::join_threads();
  ASSERT_EQ(seen, 2u) << "no temporary file appeared";
  EXPECT_EQ(left, std::vector<std::string>{"缓慢的分段.ts"});
  EXPECT_EQ(contents(),
            (std::map<std::string, std::string>{{"缓慢的分段.ts", "an earlier download"}}));
  EXPECT_TRUE(fake_window::boxes().empty());
}

}  // namespace
