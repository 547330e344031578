// start_thread on Windows: CreateThread, its handle dropped at once.
#include <windows.h>

#include "app/system/thread.hpp"
#include "app/system/win32/handle_win32.hpp"

namespace {

DWORD WINAPI run_routine(void* routine) {
  reinterpret_cast<void (*)()>(routine)();
  return 0;
}

}  // namespace

bool start_thread(void (*routine)()) {
  // Nobody waits for the thread.
  const UniqueHandle thread(CreateThread(nullptr, 0, run_routine,
                                         reinterpret_cast<void*>(routine), 0, nullptr));
  return thread != nullptr;
}
