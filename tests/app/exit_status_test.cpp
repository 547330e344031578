// The command line's exit status from the outcome of each code.
#include <gtest/gtest.h>

#include "app/cli/exit_status.hpp"

namespace {

// Rows with the same counts can map to different statuses, so the end is what decides: save_failed
// gives kFailed even with failed segments, and sink_closed and sink_refused part ways.
TEST(ExitStatus, OfADownloadsOutcome) {
  const struct {
    DownloadOutcome outcome;
    int status;
  } cases[] = {
      {{DownloadEnd::saved, 6, 0, 96632}, exit_status::kSuccess},
      {{DownloadEnd::saved, 0, 0, 0}, exit_status::kSuccess},  // an empty list, an empty file
      {{DownloadEnd::saved, 6, 1, 80000}, exit_status::kSegmentsFailed},
      {{DownloadEnd::saved, 10000, 9999, 1}, exit_status::kSegmentsFailed},
      {{DownloadEnd::nothing_fetched, 6, 6, 0}, exit_status::kFailed},
      {{DownloadEnd::save_failed, 6, 0, 0}, exit_status::kFailed},
      {{DownloadEnd::save_failed, 6, 2, 0}, exit_status::kFailed},  // not "some failed"
      {{DownloadEnd::interrupted, 6, 0, 0}, exit_status::kInterrupted},
      {{DownloadEnd::sink_closed, 6, 5, 0}, exit_status::kOutputClosed},
      {{DownloadEnd::sink_refused, 6, 5, 0}, exit_status::kIoError},
  };
  for (const auto& c : cases) {
    // Several rows share an end, so the failed count is traced too to narrow down the row that
    // failed.
    SCOPED_TRACE(static_cast<int>(c.outcome.end));
    SCOPED_TRACE(c.outcome.failed);
    EXPECT_EQ(exit_status::of_download(c.outcome), c.status);
  }
}

// worse keeps the more severe of two statuses whichever argument holds it, as the swapped pairs
// show.
TEST(ExitStatus, ARunReportsItsWorstCode) {
  using namespace exit_status;
  EXPECT_EQ(worse(kSuccess, kSuccess), kSuccess);
  EXPECT_EQ(worse(kSuccess, kSegmentsFailed), kSegmentsFailed);
  EXPECT_EQ(worse(kFailed, kSegmentsFailed), kFailed);
  EXPECT_EQ(worse(kSegmentsFailed, kSuccess), kSegmentsFailed);
}

}  // namespace
