// The program's start routine, the handlers of its window's events and the download
// worker. Portable: they act on the window only through app/window.hpp.
#pragma once

#include <mutex>

#include "text/text.hpp"

// The title of the last resolved sound: written by link resolution, read by the download
// worker after its last fetch, released by the exit hook.
extern Text g_sound_title;
// Guards g_sound_title and g_program_ending. The worker holds it from reading the title
// until its file is written, so the exit hook waits for a write in progress and a worker
// that comes later finds the program ending and saves nothing.
extern std::mutex g_sound_title_lock;
extern bool g_program_ending;

// Registers the exit hook, loads the main window and runs its message loop until the
// window is closed; returns 0.
int program_start();
// program_start's first steps, for the command line, which shows no window: registers the
// exit hook and starts the globals empty.
void start_program_state();
// Ends the process: runs the registered exit hook, flushes the standard streams and exits
// without static destructors, so a download thread still running touches nothing freed.
[[noreturn]] void end_program(int status);

void on_window_created();
void on_program_exit();

// 按钮1: resolves the code in 编辑框2 into g_sound_title and the segment list in 编辑框1.
void on_get_links_clicked();
// 按钮2: starts download_worker on a thread of its own and returns.
void on_download_clicked();
// Fetches every line of 编辑框1, saves the successful bodies joined as the title's safe
// file name in the program's directory (nothing when every line failed) and reports the
// outcome in a message box.
void download_worker();
