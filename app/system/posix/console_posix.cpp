// The command line's streams on POSIX: bytes in and out as they are, UTF-8 by convention;
// SIGPIPE ignored from the first write on.
#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "app/system/console.hpp"
#include "app/system/file_primitives.hpp"
#include "app/system/posix/descriptor_posix.hpp"

namespace {

// A write to a pipe whose reader has gone fails with EPIPE, which the writer reports, instead
// of ending the process with SIGPIPE.
void ignore_broken_pipe_signal() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

int descriptor(Stream stream) { return stream == Stream::output ? STDOUT_FILENO : STDERR_FILENO; }

// The rest of `fd`; nullopt with errno set when it can't be read.
std::optional<std::string> read_all(int fd) {
  std::string text;
  if (const file_primitives::Error error = file_primitives::read_rest(fd, text)) {
    errno = static_cast<int>(error);
    return std::nullopt;
  }
  return text;
}

}  // namespace

void attach_parent_console() {}

std::vector<std::string> command_line_words(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::string error_text(const std::error_code& error) { return error.message(); }

// The bytes as they are: POSIX paths are bytes.
std::filesystem::path path_from_utf8(const std::string& utf8) { return utf8; }

bool is_terminal(Stream stream) { return ::isatty(descriptor(stream)) == 1; }

Written write_text(Stream stream, std::string_view utf8) { return write_bytes(stream, utf8); }

Written write_bytes(Stream stream, std::string_view bytes) {
  ignore_broken_pipe_signal();
  while (!bytes.empty()) {
    const ssize_t n = ::write(descriptor(stream), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EPIPE) return Written::closed;
    if (n <= 0) return Written::refused;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return Written::all;
}

// A pipe's writing end polls as an error once its last reader has closed it.
bool reader_gone(Stream stream) {
  pollfd p{descriptor(stream), 0, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLERR) != 0;
}

std::optional<std::string> read_text_file(const std::string& path, std::error_code& error) {
  const UniqueDescriptor file(path == "-" ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  const std::optional<std::string> text =
      path == "-" ? read_all(STDIN_FILENO) : file.get() >= 0 ? read_all(file.get()) : std::nullopt;
  error = text ? std::error_code() : std::error_code(errno, std::generic_category());
  return text;
}
