// The system operations the handlers use beside the window: a thread, the program's
// directory and random numbers (the output file is app/part_file.hpp's). Every Text here
// is code page 936. Implemented once per platform: process_posix.cpp / process_win32.cpp
// (start_thread, executable_directory), folders_posix.cpp / folders_win32.cpp
// (music_directory, directory_write_error), and the portable program_directory.cpp and
// random.cpp (program_directory, seed_random and random_int).
#pragma once

#include <filesystem>
#include <system_error>

#include "text/text.hpp"

// Starts `routine` on a new thread that nobody waits for; false when it could not start,
// and then the routine never runs.
[[nodiscard]] bool start_thread(void (*routine)());

// The directory the window saves in: the executable's directory when files can be made
// there (a program unpacked into a folder of the user's), else the user's music folder
// (a program installed for the whole system); the executable's when neither is known.
// Neither this nor the output file waits for the window's thread: the download worker calls
// them while holding a lock that the exit hook takes on that thread.
std::filesystem::path program_directory();
// The user's music folder, made when missing. Linux: XDG_MUSIC_DIR of
// $XDG_CONFIG_HOME/user-dirs.dirs (~/.config when unset), else (none named, or it can't be
// made) $HOME. Windows: the Music known folder. Empty when the system names none.
std::filesystem::path music_directory();
// Why no file can be made in `directory` (not there, not a directory, no permission, a
// read-only file system); the empty error_code when one can.
std::error_code directory_write_error(const std::filesystem::path& directory);
// The directory that holds the program's executable, without a trailing separator, in the
// platform's own form (UTF-16 on Windows, bytes on POSIX), so that a directory whose name
// code page 936 can't spell is found all the same; empty when the system does not tell.
std::filesystem::path executable_directory();

void seed_random();                  // from the system's millisecond tick count
int random_int(int low, int high);   // low + (non-negative draw) mod (high - low + 1)
