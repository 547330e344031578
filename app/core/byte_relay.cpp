#include "app/core/byte_relay.hpp"

#include <system_error>
#include <utility>

ByteRelay::ByteRelay(std::function<bool(std::string_view)> take, std::size_t limit)
    : take_(std::move(take)), limit_(limit) {
  try {
    thread_ = std::thread(&ByteRelay::run, this);
  } catch (const std::system_error&) {
    // No thread: give() takes each piece itself.
  }
}

ByteRelay::~ByteRelay() { finish(); }

bool ByteRelay::give(std::string_view piece) {
  if (!thread_.joinable()) {
    refused_ = refused_ || !take_(piece);
    return !refused_;
  }
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return refused_ || waiting_ == 0 || waiting_ + piece.size() <= limit_; });
  if (refused_) return false;
  pieces_.emplace_back(piece);
  waiting_ += piece.size();
  changed_.notify_all();
  return true;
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
    std::string piece;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return !pieces_.empty() || ended_; });
      if (pieces_.empty()) return;
      piece = std::move(pieces_.front());
      pieces_.pop_front();
    }
    const bool taken = take_(piece);
    std::lock_guard lock(mutex_);
    waiting_ -= piece.size();
    if (!taken) {
      refused_ = true;
      pieces_.clear();
      waiting_ = 0;
    }
    changed_.notify_all();
    if (!taken) return;
  }
}
