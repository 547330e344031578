// start_thread and executable_directory on Linux: std::thread over the POSIX threads, and
// the directory of /proc/self/exe.
#include <filesystem>
#include <system_error>
#include <thread>

#include "app/system/folders.hpp"
#include "app/system/thread.hpp"

bool start_thread(void (*routine)()) {
  try {
    std::thread(routine).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

std::filesystem::path executable_directory() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return exe.parent_path();  // the link names an absolute path: it has a parent
}
