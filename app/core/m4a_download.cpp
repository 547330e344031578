// An M4A download: each piece of a segment goes at once, through a relay to a thread of its
// own, into the converter; a segment found not whole is rolled back there. The segments are
// not copied anywhere else: audio that can't go in M4A is fetched again, as a .ts download,
// unless the download is kept for -c, whose part file holds them.
#include "app/core/m4a_download.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "app/core/byte_relay.hpp"
#include "app/core/part_file_output.hpp"
#include "app/core/program_end.hpp"

namespace {

// At most this many bytes wait for the converter, handed over in pieces of kGathered: each
// hand-over wakes a thread, which a download's small pieces (16 KiB) would do too often.
constexpr std::size_t kWaitingBytes = 1 << 20;
constexpr std::size_t kGathered = 256 << 10;

// Feeds the converter what the download's file takes, as it lands, on the relay's thread:
// the state after each whole segment is marked, and a segment cut back is rewound to it.
class ConvertingWatch {
 public:
  ConvertingWatch(PartFile& m4a, PartFile& table, const media::M4aTags& tags)
      : m4a_(m4a), table_file_(table), output_(m4a), table_(table), converter_(output_, tags, &table_),
        relay_([this](std::string_view bytes) { return convert(bytes); }, kWaitingBytes,
               [this](int mark) { return apply(mark); }) {}

  // What the download tells; its calls fail silently once the M4A part file has refused
  // bytes, which wait() then reports.
  LandingWatch watch() {
    return {.take = [this](std::string_view piece) { gather(piece); },
            .cut_back = [this](long long) { hand_over(kRewind); },
            .kept = [this](long long) { hand_over(kKeep); },
            .copied = false};
  }
  // Waits until every byte taken is converted; call before finish(). False when the M4A
  // part file refused some.
  bool wait() {
    if (!gathered_.empty()) (void)relay_.give(gathered_);
    gathered_.clear();
    return relay_.finish();
  }
  media::ConvertResult finish() { return converter_.finish(); }

 private:
  enum Mark { kKeep, kRewind };

  void gather(std::string_view piece) {
    gathered_.append(piece);
    if (gathered_.size() < kGathered) return;
    (void)relay_.give(gathered_);
    gathered_.clear();
  }
  // The bytes gathered, then `mark` after them.
  void hand_over(Mark mark) {
    if (!gathered_.empty()) (void)relay_.give(gathered_);
    gathered_.clear();
    (void)relay_.give_mark(mark);
  }

  bool convert(std::string_view bytes) {
    // After a certain refusal or a format change the converter ignores what comes, cheaply.
    (void)converter_.feed(bytes);
    return m4a_.reason().empty() && table_file_.reason().empty();
  }
  bool apply(int mark) {
    if (mark == kKeep) {
      converter_.mark();
      return true;
    }
    return converter_.rewind();
  }

  PartFile& m4a_;
  PartFile& table_file_;
  PartFileOutput output_;
  PartFileTable table_;
  media::TsToM4aConverter converter_;
  std::string gathered_;  // bytes taken, not yet handed to the relay
  ByteRelay relay_;  // last: its thread ends before the rest goes
};

}  // namespace

M4aDownloadOutcome download_m4a(const TextList& addresses, const M4aDestination& destination,
                                const media::M4aTags& tags, const ProgressSink& progress,
                                const DownloadOptions& options) {
  M4aDownloadOutcome outcome;
  outcome.download.segments = list_size(addresses);
  outcome.download.failed = outcome.download.segments;
  remove_stale_part_files(destination.directory);
  const std::unique_ptr<PartFile> m4a = part_file_unless_ending(destination.directory);
  const std::unique_ptr<PartFile> table = part_file_unless_ending(destination.directory);
  if (!m4a || !table) {
    outcome.download.end = DownloadEnd::interrupted;
    return outcome;
  }
  for (const PartFile* file : {m4a.get(), table.get()}) {
    if (file->opened()) continue;
    outcome.download.end = DownloadEnd::save_failed;
    outcome.download.save_error = file->reason();
    return outcome;
  }
  ConvertingWatch converting(*m4a, *table, tags);
  // Why the M4A file could not be made whole or saved.
  const auto m4a_reason = [&] { return m4a->reason().empty() ? table->reason() : m4a->reason(); };
  std::string m4a_failure;
  bool fetch_as_ts = false;
  // Under the program's end lock, as the download saves: the M4A file, or, when the audio
  // can't go in one, the segments as they came (kept for -c) or nothing yet (fetched
  // again below).
  const auto save = [&](PartFile& ts) {
    if (!converting.wait()) {
      m4a_failure = m4a_reason();
      return false;
    }
    outcome.conversion = converting.finish();
    if (outcome.conversion.outcome == media::Outcome::output_failed) {
      m4a_failure = m4a_reason();
      return false;
    }
    if (!media::has_file(outcome.conversion.outcome)) {
      outcome.kept_as_ts = true;
      if (options.journal) return destination.save_ts(ts);
      fetch_as_ts = true;
      return true;
    }
    if (destination.save_m4a(*m4a)) return true;
    m4a_failure = m4a->reason();
    return false;
  };
  outcome.download = download_watched(addresses, destination.directory, converting.watch(), save,
                                      progress, options);
  (void)converting.wait();
  if (fetch_as_ts) {
    // The whole sound as .ts, as that download would save it; its outcome is the sound's.
    outcome.download = download_watched(addresses, destination.directory, LandingWatch{},
                                        destination.save_ts, progress, options);
    return outcome;
  }
  if (outcome.download.end == DownloadEnd::save_failed) {
    outcome.download.bytes = 0;
    if (!m4a_failure.empty()) outcome.download.save_error = m4a_failure;
  }
  return outcome;
}
