// The appended file's operations on Windows: writes at the end of the file, a lock on one
// byte far past any end (LockFileEx), SetEndOfFile, FlushFileBuffers.
#include <windows.h>

#include "app/system/appended_file.hpp"

namespace appended_file {

namespace {

std::error_code last_error() {
  return {static_cast<int>(GetLastError()), std::system_category()};
}

HANDLE handle_of(Handle file) { return reinterpret_cast<HANDLE>(file); }

OVERLAPPED at(long long offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
  where.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(offset) >> 32);
  return where;
}

// The byte the lock covers: no file reaches it, so the lock holds up no read or write.
constexpr long long kLockByte = 0x7FFFFFFF00000000LL;

}  // namespace

Handle open(const std::filesystem::path& path, bool& made, std::error_code& error) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = last_error();
    return kNoFile;
  }
  made = GetLastError() != ERROR_ALREADY_EXISTS;
  return reinterpret_cast<Handle>(file);
}

std::error_code lock(Handle file) {
  OVERLAPPED where = at(kLockByte);
  return LockFileEx(handle_of(file), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &where)
             ? std::error_code()
             : last_error();
}

std::error_code size(Handle file, long long& bytes) {
  LARGE_INTEGER value{};
  if (!GetFileSizeEx(handle_of(file), &value)) return last_error();
  bytes = value.QuadPart;
  return {};
}

std::error_code read_at(Handle file, long long offset, char* data, std::size_t size,
                        std::size_t& read) {
  OVERLAPPED where = at(offset);
  DWORD n = 0;
  constexpr std::size_t kMost = std::size_t{1} << 30;  // ReadFile takes a DWORD
  const DWORD want = static_cast<DWORD>(size < kMost ? size : kMost);
  if (!ReadFile(handle_of(file), data, want, &n, &where) && GetLastError() != ERROR_HANDLE_EOF)
    return last_error();
  read = n;
  return {};
}

// An offset of all ones writes at the end of the file, as an append-only handle would.
std::error_code append(Handle file, std::string_view bytes, std::size_t& written) {
  OVERLAPPED where{};
  where.Offset = where.OffsetHigh = 0xFFFFFFFF;
  DWORD n = 0;
  const BOOL done =
      WriteFile(handle_of(file), bytes.data(), static_cast<DWORD>(bytes.size()), &n, &where);
  written = n;
  return done ? std::error_code() : last_error();
}

std::error_code truncate(Handle file, long long size) {
  LARGE_INTEGER end{};
  end.QuadPart = size;
  return SetFilePointerEx(handle_of(file), end, nullptr, FILE_BEGIN) &&
                 SetEndOfFile(handle_of(file))
             ? std::error_code()
             : last_error();
}

std::error_code sync(Handle file) {
  return FlushFileBuffers(handle_of(file)) ? std::error_code() : last_error();
}

// Nothing to do: FlushFileBuffers of the new file commits NTFS's log, which holds its
// directory entry.
std::error_code sync_directory(const std::filesystem::path&) { return {}; }

void close(Handle file) { CloseHandle(handle_of(file)); }

}  // namespace appended_file
