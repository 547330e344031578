// How the files of one run are named, and what an M4A file says about its sound.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/core/run_names.hpp"
#include "app/core/service.hpp"
#include "app/core/sound_tags.hpp"
#include "text/codepage.hpp"
#include "text/cp936_unicode.hpp"

namespace {

// Each UTF-8 name is converted to code page 936 before it is added, the spelling sound_name_in_run
// hands back, so taken names and results compare like for like.
RunNames taking(const std::vector<std::string>& names) {
  RunNames run;
  for (const std::string& name : names) run.add(utf8_to_gbk(Text(name)).view());
  return run;
}

// The fallbacks, traced in the cases: with "運河.ts" taken and code 1002, the name is "運河
// [1002].ts"; with that taken too, "(2)" follows the code, and "(3)" comes once "(2)" is taken as
// well.
TEST(SoundNameInRun, TakesTheOwnNameUnlessTheRunTookItThenTheCodeThenANumber) {
  const struct {
    const char* what;
    std::vector<std::string> taken;  // UTF-8
    std::string title;               // UTF-8; empty: the page gave none
    std::string code;
    SoundFormat format;
    std::string name;  // UTF-8
    // True when the chosen file name differs from the name the title alone would give.
    bool renamed;
  } cases[] = {
      {"a first name", {}, "運河", "1001", SoundFormat::ts, "運河.ts", false},
      {"another format is another name", {"運河.ts"}, "運河", "1001", SoundFormat::m4a,
       "運河.m4a", false},
      {"taken: the code added", {"運河.ts"}, "運河", "1002", SoundFormat::ts, "運河 [1002].ts",
       true},
      {"that too: numbered", {"運河.ts", "運河 [1002].ts"}, "運河", "1002", SoundFormat::ts,
       "運河 [1002] (2).ts", true},
      {"numbered on", {"運河.m4a", "運河 [9].m4a", "運河 [9] (2).m4a"}, "運河", "9",
       SoundFormat::m4a, "運河 [9] (3).m4a", true},
      {"ASCII letters folded, as Windows compares", {"SONG.TS"}, "song", "7", SoundFormat::ts,
       "song [7].ts", true},
      {"no title: the code's name", {}, "", "seg-1", SoundFormat::ts, "seg-1.ts", false},
      {"no title, taken", {"seg-1.ts"}, "", "seg-1", SoundFormat::ts, "seg-1 [seg-1].ts", true},
      {"the title's unsafe characters replaced", {"a_b.ts"}, "a/b", "3", SoundFormat::ts,
       "a_b [3].ts", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The title goes in as code page 936 and the name comes back in it, so it is turned into UTF-8
    // before comparing.
    const SoundName name = sound_name_in_run(taking(c.taken), c.code,
                                             utf8_to_gbk(Text(c.title)), c.format);
    EXPECT_EQ(cp936_to_utf8(name.file_name), c.name);
    EXPECT_EQ(name.file_name != name.own, c.renamed);
    // Untitled follows the empty title even when that name collides, as in the "seg-1 [seg-1].ts"
    // case.
    EXPECT_EQ(name.untitled, c.title.empty());
  }
}

TEST(DistinctTarget, NumbersAConvertedFileTheRunWroteAlready) {
  const std::filesystem::path target = "out/Song.m4a";
  RunNames run;
  // With nothing recorded, the target comes back unchanged.
  EXPECT_EQ(distinct_target(run, target), target);
  run.add(utf8_of("out/SONG.m4a"));  // another spelling of the same name on Windows
  const std::filesystem::path second = distinct_target(run, target);
  // The number goes before the extension, counting from (2).
  EXPECT_EQ(second, std::filesystem::path("out/Song (2).m4a"));
  run.add(utf8_of(second));
  EXPECT_EQ(distinct_target(run, target), std::filesystem::path("out/Song (3).m4a"));
  // The clash is on the whole path: the same file name in another directory is left as it is.
  EXPECT_EQ(distinct_target(run, "other/Song.m4a"), std::filesystem::path("other/Song.m4a"));
}

TEST(SoundTags, NameTheSoundsPageAsLinkResolutionRequestsIt) {
  ResolvedLinks links;
  links.title_utf8 = "運河東岸";
  const Text base = service_base("127.0.0.1:18431");
  // The title comes from the resolved links, and the comment from the sound page address of base
  // and code.
  const media::M4aTags tags = download_tags(links, base, "1001");
  EXPECT_EQ(tags.title, "運河東岸");
  EXPECT_EQ(tags.tool, program_and_version());
  EXPECT_EQ(tags.comment, sound_page_address(base, "1001").str());
  EXPECT_EQ(tags.comment, "http://127.0.0.1:18431/sound/1001?wp");
  // A code is named as given (UTF-8), not as code page 936 would spell it.
  EXPECT_EQ(download_tags(links, base, "碼").comment, "http://127.0.0.1:18431/sound/碼?wp");
  // A converted file's tags come from its path alone: the file name without directory or extension
  // as title, and no comment.
  EXPECT_EQ(converted_tags("dir/a song.ts").title, "a song");
  EXPECT_EQ(converted_tags("dir/a song.ts").comment, "");
}

}  // namespace
