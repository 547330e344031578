// A download's progress on the program's taskbar button (Windows) or launcher entry (Linux
// desktops that offer one). Where the system has no such thing, every call does nothing.
//
// One implementation is linked into each program: win32/taskbar_win32.cpp, qt/taskbar_qt.cpp
// (over D-Bus) or taskbar_none.cpp; tests link tests/support/window_fake.cpp. Any thread
// may call; the calls return at once, and the system is told on the window's thread at
// most every kProgressInterval, but for a download's first and last values and a change of
// state, told at once. What is shown, and when at once, is decided here for every back end.
#pragma once

#include "app/gui/progress_pacer.hpp"

enum class TaskbarState {
  none,    // no progress shown
  normal,  // the value, as a download under way
  error,   // the value, as a download that ended with failures
};

// What the taskbar shows, as each back end draws it.
struct TaskbarShown {
  TaskbarState state = TaskbarState::none;
  int done = 0;
  int total = 0;

  bool visible() const { return state != TaskbarState::none; }
  bool failed() const { return state == TaskbarState::error; }
  // The bar's value as `done` of `total`: 0 of 1 (empty) when total is 0 or less; done
  // past total is passed on as it is.
  struct Value {
    long long done;
    long long total;
  };
  Value value() const { return total > 0 ? Value{done, total} : Value{0, 1}; }
};

// What taskbar_progress and taskbar_state change, through a back end's pacer (`update(change,
// urgent)`): progress is urgent at a download's first and last values, a state always.
template <class Paced>
void offer_taskbar_progress(Paced& paced, int done, int total) {
  paced.update([&](TaskbarShown& shown) {
    shown.done = done;
    shown.total = total;
  }, progress_urgent(done, total));
}
template <class Paced>
void offer_taskbar_state(Paced& paced, TaskbarState state) {
  paced.update([&](TaskbarShown& shown) { shown.state = state; }, true);
}

// Once, on the window's thread as the window loads, before any download: makes what the
// other calls share, so that it is handed to a download's thread only through its lock.
void prepare_taskbar();
// `done` of `total`; total 0 shows an empty bar.
void taskbar_progress(int done, int total);
void taskbar_state(TaskbarState state);
