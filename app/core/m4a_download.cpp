// An M4A download: download_to_sink with its spool in the target's directory, and a sink
// that feeds each whole segment to the converter on a thread of its own.
#include "app/core/m4a_download.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "app/core/byte_relay.hpp"
#include "app/core/part_file_output.hpp"
#include "app/core/program_end.hpp"

namespace {

// At most this many bytes of whole segments wait for the converter.
constexpr std::size_t kWaitingBytes = 1 << 20;

// The whole segments in list order, into the converter and, until it has stored its first
// frame, into the part file that keeps them as they came; converted on a thread of their
// own, beside the fetches.
class ConvertingSink {
 public:
  ConvertingSink(PartFile& m4a, std::unique_ptr<PartFile> ts, const media::M4aTags& tags)
      : m4a_(m4a), output_(m4a), converter_(output_, tags), ts_(std::move(ts)),
        relay_([this](std::string_view bytes) { return convert(bytes); }, kWaitingBytes) {}

  Written take(std::string_view bytes) { return relay_.give(bytes) ? Written::all : Written::refused; }
  // Waits until every byte taken is converted; call before anything below. False when a
  // part file refused some (refusal() says why).
  bool wait() { return relay_.finish(); }
  media::ConvertResult finish() { return converter_.finish(); }
  PartFile* ts() { return ts_.get(); }
  // Why a part file refused bytes; empty when none did.
  std::string refusal() const {
    if (!m4a_.reason().empty()) return m4a_.reason();
    return ts_ ? ts_->reason() : std::string();
  }

 private:
  bool convert(std::string_view bytes) {
    if (!ts_->append(bytes)) return false;
    // Once the converter needs no more (a refusal is certain, or the audio changed
    // format), the bytes still go to the .ts file.
    if (feeding_) feeding_ = converter_.feed(bytes);
    return m4a_.reason().empty();
  }

  PartFile& m4a_;
  PartFileOutput output_;
  media::TsToM4aConverter converter_;
  std::unique_ptr<PartFile> ts_;
  bool feeding_ = true;
  ByteRelay relay_;  // last: its thread ends before the rest goes
};

// A part file in `directory`, made under the program's end lock so that none appears once
// the end has begun; null when it has.
std::unique_ptr<PartFile> new_part_file(const std::filesystem::path& directory) {
  std::lock_guard lock(g_program_ending_lock);
  if (g_program_ending) return nullptr;
  return std::make_unique<PartFile>(directory);
}

// Saves what the conversion made: the M4A file, or the segments as they came when the
// audio can't go in M4A. Under the program's end lock, so the file is whole or absent
// when the program ends.
void save(M4aDownloadOutcome& outcome, PartFile& m4a, PartFile* ts,
          const M4aDestination& destination) {
  DownloadOutcome& download = outcome.download;
  std::lock_guard lock(g_program_ending_lock);
  if (g_program_ending) {
    download.end = DownloadEnd::interrupted;
    return;
  }
  const media::Outcome converted = outcome.conversion.outcome;
  PartFile* file = &m4a;
  bool saved = false;
  if (media::has_file(converted)) {
    saved = destination.save_m4a(m4a);
  } else if (converted != media::Outcome::output_failed && ts) {
    outcome.kept_as_ts = true;
    file = ts;
    saved = destination.save_ts(*ts);
  }
  if (saved) return;
  download.end = DownloadEnd::save_failed;
  download.bytes = 0;
  download.save_error = file->reason();
}

}  // namespace

M4aDownloadOutcome download_m4a(const TextList& addresses, const M4aDestination& destination,
                                const media::M4aTags& tags, const ProgressSink& progress,
                                const DownloadOptions& options) {
  M4aDownloadOutcome outcome;
  outcome.download.segments = list_size(addresses);
  outcome.download.failed = outcome.download.segments;
  remove_stale_part_files(destination.directory);
  const std::unique_ptr<PartFile> m4a = new_part_file(destination.directory);
  std::unique_ptr<PartFile> ts = new_part_file(destination.directory);
  if (!m4a || !ts) {
    outcome.download.end = DownloadEnd::interrupted;
    return outcome;
  }
  for (const PartFile* file : {m4a.get(), ts.get()}) {
    if (file->opened()) continue;
    outcome.download.end = DownloadEnd::save_failed;
    outcome.download.save_error = file->reason();
    return outcome;
  }
  ConvertingSink sink(*m4a, std::move(ts), tags);
  outcome.download = download_to_sink(
      addresses, destination.directory,
      [&](std::string_view bytes) { return sink.take(bytes); }, progress, options);
  const bool converted = sink.wait();
  if (outcome.download.end == DownloadEnd::sink_refused ||
      (outcome.download.end == DownloadEnd::saved && !converted)) {
    outcome.download.end = DownloadEnd::save_failed;
    outcome.download.save_error = sink.refusal();
  }
  if (outcome.download.end != DownloadEnd::saved) return outcome;
  outcome.conversion = sink.finish();
  if (outcome.conversion.outcome == media::Outcome::output_failed) {
    outcome.download.end = DownloadEnd::save_failed;
    outcome.download.bytes = 0;
    outcome.download.save_error = sink.refusal();
    return outcome;
  }
  save(outcome, *m4a, sink.ts(), destination);
  return outcome;
}
