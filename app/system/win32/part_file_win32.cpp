// PartFile on Windows: the name in UTF-16; bytes gathered into pieces of kPiece and written
// with WriteFile (the system's lazy writer starts write-back as they come), read back with
// ReadFile at an offset; FlushFileBuffers and MoveFileExW at the end. The file is shared
// for deletion, so the exit hook can remove it while it is open. Paths are handed over in
// their long form ("\\?\C:\..." or "\\?\UNC\server\share\..."), which the 260-character
// limit of plain paths does not bind.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <string>

#include "app/system/win32/handle_win32.hpp"
#include "app/system/open_part_files.hpp"
#include "app/system/part_file.hpp"
#include "app/system/part_file_pieces.hpp"
#include "text/wide_text_win32.hpp"

namespace {

using part_file::kPiece;
constexpr std::wstring_view kPrefix = L".tavro-dl-";
constexpr std::wstring_view kSuffix = L".part";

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

// The process id in a name ".tavro-dl-<pid>-<n>.part"; 0 for any other name.
DWORD owner_of(std::wstring_view name) {
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return 0;
  name.remove_prefix(kPrefix.size());
  name.remove_suffix(kSuffix.size());
  const std::size_t dash = name.find(L'-');
  if (dash == std::wstring_view::npos || dash == 0 || dash > 10 || dash + 1 == name.size()) {
    return 0;
  }
  unsigned long long pid = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (i == dash) continue;
    if (name[i] < L'0' || name[i] > L'9') return 0;
    if (i < dash) pid = pid * 10 + static_cast<unsigned>(name[i] - L'0');
  }
  return pid > 0 && pid <= 0xFFFFFFFFull ? static_cast<DWORD>(pid) : 0;
}

// A process that no longer exists: OpenProcess refuses its id as invalid.
bool process_is_gone(DWORD pid) {
  const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  return !process && GetLastError() == ERROR_INVALID_PARAMETER;
}

}  // namespace

struct PartFile::State {
  std::wstring directory;  // the long form, ending with "\"; empty when there is none
  std::wstring path;       // empty once moved, or when none was made
  UniqueHandle file;
  std::string waiting;     // appended bytes not written yet, at most kPiece
  long long written = 0;   // bytes in the file
  bool failed = false;
  std::string reason;
  std::atomic<bool> removed = false;  // the exit hook took the file away

  bool fail(const std::wstring& where, DWORD error) {
    failed = true;
    reason = wide_to_utf8(where) + ": " + system_message(error);
    return false;
  }
  bool write_waiting() {
    if (waiting.empty()) return true;
    if (!write_all(file.get(), waiting.data(), waiting.size())) return fail(path, GetLastError());
    written += static_cast<long long>(waiting.size());
    waiting.clear();
    return true;
  }
  bool save_to(const std::wstring& target);
};

PartFile::PartFile(const std::filesystem::path& directory) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.waiting.reserve(kPiece);
  s.directory = directory_prefix(directory);
  if (s.directory.empty()) {
    s.fail(directory.wstring().empty() ? L"(no directory)" : directory.wstring(),
           ERROR_PATH_NOT_FOUND);
    return;
  }
  static std::atomic<unsigned> serial{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring path = s.directory + std::wstring(kPrefix) +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(serial++) + std::wstring(kSuffix);
    s.file = own_file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE,
                                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (s.file) {
      s.path = path;
      track_part_file(&s, true);
      return;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS) {
      s.fail(path, error);
      return;
    }
  }
  s.fail(s.directory, ERROR_FILE_EXISTS);
}

PartFile::~PartFile() {
  track_part_file(state_.get(), false);
  state_->file.reset();
  if (!state_->path.empty()) DeleteFileW(state_->path.c_str());
}

bool PartFile::opened() const { return !state_->path.empty(); }

bool PartFile::append(std::string_view bytes) {
  State& s = *state_;
  return !s.failed && part_file::gather(s.waiting, bytes, [&s] { return s.write_waiting(); });
}

