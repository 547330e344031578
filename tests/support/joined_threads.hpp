// start_thread (app/system/thread.hpp) for tests that drive a real window back end: each
// routine runs on a thread the test can see end and join, so no test leaves one running.
#pragma once

namespace joined_threads {

// Whether every routine started so far has returned.
[[nodiscard]] bool all_returned();
// Joins every thread started so far. Call it once all_returned() holds: a routine that
// waits on the caller's thread (a window call) would otherwise never return.
void join_all();

}  // namespace joined_threads
