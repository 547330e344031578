// start_thread and program_directory on Linux: std::thread over the POSIX threads, and the
// directory of /proc/self/exe.
#include <unistd.h>

#include <string>
#include <system_error>
#include <thread>

#include "app/system.hpp"
#include "text/codepage.hpp"

bool start_thread(void (*routine)()) {
  try {
    std::thread(routine).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

Text program_directory() {
  std::string exe(4096, '\0');
  const ssize_t size = ::readlink("/proc/self/exe", exe.data(), exe.size());
  if (size <= 0 || static_cast<std::size_t>(size) >= exe.size()) return Text();
  exe.resize(static_cast<std::size_t>(size));
  exe.resize(exe.rfind('/'));  // readlink gives an absolute path: there is a "/"
  return utf8_to_gbk(Text(exe));
}
