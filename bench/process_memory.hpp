// The process's own memory figures, read from /proc (Linux only, like the benchmarks).
#pragma once

#include <fstream>
#include <string>

// Kibibytes of a "Name:   123 kB" line of /proc/self/status (VmRSS, VmHWM, ...); -1 when
// the line is missing.
inline long status_kib(const std::string& name) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
  }
  return -1;
}

// Starts VmHWM afresh from the current resident size.
inline void reset_high_water_mark() { std::ofstream("/proc/self/clear_refs") << "5"; }
