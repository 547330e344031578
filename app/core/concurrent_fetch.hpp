// The segments of one list fetched up to N at a time on threads of their own, each into a
// spool of its own (a PartFile in the download's directory), and handed out in list order.
// A slow segment holds nobody up: the threads fetch on ahead of it (up to kFetchAhead
// segments past the next one due), and a segment whose answer has been silent for
// kStallTime while nothing else is left to take is fetched again beside it on another
// thread, the first whole copy winning. Memory stays flat whatever the segments' sizes:
// a segment that came early waits on disk.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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

// How many segments past the next one due may be taken: it bounds the spools waiting at
// once (open files and disk), not memory, which a waiting spool does not hold.
inline constexpr int kFetchAhead = 64;
// How long a segment's answer may stay silent (no byte since its fetch started or since
// the last piece) before an idle thread fetches it again beside it.
inline constexpr std::chrono::milliseconds kStallTime{1000};

class ConcurrentFetch {
 public:
  // Starts up to `workers` threads (at least one, unless the system gives none: started()
  // is then false and nothing is fetched), each fetching the next address not yet taken
  // under `rules` (told waits come from those threads; rules.stopping is asked as well as
  // stop()).
  ConcurrentFetch(const TextList& addresses, const std::filesystem::path& directory,
                  int workers, FetchRules rules);
  // Stops, abandoning every transfer under way at once, and waits for the threads; the
  // spools not handed out go with them.
  ~ConcurrentFetch();
  ConcurrentFetch(const ConcurrentFetch&) = delete;
  ConcurrentFetch& operator=(const ConcurrentFetch&) = delete;

  bool started() const { return !threads_.empty(); }
  // The next segment in list order, once its fetch has ended (waiting until then). Called
  // once for each address at most; after stop(), or when the program is ending, a segment
  // not fetched yet comes back as not whole at once. Once any spool has failed, every
  // segment not fetched yet comes back broken at once, with that spool's reason. nullopt
  // as soon as `give_up` (asked about every 100 ms while it waits) says so.
  std::optional<FetchedSegment> next(const std::function<bool()>& give_up = {});
  // Every transfer under way is abandoned (within about 100 ms, whatever it is doing), and
  // no more are started.
  void stop();

 private:
  using Clock = std::chrono::steady_clock;
  struct Slot {
    bool done = false;
    FetchedSegment segment;
    int copies = 0;             // fetches of it under way
    bool again = false;         // a second copy was started
    bool retried = false;       // the first copy waited to retry: no copy beside it
    bool first_ended = false;   // the first copy ended without a whole segment
    Clock::time_point heard{};  // its fetch started, or the last piece of its body came
  };
  struct Job {
    int index = 0;
    bool first = true;  // the first copy (retries, told waits), else a copy beside it
  };

  void work();
  std::optional<Job> take(std::unique_lock<std::mutex>& lock);
  std::optional<int> stalled(Clock::time_point now) const;
  bool may_stall() const;
  FetchedSegment fetch(const Job& job);
  void settle(const Job& job, FetchedSegment segment);

  std::vector<Text> addresses_;
  std::filesystem::path directory_;
  FetchRules rules_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;
  int taken_ = 0;   // addresses given to a thread so far
  int handed_ = 0;  // segments handed out by next()
  std::string broken_;  // the reason of the first spool that failed
  std::atomic<bool> stop_ = false;
  std::vector<std::thread> threads_;
};
