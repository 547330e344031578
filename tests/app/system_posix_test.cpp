// The POSIX system operations: the download's file (written as it comes, cut back, saved
// whole under names in code page 936), the program's directory and the user's music folder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "app/system/appended_file.hpp"
#include "app/system/console.hpp"
#include "app/system/folders.hpp"
#include "app/system/part_file.hpp"
#include "app/system/random.hpp"
#include "app/system/thread.hpp"
#include "tests/support/patience.hpp"
#include "tests/support/scratch_mount.hpp"
#include "tests/support/test_directory.hpp"
#include "text/codepage.hpp"

namespace {

class PartFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = fresh_test_directory("tavro-write-");
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::string read(const std::string& utf8_name) const {
    std::ifstream in(directory_ / utf8_name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The names in the directory (UTF-8).
  std::set<std::string> names() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  // Saves `data` through a PartFile as `name` in `directory`; false when any step failed.
  static bool write_file(const std::filesystem::path& directory, const Text& name,
                         std::string_view data) {
    PartFile file(directory);
    return file.append(data) && file.save_as(name);
  }

  std::filesystem::path directory_;
};

TEST_F(PartFileTest, NamesTheFileInUtf8AndKeepsTrailBytesWithTheirCharacters) {
  // 運 and 錦 end in 0x5C in code page 936: not separators.
  const std::string data("a\0b\xff", 4);
  ASSERT_TRUE(write_file(directory_, utf8_to_gbk("運河東岸的雨夜錦書.ts"), data));
  EXPECT_EQ(read("運河東岸的雨夜錦書.ts"), data);
  EXPECT_EQ(names(), std::set<std::string>{"運河東岸的雨夜錦書.ts"});
}

TEST_F(PartFileTest, ReplacesAnExistingFileAndWritesEmptyData) {
  std::ofstream(directory_ / "x.ts") << "older and longer";
  ASSERT_TRUE(write_file(directory_, Text("x.ts"), "new"));
  EXPECT_EQ(read("x.ts"), "new");
  ASSERT_TRUE(write_file(directory_, Text("x.ts"), ""));
  EXPECT_EQ(read("x.ts"), "");
  EXPECT_EQ(names(), std::set<std::string>{"x.ts"});
}

// A file its mode marks read-only is kept, whoever runs the program (root included, whom
// the rename alone would not stop); one that someone may write is replaced.
TEST_F(PartFileTest, KeepsAnEarlierFileMarkedReadOnly) {
  namespace fs = std::filesystem;
  const struct {
    fs::perms mode;
    bool replaced;
  } cases[] = {
      {fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, false},
      {fs::perms::none, false},
      {fs::perms::owner_read | fs::perms::owner_write, true},
      {fs::perms::owner_read | fs::perms::others_write, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    std::ofstream(directory_ / "x.ts") << "earlier";
    fs::permissions(directory_ / "x.ts", c.mode);
    PartFile file(directory_);
    ASSERT_TRUE(file.append("new"));
    EXPECT_EQ(file.save_as(Text("x.ts")), c.replaced);
    EXPECT_EQ(read("x.ts"), c.replaced ? "new" : "earlier");
    if (!c.replaced) {
      EXPECT_NE(file.reason().find("x.ts"), std::string::npos) << file.reason();
    }
    fs::permissions(directory_ / "x.ts", fs::perms::owner_all);
  }
  EXPECT_EQ(names(), std::set<std::string>{"x.ts"});  // no temporary file left
}

TEST_F(PartFileTest, TakesADirectoryThatCodePage936CannotSpell) {
  for (const std::string name : {"jörg", "음악", "🎵"}) {
    SCOPED_TRACE(name);
    std::filesystem::create_directory(directory_ / name);
    ASSERT_TRUE(write_file(directory_ / name, utf8_to_gbk("雨夜.ts"), "x"));
    EXPECT_EQ(read(name + "/雨夜.ts"), "x");
  }
}

TEST_F(PartFileTest, FailsWithoutADirectoryOrOneNameAndSaysWhere) {
  std::ofstream(directory_ / "x.ts") << "kept";
  const struct {
    std::filesystem::path directory;
    Text name;
    std::string reason;  // a part of the reason given
  } cases[] = {
      {"", Text("x.ts"), "No such file"},  // not the working directory, nor the root
      {directory_ / "missing", Text("x.ts"), (directory_ / "missing").string()},
      {directory_, Text(), directory_.string()},
      {directory_, Text("."), "Invalid argument"},
      {directory_, Text(".."), "Invalid argument"},
      {directory_, Text("missing/x.ts"), "missing/x.ts"},
      {directory_, Text("missing\\x.ts"), "missing\\x.ts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.directory.string() + " + " + c.name.str());
    PartFile file(c.directory);
    (void)file.append("new");
    EXPECT_FALSE(file.save_as(c.name));
    EXPECT_NE(file.reason().find(c.reason), std::string::npos) << file.reason();
  }
  EXPECT_EQ(names(), std::set<std::string>{"x.ts"});
  EXPECT_EQ(read("x.ts"), "kept");
}

// Cutting back drops exactly the bytes after the mark, whether they still wait in memory
// or have been written (the file gathers 1 MiB before each write).
TEST_F(PartFileTest, CutBackKeepsExactlyTheBytesBeforeTheMark) {
  const std::size_t mib = std::size_t{1} << 20;
  const struct {
    std::size_t kept, dropped;
  } cases[] = {
      {10, 20},                 // both in memory
      {mib - 5, 10},            // the cut bytes straddle the first write
      {3 * mib + 7, 2 * mib},   // the mark is in the written part
      {0, 3 * mib},             // everything
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.kept) + " kept, " + std::to_string(c.dropped) + " dropped");
    std::string kept(c.kept, '\0');
    for (std::size_t i = 0; i < kept.size(); ++i) kept[i] = static_cast<char>(i * 7 % 251);
    PartFile file(directory_);
    ASSERT_TRUE(file.append(kept));
    ASSERT_TRUE(file.append(std::string(c.dropped, 'x')));
    ASSERT_TRUE(file.cut_back(static_cast<long long>(c.kept)));
    EXPECT_EQ(file.size(), static_cast<long long>(c.kept));
    ASSERT_TRUE(file.append("tail"));
    ASSERT_TRUE(file.save_as(Text("x.ts")));
    EXPECT_EQ(read("x.ts"), kept + "tail");
  }
  EXPECT_EQ(names(), std::set<std::string>{"x.ts"});
}

// A path the user chose is taken as it is (no safe-name rule), replacing an earlier file
// as save_as does, keeping one marked read-only; a path that names no file is refused.
TEST_F(PartFileTest, SavesAtAPathAsGiven) {
  std::ofstream(directory_ / "earlier.ts") << "earlier";
  std::ofstream(directory_ / "locked.ts") << "locked";
  std::filesystem::permissions(directory_ / "locked.ts", std::filesystem::perms::owner_read);
  const struct {
    std::filesystem::path target;
    bool saved;
    std::string reason;  // a part of the reason given when not saved
  } cases[] = {
      {directory_ / "a:b?*.ts", true, ""},
      {directory_ / "no extension", true, ""},
      {directory_ / "back\\slash", true, ""},  // a POSIX name like any other
      {directory_ / "earlier.ts", true, ""},
      {directory_ / "locked.ts", false, "locked.ts: Permission denied"},
      {directory_ / "sub" / "", false, "Invalid argument"},
      {directory_ / ".", false, "Invalid argument"},
      {directory_ / "..", false, "Invalid argument"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target.string());
    PartFile file(directory_);
    ASSERT_TRUE(file.append("new"));
    EXPECT_EQ(file.save_at(c.target), c.saved);
    if (c.saved) {
      EXPECT_EQ(read(c.target.filename().string()), "new");
    } else {
      EXPECT_NE(file.reason().find(c.reason), std::string::npos) << file.reason();
    }
  }
  EXPECT_EQ(read("locked.ts"), "locked");
  EXPECT_EQ(names(), (std::set<std::string>{"a:b?*.ts", "no extension", "back\\slash",
                                            "earlier.ts", "locked.ts"}));  // nothing else
}

// A spool's round: the kept bytes handed on in order, in pieces of at most 1 MiB, whether
// they wait in memory or were written; then cut back to nothing, it takes the next ones.
TEST_F(PartFileTest, CopyToHandsOnEveryKeptByteInOrder) {
  const std::size_t mib = std::size_t{1} << 20;
  for (const std::size_t size : {std::size_t{0}, std::size_t{10}, mib, 3 * mib + 7}) {
    SCOPED_TRACE(size);
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7 % 251);
    PartFile file(directory_);
    ASSERT_TRUE(file.append(data));
    ASSERT_TRUE(file.append("dropped"));
    ASSERT_TRUE(file.cut_back(static_cast<long long>(size)));
    for (int round = 0; round < 2; ++round) {  // the second after a cut back to nothing
      SCOPED_TRACE(round);
      std::string handed;
      std::size_t largest = 0;
      ASSERT_TRUE(file.copy_to([&](std::string_view piece) {
        largest = std::max(largest, piece.size());
        handed += piece;
        return true;
      }));
      EXPECT_EQ(handed, data);
      EXPECT_LE(largest, mib);
      ASSERT_TRUE(file.cut_back(0));
      ASSERT_TRUE(file.append(data));
    }
    ASSERT_TRUE(file.save_as(Text("x.ts")));
    EXPECT_EQ(read("x.ts"), data);
  }
  EXPECT_EQ(names(), std::set<std::string>{"x.ts"});
}

// A sink that takes no more stops the copy: nothing more is read or handed, and the file
// itself has not failed.
TEST_F(PartFileTest, CopyToStopsWhereTheSinkRefuses) {
  PartFile file(directory_);
  ASSERT_TRUE(file.append(std::string(3 * 1024 * 1024, 'x')));
  int calls = 0;
  EXPECT_FALSE(file.copy_to([&](std::string_view) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(file.reason(), "");
  ASSERT_TRUE(file.cut_back(0));
  ASSERT_TRUE(file.append("after"));
  ASSERT_TRUE(file.save_as(Text("x.ts")));
  EXPECT_EQ(read("x.ts"), "after");
}

// A write that fails part way or can't start leaves the earlier file whole, no temporary
// file behind, and names the file and the system's reason.
TEST_F(PartFileTest, FailedWriteKeepsTheEarlierFile) {
  const struct {
    const char* what;
    bool read_only;
    const char* reason;
  } cases[] = {{"a full disk", false, "No space left on device"},
               {"a read-only directory", true, "Read-only file system"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    const auto disk = test_support::ScratchMount::mount(directory_, 64 * 1024, &error);
    if (!disk) {
      GTEST_SKIP() << "needs a file system of its own: " << error;
    }
    std::ofstream(directory_ / "x.ts") << "earlier";
    if (c.read_only) {
      ASSERT_TRUE(disk->make_read_only());
    }
    {
      PartFile file(directory_);
      EXPECT_FALSE(file.append(std::string(4 * 1024 * 1024, 'n')));
      EXPECT_FALSE(file.save_as(Text("x.ts")));
      EXPECT_NE(file.reason().find(directory_.string()), std::string::npos) << file.reason();
      EXPECT_NE(file.reason().find(c.reason), std::string::npos) << file.reason();
    }
    EXPECT_EQ(names(), std::set<std::string>{"x.ts"});
    EXPECT_EQ(read("x.ts"), "earlier");
  }
}

// A full disk takes the first bytes of a line and refuses the rest: they are cut off
// again, so the file holds whole lines only and the next append, once there is room,
// starts a line of its own.
TEST_F(PartFileTest, AFullDiskTakesNoPartOfALine) {
  std::string error;
  const auto disk = test_support::ScratchMount::mount(directory_, 64 * 1024, &error);
  if (!disk) GTEST_SKIP() << "needs a file system of its own: " << error;
  const std::filesystem::path archive = directory_ / "archive.txt";
  std::string lines;
  while (lines.size() < 4090) lines += "0042\n";
  lines += "007\n";  // 4094 bytes: room for two more in the file's one page
  ASSERT_FALSE(append_durably(archive, lines));
  {
    std::ofstream filler(directory_ / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), block.size())) {}
  }
  EXPECT_EQ(append_durably(archive, "12345\n"), std::make_error_code(std::errc::no_space_on_device));
  EXPECT_EQ(read("archive.txt"), lines);
  std::filesystem::remove(directory_ / "filler");
  EXPECT_FALSE(append_durably(archive, "2002\n"));
  EXPECT_EQ(read("archive.txt"), lines + "2002\n");
}

// The exit hook's removal: the temporary file goes at once, and the save that may still
// come fails instead of bringing it back.
TEST_F(PartFileTest, RemovingOpenFilesLeavesNothingAndFailsTheirSave) {
  std::ofstream(directory_ / "x.ts") << "earlier";
  PartFile file(directory_);
  ASSERT_TRUE(file.append(std::string(3 * 1024 * 1024, 'n')));
  ASSERT_EQ(names().size(), 2u);
  remove_open_part_files();
  EXPECT_EQ(names(), std::set<std::string>{"x.ts"});
  EXPECT_TRUE(file.append("more"));
  EXPECT_FALSE(file.save_as(Text("x.ts")));
  EXPECT_EQ(names(), std::set<std::string>{"x.ts"});
  EXPECT_EQ(read("x.ts"), "earlier");
}

// A process id that no process has: a child's, once it has ended and been waited for.
pid_t gone_process() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

TEST_F(PartFileTest, StaleFilesOfGoneProcessesAreRemovedAndNothingElse) {
  const std::string gone = ".tavro-dl-" + std::to_string(gone_process()) + "-3.part";
  const std::set<std::string> kept = {
      ".tavro-dl-" + std::to_string(::getpid()) + "-0.part",  // this process's
      ".tavro-dl-1-0.part",                                   // a running process's
      ".tavro-dl-x-0.part", ".tavro-dl--0.part", "other.part", "x.ts",
  };
  for (const std::string& name : kept) std::ofstream(directory_ / name) << "kept";
  std::ofstream(directory_ / gone) << "left by a killed download";
  remove_stale_part_files(directory_);
  EXPECT_EQ(names(), kept);
  remove_stale_part_files(directory_ / "missing");  // nothing to read: nothing happens
}

TEST(ProgramDirectory, IsTheExecutablesDirectoryAsTheFileSystemSpellsIt) {
  const auto executable = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  EXPECT_EQ(executable_directory(), executable);
  EXPECT_EQ(program_directory(), executable);
}

// HOME and XDG_CONFIG_HOME as a test sets them, put back when it ends.
class UserDirectories : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = fresh_test_directory("tavro-folders-");
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    home_ = directory_ / "home";
    std::filesystem::create_directories(home_ / ".config");
    ::setenv("HOME", home_.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    std::filesystem::remove_all(directory_);
  }
  void write_user_dirs(const std::filesystem::path& config, const std::string& text) {
    std::filesystem::create_directories(config);
    std::ofstream(config / "user-dirs.dirs") << text;
  }

  std::filesystem::path directory_, home_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(UserDirectories, MusicIsTheXdgMusicDirectoryMadeWhenMissing) {
  const std::filesystem::path absolute = directory_ / "Musik ♪";
  const struct {
    std::string lines;
    std::filesystem::path music;
  } cases[] = {
      {"# xdg-user-dirs\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_MUSIC_DIR=\"$HOME/音乐\"\n",
       home_ / "音乐"},
      {"XDG_MUSIC_DIR=\"" + absolute.string() + "\"\n", absolute},
      // None named, or named in a form the file may not hold: the home directory.
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", home_},
      {"XDG_MUSIC_DIR=\"relative/music\"\n", home_},
      {"XDG_MUSIC_DIR=$HOME/unquoted\n", home_},
      {"", home_},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    write_user_dirs(home_ / ".config", c.lines);
    EXPECT_EQ(music_directory(), c.music);
    EXPECT_TRUE(std::filesystem::is_directory(c.music));
  }
}

TEST_F(UserDirectories, MusicFollowsXdgConfigHomeAndFallsBackToHome) {
  const std::filesystem::path config = directory_ / "config";
  write_user_dirs(config, "XDG_MUSIC_DIR=\"$HOME/Music\"\n");
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  EXPECT_EQ(music_directory(), home_ / "Music");
  // A music directory that can't be made: the home directory.
  std::ofstream(directory_ / "file") << "x";
  write_user_dirs(config, "XDG_MUSIC_DIR=\"" + (directory_ / "file" / "Music").string() + "\"\n");
  EXPECT_EQ(music_directory(), home_);
  ::unsetenv("HOME");
  ::setenv("XDG_CONFIG_HOME", (directory_ / "none").c_str(), 1);
  EXPECT_EQ(music_directory(), std::filesystem::path());
}

TEST_F(UserDirectories, DirectoryWriteErrorSaysWhyNoFileCanBeMade) {
  std::ofstream(directory_ / "file") << "x";
  EXPECT_EQ(directory_write_error(directory_), std::error_code());
  EXPECT_EQ(directory_write_error(directory_ / "none"), std::errc::no_such_file_or_directory);
  EXPECT_EQ(directory_write_error(directory_ / "file"), std::errc::not_a_directory);
  std::string error;
  const auto disk = test_support::ScratchMount::mount(home_, 64 * 1024, &error);
  if (!disk) GTEST_SKIP() << "needs a file system of its own: " << error;
  ASSERT_TRUE(disk->make_read_only());
  EXPECT_EQ(directory_write_error(home_), std::errc::read_only_file_system);
}

// Installed where it can't write, the program saves in the music folder.
TEST_F(UserDirectories, ProgramDirectoryIsTheMusicFolderWhenItsOwnIsReadOnly) {
  write_user_dirs(home_ / ".config", "XDG_MUSIC_DIR=\"$HOME/Music\"\n");
  std::string error;
  // Over the test program's own directory, for this thread only.
  const auto disk = test_support::ScratchMount::mount(executable_directory(), 64 * 1024, &error);
  if (!disk) GTEST_SKIP() << "needs a file system of its own: " << error;
  EXPECT_EQ(program_directory(), executable_directory());  // writable still
  ASSERT_TRUE(disk->make_read_only());
  EXPECT_EQ(program_directory(), home_ / "Music");
}

std::atomic<int> g_runs = 0;

TEST(StartThread, RunsTheRoutineOnAnotherThread) {
  ASSERT_TRUE(start_thread([] { ++g_runs; }));
  const auto deadline = std::chrono::steady_clock::now() + test_support::kPatience;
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

// Standard output on a pipe: its reader is there, then gone, which reader_gone tells
// without writing; a file is never a gone reader. (Standard output is put back after.)
TEST(Console, AGoneReaderIsToldWithoutAWrite) {
  const int saved = ::dup(STDOUT_FILENO);
  ASSERT_GE(saved, 0);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::dup2(ends[1], STDOUT_FILENO);
  ::close(ends[1]);
  const bool while_read = reader_gone(Stream::output);
  ::close(ends[0]);
  const bool once_closed = reader_gone(Stream::output);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  EXPECT_FALSE(while_read);
  EXPECT_TRUE(once_closed);
  EXPECT_FALSE(reader_gone(Stream::errors)) << "standard error as the test runs it";
}

}  // namespace
