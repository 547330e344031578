// write_file on Windows: CreateFileW with the path in UTF-16, where "\" already separates
// directories.
#include <windows.h>

#include <algorithm>
#include <cstddef>

#include "app/handle_win32.hpp"
#include "app/system.hpp"
#include "app/wide_text_win32.hpp"

namespace {

// WriteFile takes at most a DWORD at a time: larger data goes in chunks of 1 GiB.
bool write_all(HANDLE file, const char* data, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

}  // namespace

bool write_file(const Text& path, const Bytes& data) {
  if (path.empty()) return false;
  const UniqueHandle file = own_file(CreateFileW(to_wide(path).c_str(), GENERIC_WRITE, 0,
                                                 nullptr, CREATE_ALWAYS,
                                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  return file && write_all(file.get(), data.data(), data.size());
}
