/*
 * Stands in for the main window with one process-wide State behind g_lock: control texts and
 * disabled flags, a log of control calls, message boxes, progress and taskbar reports, skin styles
 * and alpha values. The window functions at the bottom write into it under the lock, and the
 * fake_window accessors return copies, so a test reads a snapshot. reset joins any started
 * threads, replaces State wholesale and reseeds the controls; load_main_window reseeds them again
 * and keeps the handlers. Handlers are copied under the lock and run outside it, so they can call
 * back into the fake.
 */
#include "tests/support/window_fake.hpp"

#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "app/gui/main_window_layout.hpp"

namespace {

struct State {
  std::map<Control, Text> texts;
  std::map<Control, bool> disabled;
  std::vector<fake_window::Box> boxes;
  std::vector<std::string> calls;
  std::vector<fake_window::ProgressReport> progress;
  std::vector<std::string> taskbar;
  std::vector<int> skins;
  std::vector<std::pair<NativeWindow, int>> alphas;
  // The handlers from the last load_main_window; click and nothing else reads them.
  WindowEvents events;
  std::string directory;
  int windows_loaded = 0;
  bool threads_refused = false;
};

std::mutex g_lock;
State g_state;
// Kept outside State, so `g_state = State()` in reset never destroys a joinable std::thread, which
// would call std::terminate.
std::vector<std::thread> g_threads;  // under g_lock

const char* name_of(Control control) { return control_layout(control).name; }

// The caller must hold g_lock; the entry is the verb and the control's layout name, as in the
// header's documented strings.
void record(const std::string& what, Control control) {
  g_state.calls.push_back(what + " " + name_of(control));
}

// The caller must hold g_lock; every control in kMainWindowControls gets its initial text and is
// enabled.
void reset_controls() {
  g_state.texts.clear();
  g_state.disabled.clear();
  for (const ControlLayout& layout : kMainWindowControls) {
    g_state.texts[layout.control] = layout.initial_text;
    g_state.disabled[layout.control] = false;
  }
}

}  // namespace

namespace fake_window {

void reset(const std::string& directory) {
  // Joined before taking g_lock, because a running thread may be blocked waiting for it in
  // set_control_text and friends, and the join would never return.
  join_threads();
  std::lock_guard lock(g_lock);
  g_state = State();
  g_state.directory = directory;
  reset_controls();
}

void click(Control button) {
  std::function<void()> handler;
  {
    std::lock_guard lock(g_lock);
    // Any control other than get_links_button runs download_clicked.
    handler = button == Control::get_links_button ? g_state.events.get_links_clicked
                                     : g_state.events.download_clicked;
  }
  // Run outside the lock, since the handler calls functions that take g_lock and std::mutex is not
  // recursive.
  if (handler) handler();
}

void join_threads() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(g_lock);
    // Swapped out under the lock and joined outside it, so finishing threads can still lock;
    // threads started meanwhile wait for the next call.
    threads.swap(g_threads);
  }
  for (std::thread& thread : threads) thread.join();
}

void refuse_threads() {
  std::lock_guard lock(g_lock);
  g_state.threads_refused = true;
}

bool disabled(Control control) {
  std::lock_guard lock(g_lock);
  // operator[] inserts false for a control never seen, so it reports enabled.
  return g_state.disabled[control];
}

std::vector<Box> boxes() {
  std::lock_guard lock(g_lock);
  return g_state.boxes;
}

std::vector<std::string> calls() {
  std::lock_guard lock(g_lock);
  return g_state.calls;
}

std::vector<ProgressReport> progress_reports() {
  std::lock_guard lock(g_lock);
  return g_state.progress;
}

std::vector<std::string> taskbar_calls() {
  std::lock_guard lock(g_lock);
  return g_state.taskbar;
}

std::vector<int> skin_styles() {
  std::lock_guard lock(g_lock);
  return g_state.skins;
}

std::vector<std::pair<NativeWindow, int>> alphas() {
  std::lock_guard lock(g_lock);
  return g_state.alphas;
}

int windows_loaded() {
  std::lock_guard lock(g_lock);
  return g_state.windows_loaded;
}

}  // namespace fake_window

// ---- app/gui/window.hpp, start_thread and program_directory of app/system/ -------------

void load_main_window(const WindowEvents& events) {
  {
    std::lock_guard lock(g_lock);
    reset_controls();
    g_state.events = events;
    ++g_state.windows_loaded;
  }
  // Outside the lock for the same reason as in click.
  if (events.created) events.created();
}

bool display_available() { return true; }

void run_message_loop() {}  // the user closes the window at once

void set_control_text(Control control, const Text& text) {
  std::lock_guard lock(g_lock);
  record("set", control);
  g_state.texts[control] = text;
}

Text get_control_text(Control control) {
  std::lock_guard lock(g_lock);
  record("get", control);
  return g_state.texts[control];
}

void set_control_disabled(Control control, bool disabled) {
  std::lock_guard lock(g_lock);
  record(disabled ? "disable" : "enable", control);
  g_state.disabled[control] = disabled;
}

void append_edit_text(Control control, const Text& text) {
  std::lock_guard lock(g_lock);
  record("append", control);
  // The old text is moved in so concat_text can keep its buffer.
  g_state.texts[control] = concat_text(std::move(g_state.texts[control]), text);
}

bool start_thread(void (*routine)()) {
  std::lock_guard lock(g_lock);
  // After refuse_threads the routine is never started.
  if (g_state.threads_refused) return false;
  g_threads.emplace_back(routine);
  return true;
}

std::filesystem::path program_directory() {
  std::lock_guard lock(g_lock);
  return std::filesystem::path(g_state.directory);
}

void message_box(const Text& message, int style, const Text& caption) {
  std::lock_guard lock(g_lock);
  g_state.calls.push_back("box");
  // Also logged with the taskbar calls, so a test sees where the box fell among them.
  g_state.taskbar.push_back("box");
  fake_window::Box box{message, style, caption, {}, g_state.texts[Control::status_label]};
  // This order is the order of Box::inputs_disabled; the loop runs over its four entries.
  const Control inputs[] = {Control::segment_list, Control::code_box, Control::get_links_button, Control::download_button};
  for (std::size_t i = 0; i < box.inputs_disabled.size(); ++i) {
    box.inputs_disabled[i] = g_state.disabled[inputs[i]];
  }
  g_state.boxes.push_back(box);
}

void report_progress(int done, int total, long long bytes) {
  std::lock_guard lock(g_lock);
  g_state.progress.push_back({done, total, bytes});
}

void prepare_taskbar() {}

void taskbar_progress(int done, int total) {
  std::lock_guard lock(g_lock);
  g_state.taskbar.push_back("progress " + std::to_string(done) + "/" + std::to_string(total));
}

void taskbar_state(TaskbarState state) {
  // The name is picked by the enum's integer value, so this order must follow TaskbarState's.
  const char* names[] = {"none", "normal", "error"};
  std::lock_guard lock(g_lock);
  g_state.taskbar.push_back(std::string("state ") + names[static_cast<int>(state)]);
}

// Every Window maps to the one fixed handle.
NativeWindow window_handle(Window) { return fake_window::kMainWindowHandle; }

void set_window_alpha(NativeWindow window, int alpha) {
  std::lock_guard lock(g_lock);
  g_state.alphas.emplace_back(window, alpha);
}

void apply_control_skin(int style) {
  std::lock_guard lock(g_lock);
  g_state.skins.push_back(style);
}