long long PartFile::size() const {
  return state_->written + static_cast<long long>(state_->waiting.size());
}

bool PartFile::cut_back(long long size) {
  State& s = *state_;
  if (s.failed) return false;
  if (part_file::cut_waiting(s.waiting, s.written, size)) return true;
  LARGE_INTEGER position;
  position.QuadPart = size;
  if (!SetFilePointerEx(s.file.get(), position, nullptr, FILE_BEGIN) ||
      !SetEndOfFile(s.file.get())) {
    return s.fail(s.path, GetLastError());
  }
  s.written = size;
  return true;
}

bool PartFile::save_as(const Text& name) {
  State& s = *state_;
  const std::wstring file_name = cp936_to_wide(name);
  if (s.failed) return false;
  if (!is_one_name(file_name)) return s.fail(s.directory + file_name, ERROR_INVALID_NAME);
  return s.save_to(s.directory + file_name);
}

bool PartFile::save_at(const std::filesystem::path& target) {
  State& s = *state_;
  if (s.failed) return false;
  const std::wstring name = target.filename().wstring();  // no separator in it
  if (name.empty() || name == L"." || name == L"..") {
    return s.fail(target.wstring(), ERROR_INVALID_NAME);
  }
  const std::wstring full = full_path(target.wstring());
  if (full.empty()) return s.fail(target.wstring(), GetLastError());
  return s.save_to(long_form(full));
}

bool PartFile::State::save_to(const std::wstring& target) {
  if (!write_waiting()) return false;
  if (!FlushFileBuffers(file.get())) return fail(path, GetLastError());
  if (!CloseHandle(file.release())) return fail(path, GetLastError());
  if (removed) return fail(path, ERROR_FILE_NOT_FOUND);
  if (!MoveFileExW(path.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return fail(target, GetLastError());
  }
  track_part_file(this, false);
  path.clear();
  return true;
}

// Reads at offsets, which moves the file pointer, and puts it back at the end of the
// written bytes, where WriteFile goes on.
bool PartFile::copy_to(const std::function<bool(std::string_view)>& sink) {
  State& s = *state_;
  if (s.failed) return false;
  std::string piece(static_cast<std::size_t>(std::min<long long>(s.written, kPiece)), '\0');
  bool taken = true;
  for (long long at = 0; taken && at < s.written;) {
    const DWORD want = static_cast<DWORD>(std::min<long long>(s.written - at, kPiece));
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD read = 0;
    if (!ReadFile(s.file.get(), piece.data(), want, &read, &where)) {
      return s.fail(s.path, GetLastError());
    }
    if (read == 0) return s.fail(s.path, ERROR_HANDLE_EOF);  // the file was cut short
    taken = sink(std::string_view(piece.data(), read));
    at += read;
  }
  LARGE_INTEGER end;
  end.QuadPart = s.written;
  if (!SetFilePointerEx(s.file.get(), end, nullptr, FILE_BEGIN)) {
    return s.fail(s.path, GetLastError());
  }
  return taken && (s.waiting.empty() || sink(s.waiting));
}

const std::string& PartFile::reason() const { return state_->reason; }

void remove_open_part_files() {
  for_each_open_part_file([](PartFile::State& state) {
    state.removed = true;
    DeleteFileW(state.path.c_str());
  });
}

void remove_stale_part_files(const std::filesystem::path& directory) {
  const std::wstring prefix = directory_prefix(directory);
  if (prefix.empty()) return;
  WIN32_FIND_DATAW found;
  const std::wstring pattern = prefix + std::wstring(kPrefix) + L"*" + std::wstring(kSuffix);
  const UniqueFind search(own_file(FindFirstFileW(pattern.c_str(), &found)).release());
  if (!search) return;
  do {
    const DWORD owner = owner_of(found.cFileName);
    if (owner != 0 && owner != GetCurrentProcessId() && process_is_gone(owner)) {
      DeleteFileW((prefix + found.cFileName).c_str());
    }
  } while (FindNextFileW(search.get(), &found));
}
