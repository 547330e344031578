// The routines under the buttons, called as the command line calls them: what they
// return, and that they touch no control.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/core/download.hpp"
#include "app/core/link_resolution.hpp"
#include "app/core/texts.hpp"
#include "tests/app/handler_fixture.hpp"
#include "tools/sample-service/fixture.hpp"

namespace {

using Routines = HandlerTest;

TextList real_sound_segments() {
  TextList segments;
  for (int i = 0; i < 6; ++i) {
    list_append(segments, Text(test_service::base_url() + "/hls/1001/" + std::to_string(i) + ".ts"));
  }
  return segments;
}

TEST_F(Routines, ResolveLinksReturnsTitleFileNameAndSegments) {
  const std::size_t calls_before = fake_window::calls().size();
  const ResolvedLinks links = resolve_links(Text(test_service::base_url()), gbk("1001"));
  EXPECT_EQ(links.title, gbk("運河東岸的雨夜錦書"));
  EXPECT_EQ(links.file_name, gbk("運河東岸的雨夜錦書.ts"));
  EXPECT_EQ(links.segments, real_sound_segments());

  const ResolvedLinks odd = resolve_links(Text(test_service::base_url()), gbk("title-con"));  // the name is the safe one
  EXPECT_EQ(odd.file_name, gbk("_CON.ts"));

  const ResolvedLinks unknown = resolve_links(Text(test_service::base_url()), gbk("no-such-code"));
  EXPECT_EQ(unknown.title, Text());
  EXPECT_EQ(unknown.file_name, Text(".ts"));
  EXPECT_EQ(list_size(unknown.segments), 0);

  // Neither the window nor the title of the window's download heard of any of it.
  EXPECT_EQ(fake_window::calls().size(), calls_before);
  std::lock_guard lock(g_sound_title_lock);
  EXPECT_EQ(g_sound_title, Text());
}

// The title in UTF-8 is the page's own, characters code page 936 lacks included, while
// the file name keeps to code page 936.
TEST_F(Routines, ResolveLinksKeepsTheTitleAsThePageWroteIt) {
  const struct {
    const char* code;
    std::string title_utf8;
    const char* file_name;  // UTF-8
  } cases[] = {
      {"1001", "運河東岸的雨夜錦書", "運河東岸的雨夜錦書.ts"},
      {"title-unicode", "Café Ö 曲😀 ♪", "Café _ 曲__ _.ts"},
      {"emoji-a", "曲😀", "曲__.ts"},
      {"no-title", "", ".ts"},  // no end marker: no title either way
      {"no-such-code", "", ".ts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const ResolvedLinks links = resolve_links(Text(test_service::base_url()), gbk(c.code));
    EXPECT_EQ(links.title_utf8, c.title_utf8);
    EXPECT_EQ(links.file_name, gbk(c.file_name));
  }
}

// What each code's download returns, and whether it asked for the file's name.
TEST_F(Routines, DownloadSegmentsReturnsItsOutcome) {
  const long long whole = static_cast<long long>(sample_service::fixture_bytes().size());
  const long long without_2 = whole - static_cast<long long>(sample_service::fixture_segment(2).size());
  const struct {
    const char* code;
    DownloadEnd end;
    int failed;
    long long bytes;
    bool named;  // the file's name was asked for
  } cases[] = {
      {"1001", DownloadEnd::saved, 0, whole, true},
      {"seg-404", DownloadEnd::saved, 1, without_2, true},
      {"all-fail", DownloadEnd::nothing_fetched, 6, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    empty_directory();
    const ResolvedLinks links = resolve_links(Text(test_service::base_url()), gbk(c.code));
    test_service::get().clear_requests();
    std::size_t requests_when_named = 0;
    bool named = false;
    const DownloadOutcome outcome = download_segments(links.segments, directory_, [&] {
      named = true;
      requests_when_named = test_service::get().requests().size();
      return gbk("saved.ts");
    });
    EXPECT_EQ(outcome.end, c.end);
    EXPECT_EQ(outcome.segments, 6);
    EXPECT_EQ(outcome.failed, c.failed);
    EXPECT_EQ(outcome.bytes, c.bytes);
    EXPECT_EQ(named, c.named);
    if (named) {
      EXPECT_EQ(requests_when_named, 6u);  // asked after the last fetch, not before
      EXPECT_EQ(static_cast<long long>(read("saved.ts").size()), c.bytes);
    } else {
      EXPECT_TRUE(files().empty());
    }
  }
  EXPECT_TRUE(fake_window::boxes().empty());  // the outcome is returned, not shown
}

TEST_F(Routines, DownloadSegmentsTellsEachStepAndFailedSave) {
  const ResolvedLinks links = resolve_links(Text(test_service::base_url()), gbk("seg-404"));
  std::vector<DownloadProgress> told;
  const DownloadOutcome outcome = download_segments(
      links.segments, directory_ / "missing", [] { return gbk("x.ts"); },
      [&](const DownloadProgress& p) { told.push_back(p); });
  EXPECT_EQ(outcome.end, DownloadEnd::save_failed);
  EXPECT_EQ(outcome.bytes, 0);
  ASSERT_EQ(told.size(), 7u);
  for (int i = 0; i <= 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(told[i].done, i);
    EXPECT_EQ(told[i].total, 6);
    EXPECT_EQ(told[i].failed, i >= 3 ? 1 : 0);  // the third segment is the missing one
  }
  EXPECT_EQ(completion_message(outcome), Text(texts::kSaveFailed));
}

std::string fixture_without(std::size_t left_out) {
  std::string bytes;
  for (std::size_t i = 0; i < sample_service::kFixtureSegmentCount; ++i) {
    if (i != left_out) bytes += sample_service::fixture_segment(i);
  }
  return bytes;
}

// -o FILE: the path as given, whatever the title; nothing fetched writes nothing.
TEST_F(Routines, DownloadToFileSavesAtThePathAsGiven) {
  std::filesystem::create_directory(directory_ / "sub");
  std::ofstream(directory_ / "sub" / "kept") << "earlier";
  const struct {
    const char* code;
    const char* name;
    DownloadEnd end;
    std::string bytes;  // the file's afterwards
  } cases[] = {
      {"1001", "out", DownloadEnd::saved, std::string(sample_service::fixture_bytes())},
      {"title-chars", "a\\b:c.ts", DownloadEnd::saved,
       std::string(sample_service::fixture_bytes())},
      {"seg-404", "out", DownloadEnd::saved, fixture_without(2)},
      {"all-fail", "kept", DownloadEnd::nothing_fetched, "earlier"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const ResolvedLinks links = resolve_links(Text(test_service::base_url()), gbk(c.code));
    const std::filesystem::path file = directory_ / "sub" / c.name;
    const DownloadOutcome outcome = download_to_file(links.segments, file);
    EXPECT_EQ(outcome.end, c.end) << outcome.save_error;
    EXPECT_TRUE(read_file(file) == c.bytes) << read_file(file).size() << " bytes";
  }
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory_ / "sub")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a\\b:c.ts", "kept", "out"}));
  EXPECT_EQ(files(), std::vector<std::string>{"sub"});  // nothing beside the directory
}

// TMPDIR as a test sets it, put back when it ends: where a download's spool goes.
class SinkRoutines : public HandlerTest {
 protected:
  void SetUp() override {
    HandlerTest::SetUp();
    const char* value = std::getenv("TMPDIR");
    if (value != nullptr) saved_ = value;
    spool_directory_ = directory_ / "tmp";
    std::filesystem::create_directory(spool_directory_);
    ::setenv("TMPDIR", spool_directory_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_) ::setenv("TMPDIR", saved_->c_str(), 1);
    else ::unsetenv("TMPDIR");
    HandlerTest::TearDown();
  }
  std::size_t spool_files() const {
    const auto entries = std::filesystem::directory_iterator(spool_directory_);
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
  }

  std::filesystem::path spool_directory_;
  std::optional<std::string> saved_;
};

// -o -: each whole segment reaches the sink before the next fetch (what it holds matches
// what each step counts), a failed one never does, and the spool in the temporary
// directory is gone at the end.
TEST_F(SinkRoutines, DownloadToSinkHandsOnEachWholeSegmentAtOnce) {
  const struct {
    const char* code;
    DownloadEnd end;
    std::string bytes;
  } cases[] = {
      {"1001", DownloadEnd::saved, std::string(sample_service::fixture_bytes())},
      {"seg-404", DownloadEnd::saved, fixture_without(2)},
      {"seg-cut", DownloadEnd::saved, fixture_without(2)},  // some bytes came, then the cut
      {"all-fail", DownloadEnd::nothing_fetched, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const ResolvedLinks links = resolve_links(Text(test_service::base_url()), gbk(c.code));
    std::string taken;
    std::vector<long long> counted, held;
    std::size_t spools_seen = 0;
    const DownloadOutcome outcome = download_to_sink(
        links.segments,
        [&](std::string_view bytes) {
          taken += bytes;
          return Written::all;
        },
        [&](const DownloadProgress& p) {
          counted.push_back(p.bytes);
          held.push_back(static_cast<long long>(taken.size()));
          spools_seen = std::max(spools_seen, spool_files());
        });
    EXPECT_EQ(outcome.end, c.end);
    EXPECT_TRUE(taken == c.bytes) << taken.size() << " bytes";
    const long long sent = static_cast<long long>(taken.size());
    EXPECT_EQ(outcome.bytes, c.end == DownloadEnd::saved ? sent : 0);
    EXPECT_EQ(counted, held);
    EXPECT_EQ(counted.size(), 7u);
    EXPECT_EQ(spools_seen, 1u);  // the spool is in the temporary directory
    EXPECT_EQ(spool_files(), 0u);
  }
  EXPECT_EQ(files(), std::vector<std::string>{"tmp"});  // nothing saved anywhere else
}

// A sink that takes no more stops the download at once: no later segment is asked for,
// and the spool is gone.
TEST_F(SinkRoutines, ASinkThatTakesNoMoreStopsTheDownloadAtOnce) {
  const ResolvedLinks links = resolve_links(Text(test_service::base_url()), gbk("1001"));
  for (const Written answer : {Written::closed, Written::refused}) {
    SCOPED_TRACE(static_cast<int>(answer));
    test_service::get().clear_requests();
    int calls = 0;
    const DownloadOutcome outcome = download_to_sink(links.segments, [&](std::string_view) {
      ++calls;
      return answer;
    });
    EXPECT_EQ(outcome.end,
              answer == Written::closed ? DownloadEnd::sink_closed : DownloadEnd::sink_refused);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(targets(), std::vector<std::string>{"/hls/1001/0.ts"});
    EXPECT_EQ(spool_files(), 0u);
  }
}

// No temporary directory to spool in: said at once, nothing asked.
TEST_F(SinkRoutines, NoSpoolFailsAtOnce) {
  const ResolvedLinks links = resolve_links(Text(test_service::base_url()), gbk("1001"));
  test_service::get().clear_requests();
  const std::filesystem::path missing = directory_ / "missing";
  ::setenv("TMPDIR", missing.c_str(), 1);
  const DownloadOutcome outcome =
      download_to_sink(links.segments, [](std::string_view) { return Written::all; });
  EXPECT_EQ(outcome.end, DownloadEnd::save_failed);
  EXPECT_NE(outcome.save_error.find("temporary directory"), std::string::npos)
      << outcome.save_error;
  EXPECT_TRUE(targets().empty());
}

TEST(CompletionMessage, SaysEachOutcome) {
  const struct {
    DownloadOutcome outcome;
    Text message;
  } cases[] = {
      {{DownloadEnd::saved, 6, 0, 1}, texts::kDownloadDone},
      {{DownloadEnd::saved, 0, 0, 0}, texts::kDownloadDone},
      {{DownloadEnd::saved, 12, 11, 1},
       concat_text(texts::kDoneButFailedBefore, "11", texts::kDoneButFailedAfter)},
      {{DownloadEnd::nothing_fetched, 6, 6, 0}, texts::kDownloadFailed},
      {{DownloadEnd::save_failed, 6, 1, 0}, texts::kSaveFailed},
      {{DownloadEnd::interrupted, 6, 0, 0}, Text()},
      {{DownloadEnd::sink_closed, 6, 5, 0}, Text()},  // the command line says what it must
      {{DownloadEnd::sink_refused, 6, 5, 0}, Text()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.outcome.end));
    EXPECT_EQ(completion_message(c.outcome), c.message);
  }
}

}  // namespace
