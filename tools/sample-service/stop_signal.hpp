// A one-way flag that tells every handler and connection the service is stopping.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace sample_service {

class StopSignal {
public:
  // Raises the flag and wakes every waiter; later calls do nothing more.
  void raise() {
    {
      std::lock_guard lock(mutex_);
      raised_ = true;
    }
    changed_.notify_all();
  }

  bool raised() const { return raised_; }

  // Waits up to `limit`; true when the flag was raised before or meanwhile.
  template <class Rep, class Period>
  bool wait_for(std::chrono::duration<Rep, Period> limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return raised_.load(); });
  }

private:
  std::atomic<bool> raised_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
};

}  // namespace sample_service
