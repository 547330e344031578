// start_thread over std::thread, which the POSIX threads carry.
#include <system_error>
#include <thread>

#include "app/window.hpp"

bool start_thread(void (*routine)()) {
  try {
    std::thread(routine).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}
