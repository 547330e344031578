// The window and system operations the handlers act through. Three back ends implement
// it: Qt (window_qt.cpp), Win32 (window_win32.cpp) and an in-memory fake for tests.
// Every Text here is code page 936; a back end converts at its edge.
#pragma once

#include <cstdint>

#include "text/text.hpp"

// The main window's controls, by the names the window's description gives them.
enum class Control { 编辑框1, 编辑框2, 按钮1, 按钮2, 标签1, 标签2 };

enum class Window { main };
using NativeWindow = std::uintptr_t;

// What the main window calls back on its own thread.
struct WindowEvents {
  void (*created)() = nullptr;         // once the window and its controls exist
  void (*button1_clicked)() = nullptr;
  void (*button2_clicked)() = nullptr;
};

// Creates and shows the main window with its controls; runs events.created on this thread.
void load_main_window(const WindowEvents& events);
// Runs the window thread's message loop until the main window has been closed (message
// boxes still open or not).
void run_message_loop();

// The control operations may be called from any thread; they take effect on the window's
// thread, and a call from another thread returns once it has taken effect. Once the main
// window has been closed, such a call (and message_box from another thread) may never
// return: the program is ending, and the process ends the calling thread with it.
void set_control_text(Control control, const Text& text);
// Lines of a multi-line edit box are separated by "\r\n".
Text get_control_text(Control control);
void set_control_disabled(Control control, bool disabled);
// Caret to the end, scrolled into view, then `text` inserted there.
void append_edit_text(Control control, const Text& text);

// Starts `routine` on a new thread that nobody waits for; false when it could not start.
bool start_thread(void (*routine)());
// The directory of the program's executable, without a trailing separator.
// Neither this nor write_file waits for the window's thread: the download worker calls
// them while holding a lock that the exit hook takes on that thread.
Text program_directory();
// Creates or truncates the file and writes `data`; false when the path is empty or the
// file can't be opened or written. "\" separates directories in `path`.
bool write_file(const Text& path, const Bytes& data);
// A box without owner, task-modal; returns when the user closes it. Style 0: one OK button.
void message_box(const Text& message, int style, const Text& caption);

void seed_random();                  // from the system's millisecond tick count
int random_int(int low, int high);   // low + (non-negative draw) mod (high - low + 1)

NativeWindow window_handle(Window window);
// Alpha outside 0..255 is taken as 255.
void set_window_alpha(NativeWindow window, int alpha);
// Style 1, 2 or 3 skins every standard control of the calling thread, now and later;
// any other number removes the skin.
void apply_control_skin(int style);
