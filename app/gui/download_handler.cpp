// The download button and its worker: the segment list to the title's file in the
// program's directory, the outcome in a message box.
#include "app/core/download.hpp"
#include "app/core/file_name.hpp"
#include "app/core/texts.hpp"
#include "app/gui/handlers.hpp"
#include "app/gui/taskbar.hpp"
#include "app/gui/window.hpp"
#include "app/system/folders.hpp"
#include "app/system/thread.hpp"

namespace {

// What the worker disables while it runs, so that neither a second download nor a link
// resolution starts meanwhile.
constexpr Control kInputControls[] = {Control::segment_list, Control::code_box,
                                      Control::get_links_button, Control::download_button};

void set_inputs_disabled(bool disabled) {
  for (Control control : kInputControls) set_control_disabled(control, disabled);
}

// The file name of the title link resolution last found.
Text title_file_name() {
  std::lock_guard lock(g_sound_title_lock);
  return output_file_name(g_sound_title);
}

// A download that did not bring the whole list into its file: segments failed, nothing
// came, or the file could not be written.
bool ended_in_failure(const DownloadOutcome& outcome) {
  return outcome.end != DownloadEnd::saved || outcome.failed > 0;
}

void show_progress(const DownloadProgress& progress) {
  report_progress(progress.done, progress.total, progress.bytes);
  taskbar_progress(progress.done, progress.total);
}

}  // namespace

// The worker disables the inputs itself, so a thread that could not start has changed
// nothing: the window stays as it was, ready for another click.
void on_download_clicked() { (void)start_thread(download_worker); }

void download_worker() {
  set_control_text(Control::status_label, texts::kDownloading);
  set_inputs_disabled(true);
  taskbar_state(TaskbarState::normal);
  const TextList addresses = split_text(get_control_text(Control::segment_list), "\r\n");
  const DownloadOutcome outcome =
      download_segments(addresses, program_directory(), title_file_name, show_progress);
  if (outcome.end == DownloadEnd::interrupted) return;  // the window is gone: touch nothing more
  if (ended_in_failure(outcome)) taskbar_state(TaskbarState::error);
  message_box(completion_message(outcome), 0, texts::kNoticeCaption);
  taskbar_state(TaskbarState::none);
  set_control_text(Control::status_label, "");
  set_inputs_disabled(false);
}
