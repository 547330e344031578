// A saved .ts file converted into an M4A file beside it, streamed: read 1 MiB at a time,
// written through a part file that takes the target's place in one step.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "media/ts_to_m4a.hpp"

enum class ConvertEnd {
  saved,          // the target holds the converted file (perhaps with damage)
  not_converted,  // the source can't go in M4A (conversion.outcome says why): nothing written
  unreadable,     // the source could not be opened or read: nothing written
  save_failed,    // the target could not be written: an earlier file there is as it was
  interrupted,    // the program is ending: nothing written
};

struct FileConversion {
  ConvertEnd end = ConvertEnd::saved;
  media::ConvertResult conversion;  // meaningful for saved and not_converted
  std::error_code read_error;  // unreadable: the system's reason
  std::string save_error;      // save_failed: the path and the system's message (UTF-8)
};

// Told as the source is read: bytes read so far and the source's size (0 when unknown).
using ConvertProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Converts the file `source` into `target` (paths as the file system spells them), tagged
// with `tags`; the source is only read. The part file goes in the target's directory (the
// current one when it names none).
[[nodiscard]] FileConversion convert_file(const std::filesystem::path& source,
                                          const std::filesystem::path& target,
                                          const media::M4aTags& tags,
                                          const ConvertProgress& progress = {});
