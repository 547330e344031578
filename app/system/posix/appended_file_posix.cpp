// A file appended to by whole lines on POSIX: O_APPEND writes and fsync.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "app/system/appended_file.hpp"
#include "app/system/file_primitives.hpp"
#include "app/system/posix/descriptor_posix.hpp"

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// A descriptor open for appending (every write goes to the end, whoever wrote last); -1
// with errno set when it can't be opened.
int open_for_appending(const std::filesystem::path& path, int access) {
  int fd;
  do {
    fd = ::open(path.c_str(), access | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

std::optional<std::string> read_appended_file(const std::filesystem::path& path,
                                              std::error_code& error) {
  const UniqueDescriptor file(open_for_appending(path, O_RDWR));
  if (!file.valid()) {
    error = last_error();
    return std::nullopt;
  }
  std::string text;
  if (const file_primitives::Error failed = file_primitives::read_rest(file.get(), text)) {
    error = {static_cast<int>(failed), std::generic_category()};
    return std::nullopt;
  }
  return text;
}

std::error_code append_durably(const std::filesystem::path& path, std::string_view bytes) {
  UniqueDescriptor file(open_for_appending(path, O_WRONLY));
  if (!file.valid()) return last_error();
  // One call for the whole: a short write (a full disk) is an error, not a second call
  // that another process's line could come before.
  ssize_t n;
  do {
    n = ::write(file.get(), bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) return last_error();
  if (static_cast<std::size_t>(n) != bytes.size()) return {ENOSPC, std::generic_category()};
  if (::fsync(file.get()) != 0) return last_error();
  if (!file.close()) return last_error();
  return {};
}
