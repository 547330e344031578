#include "tests/support/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>
#include <utility>

extern char** environ;

namespace test_support {

namespace {

using namespace std::chrono_literals;

// A file descriptor of this process, closed when it goes out of scope.
class Fd {
public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  ~Fd() { reset(); }

  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

private:
  int fd_ = -1;
};

// A pipe whose two ends are closed on exec; false when it couldn't be made.
bool open_pipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end = Fd(fds[0]);
  write_end = Fd(fds[1]);
  return true;
}

// A pseudo-terminal: the controlling side to read, the terminal side for the child; both
// closed on exec. False when none could be had.
bool open_terminal(Fd& controller, Fd& terminal) {
  int sides[2];
  if (::openpty(&sides[0], &sides[1], nullptr, nullptr, nullptr) != 0) return false;
  controller = Fd(sides[0]);
  terminal = Fd(sides[1]);
  return ::fcntl(sides[0], F_SETFD, FD_CLOEXEC) == 0 && ::fcntl(sides[1], F_SETFD, FD_CLOEXEC) == 0;
}

// Reads what `fd` offers within `limit` into `out`; false at the end of the stream, on
// time-out, or without a stream.
bool read_some(int fd, std::string& out, std::chrono::milliseconds limit) {
  if (fd < 0) return false;
  pollfd entry{fd, POLLIN, 0};
  if (::poll(&entry, 1, static_cast<int>(limit.count())) <= 0) return false;
  char buffer[4096];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n <= 0) return false;
  out.append(buffer, static_cast<std::size_t>(n));
  return true;
}

std::vector<char*> pointers(std::vector<std::string>& words) {
  std::vector<char*> result;
  for (std::string& word : words) result.push_back(word.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const ChildOptions& options) {
  // All the child needs is made here: after the fork it may only call what is safe in the
  // copy of a process with threads.
  std::vector<std::string> words = {program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environment(options.environment);
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view name = std::string_view(*entry).substr(0, std::strcspn(*entry, "="));
    if (std::find(options.unset.begin(), options.unset.end(), name) == options.unset.end())
      environment.emplace_back(*entry);
  }
  const std::vector<char*> argv = pointers(words);
  const std::vector<char*> envp = pointers(environment);

  const std::string input_path = options.input_path.empty() ? "/dev/null" : options.input_path;
  const Fd input(::open(input_path.c_str(), O_RDONLY | O_CLOEXEC));
  Fd out_read, out_write, err_read, err_write;
  if (options.output_path.empty()) {
    if (!(options.output_on_terminal ? open_terminal(out_read, out_write)
                                     : open_pipe(out_read, out_write)))
      return;
    if (!(options.errors_on_terminal ? open_terminal(err_read, err_write)
                                     : open_pipe(err_read, err_write)))
      return;
  } else {
    out_write = Fd(::open(options.output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                          0644));
  }
  const int output = out_write.get();
  const int errors = options.output_path.empty() ? err_write.get() : output;
  // The child writes the errno of a failed exec here; the end is kept above descriptor 3.
  Fd failed_read, failed_write;
  if (input.get() < 0 || output < 0 || !open_pipe(failed_read, failed_write)) return;
  failed_write = Fd(::fcntl(failed_write.get(), F_DUPFD_CLOEXEC, 4));
  if (failed_write.get() < 0) return;

  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return;
  if (pid == 0) {
    // The child: dies with the test, whatever ends it, so no program outlives a failed run.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    ::dup2(input.get(), 0);
    ::dup2(output, 1);
    ::dup2(errors, 2);
    if (options.extra_fd == 3) {
      ::fcntl(3, F_SETFD, 0);
    } else if (options.extra_fd != -1) {
      ::dup2(options.extra_fd, 3);
    }
    ::execve(argv[0], argv.data(), envp.data());
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(failed_write.get(), &error, sizeof error);
    ::_exit(127);
  }

  // The pipe ends at the exec; a failed one sends its errno first.
  failed_write.reset();
  int error = 0;
  pollfd entry{failed_read.get(), POLLIN, 0};
  if (::poll(&entry, 1, 10000) == 1 && ::read(failed_read.get(), &error, sizeof error) > 0) {
    ::waitpid(pid, nullptr, 0);
    return;
  }
  pid_ = pid;
  stdout_ = out_read.release();
  stderr_ = err_read.release();
}

ChildProcess::~ChildProcess() {
  if (running()) {
    ::kill(pid_, SIGTERM);  // lets it clean up, as an X server removes its lock file
    if (!wait(3s)) {
      ::kill(pid_, SIGKILL);
      wait(5s);
    }
  }
  if (stdout_ >= 0) ::close(stdout_);
  if (stderr_ >= 0) ::close(stderr_);
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !read_some(stdout_, pending_, left)) return std::nullopt;
  }
}

std::optional<std::string> ChildProcess::read_output(std::chrono::milliseconds limit) {
  if (pending_.empty() && !read_some(stdout_, pending_, limit)) return std::nullopt;
  return std::exchange(pending_, std::string());
}

void ChildProcess::close_output() {
  if (stdout_ >= 0) ::close(stdout_);
  stdout_ = -1;
}

void ChildProcess::send_signal(int signal) const {
  if (running()) ::kill(pid_, signal);
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (running()) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(10ms);
  }
  return status_;
}

std::string ChildProcess::read_stderr() {
  std::string all;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline && read_some(stderr_, all, 1s)) {
  }
  return all;
}

}  // namespace test_support
