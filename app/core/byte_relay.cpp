/*
 * Runs a consumer thread over a queue guarded by mutex_ and woken through changed_. queue() blocks
 * givers while waiting_ bytes would pass limit_, and run() takes each item outside the lock. A
 * refusal sets refused_, empties the queue and fails every later give. finish() sets ended_ and
 * joins, and run() empties the queue before it ends.
 */
#include "app/core/byte_relay.hpp"

#include <system_error>
#include <utility>

ByteRelay::ByteRelay(std::function<bool(std::string_view)> take, std::size_t limit,
                     std::function<bool(int)> take_mark)
    : take_(std::move(take)), take_mark_(std::move(take_mark)), limit_(limit) {
  try {
    thread_ = std::thread(&ByteRelay::run, this);
  } catch (const std::system_error&) {
    // No thread: give() takes each piece itself.
  }
}

ByteRelay::~ByteRelay() { finish(); }

bool ByteRelay::give(std::string_view piece) { return queue({std::string(piece), std::nullopt}); }

bool ByteRelay::give_mark(int mark) { return queue({std::string(), mark}); }

bool ByteRelay::queue(Item item) {
  if (!thread_.joinable()) {
    // Without a thread a refusal stays in refused_, and the short-circuit means later items are
    // not taken at all.
    refused_ = refused_ || !take_item(item);
    return !refused_;
  }
  const std::size_t size = item.piece.size();
  std::unique_lock lock(mutex_);
  // An empty queue admits any piece, however large; for example, with a limit of 1 MiB a 3 MiB
  // piece goes in when nothing waits.
  changed_.wait(lock, [&] { return refused_ || waiting_ == 0 || waiting_ + size <= limit_; });
  if (refused_) return false;
  items_.push_back(std::move(item));
  waiting_ += size;
  changed_.notify_all();
  return true;
}

bool ByteRelay::take_item(const Item& item) {
  if (item.mark) return !take_mark_ || take_mark_(*item.mark);
  return take_(item.piece);
}

bool ByteRelay::finish() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  return !refused_;
}

void ByteRelay::run() {
  for (;;) {
    Item item;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return !items_.empty() || ended_; });
      if (items_.empty()) return;
      item = std::move(items_.front());
      items_.pop_front();
    }
    const bool taken = take_item(item);
    std::lock_guard lock(mutex_);
    waiting_ -= item.piece.size();
    if (!taken) {
      refused_ = true;
      items_.clear();
      waiting_ = 0;
    }
    changed_.notify_all();
    if (!taken) return;
  }
}
