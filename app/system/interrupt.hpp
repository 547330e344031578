// Ctrl+C at the command line. Implemented by interrupt_posix.cpp and interrupt_win32.cpp.
#pragma once

// From now on an interrupt no longer ends the process at once: it calls `handler` on a
// thread of its own with the status to end with, 128 + the signal's number (SIGINT:
// 130, SIGTERM: 143; the console's Ctrl+C or Ctrl+Break on Windows: 130). Call it
// before starting any thread.
// False when the system could not give what that takes (a thread of its own on POSIX):
// interrupts then end the process as before.
[[nodiscard]] bool handle_interrupts(void (*handler)(int status));
