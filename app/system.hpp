// The system operations the handlers use beside the window: a thread, the program's
// directory and random numbers (the output file is app/part_file.hpp's). Every Text here
// is code page 936. Implemented once per platform: process_posix.cpp / process_win32.cpp
// (start_thread, executable_directory), and the portable program_directory.cpp and
// random.cpp (program_directory and set_program_directory, seed_random and random_int).
#pragma once

#include <filesystem>

#include "text/text.hpp"

// Starts `routine` on a new thread that nobody waits for; false when it could not start,
// and then the routine never runs.
[[nodiscard]] bool start_thread(void (*routine)());

// The directory the program saves in: the executable's directory unless
// set_program_directory chose another. Neither this nor the output file waits for the
// window's thread: the download worker calls them while holding a lock that the exit hook
// takes on that thread.
std::filesystem::path program_directory();
// From now on program_directory gives `directory` (the command line saves where its user
// says); an empty path gives the executable's again. Call it before any thread starts.
void set_program_directory(const std::filesystem::path& directory);
// The directory that holds the program's executable, without a trailing separator, in the
// platform's own form (UTF-16 on Windows, bytes on POSIX), so that a directory whose name
// code page 936 can't spell is found all the same; empty when the system does not tell.
std::filesystem::path executable_directory();

void seed_random();                  // from the system's millisecond tick count
int random_int(int low, int high);   // low + (non-negative draw) mod (high - low + 1)
