// start_thread and executable_directory on Windows: CreateThread, and the directory of the
// module file the process was started from.
#include <windows.h>

#include <filesystem>
#include <string>

#include "app/system/folders.hpp"
#include "app/system/thread.hpp"
#include "app/system/win32/handle_win32.hpp"

namespace {

DWORD WINAPI run_routine(void* routine) {
  reinterpret_cast<void (*)()>(routine)();
  return 0;
}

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

bool start_thread(void (*routine)()) {
  // The handle is dropped at once: nobody waits for the thread.
  const UniqueHandle thread(CreateThread(nullptr, 0, run_routine,
                                         reinterpret_cast<void*>(routine), 0, nullptr));
  return thread != nullptr;
}

std::filesystem::path executable_directory() {
  const std::wstring path = module_path();
  const std::size_t cut = path.rfind(L'\\');
  if (cut == std::wstring::npos) return {};
  return std::filesystem::path(path.substr(0, cut));  // "C:" for a program at a drive's root
}
