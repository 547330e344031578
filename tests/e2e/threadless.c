/* Loaded with LD_PRELOAD into the program under test: the threads the program asks for
   are refused, as a system that has none left to give refuses them (EAGAIN). With
   TAVRO_THREADLESS_ONCE naming a file, only while that file exists: the test lets the
   program start, then takes its threads away. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

typedef int (*create_fn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

static int refused(void) {
  const char* once = getenv("TAVRO_THREADLESS_ONCE");
  return once == NULL || access(once, F_OK) == 0;
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                   void* (*routine)(void*), void* argument) {
  if (refused()) return EAGAIN;
  const create_fn create = (create_fn)dlsym(RTLD_NEXT, "pthread_create");
  return create == NULL ? EAGAIN : create(thread, attributes, routine, argument);
}
