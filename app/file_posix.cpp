// write_file on POSIX: the name in UTF-8; the data goes to a temporary file beside it,
// which rename(2) then puts in the name's place, so the name always holds a whole file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <utility>

#include "app/system.hpp"
#include "text/cp936_unicode.hpp"

namespace {

// Closes its descriptor when it goes out of scope, unless close() took it already.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

// Pieces of at most 1 MiB: a single write of hundreds of MiB was seen to stall for tenths
// of a second now and then, where the same bytes in 1 MiB writes never did.
constexpr std::size_t kWritePiece = std::size_t{1} << 20;

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, std::min(size, kWritePiece));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// A new file of this process's own in a directory, removed again when the owner ends
// unless it has been renamed into its place.
class TemporaryFile {
 public:
  // valid() is false when no file could be made there.
  explicit TemporaryFile(const std::filesystem::path& directory) {
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100 && !file_.valid(); ++attempt) {
      path_ = directory / (".tavro-dl-" + std::to_string(::getpid()) + "-" +
                           std::to_string(serial++) + ".part");
      file_.reset(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
      if (!file_.valid() && errno != EEXIST) break;
    }
    if (!file_.valid()) path_.clear();
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    file_.reset(-1);
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  bool valid() const { return file_.valid(); }

  // Writes all of `data`, has it reach the disk and closes the file.
  bool write_and_close(const Bytes& data) {
    const bool written = write_all(file_.get(), data.data(), data.size());
    const bool synced = written && ::fdatasync(file_.get()) == 0;
    return file_.close() && synced;
  }

  // Puts the closed file in `target`'s place, replacing what was there in one step.
  bool rename_to(const std::filesystem::path& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) return false;
    path_.clear();
    return true;
  }

 private:
  std::filesystem::path path_;
  FileDescriptor file_;
};

// One name in a directory: not empty, not "." or "..", no separator.
bool is_one_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string::npos;
}

}  // namespace

bool write_file(const std::filesystem::path& directory, const Text& name, const Bytes& data) {
  const std::string file_name = cp936_to_utf8(name);
  if (directory.empty() || !is_one_name(file_name)) return false;
  TemporaryFile file(directory);
  return file.valid() && file.write_and_close(data) && file.rename_to(directory / file_name);
}
