// program_directory on Linux: the directory of /proc/self/exe, in code page 936.
#include <unistd.h>

#include <string>

#include "app/window.hpp"
#include "text/codepage.hpp"

Text program_directory() {
  std::string exe(4096, '\0');
  const ssize_t size = ::readlink("/proc/self/exe", exe.data(), exe.size());
  if (size <= 0 || static_cast<std::size_t>(size) >= exe.size()) return Text();
  exe.resize(static_cast<std::size_t>(size));
  exe.resize(exe.rfind('/'));  // readlink gives an absolute path: there is a "/"
  return wide_to_multibyte(multibyte_to_wide(Text(exe)), 936);
}
