// executable_directory on Linux: the directory of /proc/self/exe.
#include <filesystem>
#include <system_error>

#include "app/system/folders.hpp"

std::filesystem::path executable_directory() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return exe.parent_path();  // the link names an absolute path: it has a parent
}
