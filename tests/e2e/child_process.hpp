// Child processes for end-to-end tests: started with extra environment variables and
// their standard error in a file; ended and reaped if still running at destruction, and
// killed when the test program dies first.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

class ChildProcess {
 public:
  // Starts argv[0] (a path) with the environment of this process plus `environment`
  // ("NAME=value" each); standard error goes to `stderr_path`, standard output too.
  // `extra_fd`, when not -1, is passed on as descriptor 3.
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
               const std::string& stderr_path, int extra_fd = -1);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // The exit status once the process has ended within `timeout`; -1 after a signal;
  // nullopt when it is still running.
  std::optional<int> wait(std::chrono::milliseconds timeout);

 private:
  int pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
};

// An X server of its own (Xvfb on a free display, 1024 x 768), for as long as it lives.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const std::string& log_path);
  // ":N"; empty when the server could not be started.
  const std::string& name() const { return name_; }

 private:
  std::optional<ChildProcess> server_;
  std::string name_;
};
