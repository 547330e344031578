/*
 * Keeps the console back end's state in one State under one mutex. The control operations store
 * and read texts in memory, and message_box keeps only its message. report_progress times the
 * sound from start_sound and, unless quiet, draws the progress line to standard error. Every
 * operation and every console_window function takes g_lock first, so any thread may call them;
 * show_progress expects the lock to be held already. console_window_back_end hands the operations
 * out as one table.
 */
#include "app/window_console.hpp"

#include <array>
#include <chrono>
#include <mutex>

#include "app/console.hpp"
#include "app/progress_line.hpp"

namespace {

using Clock = std::chrono::steady_clock;
// Redraws closer together than this are skipped, except the first (done 0) and the finished one.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

struct State {
  // Indexed by the Control enumerator's value; the six slots match the six enumerators.
  std::array<Text, 6> texts;  // by Control
  Text message;
  bool quiet = false;
  std::string file_name;
  Clock::time_point started;
  Clock::time_point drawn;  // when the progress line was last drawn
  // Passed to redraw so the next line covers this one; set to 0 after a finished line, so the next
  // sound's first line overwrites nothing.
  int drawn_columns = 0;    // how wide it was
};

std::mutex g_lock;
State g_state;

Text& text_of(Control control) { return g_state.texts[static_cast<std::size_t>(control)]; }

// On a terminal: the progress line drawn over the last one, at most every 100 ms and at
// the end, which also ends the line. Elsewhere: one line once the sound is done.
void show_progress(const Progress& progress) {
  // A total of 0 counts as finished at once, and so does a done count past the total.
  const bool finished = progress.done >= progress.total;
  if (!is_terminal(Stream::errors)) {
    if (finished) write_text(Stream::errors, finished_line(g_state.file_name, progress) + "\n");
    return;
  }
  const Clock::time_point now = Clock::now();
  // For example, counts 1 and 2 arriving 40 ms apart: the second is dropped unless it is the last.
  if (!finished && progress.done > 0 && now - g_state.drawn < kRedrawInterval) return;
  const std::string line = progress_line(g_state.file_name, progress);
  write_text(Stream::errors, redraw(line, g_state.drawn_columns) + (finished ? "\n" : ""));
  g_state.drawn = now;
  g_state.drawn_columns = finished ? 0 : display_columns(line);
}

}  // namespace

// The operations of the table; named apart from app/window.hpp's free functions.
namespace console_ops {
namespace {

void report_progress(int done, int total, long long bytes) {
  std::lock_guard lock(g_lock);
  if (g_state.quiet) return;
  // Seconds since the last start_sound.
  const std::chrono::duration<double> elapsed = Clock::now() - g_state.started;
  show_progress({done, total, bytes, elapsed.count()});
}

void set_control_text(Control control, const Text& text) {
  std::lock_guard lock(g_lock);
  text_of(control) = text;
}

Text get_control_text(Control control) {
  std::lock_guard lock(g_lock);
  return text_of(control);
}

void append_edit_text(Control control, const Text& text) {
  std::lock_guard lock(g_lock);
  text_of(control) += text;
}

// Style and caption are dropped, and a later box replaces an earlier box's message.
void message_box(const Text& message, int, const Text&) {
  std::lock_guard lock(g_lock);
  g_state.message = message;
}

// What a window without a window does: nothing.
void load_main_window(const WindowEvents&) {}
void run_message_loop() {}
void set_control_disabled(Control, bool) {}
NativeWindow window_handle(Window) { return 0; }
void set_window_alpha(NativeWindow, int) {}
void apply_control_skin(int) {}

}  // namespace
}  // namespace console_ops

namespace console_window {

void set_quiet(bool quiet) {
  std::lock_guard lock(g_lock);
  g_state.quiet = quiet;
}

void start_sound(const std::string& file_name) {
  std::lock_guard lock(g_lock);
  g_state.message = Text();
  g_state.file_name = file_name;
  g_state.started = Clock::now();
  g_state.drawn_columns = 0;
}

Text last_message() {
  std::lock_guard lock(g_lock);
  return g_state.message;
}

}  // namespace console_window

const WindowBackEnd& console_window_back_end() {
  namespace ops = console_ops;
  // Built once, on the first call, and shared by every caller; designated initializers must follow
  // WindowBackEnd's member order.
  static const WindowBackEnd back_end = {.load_main_window = ops::load_main_window,
                                         .run_message_loop = ops::run_message_loop,
                                         .set_control_text = ops::set_control_text,
                                         .get_control_text = ops::get_control_text,
                                         .set_control_disabled = ops::set_control_disabled,
                                         .append_edit_text = ops::append_edit_text,
                                         .message_box = ops::message_box,
                                         .window_handle = ops::window_handle,
                                         .set_window_alpha = ops::set_window_alpha,
                                         .apply_control_skin = ops::apply_control_skin,
                                         .report_progress = ops::report_progress};
  return back_end;
}
