// write_file on Windows: the name in UTF-16; the data goes to a temporary file beside it,
// which MoveFileExW then puts in the name's place, so the name always holds a whole file.
// Paths are handed over in their long form ("\\?\C:\..." or "\\?\UNC\server\share\..."),
// which the 260-character limit of plain paths does not bind.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <string>

#include "app/handle_win32.hpp"
#include "app/system.hpp"
#include "app/wide_text_win32.hpp"

namespace {

// WriteFile takes at most a DWORD at a time: larger data goes in chunks of 1 GiB.
bool write_all(HANDLE file, const char* data, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

// The full path of `path` (made absolute, "/" turned into "\", "." and ".." resolved);
// empty when the system can't make one.
std::wstring full_path(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return {};
    if (n < full.size()) {
      full.resize(n);
      return full;
    }
    full.resize(n);  // n is the room it needs, closing zero included
  }
}

// A full path in the long form; a path that has it already, or names a device, as it is.
std::wstring long_form(const std::wstring& full) {
  if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// The directory as a full path in the long form, ending with "\"; empty when there is none.
std::wstring directory_prefix(const std::filesystem::path& directory) {
  std::wstring path = directory.wstring();
  if (path.empty()) return {};
  if (path.back() != L'\\' && path.back() != L'/') path += L'\\';  // "C:" means "C:\"
  const std::wstring full = full_path(path);
  return full.empty() ? full : long_form(full);
}

// One name in a directory: not empty, not "." or "..", no separator.
bool is_one_name(const std::wstring& name) {
  return !name.empty() && name != L"." && name != L".." &&
         name.find_first_of(L"\\/") == std::wstring::npos;
}

// A new file of this process's own in a directory, deleted again when the owner ends
// unless it has been moved into its place.
class TemporaryFile {
 public:
  // `directory` ends with "\"; valid() is false when no file could be made there.
  explicit TemporaryFile(const std::wstring& directory) {
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100 && !file_; ++attempt) {
      path_ = directory + L".tavro-dl-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(serial++) + L".part";
      file_ = own_file(CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!file_ && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (!file_) path_.clear();
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    file_.reset();
    if (!path_.empty()) DeleteFileW(path_.c_str());
  }

  bool valid() const { return file_ != nullptr; }

  // Writes all of `data`, has it reach the disk and closes the file.
  bool write_and_close(const Bytes& data) {
    const bool written = write_all(file_.get(), data.data(), data.size()) &&
                         FlushFileBuffers(file_.get());
    return CloseHandle(file_.release()) && written;
  }

  // Puts the closed file in `target`'s place, replacing what was there in one step.
  bool move_to(const std::wstring& target) {
    if (!MoveFileExW(path_.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return false;
    path_.clear();
    return true;
  }

 private:
  std::wstring path_;
  UniqueHandle file_;
};

}  // namespace

bool write_file(const std::filesystem::path& directory, const Text& name, const Bytes& data) {
  const std::wstring file_name = cp936_to_wide(name);
  const std::wstring prefix = directory_prefix(directory);
  if (prefix.empty() || !is_one_name(file_name)) return false;
  TemporaryFile file(prefix);
  return file.valid() && file.write_and_close(data) && file.move_to(prefix + file_name);
}
