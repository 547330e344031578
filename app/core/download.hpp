// From a list of segment addresses to one file: fetched in order, the whole segments
// joined, saved in one step; or to a stream that takes each whole segment in turn.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "app/core/retry.hpp"
#include "app/system/written.hpp"
#include "text/text.hpp"

class PartFile;

// How far a download has come.
struct DownloadProgress {
  int done = 0;         // addresses tried so far
  int total = 0;        // addresses listed
  int failed = 0;       // of those tried, the ones that brought no whole segment
  long long bytes = 0;  // kept so far
  // While an address waits to be fetched again: which (`segment`, from 0: the one after
  // the `done` ones, or a later one when several are fetched at once), the try it waits
  // for (from 1) of `retries`, the whole seconds left, and how the last fetch failed.
  // retry is 0 when nothing waits.
  int segment = 0;
  int retry = 0;
  int retries = 0;
  int wait_seconds = 0;
  FetchFailure failure = {};
};
// Told before the first fetch (done 0), after each address in list order, and as a wait
// before a retry starts and each second into it; never twice at once, on the downloading
// thread or, when segments are fetched at once, on the thread of the fetch that waits.
using ProgressSink = std::function<void(const DownloadProgress&)>;

class ResumeJournal;

struct DownloadOptions {
  // How many more times an address is fetched when its fetch failed in a way that may
  // pass (app/core/retry.hpp); 0: once only, as the window does.
  int retries = 0;
  // How many segments are fetched at once, 1 to kMaxConcurrent; 1: one after another, as
  // the window does. Whatever the number, the file, the counts and the outcome are the
  // same: the segments are joined in list order.
  int concurrent = 1;
  // Keeps the download for --continue (app/core/resume.hpp): only the segments it lacks
  // are fetched, each recorded as it ends. Null: the part file goes with the download.
  ResumeJournal* journal = nullptr;
  // Asked about every 100 ms while a download to a sink waits for a segment fetched at
  // once with others; true ends the download as a sink that took no more does
  // (sink_closed). Empty: never.
  std::function<bool()> sink_gone = {};
};

inline constexpr int kMaxConcurrent = 16;

enum class DownloadEnd {
  saved,            // the file holds every whole segment (perhaps not all of the list)
  nothing_fetched,  // addresses were listed and not one came, or an empty list met an
                    // earlier file: nothing written
  save_failed,      // the file could not be written; an earlier one is as it was
  interrupted,      // the program is ending: nothing written
  // A sink's ends (download_to_sink): it stopped taking bytes, and the download stopped
  // there; what it took stays taken.
  sink_closed,      // its reader has gone (a closed pipe)
  sink_refused,     // any other failure
};

struct DownloadOutcome {
  DownloadEnd end = DownloadEnd::saved;
  int segments = 0;     // listed
  int failed = 0;       // listed but not whole
  long long bytes = 0;  // in the saved file; 0 unless saved
  // save_failed: the path concerned and the system's message, in UTF-8; otherwise empty.
  std::string save_error = {};
};

// Fetches every address in turn, keeping each answer that is a whole segment (a 2xx
// status, a body that ended cleanly, not empty, all the bytes its Content-Length
// announces), and saves them joined as one file in `directory`. The bytes go to a
// temporary file there as they arrive (app/system/part_file.hpp), cut back to the last whole
// segment when one turns out not whole, so memory stays flat whatever the size; a file
// that can't take more (a full disk, a file size limit) ends the download at once with
// save_failed. `file_name` is asked for after the last fetch, under the lock that the
// program's exit hook takes, so the file is whole or absent when the program ends. An
// empty list saves an empty file, unless a file is already in its place: that one stays
// and the end is nothing_fetched. With options.retries, a failed fetch that may pass is
// made again after the wait the retry rules give; a wait ends at once when the program
// starts ending, and a segment counts as failed only once its last try has failed.
[[nodiscard]] DownloadOutcome download_segments(const TextList& addresses,
                                                const std::filesystem::path& directory,
                                                const std::function<Text()>& file_name,
                                                const ProgressSink& progress = {},
                                                const DownloadOptions& options = {});

// As download_segments, saved in the place of `file` (a path the user chose, as the file
// system spells it) with the part file in its directory (the current one when it names
// none). The path is taken as it is: no safe-name rule applies.
[[nodiscard]] DownloadOutcome download_to_file(const TextList& addresses,
                                               const std::filesystem::path& file,
                                               const ProgressSink& progress = {},
                                               const DownloadOptions& options = {});

// Sees a download's bytes as they land in its file, before each segment is known whole:
// `take` each piece in order; `cut_back` when the bytes after the first `size` are dropped
// (a segment that was not whole: `size` is where the last whole one ended); `kept` when the
// first `size` are whole segments, to stay. Called on the downloading thread; an empty
// function is not called. `copied` false: the bytes go to the watch alone and the part
// file stays empty (a download kept for -c fills its journal's part file all the same).
struct LandingWatch {
  std::function<void(std::string_view piece)> take;
  std::function<void(long long size)> cut_back;
  std::function<void(long long size)> kept;
  bool copied = true;
};

// As download_segments, with `watch` told of the bytes as they land, and the part file
// saved by `save` (false when it could not), called as download_segments saves. No
// write-back is started as the part file grows (its save still syncs it). With an empty
// watch, a plain download saved by `save`.
[[nodiscard]] DownloadOutcome download_watched(const TextList& addresses,
                                               const std::filesystem::path& directory,
                                               const LandingWatch& watch,
                                               const std::function<bool(PartFile&)>& save,
                                               const ProgressSink& progress = {},
                                               const DownloadOptions& options = {});

// Takes a whole segment's bytes, in pieces, in list order.
using SegmentSink = std::function<Written(std::string_view bytes)>;

// As download_segments, but each whole segment goes to `sink` as soon as it is known
// whole, and nothing of one that is not. A segment waits in a part file (a spool) in the
// system's temporary directory, cut back to nothing once the sink has it, so memory stays
// flat whatever its size. A sink that takes no more stops the download at once
// (sink_closed, sink_refused). saved: the sink took every whole segment; bytes counts them.
// A spool that can't be made or written fails as a save does (save_failed), at once.
[[nodiscard]] DownloadOutcome download_to_sink(const TextList& addresses,
                                               const SegmentSink& sink,
                                               const ProgressSink& progress = {},
                                               const DownloadOptions& options = {});
// As download_to_sink, with the spools in `spool_directory` (where they can't be made,
// save_failed at once).
[[nodiscard]] DownloadOutcome download_to_sink(const TextList& addresses,
                                               const std::filesystem::path& spool_directory,
                                               const SegmentSink& sink,
                                               const ProgressSink& progress = {},
                                               const DownloadOptions& options = {});

// The message that reports an outcome (code page 936): "下载完成！！！", "下载完成，但有N个
// 片段下载失败！！！", "下载失败，未保存文件！！！" or "保存文件失败！！！". Empty for an
// interrupted download, which nobody is left to tell, and for a sink that stopped, whose
// caller says why.
[[nodiscard]] Text completion_message(const DownloadOutcome& outcome);
