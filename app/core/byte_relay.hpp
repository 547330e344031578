// Bytes handed from one thread to another through a bounded queue, so that the work done
// on them (converting a download) runs beside the work that brings them (fetching the
// next segment) rather than after it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

class ByteRelay {
 public:
  // Takes each piece in order with `take`, on a thread of its own; `take` returns false to
  // refuse that piece and every later one. At most `limit` bytes wait at once (one piece
  // more, when a single piece is larger). When the system gives no thread, pieces are
  // taken at once, on the giver's thread.
  ByteRelay(std::function<bool(std::string_view)> take, std::size_t limit);
  // Ends as finish() does.
  ~ByteRelay();
  ByteRelay(const ByteRelay&) = delete;
  ByteRelay& operator=(const ByteRelay&) = delete;

  // Queues a copy of `piece`, waiting while the queue is full; false once `take` refused.
  bool give(std::string_view piece);
  // Waits until every piece given was taken or refused and the thread has ended; whether
  // `take` took them all. Call before reading what `take` changed.
  bool finish();

 private:
  void run();

  std::function<bool(std::string_view)> take_;
  std::size_t limit_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> pieces_;
  std::size_t waiting_ = 0;  // bytes in pieces_
  bool ended_ = false;       // no more pieces will be given
  bool refused_ = false;
  std::thread thread_;
};
