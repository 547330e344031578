/*
 * Starts a program with fork and execve, its standard input on /dev/null and both output streams
 * in one log file. The destructor sends a still-running child SIGTERM, waits up to three seconds,
 * then kills and reaps it. wait polls waitpid every 20 ms until a deadline and keeps the status
 * once reaped. VirtualDisplay runs Xvfb through ChildProcess with a pipe's write end as descriptor
 * 3, then reads the display number Xvfb writes there.
 */
#include "tests/e2e/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& environment,
                           const std::string& stderr_path, int extra_fd) {
  // The given entries come ahead of the inherited ones; the char pointers point into argv and
  // env_strings, so both must outlive execve.
  std::vector<std::string> env_strings(environment);
  for (char** entry = environ; *entry != nullptr; ++entry) env_strings.emplace_back(*entry);
  std::vector<char*> args, env;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  for (std::string& entry : env_strings) env.push_back(entry.data());
  env.push_back(nullptr);

  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) {
    pid_ = pid;  // -1 when the fork failed
    return;
  }
  // The child: dies with the test, whatever ends it, so no program outlives a failed run.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The parent may have died before prctl ran, when no signal would come; the pid saved before
  // fork tells that case apart.
  if (::getppid() != parent) ::_exit(127);
  const int err = ::open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int in = ::open("/dev/null", O_RDONLY);
  if (err < 0 || in < 0) ::_exit(127);
  ::dup2(in, 0);
  ::dup2(err, 1);
  ::dup2(err, 2);
  if (extra_fd != -1) ::dup2(extra_fd, 3);
  ::execve(args[0], args.data(), env.data());
  ::_exit(127);
}

ChildProcess::~ChildProcess() {
  if (pid_ <= 0 || reaped_) return;
  ::kill(pid_, SIGTERM);  // lets an X server remove its lock file
  if (wait(std::chrono::seconds(3))) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!reaped_) {
    // WNOHANG lets the loop check its deadline; reaped_ keeps a second call from waiting on a pid
    // already collected.
    if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
      reaped_ = true;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

VirtualDisplay::VirtualDisplay(const std::string& log_path) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return;
  server_.emplace(std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0",
                                           "1024x768x24", "-nolisten", "tcp"},
                  std::vector<std::string>{}, log_path, pipe_fds[1]);
  ::close(pipe_fds[1]);
  // Xvfb writes its display number and a line break once it accepts clients.
  std::string number;
  pollfd ready{pipe_fds[0], POLLIN, 0};
  char c = 0;
  // With the parent's write end closed, an Xvfb that dies ends the read at end-of-file instead of
  // waiting; each byte may wait up to 10 s.
  while (::poll(&ready, 1, 10000) == 1 && ::read(pipe_fds[0], &c, 1) == 1 && c != '\n') {
    number += c;
  }
  ::close(pipe_fds[0]);
  if (!number.empty()) name_ = ":" + number;
}
