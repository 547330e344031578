// An X server of its own for end-to-end tests (Xvfb on a free display, 1024 x 768), for as
// long as it lives.
#pragma once

#include <optional>
#include <string>

#include "tests/support/child_process.hpp"

class VirtualDisplay {
 public:
  explicit VirtualDisplay(const std::string& log_path);
  // ":N"; empty when the server could not be started.
  const std::string& name() const { return name_; }

 private:
  std::optional<test_support::ChildProcess> server_;
  std::string name_;
};
