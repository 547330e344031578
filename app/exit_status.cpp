/*
 * Turns a download's outcome message into an exit status, and merges statuses by keeping the
 * larger number.
 */
#include "app/exit_status.hpp"

#include "app/texts.hpp"

namespace exit_status {

int of_download_message(const Text& message) {
  if (message == texts::kDownloadDone) return kSaved;
  // Only the two ends of the message are matched.
  if (message.view().starts_with(texts::kDoneButFailedBefore) &&
      message.view().ends_with(texts::kDoneButFailedAfter))
    return kSegmentsFailed;
  return kFailed;
}

int worse(int a, int b) { return a > b ? a : b; }

}  // namespace exit_status
