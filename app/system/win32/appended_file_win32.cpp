// A file appended to by whole lines on Windows: FILE_APPEND_DATA writes and
// FlushFileBuffers.
#include <windows.h>

#include "app/system/appended_file.hpp"
#include "app/system/file_primitives.hpp"
#include "app/system/win32/handle_win32.hpp"

namespace {

std::error_code last_error() {
  return {static_cast<int>(GetLastError()), std::system_category()};
}

// Opened for appending only: every write goes to the end, whoever wrote last.
UniqueHandle open_for_appending(const std::filesystem::path& path, DWORD access) {
  // OPEN_ALWAYS creates a missing file, so both callers succeed on a new path; sharing read, write
  // and delete leaves the file usable by others while this handle is open.
  return own_file(CreateFileW(path.c_str(), access | FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

std::optional<std::string> read_appended_file(const std::filesystem::path& path,
                                              std::error_code& error) {
  // Reading also asks for append access, so a path with no file yet is created and read back as
  // empty text.
  const UniqueHandle file = open_for_appending(path, GENERIC_READ);
  if (!file) {
    error = last_error();
    return std::nullopt;
  }
  std::string text;
  const file_primitives::Error failed =
      file_primitives::read_rest(reinterpret_cast<file_primitives::Handle>(file.get()), text);
  // read_rest reports failure as a Win32 error number, which is wrapped in the system category
  // like last_error.
  if (failed != 0) {
    error = {static_cast<int>(failed), std::system_category()};
    return std::nullopt;
  }
  return text;
}

std::error_code append_durably(const std::filesystem::path& path, std::string_view bytes) {
  const UniqueHandle file = open_for_appending(path, 0);
  if (!file) return last_error();
  DWORD written = 0;
  if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
    return last_error();
  // A write that returns success but takes fewer bytes is reported as a full disk.
  if (written != bytes.size()) return {ERROR_DISK_FULL, std::system_category()};
  // The flush makes append_durably return success only once the bytes have reached the disk.
  if (!FlushFileBuffers(file.get())) return last_error();
  return {};
}
