/*
 * Turns each download report into a Progress, with the time since construction, and draws it
 * through the line builders. On a terminal it redraws one line, throttled. Elsewhere it writes the
 * finished line, plus one line for each new retry try, remembering for each segment the last try
 * told.
 */
#include "app/cli/progress_view.hpp"

#include <utility>

#include "app/cli/progress_line.hpp"
#include "app/system/console.hpp"

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

}  // namespace

ProgressView::ProgressView(std::string file_name, bool quiet)
    : file_name_(std::move(file_name)), quiet_(quiet), started_(Clock::now()) {}

void ProgressView::show(const DownloadProgress& download) {
  if (quiet_) return;
  const Clock::time_point now = Clock::now();
  const std::chrono::duration<double> elapsed = now - started_;
  const Progress progress{.done = download.done,
                          .total = download.total,
                          .bytes = download.bytes,
                          .seconds = elapsed.count(),
                          .failed = download.failed,
                          .retry = download.retry,
                          .retries = download.retries,
                          .wait_seconds = download.wait_seconds,
                          .failed_status = download.failure.status,
                          .cut = download.failure.cut};
  const bool finished = progress.done >= progress.total;
  if (!is_terminal(Stream::errors)) {
    if (finished) write_text(Stream::errors, finished_line(file_name_, progress) + "\n");
    // Several segments may wait at once, each told every second: each try once.
    if (progress.retry > 0 && told_retries_[download.segment] < progress.retry) {
      Progress waiting = progress;  // the line names the segment that waits
      waiting.done = download.segment;
      write_text(Stream::errors, retry_line(file_name_, waiting) + "\n");
      told_retries_[download.segment] = progress.retry;
    }
    return;
  }
  // A wait is told once a second, and its start and end are drawn at once.
  const bool waiting = progress.retry > 0;
  // Only a middle report is throttled: the first one, the last one, and any that starts, shows or
  // ends a wait are drawn at once.
  if (!finished && progress.done > 0 && !waiting && !drawn_waiting_ &&
      now - drawn_ < kRedrawInterval)
    return;
  const std::string line = progress_line(file_name_, progress);
  write_text(Stream::errors, redraw(line, drawn_columns_) + (finished ? "\n" : ""));
  drawn_ = now;
  // The finished line already ended with a newline; setting 0 makes end_line() write nothing more.
  drawn_columns_ = finished ? 0 : display_columns(line);
  drawn_waiting_ = waiting;
}

void ProgressView::end_line() {
  if (drawn_columns_ == 0) return;
  write_text(Stream::errors, "\n");
  drawn_columns_ = 0;
}
