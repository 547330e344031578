#include "web/call_thread.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace {

constexpr auto kAskEvery = std::chrono::milliseconds(100);
// How long a side that waits for the other looks before it sleeps: a read that finds its
// bytes there is handed over and back without either side sleeping (waking one costs far
// more, under Wine above all).
constexpr auto kLookFor = std::chrono::microseconds(200);

// Whether `done` says so within kLookFor, yielding in between.
template <class Done>
bool look(Done done) {
  const auto end = std::chrono::steady_clock::now() + kLookFor;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
}

}  // namespace

// What the caller and the thread share; the thread keeps it alive as long as it runs.
struct CallThread::Shared {
  std::mutex mutex;
  std::condition_variable changed;
  std::function<void()> call;    // posted and not yet taken
  std::atomic<bool> posted = false;  // whether `call` holds one; read without the lock
  std::atomic<bool> busy = false;    // a call is posted or running; read without the lock
  bool ending = false;         // no more calls: the thread ends once idle
};

CallThread::CallThread(std::function<bool()> abandon)
    : abandon_(std::move(abandon)), shared_(std::make_shared<Shared>()),
      thread_(&CallThread::serve, shared_) {}

CallThread::~CallThread() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->ending = true;
  }
  shared_->changed.notify_all();
  if (left_) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void CallThread::serve(std::shared_ptr<Shared> shared) {
  for (;;) {
    look([&] { return shared->posted.load(); });
    std::unique_lock lock(shared->mutex);
    shared->changed.wait(lock, [&] { return shared->call || shared->ending; });
    if (!shared->call) return;
    std::function<void()> call = std::move(shared->call);
    shared->call = nullptr;
    shared->posted = false;
    lock.unlock();
    call();
    call = nullptr;  // what it owns goes here, on this thread
    lock.lock();
    shared->busy = false;
    shared->changed.notify_all();
  }
}

bool CallThread::run(std::function<void()> call, const std::function<void()>& leave) {
  if (abandoned_ || (abandoned_ = abandon_())) return false;
  std::unique_lock lock(shared_->mutex);
  shared_->call = std::move(call);
  shared_->posted = true;
  shared_->busy = true;
  shared_->changed.notify_all();
  lock.unlock();
  // Seeing busy cleared also sees what the call wrote before it.
  if (look([&] { return !shared_->busy.load(); })) return true;
  lock.lock();
  for (;;) {
    if (shared_->changed.wait_for(lock, kAskEvery, [&] { return !shared_->busy; })) return true;
    lock.unlock();  // the caller's question is asked without the thread's lock
    const bool abandon = abandon_();
    lock.lock();
    if (abandon) break;
  }
  lock.unlock();
  abandoned_ = left_ = true;
  leave();
  return false;
}
