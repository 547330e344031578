// The system's TCP table, as Linux writes it (/proc/net/tcp; under Wine the same file
// through drive Z:).
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace test_support {

// Whether the table at `table_path` holds a socket in state SYN-SENT towards `port`: a
// connection to it still being opened. False when the table can't be read.
inline bool connect_pending_towards(const std::string& table_path, int port) {
  std::ifstream table(table_path);
  char remote_port[8];
  std::snprintf(remote_port, sizeof remote_port, ":%04X", port);
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (remote.ends_with(remote_port) && state == "02") return true;
  }
  return false;
}

}  // namespace test_support
