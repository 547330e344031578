// The download, from a list of segment addresses to one file or to a stream.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "app/core/download.hpp"
#include "app/core/file_name.hpp"
#include "app/core/program_end.hpp"
#include "app/system/part_file.hpp"
#include "app/core/retry.hpp"
#include "app/core/segment_answer.hpp"
#include "app/core/texts.hpp"
#include "web/web_request.hpp"

namespace {

// How often a wait before a retry looks whether the program is ending.
constexpr auto kWaitStep = std::chrono::milliseconds(50);

// Where the segments' bytes land: the part file, or, when none could be made, nowhere
// (they are counted all the same, every address is tried, and the save fails at the end).
// Bytes handed on to a sink leave the file and count still, so sizes run on across them.
class Landing {
 public:
  explicit Landing(PartFile& file) : file_(file) {}
  bool take(std::string_view piece) {
    if (!file_.opened()) {
      uncounted_ += static_cast<long long>(piece.size());
      return true;
    }
    return file_.append(piece);
  }
  long long size() const { return handed_ + (file_.opened() ? file_.size() : uncounted_); }
  void cut_back(long long size) {
    if (!file_.opened()) {
      uncounted_ = size - handed_;
    } else {
      (void)file_.cut_back(size - handed_);  // a refusal shows as the file's failure
    }
  }
  // The file took bytes and then refused some (a full disk): the download stops there.
  bool broken() const { return file_.opened() && !file_.reason().empty(); }
  // Hands what the file holds to `sink` and empties the file. The sink's answer; all when
  // the file failed to read back too, which broken() then tells.
  Written hand_on(const SegmentSink& sink) {
    Written written = Written::all;
    const bool copied = file_.copy_to([&](std::string_view piece) {
      written = sink(piece);
      return written == Written::all;
    });
    if (!copied) return written;
    handed_ += file_.size();
    (void)file_.cut_back(0);  // a refusal shows as the file's failure
    return Written::all;
  }

 private:
  PartFile& file_;
  long long uncounted_ = 0;
  long long handed_ = 0;
};

// What becomes of the whole segments.
struct Destination {
  std::filesystem::path part_directory;   // where the part file is made
  // Saves the part file at the end, under the title's lock; false when it could not.
  // Null when a sink took every segment already.
  std::function<bool(PartFile&)> save;
  const SegmentSink* sink = nullptr;      // takes each whole segment at once, when given
};

// Fetches one address onto the end of `landing` and keeps the body when it is a whole
// segment; otherwise (no answer, an error status, a cut body, the file refusing the bytes)
// the landing is cut back to where it was. The answer says which (`whole`).
SegmentAnswer fetch_segment(const Text& url, Landing& landing) {
  const long long start = landing.size();
  SegmentAnswer answer;
  WebRequestOptions options;
  options.raw_headers = &answer.raw_headers;
  options.status = &answer.status;
  options.no_answer = &answer.no_answer;
  options.body_complete = &answer.body_complete;
  options.body_sink = [&](std::string_view piece) {
    answer.packets.feed(piece);
    return landing.take(piece);
  };
  (void)web_request(url, options);
  answer.length = landing.size() - start;
  answer.whole = is_whole_segment(answer);
  if (!answer.whole) landing.cut_back(start);
  return answer;
}

// The part file of a download, made under the program's end lock so that none appears once
// the program has begun to end; null when the program is ending. Files that killed processes left in
// the directory go first.
std::unique_ptr<PartFile> make_part_file(const std::filesystem::path& directory) {
  remove_stale_part_files(directory);
  std::lock_guard lock(g_program_ending_lock);
  if (g_program_ending) return nullptr;
  return std::make_unique<PartFile>(directory);
}

// Waits `wait` before retry `retry` of `now.retries` after `failure`, in short steps,
// telling `progress` as it starts and as each whole second passes; false, at once, when
// the program starts ending meanwhile. `now` holds the wait only while it lasts.
bool wait_for_retry(std::chrono::seconds wait, int retry, const FetchFailure& failure,
                    DownloadProgress& now, const ProgressSink& progress) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + wait;
  now.retry = retry;
  now.failure = failure;
  now.wait_seconds = -1;
  bool ending = false;
  for (Clock::duration left = wait; !ending; left = end - Clock::now()) {
    const int seconds_left =
        static_cast<int>(std::chrono::ceil<std::chrono::seconds>(left).count());
    if (seconds_left != now.wait_seconds) {
      now.wait_seconds = std::max(seconds_left, 0);
      if (progress) progress(now);
    }
    ending = program_ending();
    if (left <= Clock::duration::zero()) break;
    std::this_thread::sleep_for(std::min<Clock::duration>(left, kWaitStep));
  }
  now.retry = 0;
  now.wait_seconds = 0;
  now.failure = {};
  return !ending;
}

// Fetches `url` onto `landing` as fetch_segment does, and again while its failure may pass,
// up to `now.retries` more times, after the waits the retry rules give (told through
// `now`). False when no try brought a whole segment, the file refused the bytes, or the
// program started ending during a wait.
bool fetch_with_retries(const Text& url, Landing& landing, DownloadProgress& now,
                        const ProgressSink& progress) {
  for (int retry = 1;; ++retry) {
    const SegmentAnswer answer = fetch_segment(url, landing);
    if (answer.whole) return true;
    const FetchFailure failure = failure_of(answer);
    if (retry > now.retries || landing.broken() || !may_pass(failure)) return false;
    const std::chrono::seconds wait =
        wait_before_retry(retry, answer.raw_headers, std::chrono::system_clock::now());
    if (!wait_for_retry(wait, retry, failure, now, progress)) return false;
  }
}

