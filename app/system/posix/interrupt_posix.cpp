// Interrupts on POSIX: SIGINT and SIGTERM are blocked in every thread and taken by one
// thread of their own with sigwait, so the handler may lock and write as any code does.
#include <pthread.h>
#include <signal.h>

#include <system_error>
#include <thread>

#include "app/system/interrupt.hpp"

bool handle_interrupts(void (*handler)(int status)) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Threads started later inherit the mask: none of them takes the signals.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  try {
    std::thread([signals, handler] {
      int signal = 0;
      while (sigwait(&signals, &signal) != 0) {
      }
      handler(128 + signal);
    }).detach();
    return true;
  } catch (const std::system_error&) {
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);  // nobody would take them
    return false;
  }
}
