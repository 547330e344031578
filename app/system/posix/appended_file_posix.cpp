// The appended file's operations on POSIX: O_APPEND writes, flock(2), ftruncate(2),
// fsync(2) of the file and of its directory.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/system/appended_file.hpp"

namespace appended_file {

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

int fd_of(Handle file) { return static_cast<int>(file); }

int open_as(const std::filesystem::path& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | flags, 0644);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

Handle open(const std::filesystem::path& path, bool& made, std::error_code& error) {
  // Opened as it is, else made; another process may make it in between.
  for (;;) {
    made = false;
    int fd = open_as(path, 0);
    if (fd < 0 && errno == ENOENT) {
      fd = open_as(path, O_CREAT | O_EXCL);
      made = fd >= 0;
      if (fd < 0 && errno == EEXIST) continue;
    }
    if (fd >= 0) return fd;
    error = last_error();
    return kNoFile;
  }
}

std::error_code lock(Handle file) {
  int result;
  do {
    result = ::flock(fd_of(file), LOCK_EX);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? std::error_code() : last_error();
}

std::error_code size(Handle file, long long& bytes) {
  struct stat status {};
  if (::fstat(fd_of(file), &status) != 0) return last_error();
  bytes = status.st_size;
  return {};
}

std::error_code read_at(Handle file, long long offset, char* data, std::size_t size,
                        std::size_t& read) {
  ssize_t n;
  do {
    n = ::pread(fd_of(file), data, size, offset);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return last_error();
  read = static_cast<std::size_t>(n);
  return {};
}

std::error_code append(Handle file, std::string_view bytes, std::size_t& written) {
  ssize_t n;
  do {
    n = ::write(fd_of(file), bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  written = n < 0 ? 0 : static_cast<std::size_t>(n);
  return n < 0 ? last_error() : std::error_code();
}

std::error_code truncate(Handle file, long long size) {
  return ::ftruncate(fd_of(file), size) == 0 ? std::error_code() : last_error();
}

std::error_code sync(Handle file) {
  return ::fsync(fd_of(file)) == 0 ? std::error_code() : last_error();
}

// A file system that can't sync a directory (EINVAL) keeps its entries as it can.
std::error_code sync_directory(const std::filesystem::path& path) {
  const std::filesystem::path directory = path.has_parent_path() ? path.parent_path() : ".";
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_error();
  const std::error_code error =
      ::fsync(fd) == 0 || errno == EINVAL ? std::error_code() : last_error();
  ::close(fd);
  return error;
}

void close(Handle file) { ::close(fd_of(file)); }

}  // namespace appended_file
