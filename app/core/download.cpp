// The download, from a list of segment addresses to one file or to a stream.
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <mutex>

#include "app/core/download.hpp"
#include "app/core/concurrent_fetch.hpp"
#include "app/core/segment_fetch.hpp"
#include "app/core/file_name.hpp"
#include "app/core/program_end.hpp"
#include "app/core/journaled_download.hpp"
#include "app/system/file_primitives.hpp"
#include "app/system/part_file.hpp"
#include "app/core/retry.hpp"
#include "app/core/segment_answer.hpp"
#include "app/core/texts.hpp"
#include "web/web_request.hpp"

namespace {

// What becomes of the whole segments.
struct Destination {
  std::filesystem::path part_directory;   // where the part file is made
  // Saves the part file at the end, under the title's lock; false when it could not.
  // Null when a sink took every segment already.
  std::function<bool(PartFile&)> save;
  const SegmentSink* sink = nullptr;      // takes each whole segment at once, when given
  const LandingWatch* watch = nullptr;    // sees the bytes as they land, when given
  bool seldom_saved = false;              // the part file is a spare copy (keep_in_cache)
  // Whether a file is already where save would put it; asked under the same lock. Null
  // when nothing is saved in a place.
  std::function<bool()> occupied = {};
};

// Whether anything (a file, a directory, a link) is at `path`; false when it can't be told.
bool something_at(const std::filesystem::path& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::exists(std::filesystem::symlink_status(path, error));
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

// Ends the download: the destination's save puts the part file in its place (none: a sink
// took the segments). Writes nothing when no listed segment came, nor for an empty list
// where a file is already in the place (an earlier file of that name is worth more than an
// empty one), nor when the file broke on the way. Holds the program's end lock throughout,
// so the file is whole or absent when the program ends.
DownloadEnd save_download(PartFile& file, bool nothing_fetched, bool empty_list, bool broken,
                          const Destination& destination) {
  std::lock_guard lock(g_program_ending_lock);
  if (g_program_ending) return DownloadEnd::interrupted;
  if (broken) return DownloadEnd::save_failed;
  if (nothing_fetched) return DownloadEnd::nothing_fetched;
  if (empty_list && destination.occupied && destination.occupied())
    return DownloadEnd::nothing_fetched;
  return !destination.save || destination.save(file) ? DownloadEnd::saved
                                                      : DownloadEnd::save_failed;
}

DownloadEnd sink_end(Written stopped) {
  return stopped == Written::closed ? DownloadEnd::sink_closed : DownloadEnd::sink_refused;
}

// Tells a download's progress, never twice at once: the segments done in list order from
// the downloading thread, the waits before retries from whichever thread waits.
class ProgressTeller {
 public:
  ProgressTeller(const ProgressSink& sink, DownloadProgress& now) : sink_(sink), now_(now) {}
  void tell() {
    std::lock_guard lock(mutex_);
    if (sink_) sink_(now_);
  }
  // One more segment tried in list order; a wait told for it or an earlier one is over.
  void segment_done(bool whole, long long bytes) {
    std::lock_guard lock(mutex_);
    if (!whole) ++now_.failed;
    ++now_.done;
    now_.bytes = bytes;
    if (now_.retry > 0 && now_.segment < now_.done) {
      now_.retry = 0;
      now_.wait_seconds = 0;
      now_.failure = {};
    }
    if (sink_) sink_(now_);
  }
  void wait(const RetryWait& wait) {
    std::lock_guard lock(mutex_);
    now_.segment = wait.segment;
    now_.retry = wait.retry;
    now_.wait_seconds = wait.seconds_left;
    now_.failure = wait.failure;
    if (sink_) sink_(now_);
  }

 private:
  std::mutex mutex_;
  const ProgressSink& sink_;
  DownloadProgress& now_;
};

// Puts a whole segment's bytes from its spool onto `landing`; false when they did not all
// get there: the landing broke (a full disk), or the spool failed to read back, whose
// reason then goes to `failure` and the landing is cut back to where it was.
bool land_spool(PartFile& spool, Landing& landing, std::string& failure) {
  const long long start = landing.size();
  if (spool.copy_to([&](std::string_view piece) { return landing.take(piece); })) return true;
  if (!landing.broken()) {
    failure = spool.reason();
    landing.cut_back(start);
  }
  return false;
}

DownloadOutcome run_download(const TextList& addresses, const Destination& destination,
                             const ProgressSink& progress, const DownloadOptions& options) {
  DownloadProgress now{.total = list_size(addresses), .retries = options.retries};
  ProgressTeller teller(progress, now);
  DownloadOutcome outcome{.segments = now.total};
  const std::unique_ptr<PartFile> file = make_part_file(destination.part_directory);
  if (!file) {
    outcome.end = DownloadEnd::interrupted;
    return outcome;
  }
  if (destination.seldom_saved) file->keep_in_cache();
  if (destination.sink && !file->opened()) {  // nowhere for a segment to wait
    outcome.end = DownloadEnd::save_failed;
    outcome.save_error = file->reason();
    return outcome;
  }
  const FetchRules rules{.retries = options.retries,
                         .tell_wait = [&](const RetryWait& wait) { teller.wait(wait); }};
  // At once only where the spools can be made: with no part file, every address is
  // tried in turn and the save fails at the end.
  std::unique_ptr<ConcurrentFetch> concurrent;
  if (options.concurrent > 1 && now.total > 1 && file->opened()) {
    concurrent = std::make_unique<ConcurrentFetch>(addresses, destination.part_directory,
                                                   options.concurrent, rules);
    if (!concurrent->started()) concurrent.reset();
  }
  Landing landing(*file, destination.watch);
  Written stopped = Written::all;
  const std::function<bool()> sink_gone = destination.sink ? options.sink_gone : nullptr;
  std::string spool_failure;  // a spool that could not be made, written or read
  teller.tell();
  for (const Text& address : addresses) {
    if (program_ending()) break;
    bool whole = false;
    if (!concurrent) {
      whole = fetch_with_retries(address, now.done, landing, rules);
    } else if (std::optional<FetchedSegment> fetched = concurrent->next(sink_gone); !fetched) {
      stopped = Written::closed;  // the sink's reader went away meanwhile
      break;
    } else if (fetched->broken) {
      spool_failure = fetched->reason;
    } else if (fetched->whole) {
      whole = land_spool(*fetched->spool, landing, spool_failure);
    }
    if (whole && destination.sink) {
      stopped = landing.hand_on(*destination.sink);
      if (stopped != Written::all) break;  // the sink takes no more
    }
    if (whole && destination.watch && destination.watch->kept)
      destination.watch->kept(landing.size());
    teller.segment_done(whole, landing.size());
    if (landing.broken() || !spool_failure.empty()) break;  // a full disk takes no more
  }
  concurrent.reset();  // stops the transfers under way, if any

  // An empty list is a whole (empty) download; a list of which nothing came is none.
  outcome.failed = now.failed + (now.total - now.done);
  if (stopped != Written::all) {
    outcome.end = sink_end(stopped);
    return outcome;
  }
  const bool broken = landing.broken() || !spool_failure.empty();
  const bool nothing_fetched = now.total > 0 && now.failed == now.total;
  outcome.end = save_download(*file, nothing_fetched, now.total == 0, broken, destination);
  if (outcome.end == DownloadEnd::saved) outcome.bytes = now.bytes;
  if (outcome.end == DownloadEnd::save_failed)
    outcome.save_error = spool_failure.empty() ? file->reason() : spool_failure;
  return outcome;
}

}  // namespace

DownloadOutcome download_segments(const TextList& addresses,
                                  const std::filesystem::path& directory,
                                  const std::function<Text()>& file_name,
                                  const ProgressSink& progress,
                                  const DownloadOptions& options) {
  if (options.journal) {
    return download_journaled(addresses, *options.journal,
                              [&](PartFile& file) { return file.save_as(file_name()); }, nullptr,
                              progress, options);
  }
  const Destination destination{
      .part_directory = directory,
      .save = [&](PartFile& file) { return file.save_as(file_name()); },
      .occupied = [&] {
        return something_at(file_primitives::directory_path(directory) /
                            file_primitives::name_path(file_name()));
      }};
  return run_download(addresses, destination, progress, options);
}

DownloadOutcome download_to_file(const TextList& addresses, const std::filesystem::path& file,
                                 const ProgressSink& progress, const DownloadOptions& options) {
  if (options.journal) {
    return download_journaled(addresses, *options.journal,
                              [&](PartFile& part) { return part.save_at(file); }, nullptr,
                              progress, options);
  }
  const std::filesystem::path directory = file.parent_path();
  const Destination destination{
      .part_directory = directory.empty() ? std::filesystem::path(".") : directory,
      .save = [&](PartFile& part) { return part.save_at(file); },
      .occupied = [&] {
        file_primitives::Error error = 0;
        return something_at(file_primitives::target_path(file, error));
      }};
  return run_download(addresses, destination, progress, options);
}

DownloadOutcome download_watched(const TextList& addresses, const std::filesystem::path& directory,
                                 const LandingWatch& watch, const std::function<bool(PartFile&)>& save,
                                 const ProgressSink& progress, const DownloadOptions& options) {
  if (options.journal) {
    // Kept for --continue: the journal's part file takes the segments, each only once it
    // is whole, so the watch sees whole segments in order and none is ever cut back.
    const SegmentSink sink = [&watch](std::string_view bytes) {
      if (watch.take) watch.take(bytes);
      return Written::all;
    };
    return download_journaled(addresses, *options.journal, save, &sink, progress, options);
  }
  const Destination destination{.part_directory = directory, .save = save, .watch = &watch,
                                .seldom_saved = true};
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
  return download_to_sink(addresses, spool, sink, progress, options);
}

DownloadOutcome download_to_sink(const TextList& addresses,
                                 const std::filesystem::path& spool_directory,
                                 const SegmentSink& sink, const ProgressSink& progress,
                                 const DownloadOptions& options) {
  if (options.journal)
    return download_journaled(addresses, *options.journal, {}, &sink, progress, options);
  const Destination destination{.part_directory = spool_directory, .save = {}, .sink = &sink};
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
