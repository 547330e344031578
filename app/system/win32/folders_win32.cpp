// music_directory and directory_write_error on Windows: the Music known folder, and a
// file made and dropped again, the one test that ACLs, read-only media and virtualised
// folders all answer truly.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <string>

#include "app/system/folders.hpp"
#include "app/system/win32/handle_win32.hpp"

namespace {

// Frees a string the shell allocated.
struct ShellString {
  PWSTR text = nullptr;
  ShellString() = default;
  ShellString(const ShellString&) = delete;
  ShellString& operator=(const ShellString&) = delete;
  ~ShellString() { CoTaskMemFree(text); }
};

std::error_code last_error() {
  return {static_cast<int>(GetLastError()), std::system_category()};
}

}  // namespace

std::filesystem::path music_directory() {
  ShellString path;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_Music, KF_FLAG_CREATE, nullptr, &path.text)))
    return {};
  return std::filesystem::path(path.text);
}

std::error_code directory_write_error(const std::filesystem::path& directory) {
  const DWORD attributes = GetFileAttributesW(directory.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_error();
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return {ERROR_DIRECTORY, std::system_category()};
  const std::wstring name = L".tavro-dl-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(GetTickCount64());
  const UniqueHandle probe = own_file(CreateFileW((directory / name).c_str(), GENERIC_WRITE, 0,
                                                  nullptr, CREATE_NEW,
                                                  FILE_ATTRIBUTE_TEMPORARY |
                                                      FILE_FLAG_DELETE_ON_CLOSE,
                                                  nullptr));
  return probe ? std::error_code() : last_error();
}
