// The few file operations a part file needs, and reading an open file to its end, which
// every whole-file read of the program shares; one implementation per platform
// (posix/file_primitives_posix.cpp, win32/file_primitives_win32.cpp). Paths are the
// platform's own; a failure is the system's error number (errno, or GetLastError()),
// and 0 is success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "text/text.hpp"

namespace file_primitives {

// An open file: a descriptor or a HANDLE; kNoFile when none is open.
using Handle = std::intptr_t;
inline constexpr Handle kNoFile = -1;
using Error = unsigned long;

// What went wrong, where the portable code decides it rather than the system.
enum class Fault { no_directory, exists, bad_name, gone, read_only, cut_short };
// The platform's error number for `fault`.
Error error_of(Fault fault);

// `directory` as the paths of the files in it are made from: the long form ("\\?\...")
// on Windows, as it is on POSIX; empty when there is none.
std::filesystem::path directory_path(const std::filesystem::path& directory);
// `target` as a file is put in its place: absolute and in the long form on Windows, as it
// is on POSIX; empty (and `error` set) when the system can't make one.
std::filesystem::path target_path(const std::filesystem::path& target, Error& error);
// One file name from its code page 936 text (UTF-8 on POSIX, UTF-16 on Windows).
std::filesystem::path name_path(const Text& name);
// The path and the system's message for `error`, in UTF-8: "PATH: MESSAGE".
std::string describe(const std::filesystem::path& path, Error error);

// Makes `path` anew for reading and writing, removable while open; kNoFile (and `error`
// set; error_of(Fault::exists) when a file of that name is there) when it can't.
Handle create_new(const std::filesystem::path& path, Error& error);
// Opens the file at `path` as it is for reading and writing (made empty when missing),
// removable while open, and gives its size in `size`; kNoFile (and `error` set) when it
// can't.
Handle open_always(const std::filesystem::path& path, long long& size, Error& error);
// Writes all `size` bytes at `offset`.
Error write_at(Handle file, const char* data, std::size_t size, long long offset);
// Reads up to `size` bytes at `offset` into `data`; `read` is 0 past the end.
Error read_at(Handle file, char* data, std::size_t size, long long offset, std::size_t& read);
// Appends what is left of `file`, from where it stands to its end (for a pipe, until its
// writer has finished), to `bytes`; on an error, `bytes` holds what was read before it.
Error read_rest(Handle file, std::string& bytes);
// Keeps the first `size` bytes.
Error truncate(Handle file, long long size);
// Starts writing bytes `from` to `to` back to the disk and waits for those before `from`
// (back to `awaited`), so dirty pages stay bounded; nothing where the system does it alone.
void write_back(Handle file, long long awaited, long long from, long long to);
// Has every byte reach the disk.
Error sync(Handle file);
Error close(Handle file);
// Puts the closed file `from` in the place of `to` in one step, replacing a file there,
// unless that file is read-only (then error_of(Fault::read_only) or the system's refusal).
Error replace(const std::filesystem::path& from, const std::filesystem::path& to);
// Has the entries of `directory` (a file made in it, a rename into it) reach the disk; 0
// where the system made them durable with the operation itself.
Error sync_directory(const std::filesystem::path& directory);
// Removes a file; nothing when it can't.
void remove(const std::filesystem::path& path);

// Calls `visit` with the name (UTF-8) and the path of every entry of `directory` whose
// name starts with `prefix` (ASCII); nothing when it can't be read.
void for_each_name(
    const std::filesystem::path& directory, const std::string& prefix,
    const std::function<void(const std::string&, const std::filesystem::path&)>& visit);
unsigned long current_process();
// Whether no process of that id exists any more.
bool process_is_gone(unsigned long id);
// Makes a write past a file size limit fail as a full disk does, instead of ending the
// process; once, before the first part file.
void prepare_writes();

}  // namespace file_primitives
