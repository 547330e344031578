/*
 * Reads what a run left on disk: a directory's entry names, a file's whole contents, a path's
 * directory part and the user's Music folder. The two readers report failure as nullopt, and the
 * two path helpers return an empty string instead. Unique pointers own the search and file
 * handles, so every exit closes them.
 */
#include "tests/windows/files.hpp"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "app/system/win32/handle_win32.hpp"

namespace driver {

namespace {

struct FindCloseCall {
  void operator()(HANDLE search) const { FindClose(search); }
};
using UniqueSearch = std::unique_ptr<void, FindCloseCall>;

}  // namespace

std::optional<std::set<std::wstring>> directory_names(const std::wstring& directory) {
  WIN32_FIND_DATAW found;
  // The "\*" pattern lists every entry. FindFirstFileW already fills `found` with the first one,
  // so the do-while handles it before asking for the next.
  HANDLE first = FindFirstFileW((directory + L"\\*").c_str(), &found);
  if (first == INVALID_HANDLE_VALUE) return std::nullopt;
  const UniqueSearch search(first);
  std::set<std::wstring> names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.insert(name);
  } while (FindNextFileW(search.get(), &found));
  return names;
}

std::optional<std::string> file_bytes(const std::wstring& path) {
  const UniqueHandle file = own_file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                 nullptr, OPEN_EXISTING, 0, nullptr));
  LARGE_INTEGER size;
  if (!file || !GetFileSizeEx(file.get(), &size)) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD read = 0;
    // Each call reads at most 1 MiB, so the count fits a DWORD. A 2.5 MiB file takes reads of 1, 1
    // and 0.5 MiB. A zero-byte read ends the loop and drops the whole result.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
    if (!ReadFile(file.get(), bytes.data() + done, chunk, &read, nullptr) || read == 0)
      return std::nullopt;
    done += read;
  }
  return bytes;
}

std::wstring parent_directory(const std::wstring& path) {
  const std::size_t cut = path.rfind(L'\\');
  // "C:\a\b.txt" gives "C:\a".
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

std::wstring music_folder() {
  PWSTR path = nullptr;
  const bool found = SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Music, 0, nullptr, &path));
  std::wstring folder = found ? path : L"";
  // The buffer is freed whichever way the call went.
  CoTaskMemFree(path);
  return folder;
}

}  // namespace driver
