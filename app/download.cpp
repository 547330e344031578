// The download, from a list of segment addresses to one file, and 按钮2's worker over it.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "app/download.hpp"
#include "app/file_name.hpp"
#include "app/handlers.hpp"
#include "app/part_file.hpp"
#include "app/retry.hpp"
#include "app/system.hpp"
#include "app/texts.hpp"
#include "app/transport_packets.hpp"
#include "app/window.hpp"
#include "web/response_headers.hpp"
#include "web/transfer_rules.hpp"
#include "web/web_request.hpp"

namespace {

constexpr Control kInputControls[] = {Control::编辑框1, Control::编辑框2, Control::按钮1,
                                      Control::按钮2};
// How often a wait before a retry looks whether the program is ending.
constexpr auto kWaitStep = std::chrono::milliseconds(50);

// What one fetch brought back.
struct Answer {
  int status = 0;              // 0: no answer
  NoAnswer no_answer = NoAnswer::none;  // why, when none came
  bool body_complete = false;  // the body ended cleanly
  Text raw_headers;            // blank when over the query's buffer
  long long length = 0;        // body bytes received
  TransportPackets packets;    // whether the body can be whole transport-stream packets
  bool whole = false;          // kept: is_whole_segment
};

// Whether an answer brought a whole segment: a 2xx status other than 206 (a part of the
// segment, though no request asks for a range), at least one byte (a media segment is
// never empty, so a 204 or an empty 200 brought none), a body that ended cleanly (not cut
// short of its length or final chunk, no time-out), all the bytes that its Content-Length
// announces when the header block has that line (one that can't be read as a number
// announces a length that can't be met), and, for a body that starts as a transport
// stream, whole 188-byte packets: a cut the internet layer could not see still shows.
bool is_whole_segment(const Answer& answer) {
  if (answer.status < 200 || answer.status > 299 || answer.status == 206) return false;
  if (!answer.body_complete || answer.length == 0 || !answer.packets.whole()) return false;
  if (!has_content_length(answer.raw_headers)) return true;
  return content_length(answer.raw_headers) == answer.length;
}

// How an answer that brought no whole segment failed, for the retry rules. Its body counts
// as cut only when the status promised the segment (a 2xx other than 206) and the body did
// not come whole: not ended cleanly, short of its Content-Length, or not whole packets. A
// body in a content coding nobody asked for fails its reading the same way each time, so
// it is not cut; neither is a whole but empty one. A request refused before sending is
// not sent.
FetchFailure failure_of(const Answer& answer) {
  const bool promised = answer.status >= 200 && answer.status <= 299 && answer.status != 206;
  const bool length_met = !has_content_length(answer.raw_headers) ||
                          content_length(answer.raw_headers) == answer.length;
  const bool came_whole = answer.body_complete && length_met && answer.packets.whole();
  const bool coded = has_content_coding(answer.raw_headers.view());
  return {answer.status, promised && !came_whole && !coded,
          answer.no_answer != NoAnswer::not_sent};
}

// Where the segments' bytes land: the part file, or, when none could be made, nowhere
// (they are counted all the same, every address is tried, and the save fails at the end).
class Landing {
 public:
  explicit Landing(PartFile& file) : file_(file) {}
  bool take(std::string_view piece) {
    if (!file_.opened()) {
      uncounted_ += static_cast<long long>(piece.size());
      return true;
    }
    return file_.append(piece);
  }
  long long size() const { return file_.opened() ? file_.size() : uncounted_; }
  void cut_back(long long size) {
    if (!file_.opened()) {
      uncounted_ = size;
    } else {
      (void)file_.cut_back(size);  // a refusal shows as the file's failure
    }
  }
  // The file took bytes and then refused some (a full disk): the download stops there.
  bool broken() const { return file_.opened() && !file_.reason().empty(); }

 private:
  PartFile& file_;
  long long uncounted_ = 0;
};

// Fetches one address onto the end of `landing` and keeps the body when it is a whole
// segment; otherwise (no answer, an error status, a cut body, the file refusing the bytes)
// the landing is cut back to where it was. The answer says which (`whole`).
Answer fetch_segment(const Text& url, Landing& landing) {
  const long long start = landing.size();
  Answer answer;
  WebRequestOptions options;
  options.raw_headers = &answer.raw_headers;
  options.status = &answer.status;
  options.no_answer = &answer.no_answer;
  options.body_complete = &answer.body_complete;
  options.body_sink = [&](std::string_view piece) {
    answer.packets.feed(piece);
    return landing.take(piece);
  };
  (void)web_request(url, options);
  answer.length = landing.size() - start;
  answer.whole = is_whole_segment(answer);
  if (!answer.whole) landing.cut_back(start);
  return answer;
}

// The part file of a download, made under the title's lock so that none appears once the
// exit hook has run; null when the program is ending. Files that killed processes left in
// the directory go first.
std::unique_ptr<PartFile> make_part_file(const std::filesystem::path& directory) {
  remove_stale_part_files(directory);
  std::lock_guard lock(g_sound_title_lock);
  if (g_program_ending) return nullptr;
  return std::make_unique<PartFile>(directory);
}

bool program_ending() {
  std::lock_guard lock(g_sound_title_lock);
  return g_program_ending;
}

// Waits `wait` before retry `retry` of `now.retries` after `failure`, in short steps,
// telling `progress` as it starts and as each whole second passes; false, at once, when
// the program starts ending meanwhile. `now` holds the wait only while it lasts.
bool wait_for_retry(std::chrono::seconds wait, int retry, const FetchFailure& failure,
                    DownloadProgress& now, const ProgressSink& progress) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + wait;
  now.retry = retry;
  now.failure = failure;
  now.wait_seconds = -1;
  bool ending = false;
  for (Clock::duration left = wait; !ending; left = end - Clock::now()) {
    const int seconds_left =
        static_cast<int>(std::chrono::ceil<std::chrono::seconds>(left).count());
    if (seconds_left != now.wait_seconds) {
      now.wait_seconds = std::max(seconds_left, 0);
      if (progress) progress(now);
    }
    ending = program_ending();
    if (left <= Clock::duration::zero()) break;
    std::this_thread::sleep_for(std::min<Clock::duration>(left, kWaitStep));
  }
  now.retry = 0;
  now.wait_seconds = 0;
  now.failure = {};
  return !ending;
}

