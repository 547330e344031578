// start_thread on Linux: a detached std::thread over the POSIX threads.
#include <system_error>
#include <thread>

#include "app/system/thread.hpp"

bool start_thread(void (*routine)()) {
  try {
    std::thread(routine).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}
