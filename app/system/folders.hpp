// The folders the program saves in and looks at. Every path here is the platform's own.
// Implemented per platform: posix/folders_posix.cpp and posix/process_posix.cpp
// (executable_directory), win32/ likewise; program_directory in the portable
// program_directory.cpp.
#pragma once

#include <filesystem>
#include <system_error>

#include "text/text.hpp"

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