// Fetches `url` onto `landing` as fetch_segment does, and again while its failure may pass,
// up to `now.retries` more times, after the waits the retry rules give (told through
// `now`). False when no try brought a whole segment, the file refused the bytes, or the
// program started ending during a wait.
bool fetch_with_retries(const Text& url, Landing& landing, DownloadProgress& now,
                        const ProgressSink& progress) {
  for (int retry = 1;; ++retry) {
    const Answer answer = fetch_segment(url, landing);
    if (answer.whole) return true;
    const FetchFailure failure = failure_of(answer);
    if (retry > now.retries || landing.broken() || !may_pass(failure)) return false;
    const std::chrono::seconds wait =
        wait_before_retry(retry, answer.raw_headers, std::chrono::system_clock::now());
    if (!wait_for_retry(wait, retry, failure, now, progress)) return false;
  }
}

// Puts the part file under `file_name()`; writes nothing when no listed segment came (an
// earlier file of that name is worth more than an empty one) or the file broke on the way.
// Holds the title's lock throughout, so the file is whole or absent when the program ends.
DownloadEnd save_download(PartFile& file, bool nothing_fetched, bool broken,
                          const std::function<Text()>& file_name) {
  std::lock_guard lock(g_sound_title_lock);
  if (g_program_ending) return DownloadEnd::interrupted;
  if (broken) return DownloadEnd::save_failed;
  if (nothing_fetched) return DownloadEnd::nothing_fetched;
  return file.save_as(file_name()) ? DownloadEnd::saved : DownloadEnd::save_failed;
}

void set_inputs_disabled(bool disabled) {
  for (Control control : kInputControls) set_control_disabled(control, disabled);
}

}  // namespace

DownloadOutcome download_segments(const TextList& addresses,
                                  const std::filesystem::path& directory,
                                  const std::function<Text()>& file_name,
                                  const ProgressSink& progress,
                                  const DownloadOptions& options) {
  DownloadProgress now{.total = list_size(addresses), .retries = options.retries};
  const auto tell = [&] {
    if (progress) progress(now);
  };
  DownloadOutcome outcome{.segments = now.total};
  const std::unique_ptr<PartFile> file = make_part_file(directory);
  if (!file) {
    outcome.end = DownloadEnd::interrupted;
    return outcome;
  }
  Landing landing(*file);
  tell();
  for (const Text& address : addresses) {
    if (program_ending()) break;
    if (!fetch_with_retries(address, landing, now, progress)) ++now.failed;
    ++now.done;
    now.bytes = landing.size();
    tell();
    if (landing.broken()) break;  // a full disk takes no more
  }

  // An empty list is a whole (empty) download; a list of which nothing came is none.
  outcome.failed = now.failed + (now.total - now.done);
  const bool nothing_fetched = now.total > 0 && now.failed == now.total;
  outcome.end = save_download(*file, nothing_fetched, landing.broken(), file_name);
  if (outcome.end == DownloadEnd::saved) outcome.bytes = now.bytes;
  if (outcome.end == DownloadEnd::save_failed) outcome.save_error = file->reason();
  return outcome;
}

Text completion_message(const DownloadOutcome& outcome) {
  switch (outcome.end) {
    case DownloadEnd::saved:
      if (outcome.failed == 0) return texts::kDownloadDone;
      return concat_text(texts::kDoneButFailedBefore, Text(std::to_string(outcome.failed)),
                         texts::kDoneButFailedAfter);
    case DownloadEnd::nothing_fetched:
      return texts::kDownloadFailed;
    case DownloadEnd::save_failed:
      return texts::kSaveFailed;
    case DownloadEnd::interrupted:
      break;
  }
  return Text();
}

// The worker disables the inputs itself, so a thread that could not start has changed
// nothing: the window stays as it was, ready for another click.
void on_download_clicked() { (void)start_thread(download_worker); }

// The window's download: the list from 编辑框1, the file under the title that link
// resolution last found, in the program's directory; the outcome in a message box.
void download_worker() {
  set_control_text(Control::标签2, texts::kDownloading);
  set_inputs_disabled(true);
  const TextList addresses = split_text(get_control_text(Control::编辑框1), "\r\n");
  const DownloadOutcome outcome = download_segments(
      addresses, program_directory(), [] { return output_file_name(g_sound_title); },
      [](const DownloadProgress& p) { report_progress(p.done, p.total, p.bytes); });
  if (outcome.end == DownloadEnd::interrupted) return;  // the window is gone: touch nothing more
  message_box(completion_message(outcome), 0, texts::kNoticeCaption);
  set_control_text(Control::标签2, "");
  set_inputs_disabled(false);
}
