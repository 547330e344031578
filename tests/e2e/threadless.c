/* Loaded with LD_PRELOAD into the program under test: every thread the program asks for
   is refused, as a system that has none left to give refuses it (EAGAIN). */
#include <errno.h>
#include <pthread.h>

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                   void* (*routine)(void*), void* argument) {
  (void)thread;
  (void)attributes;
  (void)routine;
  (void)argument;
  return EAGAIN;
}
