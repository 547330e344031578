// One sound's download: the output and format chosen, the journal kept, the name in the run
// recorded.
#include "app/core/sound_download.hpp"

#include <memory>

#include "app/core/m4a_download.hpp"
#include "app/core/sound_tags.hpp"
#include "app/system/file_primitives.hpp"
#include "app/system/part_file.hpp"
#include "text/cp936_unicode.hpp"

namespace {

// The file a saved sound takes.
std::filesystem::path target_of(const SoundRequest& request) {
  if (request.output.kind != OutputKind::directory) return request.output.place;
  return request.output.place / file_primitives::name_path(request.file_name);
}

// With -c, the journal that keeps the download into its target for a later run; null
// without, or when none can be kept (said through journal_says).
std::unique_ptr<ResumeJournal> journal_for(const SoundRequest& request) {
  if (!request.resume || request.output.kind == OutputKind::stream) return nullptr;
  return ResumeJournal::open(target_of(request), request.code, request.links.segments,
                             request.journal_says);
}

// A kept download is done with once its file is in place or nothing came.
void end_journal(ResumeJournal* journal, DownloadEnd end) {
  if (journal && (end == DownloadEnd::saved || end == DownloadEnd::nothing_fetched))
    journal->finish();
}

// The name a saved sound took in the run, recorded so that no later sound replaces it.
void record_name(const SoundRequest& request, const DownloadOutcome& outcome, const Text& name) {
  if (request.names && request.output.kind == OutputKind::directory &&
      outcome.end == DownloadEnd::saved)
    request.names->add(name.view());
}

DownloadOutcome download_ts(const SoundRequest& request, const DownloadOptions& options) {
  const TextList& segments = request.links.segments;
  switch (request.output.kind) {
    case OutputKind::directory:
      return download_segments(segments, request.output.place,
                               [&] { return request.file_name; }, request.progress, options);
    case OutputKind::file:
      return download_to_file(segments, request.output.place, request.progress, options);
    case OutputKind::stream:
      break;
  }
  return download_to_sink(segments, request.stream, request.progress, options);
}

// Where an M4A download saves, and the .ts file it makes instead when the audio can't go
// in one, named as its lines name it in `ts_name`.
M4aDestination m4a_destination(const SoundRequest& request, const RunNames& names,
                               std::string& ts_name, Text& ts_file_name) {
  M4aDestination destination;
  if (request.output.kind == OutputKind::directory) {
    destination.directory = request.output.place;
    destination.save_m4a = [&request](PartFile& file) { return file.save_as(request.file_name); };
    destination.save_ts = [&](PartFile& file) {
      ts_file_name =
          sound_name_in_run(names, request.code, request.links.title, SoundFormat::ts).file_name;
      ts_name = cp936_to_utf8(ts_file_name);
      return file.save_as(ts_file_name);
    };
    return destination;
  }
  const std::filesystem::path file = request.output.place;
  const std::filesystem::path ts_file = std::filesystem::path(file).replace_extension(".ts");
  destination.directory = file.has_parent_path() ? file.parent_path() : ".";
  destination.save_m4a = [file](PartFile& part) { return part.save_at(file); };
  destination.save_ts = [&ts_name, ts_file](PartFile& part) {
    ts_name = utf8_of(ts_file);
    return part.save_at(ts_file);
  };
  return destination;
}

SoundResult download_as_m4a(const SoundRequest& request, const DownloadOptions& options) {
  const RunNames none;
  const RunNames& names = request.names ? *request.names : none;
  SoundResult result;
  Text ts_file_name;
  const M4aDestination destination = m4a_destination(request, names, result.ts_name, ts_file_name);
  const M4aDownloadOutcome outcome =
      download_m4a(request.links.segments, destination,
                   download_tags(request.links, request.service_base, request.code),
                   request.progress, options);
  result.download = outcome.download;
  result.conversion = outcome.conversion;
  result.kept_as_ts = outcome.kept_as_ts;
  record_name(request, outcome.download, outcome.kept_as_ts ? ts_file_name : request.file_name);
  return result;
}

}  // namespace

SoundOutput sound_output(std::string_view output, const std::filesystem::path& output_path,
                         const std::filesystem::path& directory) {
  if (output.empty()) return {OutputKind::directory, directory};
  if (output == kStreamWord) return {OutputKind::stream, {}};
  return {OutputKind::file, output_path};
}

SoundResult download_sound(const SoundRequest& request) {
  const std::unique_ptr<ResumeJournal> journal = journal_for(request);
  DownloadOptions options = request.options;
  options.journal = journal.get();
  SoundResult result;
  if (request.format == SoundFormat::m4a) {
    result = download_as_m4a(request, options);
  } else {
    result.download = download_ts(request, options);
    record_name(request, result.download, request.file_name);
  }
  end_journal(journal.get(), result.download.end);
  return result;
}
