// executable_directory on Windows: the directory of the module file the process was
// started from.
#include <windows.h>

#include <filesystem>
#include <string>

#include "app/system/folders.hpp"

namespace {

// The executable's full path; empty when the system does not give it.
std::wstring module_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);  // cut short: try again with more room
  }
}

}  // namespace

std::filesystem::path executable_directory() {
  const std::wstring path = module_path();
  const std::size_t cut = path.rfind(L'\\');
  if (cut == std::wstring::npos) return {};
  return std::filesystem::path(path.substr(0, cut));  // "C:" for a program at a drive's root
}
