// The POSIX system operations: files named in code page 936, the program's directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/system.hpp"
#include "text/codepage.hpp"

namespace {

class WriteFile : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = std::filesystem::temp_directory_path() /
                 (std::string("tavro-write-") +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  // The path as the handlers build it: code page 936, "\" before the name.
  Text path_of(const std::string& utf8_name) const {
    return concat_text(Text(directory_.string()), "\\", utf8_to_gbk(utf8_name));
  }
  std::string read(const std::string& utf8_name) const {
    std::ifstream in(directory_ / utf8_name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path directory_;
};

TEST_F(WriteFile, NamesTheFileInUtf8AndKeepsTrailBytesWithTheirCharacters) {
  // 運 and 錦 end in 0x5C in code page 936: not separators.
  const Bytes data(std::string("a\0b\xff", 4));
  ASSERT_TRUE(write_file(path_of("運河東岸的雨夜錦書.ts"), data));
  EXPECT_EQ(read("運河東岸的雨夜錦書.ts"), data.str());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory_), {}), 1);
}

TEST_F(WriteFile, TruncatesAnExistingFileAndWritesEmptyData) {
  std::ofstream(directory_ / "x.ts") << "older and longer";
  ASSERT_TRUE(write_file(path_of("x.ts"), Bytes(std::string("new"))));
  EXPECT_EQ(read("x.ts"), "new");
  ASSERT_TRUE(write_file(path_of("x.ts"), Bytes()));
  EXPECT_EQ(read("x.ts"), "");
}

TEST_F(WriteFile, FailsWithoutAPathOrADirectory) {
  EXPECT_FALSE(write_file(Text(), Bytes(std::string("x"))));
  EXPECT_FALSE(write_file(concat_text(Text(directory_.string()), "\\missing\\x.ts"), Bytes()));
}

TEST(ProgramDirectory, IsTheExecutablesDirectory) {
  const auto expected = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  EXPECT_EQ(program_directory(), utf8_to_gbk(expected.string()));
}

std::atomic<int> g_runs = 0;

TEST(StartThread, RunsTheRoutineOnAnotherThread) {
  ASSERT_TRUE(start_thread([] { ++g_runs; }));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (g_runs == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(g_runs, 1);
}

TEST(RandomInt, StaysWithinItsBounds) {
  seed_random();
  for (int i = 0; i < 1000; ++i) {
    const int value = random_int(-2, 3);
    ASSERT_GE(value, -2);
    ASSERT_LE(value, 3);
  }
  EXPECT_EQ(random_int(5, 5), 5);
}

}  // namespace
