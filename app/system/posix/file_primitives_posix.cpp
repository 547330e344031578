// The part file's primitives on POSIX: descriptors, pwrite(2) and pread(2),
// sync_file_range(2) write-back, fdatasync(2), rename(2); names in UTF-8.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

#include "app/system/file_primitives.hpp"
#include "text/cp936_unicode.hpp"

namespace fs = std::filesystem;

namespace file_primitives {

namespace {

int fd_of(Handle file) { return static_cast<int>(file); }

// An earlier file that its mode marks read-only: no write permission for anyone. rename(2)
// would replace it regardless (it asks only the directory), and Windows refuses to replace
// a read-only file, so both builds keep it. A symbolic link is judged by itself, not by
// what it points at, since the rename replaces the link.
bool is_read_only_file(const fs::path& target) {
  struct stat status {};
  return ::lstat(target.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};

}  // namespace

Error error_of(Fault fault) {
  switch (fault) {
    case Fault::no_directory: return ENOENT;
    case Fault::exists: return EEXIST;
    case Fault::bad_name: return EINVAL;
    case Fault::gone: return ENOENT;
    case Fault::read_only: return EACCES;
    case Fault::cut_short: return EIO;
  }
  return EIO;
}

fs::path directory_path(const fs::path& directory) { return directory; }

fs::path target_path(const fs::path& target, Error& error) {
  error = 0;
  return target;
}

fs::path name_path(const Text& name) { return fs::path(cp936_to_utf8(name)); }

std::string describe(const fs::path& path, Error error) {
  return path.string() + ": " + std::strerror(static_cast<int>(error));
}

Handle create_new(const fs::path& path, Error& error) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  error = fd < 0 ? errno : 0;
  return fd < 0 ? kNoFile : fd;
}

Handle open_always(const fs::path& path, long long& size, Error& error) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0) {
    error = errno;
    if (fd >= 0) ::close(fd);
    return kNoFile;
  }
  error = 0;
  size = status.st_size;
  return fd;
}

Error write_at(Handle file, const char* data, std::size_t size, long long offset) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd_of(file), data, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0 ? ENOSPC : errno;
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return 0;
}

Error read_at(Handle file, char* data, std::size_t size, long long offset, std::size_t& read) {
  for (;;) {
    const ssize_t n = ::pread(fd_of(file), data, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    read = static_cast<std::size_t>(n);
    return 0;
  }
}

Error read_rest(Handle file, std::string& bytes) {
  char piece[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd_of(file), piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    bytes.append(piece, static_cast<std::size_t>(n));
  }
}

Error truncate(Handle file, long long size) {
  return ::ftruncate(fd_of(file), size) == 0 ? 0 : errno;
}

// Errors here are the final sync's to report.
void write_back(Handle file, long long awaited, long long from, long long to) {
  ::sync_file_range(fd_of(file), from, to - from, SYNC_FILE_RANGE_WRITE);
  if (from > awaited) {
    ::sync_file_range(fd_of(file), awaited, from - awaited,
                      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                          SYNC_FILE_RANGE_WAIT_AFTER);
  }
}

Error sync(Handle file) { return ::fdatasync(fd_of(file)) == 0 ? 0 : errno; }

Error close(Handle file) { return ::close(fd_of(file)) == 0 ? 0 : errno; }

Error replace(const fs::path& from, const fs::path& to) {
  if (is_read_only_file(to)) return EACCES;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// A file system that can't sync a directory (EINVAL) keeps its entries as it can.
Error sync_directory(const fs::path& directory) {
  const fs::path place = directory.empty() ? fs::path(".") : directory;
  const int fd = ::open(place.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const Error error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
  ::close(fd);
  return error;
}

void remove(const fs::path& path) { ::unlink(path.c_str()); }

void for_each_name(const fs::path& directory, const std::string& prefix,
                   const std::function<void(const std::string&, const fs::path&)>& visit) {
  const std::unique_ptr<DIR, DirectoryCloser> entries(::opendir(directory.c_str()));
  if (!entries) return;
  while (const dirent* entry = ::readdir(entries.get())) {
    const std::string name = entry->d_name;
    if (name.starts_with(prefix)) visit(name, directory / name);
  }
}

unsigned long current_process() { return static_cast<unsigned long>(::getpid()); }

bool process_is_gone(unsigned long id) {
  return id <= static_cast<unsigned long>(INT_MAX) &&
         ::kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
}

// A write past a file size limit fails with EFBIG, as a full disk fails, instead of
// ending the process with SIGXFSZ.
void prepare_writes() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGXFSZ, SIG_IGN); });
}

}  // namespace file_primitives
