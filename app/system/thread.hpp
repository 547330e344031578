// A thread for the window's download. Implemented per platform: posix/process_posix.cpp,
// win32/process_win32.cpp; tests link a fake that records the threads it starts.
#pragma once

// Starts `routine` on a new thread that nobody waits for; false when it could not start,
// and then the routine never runs.
[[nodiscard]] bool start_thread(void (*routine)());
