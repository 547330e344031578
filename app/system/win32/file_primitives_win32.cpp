// The part file's primitives on Windows: CreateFileW, WriteFile and ReadFile at offsets,
// SetEndOfFile, FlushFileBuffers, MoveFileExW; names in UTF-16. Files are shared for
// deletion, so the exit hook can remove one while it is open. Paths are handed over in
// their long form ("\\?\C:\..." or "\\?\UNC\server\share\..."), which the 260-character
// limit of plain paths does not bind. The system's lazy writer starts write-back alone.
#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "app/system/file_primitives.hpp"
#include "app/system/win32/handle_win32.hpp"
#include "text/wide_text_win32.hpp"

namespace fs = std::filesystem;

namespace file_primitives {

namespace {

HANDLE handle_of(Handle file) { return reinterpret_cast<HANDLE>(file); }

// The system's message for `error`, without its closing line break.
std::string system_message(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = n > 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
  LocalFree(text);
  while (!message.empty() && std::iswspace(message.back())) message.pop_back();
  if (message.empty()) message = L"error " + std::to_wstring(error);
  return wide_to_utf8(message);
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

OVERLAPPED at_offset(long long offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

}  // namespace

Error error_of(Fault fault) {
  switch (fault) {
    case Fault::no_directory: return ERROR_PATH_NOT_FOUND;
    case Fault::exists: return ERROR_FILE_EXISTS;
    case Fault::bad_name: return ERROR_INVALID_NAME;
    case Fault::gone: return ERROR_FILE_NOT_FOUND;
    case Fault::read_only: return ERROR_ACCESS_DENIED;
    case Fault::cut_short: return ERROR_HANDLE_EOF;
  }
  return ERROR_GEN_FAILURE;
}

// Ends with "\" ("C:" means "C:\"), so that the names made in it follow the separator.
fs::path directory_path(const fs::path& directory) {
  std::wstring path = directory.wstring();
  if (path.empty()) return {};
  if (path.back() != L'\\' && path.back() != L'/') path += L'\\';
  const std::wstring full = full_path(path);
  return full.empty() ? fs::path() : fs::path(long_form(full));
}

fs::path target_path(const fs::path& target, Error& error) {
  const std::wstring full = full_path(target.wstring());
  error = full.empty() ? GetLastError() : 0;
  return full.empty() ? fs::path() : fs::path(long_form(full));
}

fs::path name_path(const Text& name) { return fs::path(cp936_to_wide(name)); }

std::string describe(const fs::path& path, Error error) {
  return wide_to_utf8(path.wstring()) + ": " + system_message(error);
}

Handle create_new(const fs::path& path, Error& error) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE,
                                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  return file == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<Handle>(file);
}

Handle open_always(const fs::path& path, long long& size, Error& error) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  LARGE_INTEGER bytes{};
  if (file == INVALID_HANDLE_VALUE || !GetFileSizeEx(file, &bytes)) {
    error = GetLastError();
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return kNoFile;
  }
  error = 0;
  size = bytes.QuadPart;
  return reinterpret_cast<Handle>(file);
}

// At most 1 GiB a call: WriteFile takes a DWORD.
Error write_at(Handle file, const char* data, std::size_t size, long long offset) {
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, std::size_t{1} << 30));
    OVERLAPPED where = at_offset(offset);
    DWORD written = 0;
    if (!WriteFile(handle_of(file), data, chunk, &written, &where)) return GetLastError();
    if (written == 0) return ERROR_DISK_FULL;
    data += written;
    size -= written;
    offset += written;
  }
  return 0;
}

Error read_at(Handle file, char* data, std::size_t size, long long offset, std::size_t& read) {
  OVERLAPPED where = at_offset(offset);
  DWORD got = 0;
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, std::size_t{1} << 30));
  if (!ReadFile(handle_of(file), data, want, &got, &where)) {
    const DWORD error = GetLastError();
    if (error != ERROR_HANDLE_EOF) return error;
  }
  read = got;
  return 0;
}

Error read_rest(Handle file, std::string& bytes) {
  char piece[64 * 1024];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(handle_of(file), piece, sizeof piece, &n, nullptr)) {
      const DWORD error = GetLastError();
      return error == ERROR_BROKEN_PIPE ? 0 : error;  // a pipe's writer has finished
    }
    if (n == 0) return 0;
    bytes.append(piece, n);
  }
}

Error truncate(Handle file, long long size) {
  LARGE_INTEGER position;
  position.QuadPart = size;
  if (!SetFilePointerEx(handle_of(file), position, nullptr, FILE_BEGIN) ||
      !SetEndOfFile(handle_of(file))) {
    return GetLastError();
  }
  return 0;
}

void write_back(Handle, long long, long long, long long) {}

Error sync(Handle file) { return FlushFileBuffers(handle_of(file)) ? 0 : GetLastError(); }

Error close(Handle file) { return CloseHandle(handle_of(file)) ? 0 : GetLastError(); }

// MoveFileExW refuses to replace a read-only file itself.
Error replace(const fs::path& from, const fs::path& to) {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : GetLastError();
}

// Nothing to do: replace's MOVEFILE_WRITE_THROUGH returns once the rename is on the disk,
// and FlushFileBuffers of a new file commits NTFS's log, which holds its directory entry.
Error sync_directory(const fs::path&) { return 0; }

void remove(const fs::path& path) { DeleteFileW(path.c_str()); }

void for_each_name(const fs::path& directory, const std::string& prefix,
                   const std::function<void(const std::string&, const fs::path&)>& visit) {
  WIN32_FIND_DATAW found;
  const std::wstring pattern = (directory / (utf8_to_wide(prefix) + L"*")).wstring();
  const UniqueFind search(own_file(FindFirstFileW(pattern.c_str(), &found)).release());
  if (!search) return;
  do {
    visit(wide_to_utf8(found.cFileName), directory / found.cFileName);
  } while (FindNextFileW(search.get(), &found));
}

unsigned long current_process() { return GetCurrentProcessId(); }

// OpenProcess refuses the id of a process that no longer exists as invalid.
bool process_is_gone(unsigned long id) {
  const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
  return !process && GetLastError() == ERROR_INVALID_PARAMETER;
}

void prepare_writes() {}

}  // namespace file_primitives
