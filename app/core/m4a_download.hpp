// A download saved as an M4A file: the segments go as they come through the converter into
// a part file, a segment that turns out not whole rolled back. So nothing is written twice
// or read back, and memory holds only the converter's state. Audio that can't go in M4A (a
// refusal, a format change anywhere in the stream) is saved as .ts instead, whole: fetched
// again for it, or, for a download kept for -c, from the journal's part file.
#pragma once

#include <filesystem>
#include <functional>

#include "app/core/download.hpp"
#include "app/system/part_file.hpp"
#include "media/ts_to_m4a.hpp"

// Where an M4A download goes: the directory its part files are made in, and how each is
// saved there at the end (false when it could not be), called under the program's end
// lock.
struct M4aDestination {
  std::filesystem::path directory;
  std::function<bool(PartFile&)> save_m4a;
  std::function<bool(PartFile&)> save_ts;  // the segments as they come, when M4A can't hold them
};

struct M4aDownloadOutcome {
  // As a .ts download's: the segments listed and failed, and how it ended. saved: a file
  // was saved, the M4A one unless kept_as_ts.
  DownloadOutcome download;
  // What the converter made of the whole segments; its outcome is output_failed (and
  // nothing is saved) when the M4A part file refused bytes. Meaningless unless the
  // download came to the save.
  media::ConvertResult conversion;
  // The audio can't go in M4A (not a transport stream, no audio, not AAC, no frame, a
  // format change): the segments went to save_ts instead, and `download` tells how that
  // went (for a download not kept for -c, a second fetch of every address).
  bool kept_as_ts = false;
};

// Downloads `addresses` as download_segments does (retries, segments at once, the failed
// ones left out, nothing saved when none came or the program is ending) and saves the
// whole segments converted, tagged with `tags`.
[[nodiscard]] M4aDownloadOutcome download_m4a(const TextList& addresses,
                                              const M4aDestination& destination,
                                              const media::M4aTags& tags,
                                              const ProgressSink& progress = {},
                                              const DownloadOptions& options = {});
