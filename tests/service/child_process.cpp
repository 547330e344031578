/*
 * Starts a program with posix_spawn, its stdout and stderr on pipes, and gives tests lines of
 * stdout within time limits, a polled wait for its exit, and all of stderr once it ends. read_line
 * keeps bytes past the last line feed in pending_ for the next call. wait stores the exit status,
 * which makes running() false, so the destructor and send_signal leave a reaped child alone.
 */
#include "tests/service/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace service_test {

namespace {

// Reads what `fd` offers within `limit` into `out`; false at the end of the stream or time-out.
bool read_some(int fd, std::string& out, std::chrono::milliseconds limit) {
  pollfd entry{fd, POLLIN, 0};
  // poll returns 0 on time-out and a negative value on error; both end the read.
  if (::poll(&entry, 1, static_cast<int>(limit.count())) <= 0) return false;
  char buffer[4096];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  // read returns 0 once every write end is closed, at the end of the stream.
  if (n <= 0) return false;
  out.append(buffer, static_cast<std::size_t>(n));
  return true;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments) {
  int out_pipe[2];
  int err_pipe[2];
  // O_CLOEXEC keeps the pipe ends out of the child; the dup2 onto 1 and 2 gives it copies without
  // the flag. On failure pid_ stays -1, so running() is false.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return;
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);

  std::vector<std::string> words = {program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into `words`, which lives until after posix_spawn.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // posix_spawn doesn't search PATH, so `program` must be a path.
  if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
    pid_ = -1;
  }
  // The parent then closes its write ends, so reads see the end of the stream once the child's
  // copies are closed; the read ends are kept even when spawning failed.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  stdout_ = out_pipe[0];
  stderr_ = err_pipe[0];
}

ChildProcess::~ChildProcess() {
  if (running()) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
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
    // The wait left is recomputed from the deadline each pass, so many small reads still stop at
    // `limit`; a last line with no line feed is never returned.
    if (left.count() <= 0 || !read_some(stdout_, pending_, left)) return std::nullopt;
  }
}

void ChildProcess::send_signal(int signal) const {
  // Only an unreaped child is signalled, since a reaped pid could belong to another process.
  if (running()) ::kill(pid_, signal);
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (running()) {
    int status = 0;
    // WNOHANG checks without blocking; the loop polls every 10 ms until the deadline.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Once stored, status_ is returned by every later call.
  return status_;
}

std::string ChildProcess::read_stderr() {
  std::string all;
  // Reads until the end of the stream, or until a second passes with nothing.
  while (read_some(stderr_, all, std::chrono::milliseconds(1000))) {
  }
  return all;
}

}  // namespace service_test
