// Bytes handed from one thread to another through a bounded queue, so that the work done
// on them (converting a download) runs beside the work that brings them (fetching the
// next segment) rather than after it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

class ByteRelay {
 public:
  // Takes each piece in order with `take`, on a thread of its own; `take` returns false to
  // refuse that piece and every later one. Marks given between pieces go, in their place,
  // to `take_mark` (which may refuse as `take` does). At most `limit` bytes wait at once (one
  // piece more, when a single piece is larger). When the system gives no thread, pieces
  // and marks are taken at once, on the giver's thread.
  ByteRelay(std::function<bool(std::string_view)> take, std::size_t limit,
            std::function<bool(int)> take_mark = {});
  // Ends as finish() does.
  ~ByteRelay();
  ByteRelay(const ByteRelay&) = delete;
  ByteRelay& operator=(const ByteRelay&) = delete;

  // Queues a copy of `piece`, waiting while the queue is full; false once a take refused.
  bool give(std::string_view piece);
  // Queues `mark` after the pieces given so far; false once a take refused.
  bool give_mark(int mark);
  // Waits until every piece given was taken or refused and the thread has ended; whether
  // they were all taken. Call before reading what `take` changed.
  bool finish();

 private:
  struct Item {
    std::string piece;
    std::optional<int> mark;
  };
  bool queue(Item item);
  bool take_item(const Item& item);
  void run();

  std::function<bool(std::string_view)> take_;
  std::function<bool(int)> take_mark_;
  std::size_t limit_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Item> items_;
  std::size_t waiting_ = 0;  // bytes in items_
  bool ended_ = false;       // no more pieces will be given
  bool refused_ = false;
  std::thread thread_;
};
