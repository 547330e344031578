// A download kept for --continue: download_segments, download_to_file and download_to_sink
// hand one whose options carry a journal (app/core/resume.hpp) to download_journaled.
#pragma once

#include <functional>

#include "app/core/download.hpp"
#include "app/core/resume.hpp"
#include "app/system/part_file.hpp"
#include "text/text.hpp"

// As download_segments, download_to_file or download_to_sink, kept in `journal`: the
// segments it holds are not fetched again (they count as they did), a sink is handed
// their bytes first, and each segment of the rest goes onto its part file and into its
// record as it ends. `save` puts the part file in its place at the end (under the
// program's end lock; null when the sink took the segments). `addresses` is the whole
// list, as the journal was opened with.
[[nodiscard]] DownloadOutcome download_journaled(const TextList& addresses,
                                                 ResumeJournal& journal,
                                                 const std::function<bool(PartFile&)>& save,
                                                 const SegmentSink* sink,
                                                 const ProgressSink& progress,
                                                 DownloadOptions options);
