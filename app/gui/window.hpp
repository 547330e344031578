// The window operations the handlers act through (the system operations beside them are
// app/system/). Every Text here is code page 936; a back end converts at its edge.
//
// One back end is linked into each program: qt/window_qt.cpp (Linux), win32/window_win32.cpp
// (Windows) or, in tests, tests/support/window_fake.cpp. Only the handlers
// (app/gui/handlers.hpp) call them; the routines of app/core/ never do.
//   operation              Qt                            Win32
//   load_main_window       window_qt.cpp                 window_win32.cpp
//   run_message_loop       window_qt.cpp                 window_win32.cpp
//   set_control_text       window_qt.cpp                 window_win32.cpp
//   get_control_text       window_qt.cpp                 window_win32.cpp
//   set_control_disabled   window_qt.cpp                 window_win32.cpp
//   append_edit_text       window_qt.cpp                 window_win32.cpp
//   message_box            window_qt.cpp                 window_win32.cpp
//   window_handle          window_qt.cpp                 window_win32.cpp
//   set_window_alpha       window_qt.cpp                 window_win32.cpp
//   apply_control_skin     window_qt.cpp -> skin_qt.cpp  window_win32.cpp -> skin_win32.cpp
//   report_progress        window_qt.cpp                 progress_bar_win32.cpp
#pragma once

#include <cstdint>
#include <functional>

#include "text/text.hpp"

// The main window's controls, by their role. The window's own names for them (编辑框1 and
// the rest) are in the one table that lays the window out (app/gui/main_window_layout.hpp).
enum class Control {
  segment_list,      // the segment addresses, one per line
  code_box,          // the sound's code, typed by the user
  get_links_button,  // resolves the code into the list
  download_button,   // downloads the list
  code_prompt,       // the label beside the code box
  status_label,      // the status texts
  progress_bar,      // how far a download has come
};

enum class Window { main };
using NativeWindow = std::uintptr_t;

// What the main window calls back on its own thread.
struct WindowEvents {
  std::function<void()> created;  // once the window and its controls exist; may be empty
  std::function<void()> get_links_clicked;
  std::function<void()> download_clicked;
};

// Creates and shows the main window with its controls; runs events.created on this thread.
void load_main_window(const WindowEvents& events);
// Whether there is a display to open the window on, told before the toolkit starts.
bool display_available();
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

// A box without owner, task-modal; returns when the user closes it. Style 0: one OK button,
// the only style the program passes (the Qt back end draws every style so).
void message_box(const Text& message, int style, const Text& caption);

// How far a download has come: `done` of `total` addresses fetched, `bytes` kept so far.
// Called with done 0 before the first fetch and after each one, from any thread; returns
// at once. The progress bar shows `done` of `total` (empty when total is 0) and the bytes
// in its tooltip: done 0 and done == total at once, the values between at most every
// kProgressInterval (app/gui/progress_pacer.hpp), on the window's thread.
void report_progress(int done, int total, long long bytes);

NativeWindow window_handle(Window window);
// Alpha outside 0..255 is taken as 255.
void set_window_alpha(NativeWindow window, int alpha);
// Style 1, 2 or 3 skins every standard control of the calling thread, now and later;
// any other number removes the skin.
void apply_control_skin(int style);
