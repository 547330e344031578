// 按钮2: the download worker, from the list in 编辑框1 to one file in the program's directory.
#include <string>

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

void set_inputs_disabled(bool disabled) {
  for (Control control : kInputControls) set_control_disabled(control, disabled);
}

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

enum class Saved { written, nothing_fetched, failed, program_ending };

// Writes `body` under the title's safe name in the program's directory, then releases it;
// writes nothing when no listed segment came (an earlier file of that name is worth more
// than an empty one). Holds the title's lock throughout, so the file is whole or absent
// when the program ends.
Saved save_download(Bytes&& body, bool nothing_fetched) {
  const Bytes owned = std::move(body);
  std::lock_guard lock(g_sound_title_lock);
  if (g_program_ending) return Saved::program_ending;
  if (nothing_fetched) return Saved::nothing_fetched;
  return write_file(program_directory(), output_file_name(g_sound_title), owned)
             ? Saved::written
             : Saved::failed;
}

Text completion_message(Saved saved, int failed_segments) {
  if (saved == Saved::nothing_fetched) return texts::kDownloadFailed;
  if (saved != Saved::written) return texts::kSaveFailed;
  if (failed_segments == 0) return texts::kDownloadDone;
  return concat_text(texts::kDoneButFailedBefore, Text(std::to_string(failed_segments)),
                     texts::kDoneButFailedAfter);
}

}  // namespace

// The worker disables the inputs itself, so a thread that could not start has changed
// nothing: the window stays as it was, ready for another click.
void on_download_clicked() { (void)start_thread(download_worker); }

void download_worker() {
  set_control_text(Control::标签2, texts::kDownloading);
  set_inputs_disabled(true);
  const TextList addresses = split_text(get_control_text(Control::编辑框1), "\r\n");

  Bytes body;
  int failed_segments = 0;
  const int total = list_size(addresses);
  report_progress(0, total, 0);
  for (int i = 1; i <= total; ++i) {
    if (!fetch_segment(list_item(addresses, i), body)) ++failed_segments;
    report_progress(i, total, bytes_length(body));
  }

  // An empty list is a whole (empty) download; a list of which nothing came is none.
  const bool nothing_fetched = failed_segments > 0 && failed_segments == list_size(addresses);
  const Saved saved = save_download(std::move(body), nothing_fetched);
  if (saved == Saved::program_ending) return;  // the window is gone: touch nothing more
  message_box(completion_message(saved, failed_segments), 0, texts::kNoticeCaption);
  set_control_text(Control::标签2, "");
  set_inputs_disabled(false);
}
