// Threads for start_thread that are kept, counted and joined.
#include "tests/support/joined_threads.hpp"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "app/system/thread.hpp"

namespace {

std::mutex g_lock;
std::vector<std::thread> g_threads;  // under g_lock
// Atomic so that all_returned can read it without taking g_lock.
std::atomic<int> g_running = 0;

}  // namespace

bool start_thread(void (*routine)()) {
  std::lock_guard lock(g_lock);
  // Counted before the thread exists, so all_returned never reports zero for a routine that has
  // started but not yet run.
  ++g_running;
  g_threads.emplace_back([routine] {
    routine();
    --g_running;
  });
  return true;
}

namespace joined_threads {

bool all_returned() { return g_running.load() == 0; }

void join_all() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(g_lock);
    // Joining outside the lock lets a running routine still call start_thread; threads added after
    // the swap wait for a later join_all.
    threads.swap(g_threads);
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace joined_threads
