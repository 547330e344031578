// Hands a value that a worker changes often (a download's progress) to the window's thread
// a few times a second at most, without making the worker wait for that thread.
//
// The worker offers every value; the pacer keeps the latest. The first offer after a quiet
// spell (and an urgent one: a download's start or end) asks the caller to wake the window's
// thread; that thread then takes the latest on the wake and on each tick of a timer of
// kProgressInterval it runs meanwhile, and stops the timer at the first tick that finds
// nothing new. So the window shows at most one value a tick, plus the wakes and the urgent
// values (each shown, in order), and the worker's cost is a lock and a copy.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

inline constexpr std::chrono::milliseconds kProgressInterval{200};

// The first and last values of a download (done 0, or done at or past total): the window's
// bar and the taskbar show them at once, not at the next tick.
constexpr bool progress_urgent(int done, int total) { return done == 0 || done >= total; }

template <class Value>
class ProgressPacer {
 public:
  // Any thread: changes the latest value by `change(Value&)`. True when the caller must wake
  // the window's thread now: it isn't ticking, or the change is `urgent`. An urgent value is
  // kept until taken, so a download's start shows even when its end follows at once.
  template <class Change>
  bool update(const Change& change, bool urgent) {
    std::lock_guard lock(mutex_);
    change(latest_);
    ++changes_;
    fresh_ = true;
    if (urgent) {
      if (urgent_.size() == kUrgentKept) urgent_.pop_front();  // a window's thread that lags
      urgent_.push_back({latest_, changes_});
    }
    if (ticking_ && !urgent) return false;
    ticking_ = true;
    return true;
  }

  // The window's thread, on a wake or a tick: the oldest urgent value not taken yet, else
  // the latest value when it changed since the last take (the caller shows it and keeps
  // its timer running); nullopt when there is neither (the caller stops its timer until
  // the next wake).
  std::optional<Value> take() {
    std::lock_guard lock(mutex_);
    if (!urgent_.empty()) {
      const Urgent first = urgent_.front();
      urgent_.pop_front();
      if (first.change == changes_) fresh_ = false;  // it is the latest too
      return first.value;
    }
    if (!fresh_) {
      ticking_ = false;
      return std::nullopt;
    }
    fresh_ = false;
    return latest_;
  }

 private:
  struct Urgent {
    Value value;
    unsigned long long change;  // the number of the change that made it
  };
  static constexpr std::size_t kUrgentKept = 8;

  std::mutex mutex_;
  Value latest_{};
  unsigned long long changes_ = 0;
  bool fresh_ = false;
  bool ticking_ = false;
  std::deque<Urgent> urgent_;
};

// A download's progress as the window shows it.
struct ShownProgress {
  int done = 0;
  int total = 0;
  long long bytes = 0;
  // The first and last values of a download, shown at once.
  bool urgent() const { return progress_urgent(done, total); }
};
