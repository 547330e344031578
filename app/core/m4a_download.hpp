// A download saved as an M4A file: the segments land in a part file as they come, as a .ts
// download's do, and go at once through the converter into a second part file, a segment
// that turns out not whole rolled back in both. So nothing is read back, and memory holds
// only the converter's frame-size table. Audio that can't go in M4A (a refusal, a format
// change anywhere in the stream) is saved as .ts instead, whole.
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
  std::function<bool(PartFile&)> save_ts;  // the segments as they came, when M4A can't hold them
};

struct M4aDownloadOutcome {
  // As a .ts download's: the segments listed and failed, and how it ended. saved: a file
  // was saved, the M4A one unless kept_as_ts.
  DownloadOutcome download;
  // What the converter made of the whole segments; its outcome is output_failed (and
  // nothing is saved) when the M4A part file refused bytes. Meaningless unless the
  // download came to the save.
  media::ConvertResult conversion;
  // The audio can't go in M4A (not a transport stream, no audio, not AAC, no frame): the
  // segments were saved as they came through save_ts.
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
