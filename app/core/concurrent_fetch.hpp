// The segments of one list fetched up to N at a time on threads of their own, each into a
// spool of its own (a PartFile in the download's directory), and handed out in list order.
// Memory stays flat whatever the segments' sizes: a segment that came early waits on disk,
// and no segment is taken further than N past the next one to be handed out.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/core/segment_fetch.hpp"
#include "app/system/part_file.hpp"
#include "text/text.hpp"

// A segment as fetched: whole or not; when whole, its bytes in `spool`.
struct FetchedSegment {
  bool whole = false;
  // The spool failed (could not be made or written: a full disk): the download stops, and
  // `reason` says why (the path and the system's message, UTF-8).
  bool broken = false;
  std::string reason = {};
  std::unique_ptr<PartFile> spool = {};  // null unless whole
};

class ConcurrentFetch {
 public:
  // Starts up to `workers` threads (at least one, unless the system gives none: started()
  // is then false and nothing is fetched), each fetching the next address not yet taken
  // under `rules` (told waits come from those threads; rules.stopping is asked as well as
  // stop()).
  ConcurrentFetch(const TextList& addresses, const std::filesystem::path& directory,
                  int workers, FetchRules rules);
  // Stops and waits for the threads; the spools not handed out go with them.
  ~ConcurrentFetch();
  ConcurrentFetch(const ConcurrentFetch&) = delete;
  ConcurrentFetch& operator=(const ConcurrentFetch&) = delete;

  bool started() const { return !threads_.empty(); }
  // The next segment in list order, once its fetch has ended (waiting until then). Called
  // once for each address at most; after stop(), or when the program is ending, a segment
  // not fetched yet comes back as not whole at once.
  FetchedSegment next();
  // Every transfer under way stops at its next piece, and no more are started.
  void stop();

 private:
  struct Slot {
    bool done = false;
    FetchedSegment segment;
  };

  void work();
  FetchedSegment fetch(int index);

  std::vector<Text> addresses_;
  std::filesystem::path directory_;
  int window_;
  FetchRules rules_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;
  int taken_ = 0;   // addresses given to a thread so far
  int handed_ = 0;  // segments handed out by next()
  std::atomic<bool> stop_ = false;
  std::vector<std::thread> threads_;
};
