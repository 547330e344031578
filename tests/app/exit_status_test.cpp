// The command line's exit status from the outcome of each code.
#include <gtest/gtest.h>

#include "app/exit_status.hpp"
#include "app/texts.hpp"

namespace {

TEST(ExitStatus, OfTheDownloadsOutcomeMessage) {
  const Text failed_two =
      concat_text(texts::kDoneButFailedBefore, "2", texts::kDoneButFailedAfter);
  const Text failed_many =
      concat_text(texts::kDoneButFailedBefore, "10000", texts::kDoneButFailedAfter);
  const struct {
    Text message;
    int status;
  } cases[] = {
      {texts::kDownloadDone, exit_status::kSaved},
      {failed_two, exit_status::kSegmentsFailed},
      {failed_many, exit_status::kSegmentsFailed},
      {texts::kSaveFailed, exit_status::kFailed},
      {texts::kDownloadFailed, exit_status::kFailed},
      {"", exit_status::kFailed},
      {texts::kDoneButFailedBefore, exit_status::kFailed},
      {concat_text(texts::kDownloadDone, "!"), exit_status::kFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.str());
    EXPECT_EQ(exit_status::of_download_message(c.message), c.status);
  }
}

TEST(ExitStatus, ARunReportsItsWorstCode) {
  using namespace exit_status;
  EXPECT_EQ(worse(kSaved, kSaved), kSaved);
  EXPECT_EQ(worse(kSaved, kSegmentsFailed), kSegmentsFailed);
  EXPECT_EQ(worse(kFailed, kSegmentsFailed), kFailed);
  EXPECT_EQ(worse(kSegmentsFailed, kSaved), kSegmentsFailed);
}

}  // namespace
