// The window's side of the program: its start, the handlers of its events and the download
// worker, over the routines of app/core/. Portable: they act on the window only through
// app/gui/window.hpp.
#pragma once

#include <mutex>

#include "app/gui/window.hpp"
#include "text/text.hpp"

// The title of the last resolved sound: written by link resolution, read by the download
// worker when it names its file, released by the exit hook.
extern Text g_sound_title;
// Guards g_sound_title.
extern std::mutex g_sound_title_lock;

// The window, at the service TAVRO_SERVICE_HOST names (else the build's); its status once
// closed. A value that is no host[:port] (exit_status::kUsage) or no display to open it on
// (exit_status::kUnavailable) is said in one line on standard error instead.
int window_start();

// Registers the exit hook, loads the main window for the service at `service_base`
// ("http://host[:port]") and runs its message loop until the window is closed; returns 0.
int program_start(const Text& service_base);

// The main window's events, its get-links button asking the service at `service_base`.
WindowEvents main_window_events(const Text& service_base);

void on_window_created();
// Ends the downloads (app/core/program_end.hpp) and releases the title.
void on_program_exit();

// The get-links button: resolves the code in the code box at the service at `service_base`
// into g_sound_title and the segment list.
void on_get_links_clicked(const Text& service_base);
// The download button: starts download_worker on a thread of its own and returns.
void on_download_clicked();
// Fetches every line of the segment list, saves the whole segments joined as the title's
// safe file name in the program's directory (nothing when every line failed) and reports
// the outcome in a message box.
void download_worker();
