// A child process with its stdout and stderr on pipes, for testing the service executable.
// The destructor kills and reaps a child still running.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace service_test {

class ChildProcess {
public:
  // Starts `program` with `arguments`; running() is false when it couldn't start.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool running() const { return pid_ > 0 && !status_; }

  // The next line of stdout without its line feed; nullopt at its end or after `limit`.
  std::optional<std::string> read_line(std::chrono::milliseconds limit);

  void send_signal(int signal) const;

  // The wait status once the child has ended, polling up to `limit`; nullopt if still running.
  std::optional<int> wait(std::chrono::milliseconds limit);

  // All of stderr; call after the child has ended.
  std::string read_stderr();

private:
  pid_t pid_ = -1;
  int stdout_ = -1;
  int stderr_ = -1;
  std::string pending_;  // stdout read beyond the last line handed out
  std::optional<int> status_;
};

}  // namespace service_test
