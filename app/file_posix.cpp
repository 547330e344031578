// write_file on POSIX. Paths arrive in code page 936 with "\" as the separator, as the
// handlers build them; here they become UTF-8 with "/".
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "app/system.hpp"
#include "text/utf16.hpp"

namespace {

// Closes its descriptor when it goes out of scope, unless close() took it already.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

// The path in UTF-8, a backslash at a character start taken as the separator (a trail
// byte 0x5C stays with its character).
std::string native_path(const Text& path) {
  return cp936_to_utf8(replace_subtext(path, "\\", "/"));
}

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

}  // namespace

bool write_file(const Text& path, const Bytes& data) {
  if (path.empty()) return false;
  FileDescriptor file(::open(native_path(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!file.valid()) return false;
  const bool written = write_all(file.get(), data.data(), data.size());
  return file.close() && written;
}
