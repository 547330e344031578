// The download, from a list of segment addresses to one file or to a stream.
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <mutex>
#include <system_error>
#include <utility>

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

// The part file of a download; null when the program is ending. Files that killed
// processes left in the directory go first.
std::unique_ptr<PartFile> make_part_file(const std::filesystem::path& directory) {
  remove_stale_part_files(directory);
  return part_file_unless_ending(directory);
}

// How a download ends, and for a failed save the path and the system's message (UTF-8).
struct Ending {
  DownloadEnd end = DownloadEnd::saved;
  std::string reason = {};
};

bool is_sink_end(DownloadEnd end) {
  return end == DownloadEnd::sink_closed || end == DownloadEnd::sink_refused;
}

Ending sink_ending(Written stopped) {
  return {stopped == Written::closed ? DownloadEnd::sink_closed : DownloadEnd::sink_refused};
}

// Ends the download: the destination's save puts the part file in its place (none: a sink
// took the segments). Writes nothing when the download stopped early (`stopped`), when no
// listed segment came, nor for an empty list where a file is already in the place (an
// earlier file of that name is worth more than an empty one). Holds the program's end lock
// throughout, so the file is whole or absent when the program ends.
Ending save_download(PartFile& file, const std::optional<Ending>& stopped, bool nothing_fetched,
                     bool empty_list, const Destination& destination) {
  std::lock_guard lock(g_program_ending_lock);
  if (g_program_ending) return {DownloadEnd::interrupted};
  if (stopped) return *stopped;
  if (nothing_fetched) return {DownloadEnd::nothing_fetched};
  if (empty_list && destination.occupied && destination.occupied())
    return {DownloadEnd::nothing_fetched};
  if (!destination.save || destination.save(file)) return {DownloadEnd::saved};
  return {DownloadEnd::save_failed, file.reason()};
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

// What became of one listed segment's turn: whether it came whole onto the landing, and
// why the download stops here, if it does. A turn not counted ended before the segment
// did (a sink that took no more, a reader gone while waiting).
struct Turn {
  bool whole = false;
  bool counted = true;
  std::optional<Ending> stop = {};
};

// Brings each listed segment onto the landing, in list order: fetched onto it in turn, or,
// fetched several at once each into a spool of its own, copied from there.
class SegmentSource {
 public:
  SegmentSource(const TextList& addresses, const std::filesystem::path& spool_directory,
                int at_once, const FetchRules& rules, std::function<bool()> sink_gone)
      : rules_(rules), sink_gone_(std::move(sink_gone)) {
    if (at_once <= 1 || list_size(addresses) <= 1) return;
    concurrent_ = std::make_unique<ConcurrentFetch>(addresses, spool_directory, at_once, rules);
    if (!concurrent_->started()) concurrent_.reset();  // in turn, then
  }

  Turn bring(const Text& address, int index, Landing& landing) {
    if (!concurrent_) return {.whole = fetch_with_retries(address, index, landing, rules_)};
    const std::optional<FetchedSegment> fetched = concurrent_->next(sink_gone_);
    if (!fetched) return {.counted = false, .stop = sink_ending(Written::closed)};
    if (fetched->broken) return {.stop = Ending{DownloadEnd::save_failed, fetched->reason}};
    if (!fetched->whole) return {};
    return land_spool(*fetched->spool, landing);
  }

 private:
  // Puts a whole segment's bytes from its spool onto `landing`; a spool that fails to read
  // back stops the download with its reason, the landing cut back to where it was (one
  // that broke says so itself).
  static Turn land_spool(PartFile& spool, Landing& landing) {
    const long long start = landing.size();
    if (spool.copy_to([&](std::string_view piece) { return landing.take(piece); }))
      return {.whole = true};
    if (landing.broken()) return {};
    landing.cut_back(start);
    return {.stop = Ending{DownloadEnd::save_failed, spool.reason()}};
  }

  const FetchRules& rules_;
  const std::function<bool()> sink_gone_;
  std::unique_ptr<ConcurrentFetch> concurrent_;  // null: in turn
};

// Hands a whole segment on as the destination asks: to its sink (a sink that takes no more
// stops the download before the segment counts), to its watch as kept.
void pass_on(Turn& turn, Landing& landing, const Destination& destination) {
  if (destination.sink) {
    const Written written = landing.move_into(*destination.sink);
    if (written != Written::all) turn = {.counted = false, .stop = sink_ending(written)};
  }
  if (destination.watch && destination.watch->kept && turn.whole)
    destination.watch->kept(landing.size());
}

// Brings every listed segment onto `landing` in list order, telling each; stops at the
// first turn that stops the download, at a landing that broke (a full disk takes no more)
// and when the program starts ending. Why it stopped, if it did; every transfer under way
// is abandoned before it returns.
std::optional<Ending> fetch_all(const TextList& addresses, Landing& landing, PartFile& file,
                                const Destination& destination, const DownloadOptions& options,
                                ProgressTeller& teller, const DownloadProgress& now) {
  const FetchRules rules{.retries = options.retries,
                         .tell_wait = [&](const RetryWait& wait) { teller.wait(wait); }};
  // At once only where the spools can be made: with no part file, every address is tried
  // in turn and the save fails at the end.
  SegmentSource source(addresses, destination.part_directory,
                       file.opened() ? options.concurrent : 1, rules,
                       destination.sink ? options.sink_gone : nullptr);
  teller.tell();
  for (const Text& address : addresses) {
    if (program_ending()) break;
    Turn turn = source.bring(address, now.done, landing);
    if (turn.whole) pass_on(turn, landing, destination);
    if (turn.counted) teller.segment_done(turn.whole, landing.size());
    if (!turn.stop && landing.broken()) turn.stop = Ending{DownloadEnd::save_failed, file.reason()};
    if (turn.stop) return turn.stop;
  }
  return std::nullopt;
}

// The one way every download runs: a part file in the destination's directory, every listed
// segment brought onto it (each handed on at once to a sink or a watch, when given), and
// the destination's save at the end.
DownloadOutcome run_download(const TextList& addresses, const Destination& destination,
                             const ProgressSink& progress, const DownloadOptions& options) {
  DownloadProgress now{.total = list_size(addresses), .retries = options.retries};
  ProgressTeller teller(progress, now);
  const std::unique_ptr<PartFile> file = make_part_file(destination.part_directory);
  Ending ending;
  if (!file) {
    ending = {DownloadEnd::interrupted};
  } else if (destination.sink && !file->opened()) {  // nowhere for a segment to wait
    ending = {DownloadEnd::save_failed, file->reason()};
  } else {
    if (destination.seldom_saved) file->keep_in_cache();
    Landing landing(*file, destination.watch);
    const std::optional<Ending> stopped =
        fetch_all(addresses, landing, *file, destination, options, teller, now);
    // An empty list is a whole (empty) download; a list of which nothing came is none.
    const bool nothing_fetched = now.total > 0 && now.failed == now.total;
    now.failed += now.total - now.done;  // the ones never tried failed too
    ending = stopped && is_sink_end(stopped->end)
                 ? *stopped
                 : save_download(*file, stopped, nothing_fetched, now.total == 0, destination);
  }
  return {.end = ending.end,
          .segments = now.total,
          .failed = now.failed,
          .bytes = ending.end == DownloadEnd::saved ? now.bytes : 0,
          .save_error = ending.reason};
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
