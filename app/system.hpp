// The system operations the handlers use beside the window: a thread, the program's
// directory, the output file and random numbers. Every Text here is code page 936.
// Implemented once per platform: file_posix.cpp / file_win32.cpp (write_file),
// process_posix.cpp / process_win32.cpp (start_thread, program_directory), and the
// portable random.cpp (seed_random, random_int).
#pragma once

#include "text/text.hpp"

// Starts `routine` on a new thread that nobody waits for; false when it could not start,
// and then the routine never runs.
[[nodiscard]] bool start_thread(void (*routine)());

// The directory of the program's executable, without a trailing separator; empty when the
// system does not tell. Neither this nor write_file waits for the window's thread: the
// download worker calls them while holding a lock that the exit hook takes on that thread.
Text program_directory();

// Creates or truncates the file and writes `data` (none: an empty file); false when the
// path is empty or the file can't be opened or written. "\" separates directories in
// `path`, at character starts only (a trail byte 0x5C stays with its character).
[[nodiscard]] bool write_file(const Text& path, const Bytes& data);

void seed_random();                  // from the system's millisecond tick count
int random_int(int low, int high);   // low + (non-negative draw) mod (high - low + 1)
