// What a crash or a full disk can do to a saved file and the archive that names it, shown
// over a file system in memory that records every step that matters (file_system_fake.hpp).
#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

#include "app/core/archive.hpp"
#include "app/system/part_file.hpp"
#include "tests/app/file_system_fake.hpp"

namespace {

using Steps = std::vector<std::string>;

class Durability : public ::testing::Test {
 protected:
  void SetUp() override { fake_disk::reset(); }

  Archive open_archive(const std::string& text = "") {
    if (!text.empty()) fake_disk::files()["d/archive.txt"] = text;
    std::error_code error;
    std::optional<Archive> archive = Archive::open("d/archive.txt", error);
    EXPECT_TRUE(archive) << error.message();
    return std::move(*archive);
  }
};

// A new archive's directory entry is synced when it is made; a saved file's rename and its
// directory are on the disk before its code is appended, and the code before record()
// returns.
TEST_F(Durability, TheFileIsOnTheDiskBeforeTheArchiveNamesIt) {
  Archive archive = open_archive();
  EXPECT_EQ(fake_disk::steps(), (Steps{"open d/archive.txt (made)", "sync_directory d"}));
  fake_disk::steps().clear();

  PartFile part("d");
  ASSERT_TRUE(part.append("segment bytes"));
  ASSERT_TRUE(part.save_as(Text("a.ts")));
  ASSERT_FALSE(archive.record("1001"));
  const std::string made = fake_disk::steps().at(0).substr(7);  // the part file's path
  EXPECT_EQ(fake_disk::steps(),
            (Steps{"create " + made, "sync " + made, "replace " + made + " -> d/a.ts",
                   "sync_directory d", "open d/archive.txt", "lock d/archive.txt",
                   "append d/archive.txt 1001\n", "sync d/archive.txt"}));
  EXPECT_EQ(fake_disk::files()["d/a.ts"], "segment bytes");
}

// A line goes in whole or not at all: what a full disk took of it is cut off again, so the
// next code is a line of its own. A cut line left behind (a writer that died, a cut that
// failed) is ended before the next code, and read by nobody as a code.
TEST_F(Durability, AFullDiskLeavesNoFragmentForTheNextLineToJoin) {
  const struct {
    const char* name;
    std::string before;  // the archive's text
    bool cut_fails;
    std::string after;  // once 1001 failed and 2002 went in
  } cases[] = {
      {"the part taken is cut off", "0042\n", false, "0042\n2002\n"},
      {"the cut fails too", "0042\n", true, "0042\n10\n2002\n"},
      {"a cut line was there", "0042\n77", false, "0042\n77\n2002\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_disk::reset();
    Archive archive = open_archive(c.before);
    EXPECT_TRUE(archive.holds("0042"));
    EXPECT_FALSE(archive.holds("77"));  // a last line without its end may be cut short
    fake_disk::fill_up(c.before.ends_with('\n') ? 2 : 3, c.cut_fails);
    EXPECT_EQ(archive.record("1001"), std::make_error_code(std::errc::no_space_on_device));
    EXPECT_FALSE(archive.holds("1001"));
    fake_disk::fill_up(100);
    EXPECT_FALSE(archive.record("2002"));
    EXPECT_EQ(fake_disk::files()["d/archive.txt"], c.after);
    const Archive again = open_archive();
    EXPECT_TRUE(again.holds("2002"));
    EXPECT_FALSE(again.holds("1001"));
    EXPECT_FALSE(again.holds("102002"));
  }
}

}  // namespace
