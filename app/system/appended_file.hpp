// A file that only ever grows by whole lines, which several processes may append to at
// once: read whole, and appended to durably. Implemented per platform:
// posix/appended_file_posix.cpp, win32/appended_file_win32.cpp.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

// The bytes of the file at `path`, opened for reading and appending (made empty when
// missing, so a file that could be read but not appended to is refused here too);
// nullopt with the system's reason in `error` when it can't be opened, read or made.
std::optional<std::string> read_appended_file(const std::filesystem::path& path,
                                              std::error_code& error);

// Appends `bytes` to the end of the file at `path` (made when missing) in one write call,
// the file opened for appending so that another process's appends land before or after
// them, never inside; returns once they have reached the disk. The system's reason when
// they could not be written or synced (empty: done).
std::error_code append_durably(const std::filesystem::path& path, std::string_view bytes);
