// seed_random and random_int over the standard library, for both builds: the seed is the
// steady clock's count of milliseconds, the system's millisecond tick.
#include <chrono>
#include <mutex>
#include <random>

#include "app/system/random.hpp"

namespace {

std::mutex g_random_lock;
std::minstd_rand g_random;

}  // namespace

void seed_random() {
  using namespace std::chrono;
  const auto ticks = duration_cast<milliseconds>(steady_clock::now().time_since_epoch());
  std::lock_guard lock(g_random_lock);
  g_random.seed(static_cast<std::minstd_rand::result_type>(ticks.count()));
}

int random_int(int low, int high) {
  if (high <= low) return low;
  const unsigned long long span = static_cast<unsigned long long>(high) - low + 1;
  std::lock_guard lock(g_random_lock);
  return static_cast<int>(low + static_cast<long long>(g_random() % span));
}
