// A download kept in a resume journal: the segments it holds handed on from its part file,
// the rest fetched through download_to_sink onto the part file and into its record.
#include "app/core/journaled_download.hpp"

#include <mutex>

#include "app/core/program_end.hpp"


namespace {

DownloadEnd sink_end(Written stopped) {
  return stopped == Written::closed ? DownloadEnd::sink_closed : DownloadEnd::sink_refused;
}

// Puts the part file in its place under the program's end lock, as a plain download's
// save does.
DownloadEnd save_part(PartFile& part, const std::function<bool(PartFile&)>& save) {
  std::lock_guard lock(g_program_ending_lock);
  if (g_program_ending) return DownloadEnd::interrupted;
  return save(part) ? DownloadEnd::saved : DownloadEnd::save_failed;
}

}  // namespace

DownloadOutcome download_journaled(const TextList& addresses, ResumeJournal& journal,
                                   const std::function<bool(PartFile&)>& save,
                                   const SegmentSink* sink, const ProgressSink& progress,
                                   DownloadOptions options) {
  options.journal = nullptr;
  const int total = list_size(addresses);
  const int done = journal.done(), failed = journal.failed();
  const long long kept = journal.part().size();
  DownloadOutcome outcome{.segments = total, .failed = total};
  PartFile& part = journal.part();
  // The segments kept go to the sink first, as if fetched.
  Written stopped = Written::all;
  if (sink && !part.copy_to([&](std::string_view piece) {
        return (stopped = (*sink)(piece)) == Written::all;
      })) {
    outcome.end = stopped == Written::all ? DownloadEnd::save_failed : sink_end(stopped);
    outcome.save_error = part.reason();
    return outcome;
  }
  TextList rest;
  for (int index = done + 1; index <= total; ++index)
    list_append(rest, list_item(addresses, index));
  bool part_refused = false;
  const SegmentSink tee = [&](std::string_view piece) {
    if (!journal.take(piece)) {
      part_refused = true;
      return Written::refused;
    }
    return sink ? (*sink)(piece) : Written::all;
  };
  // The progress told after each segment in list order marks its end: it is recorded then.
  int ended = 0;
  const ProgressSink told = [&](const DownloadProgress& now) {
    for (; ended < now.done; ++ended) journal.commit();
    DownloadProgress whole = now;
    whole.total = total;
    whole.done += done;
    whole.failed += failed;
    whole.bytes += kept;
    whole.segment += done;
    if (progress) progress(whole);
  };
  const DownloadOutcome fetched =
      download_to_sink(rest, journal.directory(), tee, told, options);
  outcome.failed = failed + fetched.failed;
  outcome.end = fetched.end;
  outcome.save_error = fetched.save_error;
  if (fetched.end == DownloadEnd::sink_refused && part_refused) {
    outcome.end = DownloadEnd::save_failed;
    outcome.save_error = part.reason();
  }
  if (fetched.end != DownloadEnd::saved && fetched.end != DownloadEnd::nothing_fetched)
    return outcome;
  if (total > 0 && outcome.failed == total) {
    outcome.end = DownloadEnd::nothing_fetched;
    return outcome;
  }
  outcome.bytes = part.size();
  outcome.end = save ? save_part(part, save) : DownloadEnd::saved;
  if (outcome.end == DownloadEnd::save_failed) {
    outcome.bytes = 0;
    outcome.save_error = part.reason();
  }
  return outcome;
}
