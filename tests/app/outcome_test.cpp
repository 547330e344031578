// The routines under the buttons, called as the command line calls them: what they
// return, and that they touch no control.
#include <string>
#include <vector>

#include "app/download.hpp"
#include "app/link_resolution.hpp"
#include "app/texts.hpp"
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
  const ResolvedLinks links = resolve_links(gbk("1001"));
  EXPECT_EQ(links.title, gbk("運河東岸的雨夜錦書"));
  EXPECT_EQ(links.file_name, gbk("運河東岸的雨夜錦書.ts"));
  EXPECT_EQ(links.segments, real_sound_segments());

  const ResolvedLinks odd = resolve_links(gbk("title-con"));  // the name is the safe one
  EXPECT_EQ(odd.file_name, gbk("_CON.ts"));

  const ResolvedLinks unknown = resolve_links(gbk("no-such-code"));
  EXPECT_EQ(unknown.title, Text());
  EXPECT_EQ(unknown.file_name, Text(".ts"));
  EXPECT_EQ(list_size(unknown.segments), 0);

  // Neither the window nor the title of the window's download heard of any of it.
  EXPECT_EQ(fake_window::calls().size(), calls_before);
  std::lock_guard lock(g_sound_title_lock);
  EXPECT_EQ(g_sound_title, Text());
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
    const ResolvedLinks links = resolve_links(gbk(c.code));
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
  const ResolvedLinks links = resolve_links(gbk("seg-404"));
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.outcome.end));
    EXPECT_EQ(completion_message(c.outcome), c.message);
  }
}

}  // namespace
