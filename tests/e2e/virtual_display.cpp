/*
 * Starts Xvfb with -displayfd naming the pipe's write end, handed to the child as its extra
 * descriptor, and reads back the display number Xvfb reports, so name() is ":N" only once the
 * server accepts clients.
 */
#include "tests/e2e/virtual_display.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <vector>

VirtualDisplay::VirtualDisplay(const std::string& log_path) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return;
  test_support::ChildOptions options;
  options.output_path = log_path;
  options.extra_fd = pipe_fds[1];
  server_.emplace("/usr/bin/Xvfb",
                  std::vector<std::string>{"-displayfd", "3", "-screen", "0", "1024x768x24",
                                           "-nolisten", "tcp"},
                  options);
  ::close(pipe_fds[1]);
  // Xvfb writes its display number and a line break once it accepts clients.
  std::string number;
  pollfd ready{pipe_fds[0], POLLIN, 0};
  char c = 0;
  // Each byte waits at most 10 seconds; a timeout, end of file or read error ends the loop and
  // keeps whatever digits arrived.
  while (::poll(&ready, 1, 10000) == 1 && ::read(pipe_fds[0], &c, 1) == 1 && c != '\n') {
    number += c;
  }
  ::close(pipe_fds[0]);
  if (!number.empty()) name_ = ":" + number;
}
