// The download, from a list of segment addresses to one file, and 按钮2's worker over it.
#include <string>
#include <utility>

#include "app/download.hpp"
#include "app/file_name.hpp"
#include "app/handlers.hpp"
#include "app/system.hpp"
#include "app/texts.hpp"
#include "app/window.hpp"
#include "web/response_headers.hpp"
#include "web/web_request.hpp"

namespace {

constexpr Control kInputControls[] = {Control::编辑框1, Control::编辑框2, Control::按钮1,
                                      Control::按钮2};

// What one fetch brought back.
struct Answer {
  int status = 0;              // 0: no answer
  bool body_complete = false;  // the body ended cleanly
  Text raw_headers;            // blank when over the query's buffer
  Bytes body;
};

// Whether an answer brought a whole segment: a 2xx status, at least one byte (a media
// segment is never empty, so a 204 or an empty 200 brought none), a body that ended cleanly
// (not cut short of its length or final chunk, no time-out), and all the bytes that its
// Content-Length announces when the header block shows one.
bool is_whole_segment(const Answer& answer) {
  if (answer.status < 200 || answer.status > 299 || !answer.body_complete) return false;
  if (bytes_length(answer.body) == 0) return false;
  const long long announced = content_length(answer.raw_headers);
  return announced < 0 || announced == bytes_length(answer.body);
}

// Fetches one address and appends its body to `body` when it is a whole segment; false,
// with nothing appended, otherwise (no answer, an error status, a cut body).
bool fetch_segment(const Text& url, Bytes& body) {
  Answer answer;
  WebRequestOptions options;
  options.raw_headers = &answer.raw_headers;
  options.status = &answer.status;
  options.body_complete = &answer.body_complete;
  answer.body = web_request(url, options);
  if (!is_whole_segment(answer)) return false;
  body = concat_bytes(std::move(body), std::move(answer.body));
  return true;
}

// Writes `body` under `file_name()` in `directory`, then releases it; writes nothing when
// no listed segment came (an earlier file of that name is worth more than an empty one).
// Holds the title's lock throughout, so the file is whole or absent when the program ends.
DownloadEnd save_download(Bytes&& body, bool nothing_fetched,
                          const std::filesystem::path& directory,
                          const std::function<Text()>& file_name) {
  const Bytes owned = std::move(body);
  std::lock_guard lock(g_sound_title_lock);
  if (g_program_ending) return DownloadEnd::interrupted;
  if (nothing_fetched) return DownloadEnd::nothing_fetched;
  return write_file(directory, file_name(), owned) ? DownloadEnd::saved
                                                   : DownloadEnd::save_failed;
}

void set_inputs_disabled(bool disabled) {
  for (Control control : kInputControls) set_control_disabled(control, disabled);
}

}  // namespace

DownloadOutcome download_segments(const TextList& addresses,
                                  const std::filesystem::path& directory,
                                  const std::function<Text()>& file_name,
                                  const ProgressSink& progress) {
  DownloadProgress now{.total = list_size(addresses)};
  const auto tell = [&] {
    if (progress) progress(now);
  };
  Bytes body;
  tell();
  for (const Text& address : addresses) {
    if (!fetch_segment(address, body)) ++now.failed;
    ++now.done;
    now.bytes = bytes_length(body);
    tell();
  }

  // An empty list is a whole (empty) download; a list of which nothing came is none.
  DownloadOutcome outcome{.segments = now.total, .failed = now.failed};
  const bool nothing_fetched = now.total > 0 && now.failed == now.total;
  outcome.end = save_download(std::move(body), nothing_fetched, directory, file_name);
  if (outcome.end == DownloadEnd::saved) outcome.bytes = now.bytes;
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
