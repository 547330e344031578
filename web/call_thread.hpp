// Blocking calls made one at a time on a thread of their own, so that their caller stops
// waiting for one the moment it is abandoned. The WinINet exchange makes its calls here:
// closing a request's handle from another thread ends a blocked call on Windows, but not
// under every WinINet (Wine's holds the request until its own time-out), so the caller
// does not wait for that: it leaves the call running and goes. A call therefore touches
// only what it owns or shares by shared_ptr, never its caller's buffers or members: it may
// still run when they are gone.
#pragma once

#include <functional>
#include <memory>
#include <thread>

class CallThread {
 public:
  // `abandon` is asked before each call and every 100 ms while one runs.
  explicit CallThread(std::function<bool()> abandon);
  // Ends the thread and waits for it, unless a call was left running: then the thread ends
  // by itself once that call returns.
  ~CallThread();
  CallThread(const CallThread&) = delete;
  CallThread& operator=(const CallThread&) = delete;

  // Runs `call` on the thread and waits until it returns: true. False once abandoned:
  // then no call is made, or the one under way is left running and `leave` is run here
  // first (to end it where closing its handle can, and to hand it what it must close).
  bool run(std::function<void()> call, const std::function<void()>& leave);
  bool abandoned() const { return abandoned_; }

 private:
  struct Shared;
  static void serve(std::shared_ptr<Shared> shared);

  std::function<bool()> abandon_;
  std::shared_ptr<Shared> shared_;
  bool abandoned_ = false;
  bool left_ = false;  // a call was left running
  std::thread thread_;  // last: started once everything it uses is made
};
