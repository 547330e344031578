// Interrupts on Windows: the console's Ctrl+C and Ctrl+Break. The system already calls a
// console control handler on a thread of its own.
#include <windows.h>

#include "app/system/interrupt.hpp"

namespace {

constexpr int kInterruptedStatus = 130;  // as a POSIX shell reports SIGINT
void (*g_handler)(int status) = nullptr;

BOOL WINAPI on_console_control(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  g_handler(kInterruptedStatus);
  return TRUE;
}

}  // namespace

bool handle_interrupts(void (*handler)(int status)) {
  g_handler = handler;
  return SetConsoleCtrlHandler(on_console_control, TRUE) != 0;
}
