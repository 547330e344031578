// A download's progress on the program's taskbar button (Windows) or launcher entry (Linux
// desktops that offer one). Where the system has no such thing, every call does nothing.
//
// One implementation is linked into each program: win32/taskbar_win32.cpp, qt/taskbar_qt.cpp
// (over D-Bus) or taskbar_none.cpp; tests link tests/support/taskbar_fake.cpp. Any thread
// may call; the calls return at once, and the system is told on the window's thread at
// most every kProgressInterval, but for a change of state, told at once.
#pragma once

enum class TaskbarState {
  none,    // no progress shown
  normal,  // the value, as a download under way
  error,   // the value, as a download that ended with failures
};

// Once, on the window's thread as the window loads, before any download: makes what the
// other calls share, so that it is handed to a download's thread only through its lock.
void prepare_taskbar();
// `done` of `total`; total 0 shows an empty bar.
void taskbar_progress(int done, int total);
void taskbar_state(TaskbarState state);