// Ends the download: `save` puts the part file in its place (none: a sink took the
// segments). Writes nothing when no listed segment came (an earlier file of that name is
// worth more than an empty one) or the file broke on the way. Holds the program's end lock
// throughout, so the file is whole or absent when the program ends.
DownloadEnd save_download(PartFile& file, bool nothing_fetched, bool broken,
                          const std::function<bool(PartFile&)>& save) {
  std::lock_guard lock(g_program_ending_lock);
  if (g_program_ending) return DownloadEnd::interrupted;
  if (broken) return DownloadEnd::save_failed;
  if (nothing_fetched) return DownloadEnd::nothing_fetched;
  return !save || save(file) ? DownloadEnd::saved : DownloadEnd::save_failed;
}

DownloadEnd sink_end(Written stopped) {
  return stopped == Written::closed ? DownloadEnd::sink_closed : DownloadEnd::sink_refused;
}

DownloadOutcome run_download(const TextList& addresses, const Destination& destination,
                             const ProgressSink& progress, const DownloadOptions& options) {
  DownloadProgress now{.total = list_size(addresses), .retries = options.retries};
  const auto tell = [&] {
    if (progress) progress(now);
  };
  DownloadOutcome outcome{.segments = now.total};
  const std::unique_ptr<PartFile> file = make_part_file(destination.part_directory);
  if (!file) {
    outcome.end = DownloadEnd::interrupted;
    return outcome;
  }
  if (destination.sink && !file->opened()) {  // nowhere for a segment to wait
    outcome.end = DownloadEnd::save_failed;
    outcome.save_error = file->reason();
    return outcome;
  }
  Landing landing(*file);
  Written stopped = Written::all;
  tell();
  for (const Text& address : addresses) {
    if (program_ending()) break;
    const bool whole = fetch_with_retries(address, landing, now, progress);
    if (whole && destination.sink) {
      stopped = landing.hand_on(*destination.sink);
      if (stopped != Written::all) break;  // the sink takes no more
    }
    if (!whole) ++now.failed;
    ++now.done;
    now.bytes = landing.size();
    tell();
    if (landing.broken()) break;  // a full disk takes no more
  }

  // An empty list is a whole (empty) download; a list of which nothing came is none.
  outcome.failed = now.failed + (now.total - now.done);
  if (stopped != Written::all) {
    outcome.end = sink_end(stopped);
    return outcome;
  }
  const bool nothing_fetched = now.total > 0 && now.failed == now.total;
  outcome.end = save_download(*file, nothing_fetched, landing.broken(), destination.save);
  if (outcome.end == DownloadEnd::saved) outcome.bytes = now.bytes;
  if (outcome.end == DownloadEnd::save_failed) outcome.save_error = file->reason();
  return outcome;
}

}  // namespace

DownloadOutcome download_segments(const TextList& addresses,
                                  const std::filesystem::path& directory,
                                  const std::function<Text()>& file_name,
                                  const ProgressSink& progress,
                                  const DownloadOptions& options) {
  const Destination destination{
      .part_directory = directory,
      .save = [&](PartFile& file) { return file.save_as(file_name()); }};
  return run_download(addresses, destination, progress, options);
}

DownloadOutcome download_to_file(const TextList& addresses, const std::filesystem::path& file,
                                 const ProgressSink& progress, const DownloadOptions& options) {
  const std::filesystem::path directory = file.parent_path();
  const Destination destination{
      .part_directory = directory.empty() ? std::filesystem::path(".") : directory,
      .save = [&](PartFile& part) { return part.save_at(file); }};
  return run_download(addresses, destination, progress, options);
}

DownloadOutcome download_to_sink(const TextList& addresses, const SegmentSink& sink,
                                 const ProgressSink& progress, const DownloadOptions& options) {
  std::error_code error;
  const std::filesystem::path spool = std::filesystem::temp_directory_path(error);
  if (error) {
    return DownloadOutcome{.end = DownloadEnd::save_failed,
                           .segments = list_size(addresses),
                           .failed = list_size(addresses),
                           .save_error = "no temporary directory: " + error.message()};
  }
  const Destination destination{.part_directory = spool, .save = {}, .sink = &sink};
  return run_download(addresses, destination, progress, options);
}

Text completion_message(const DownloadOutcome& outcome) {
  switch (outcome.end) {
    case DownloadEnd::saved:
      if (outcome.failed == 0) return texts::kDownloadDone;
      return concat_text(texts::kDoneButFailedBefore, Text(std::to_string(outcome.failed)),
                         texts::kDoneButFailedAfter);
    case DownloadEnd::nothing_fetched:
      return texts::kDownloadFailed;
    case DownloadEnd::save_failed:
      return texts::kSaveFailed;
    case DownloadEnd::interrupted:
    case DownloadEnd::sink_closed:
    case DownloadEnd::sink_refused:
      break;
  }
  return Text();
}
