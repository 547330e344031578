// The command line's streams on POSIX: bytes in and out as they are, UTF-8 by convention.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "app/console.hpp"
#include "app/descriptor_posix.hpp"

namespace {

// Every stream other than output goes to standard error.
int descriptor(Stream stream) { return stream == Stream::output ? STDOUT_FILENO : STDERR_FILENO; }

std::optional<std::string> read_all(int fd) {
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read cut short by a signal is tried again; end of input returns what was gathered, which
    // may be empty.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

void attach_parent_console() {}

std::vector<std::string> command_line_words(int argc, char** argv) {
  // Leaves out argv[0], the program's name, when there is one.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::string error_text(const std::error_code& error) { return error.message(); }

// The bytes as they are: POSIX paths are bytes.
std::filesystem::path path_from_utf8(const std::string& utf8) { return utf8; }

bool is_terminal(Stream stream) { return ::isatty(descriptor(stream)) == 1; }

bool write_text(Stream stream, std::string_view utf8) {
  while (!utf8.empty()) {
    const ssize_t n = ::write(descriptor(stream), utf8.data(), utf8.size());
    if (n < 0 && errno == EINTR) continue;
    // write() may take only part of the text, so the rest is written again; a write of nothing
    // counts as failure rather than being tried again.
    if (n <= 0) return false;
    utf8.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::optional<std::string> read_text_file(const std::string& path, std::error_code& error) {
  // "-" reads standard input and opens nothing; a failed open leaves the descriptor at -1, which
  // gives nullopt.
  const UniqueDescriptor file(path == "-" ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  const std::optional<std::string> text =
      path == "-" ? read_all(STDIN_FILENO) : file.get() >= 0 ? read_all(file.get()) : std::nullopt;
  // The reason comes from errno as the failed open or read left it; success clears it.
  error = text ? std::error_code() : std::error_code(errno, std::generic_category());
  return text;
}
