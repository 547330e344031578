// A file that only ever grows by whole lines, which several processes may append to at
// once: read whole, and appended to durably, a line at a time, under the file's lock.
// Portable (appended_file.cpp) over the few operations of namespace appended_file, one
// implementation per platform: posix/appended_file_posix.cpp, win32/appended_file_win32.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

// The bytes of the file at `path`, opened for reading and appending (made empty when
// missing, its directory entry synced, so a file that could be read but not appended to
// is refused here too); nullopt with the system's reason in `error` when it can't be
// opened, read or made.
std::optional<std::string> read_appended_file(const std::filesystem::path& path,
                                              std::error_code& error);

// Appends `bytes` (whole lines) to the end of the file at `path` (made when missing, its
// directory entry synced), under the file's lock, so that another process's appends land
// before or after them, never inside; returns once they have reached the disk. A file
// that does not end in a line feed (a line cut short, by a writer that stopped or by hand)
// gets one first, so the bytes never join that line. They go in whole or not at all: when
// the system takes only part of them (a full disk), that part is cut off again. The
// system's reason when they could not be written or synced (empty: done).
std::error_code append_durably(const std::filesystem::path& path, std::string_view bytes);

namespace appended_file {

// An open file: a descriptor or a HANDLE; kNoFile when none is open.
using Handle = std::intptr_t;
inline constexpr Handle kNoFile = -1;

// Opens `path` for reading and appending, made when missing (`made` then true); kNoFile,
// with the system's reason in `error`, when it can't.
Handle open(const std::filesystem::path& path, bool& made, std::error_code& error);
// Takes the file's lock for appending, waiting while another process holds it; close
// releases it. Reads are not held up.
std::error_code lock(Handle file);
std::error_code size(Handle file, long long& bytes);
// Reads up to `size` bytes at `offset`; `read` is 0 past the end.
std::error_code read_at(Handle file, long long offset, char* data, std::size_t size,
                        std::size_t& read);
// One write at the end of the file; `written` is what the system took (all, part, none).
std::error_code append(Handle file, std::string_view bytes, std::size_t& written);
// Keeps the first `size` bytes.
std::error_code truncate(Handle file, long long size);
std::error_code sync(Handle file);
// Has the entry of the file `path` in its directory reach the disk; nothing where the
// system did so when it made the file.
std::error_code sync_directory(const std::filesystem::path& path);
void close(Handle file);

}  // namespace appended_file
