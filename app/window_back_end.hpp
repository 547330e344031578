// The window back ends as tables of the window operations, so that one program holds
// both the platform's window and the console: the free functions of app/window.hpp
// (window.cpp) forward to the active table. The tests' fake implements those functions
// itself instead.
#pragma once

#include "app/window.hpp"

struct WindowBackEnd {
  void (*load_main_window)(const WindowEvents& events);
  void (*run_message_loop)();
  void (*set_control_text)(Control control, const Text& text);
  Text (*get_control_text)(Control control);
  void (*set_control_disabled)(Control control, bool disabled);
  void (*append_edit_text)(Control control, const Text& text);
  void (*message_box)(const Text& message, int style, const Text& caption);
  NativeWindow (*window_handle)(Window window);
  void (*set_window_alpha)(NativeWindow window, int alpha);
  void (*apply_control_skin)(int style);
  void (*report_progress)(int done, int total, long long bytes);  // null: not shown
};

// The platform's window: window_qt.cpp or window_win32.cpp. Active unless another is chosen.
const WindowBackEnd& gui_window_back_end();
// No window: the command line's (window_console.cpp).
const WindowBackEnd& console_window_back_end();

// The window operations use `back_end` from now on. Call it before any thread starts.
void use_window_back_end(const WindowBackEnd& back_end);
