// One sound, from its resolved links to its file or a stream: which output it gets, its
// format, kept for a later run with -c. The command line runs it for every code; it touches
// no console and no window.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "app/core/download.hpp"
#include "app/core/file_name.hpp"
#include "app/core/link_resolution.hpp"
#include "app/core/resume.hpp"
#include "app/core/run_names.hpp"
#include "media/ts_to_m4a.hpp"
#include "text/text.hpp"

enum class OutputKind {
  directory,  // saved in a directory under its name in the run
  file,       // saved at exactly the path the user chose
  stream,     // each whole segment handed on as it comes, nothing saved
};

struct SoundOutput {
  OutputKind kind = OutputKind::directory;
  std::filesystem::path place;  // directory: the directory; file: the path; stream: empty
};

// -o's word for the stream (standard output).
inline constexpr std::string_view kStreamWord = "-";

// Which output a sound gets: the stream for -o's `output` "-", the file `output_path` (the
// same word as a path) for any other, the `directory` when -o gave none (empty).
[[nodiscard]] SoundOutput sound_output(std::string_view output,
                                       const std::filesystem::path& output_path,
                                       const std::filesystem::path& directory);

struct SoundRequest {
  std::string code;  // UTF-8, as the user gave it
  const ResolvedLinks& links;
  Text service_base;  // where the sound's page is, for the M4A tags
  SoundOutput output;
  SoundFormat format = SoundFormat::ts;  // m4a: not for the stream
  // directory: the name to save under (sound_name_in_run's); the run's names, the saved
  // file's added (none: a run of its own).
  Text file_name = {};
  RunNames* names = nullptr;
  DownloadOptions options = {};  // its journal is the request's own, with resume
  SegmentSink stream = {};       // stream: takes the bytes
  // Keeps the download for a later run with -c, whose journal says its lines through
  // `journal_says`; not for the stream.
  bool resume = false;
  ResumeJournal::Say journal_says = {};
  ProgressSink progress = {};
};

struct SoundResult {
  // How the download ended, as download_segments tells it.
  DownloadOutcome download;
  // M4A only, as M4aDownloadOutcome's: what the conversion came to, and whether the
  // segments were saved as they came instead, at `ts_name` (UTF-8, as the lines name it:
  // in the directory its name, else the path).
  media::ConvertResult conversion = {};
  bool kept_as_ts = false;
  std::string ts_name = {};
};

// Downloads `request.links`' segments to the request's output in its format. A journal kept
// for -c is done with once the file is in place or nothing came; any other end keeps it.
[[nodiscard]] SoundResult download_sound(const SoundRequest& request);
