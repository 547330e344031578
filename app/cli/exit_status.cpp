/*
 * Maps a download's end to a status and combines statuses by keeping the larger number, so a
 * larger status must mean a worse outcome.
 */
#include "app/cli/exit_status.hpp"

namespace exit_status {

int of_download(const DownloadOutcome& outcome) {
  switch (outcome.end) {
    case DownloadEnd::saved:
      return outcome.failed == 0 ? kSuccess : kSegmentsFailed;
    case DownloadEnd::interrupted:
      return kInterrupted;
    case DownloadEnd::sink_closed:
      return kOutputClosed;
    case DownloadEnd::sink_refused:
      return kIoError;
    case DownloadEnd::nothing_fetched:
    case DownloadEnd::save_failed:
      break;
  }
  return kFailed;
}

int worse(int a, int b) { return a > b ? a : b; }

}  // namespace exit_status
