// The resume record's text, and the journal's part file as the program ends under it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/core/resume.hpp"
#include "app/core/resume_record.hpp"
#include "tests/support/test_directory.hpp"

namespace {

using Strings = std::vector<std::string>;

// A header and its counts read back as written, addresses with line feeds, "%" and
// control bytes included (a playlist cut across lines gives such an address).
TEST(ResumeRecord, ReadsBackWhatWasWritten) {
  const Strings addresses = {"http://h/a/0.ts",
                             "http://h/key.bin\"\n#EXTINF:2,\nhttp://h/a/1.ts",
                             "http://h/a/2.ts?x=%41&\x7f\t"};
  const std::string header = resume_record_header("seg 1", addresses);
  const std::optional<ResumeRecord> empty = parse_resume_record(header);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->code, "seg 1");
  EXPECT_EQ(empty->addresses, addresses);
  EXPECT_TRUE(empty->saved.empty());
  const std::optional<ResumeRecord> two =
      parse_resume_record(header + resume_record_line(188) + resume_record_line(0) + "37");
  ASSERT_TRUE(two);  // the last count, without its line feed, was still being written
  EXPECT_EQ(two->saved, (std::vector<long long>{188, 0}));
}

TEST(ResumeRecord, RefusesWhatItDidNotWrite) {
  const std::string header = resume_record_header("1001", {"http://h/0.ts"});
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"another first line", "tavro-dl resume record 2\ncode 1001\nsegments 0\n"},
      {"a header cut short", header.substr(0, header.size() - 3)},
      {"more addresses named than given",
       "tavro-dl resume record 1\ncode 1001\nsegments 2\nhttp://h/0.ts\n"},
      {"a count that is no number", header + "12a\n"},
      {"a negative count", header + "-5\n"},
      {"more counts than addresses", header + "1\n2\n"},
      {"a bad escape", "tavro-dl resume record 1\ncode 1\nsegments 1\nhttp://h/%4\n"},
      {"a raw control byte", "tavro-dl resume record 1\ncode 1\nsegments 1\nhttp://h/\t\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(parse_resume_record(c.text));
  }
}

std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The end coming while a segment goes onto the part file: the part file is cut back to
// what the record names, so the next run takes it up instead of starting afresh.
TEST(ResumeJournal, TheProgramsEndCutsTheUnrecordedSegmentOff) {
  const std::filesystem::path directory = fresh_test_directory("tavro-resume-");
  const std::filesystem::path target = directory / "a.ts";
  const TextList addresses = {Text("http://h/0.ts"), Text("http://h/1.ts")};
  Strings said;
  const auto say = [&](const std::string& line, bool) { said.push_back(line); };
  {
    const auto journal = ResumeJournal::open(target, "1001", addresses, say);
    ASSERT_TRUE(journal) << (said.empty() ? "" : said.back());
    ASSERT_TRUE(journal->take("first"));
    journal->commit();
    ASSERT_TRUE(journal->take(std::string(3 << 20, 's')));  // past the part file's memory
    settle_open_journals();
    EXPECT_FALSE(journal->take("more"));
  }
  EXPECT_EQ(read(directory / "a.ts.part"), "first");
  said.clear();
  const auto again = ResumeJournal::open(target, "1001", addresses, say);
  ASSERT_TRUE(again);
  EXPECT_EQ(said, Strings{"continuing a.ts.part: 1 of 2 segments there"});
  EXPECT_EQ(again->done(), 1);
  std::filesystem::remove_all(directory);
}

// A record that can't be written once the download is under way is said once and goes;
// the part file still takes the segments, so the download goes on without resume.
TEST(ResumeJournal, ARecordThatCantBeWrittenIsSaidOnceAndTheDownloadGoesOn) {
  const std::filesystem::path directory = fresh_test_directory("tavro-resume-");
  Strings said;
  const auto journal =
      ResumeJournal::open(directory / "a.ts", "1001", {Text("http://h/0.ts"), Text("http://h/1.ts")},
                          [&](const std::string& line, bool) { said.push_back(line); });
  ASSERT_TRUE(journal);
  std::filesystem::remove(directory / "a.ts.resume");
  std::filesystem::create_directory(directory / "a.ts.resume");  // no append can go there
  for (const char* segment : {"first", "second"}) {
    ASSERT_TRUE(journal->take(segment));
    journal->commit();
  }
  EXPECT_EQ(said, Strings{"cannot record the download for --continue "
                          "(a.ts.resume: Is a directory); going on without it"});
  EXPECT_FALSE(std::filesystem::exists(directory / "a.ts.resume"));
  EXPECT_EQ(journal->part().size(), 11);
  std::filesystem::remove_all(directory);
}

}  // namespace
