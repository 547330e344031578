// A child process for tests: started with extra environment variables, its standard output
// and error on pipes (or a pseudo-terminal) to read or together in a file, and standard
// input /dev/null or a file. It is
// killed when the thread that started it dies first, and ended and reaped if still running
// at destruction; every wait is bounded.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct ChildOptions {
  // "NAME=value" each, added to this process's environment ahead of it.
  std::vector<std::string> environment;
  // Names of variables of this process's environment that the child does not get.
  std::vector<std::string> unset;
  // When not empty, standard output and error both go to this file instead of the pipes.
  std::string output_path;
  // When not -1, passed on as descriptor 3.
  int extra_fd = -1;
  // When not empty, standard input reads this file instead of /dev/null.
  std::string input_path;
  // Standard error on a pseudo-terminal instead of a pipe (read_stderr reads what the
  // terminal shows: its line feeds become "\r\n"); not together with output_path.
  bool errors_on_terminal = false;
  // Standard output on a pseudo-terminal instead of a pipe, as errors_on_terminal.
  bool output_on_terminal = false;
};

class ChildProcess {
public:
  // Starts `program` (a path) with `arguments`; running() is false when it couldn't start.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const ChildOptions& options = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Started and not yet seen to end.
  bool running() const { return pid_ > 0 && !status_; }

  // The next line of standard output without its line feed; nullopt at its end or after
  // `limit`.
  std::optional<std::string> read_line(std::chrono::milliseconds limit);

  // The bytes standard output offers next, whatever they are (those read past the last
  // line handed out first); nullopt at its end or after `limit`.
  std::optional<std::string> read_output(std::chrono::milliseconds limit);
  // Closes this end of standard output's pipe, as a reader that has had enough does.
  void close_output();

  void send_signal(int signal) const;

  // The wait status (WIFEXITED, WEXITSTATUS) once the child has ended, polling up to
  // `limit`; nullopt while it is still running, or when it never started.
  std::optional<int> wait(std::chrono::milliseconds limit);

  // All of standard error; call after the child has ended.
  std::string read_stderr();

private:
  pid_t pid_ = -1;
  int stdout_ = -1;
  int stderr_ = -1;
  std::string pending_;  // standard output read beyond the last line handed out
  std::optional<int> status_;
};

}  // namespace test_support
