// Blocking calls on a thread of their own: a call is made there and waited for; abandoned,
// the wait ends with the call still blocked, which then ends by itself and lets go of
// what it owns.
#include "web/call_thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "tests/support/patience.hpp"

namespace {

using test_support::kPatience;

// A gate a call blocks at until it is opened (at the latest when the gate is dropped, so
// that no call stays blocked past its test).
class Gate {
 public:
  ~Gate() { open(); }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  void pass() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// Waits, for up to the patience, until `done` says so.
template <class Done>
bool wait_until(Done done) {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(CallThread, RunsEachCallOnItsThreadAndWaitsForIt) {
  CallThread calls([] { return false; });
  const auto here = std::this_thread::get_id();
  for (int i = 0; i < 3; ++i) {
    auto where = std::make_shared<std::thread::id>(here);
    bool left = false;
    EXPECT_TRUE(calls.run([where] { *where = std::this_thread::get_id(); }, [&] { left = true; }));
    EXPECT_NE(*where, here) << "call " << i << " was made on the caller's thread";
    EXPECT_FALSE(left);
  }
  EXPECT_FALSE(calls.abandoned());
}

// The call blocks until the end of the test; once abandon says so, the wait ends, `leave`
// having run on the caller's thread, and every later call is refused. The caller goes
// while the call is blocked; the call, let through at last, lets go of what it owns.
TEST(CallThread, AnAbandonedCallIsLeftRunningAndEndsByItself) {
  auto gate = std::make_shared<Gate>();
  auto owned = std::make_shared<int>(0);
  const std::weak_ptr<int> watched = owned;
  std::atomic<bool> started = false;
  std::atomic<bool> gone = false;  // the caller has returned and dropped its CallThread
  // A caller held up by the call (a wait, or a drop, that the abandon did not end) is let
  // go by opening the gate after the patience.
  bool held_up = false;
  std::thread net([&] {
    held_up = !wait_until([&] { return gone.load(); });
    if (held_up) gate->open();
  });
  std::thread::id left_on;
  bool made = true;
  {
    CallThread calls([&] { return started.load(); });
    made = calls.run(
        [gate, owned = std::move(owned), &started] {
          started = true;
          gate->pass();
        },
        [&] { left_on = std::this_thread::get_id(); });
    EXPECT_EQ(left_on, std::this_thread::get_id()) << "leave did not run on the caller's thread";
    EXPECT_TRUE(calls.abandoned());
    EXPECT_FALSE(watched.expired()) << "the call was not running when it was left";
    bool later = false;
    EXPECT_FALSE(calls.run([&] { later = true; }, [] {}));
    EXPECT_FALSE(later) << "a call was made after the abandon";
  }
  gone = true;
  net.join();
  EXPECT_FALSE(made) << "the wait for the call was not ended by the abandon";
  EXPECT_FALSE(held_up) << "the caller was held up by the call until the gate was opened";
  gate->open();
  EXPECT_TRUE(wait_until([&] { return watched.expired(); }))
      << "the left call had not let go of what it owns " << kPatience.count()
      << " minutes after it was let through";
}

// Abandoned before a call: none is made, nothing is left.
TEST(CallThread, AnAbandonBeforeTheCallMakesNone) {
  CallThread calls([] { return true; });
  bool made = false;
  bool left = false;
  EXPECT_FALSE(calls.run([&] { made = true; }, [&] { left = true; }));
  EXPECT_FALSE(made);
  EXPECT_FALSE(left);
  EXPECT_TRUE(calls.abandoned());
}

}  // namespace
