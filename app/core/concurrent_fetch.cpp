// Segments fetched up to N at a time, each into a spool of its own, handed out in order.
#include "app/core/concurrent_fetch.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "app/core/program_end.hpp"

namespace {

// How often a wait for the next segment looks whether the program is ending, and an idle
// thread whether a segment has stalled.
constexpr auto kEndingStep = std::chrono::milliseconds(100);

}  // namespace

ConcurrentFetch::ConcurrentFetch(const TextList& addresses,
                                 const std::filesystem::path& directory, int workers,
                                 FetchRules rules)
    : addresses_(addresses.begin(), addresses.end()),
      directory_(directory),
      rules_(std::move(rules)),
      slots_(addresses_.size()) {
  rules_.mid_body = true;
  const int count = std::min(workers, static_cast<int>(addresses_.size()));
  for (int i = 0; i < count; ++i) {
    try {
      threads_.emplace_back(&ConcurrentFetch::work, this);
    } catch (const std::system_error&) {
      break;  // the system gives no more: those started do the work
    }
  }
}

ConcurrentFetch::~ConcurrentFetch() {
  stop();
  for (std::thread& thread : threads_) thread.join();
}

void ConcurrentFetch::stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
}

std::optional<FetchedSegment> ConcurrentFetch::next(const std::function<bool()>& give_up) {
  std::unique_lock lock(mutex_);
  const int index = handed_++;
  changed_.notify_all();  // a thread may take one more address now
  while (!slots_[index].done && !stop_) {
    if (program_ending()) return FetchedSegment{};
    if (give_up && give_up()) return std::nullopt;
    changed_.wait_for(lock, kEndingStep);
  }
  if (slots_[index].done) return std::move(slots_[index].segment);
  if (!broken_.empty()) return FetchedSegment{.broken = true, .reason = broken_};
  return FetchedSegment{};
}

void ConcurrentFetch::work() {
  for (;;) {
    std::optional<Job> job;
    {
      std::unique_lock lock(mutex_);
      job = take(lock);
      if (!job) return;
    }
    FetchedSegment segment = fetch(*job);
    {
      std::lock_guard lock(mutex_);
      settle(*job, std::move(segment));
    }
    changed_.notify_all();
  }
}

// The next job: the next address not taken yet, within kFetchAhead of the one due; else a
// second copy of a stalled segment; else a wait for either. None once stopped, or when
// every address is taken and none can stall any more.
std::optional<ConcurrentFetch::Job> ConcurrentFetch::take(std::unique_lock<std::mutex>& lock) {
  const int count = static_cast<int>(addresses_.size());
  for (;;) {
    if (stop_) return std::nullopt;
    const Clock::time_point now = Clock::now();
    if (taken_ < count && taken_ < handed_ + kFetchAhead) {
      Slot& slot = slots_[static_cast<std::size_t>(taken_)];
      ++slot.copies;
      slot.heard = now;
      return Job{taken_++, true};
    }
    if (const std::optional<int> index = stalled(now)) {
      Slot& slot = slots_[static_cast<std::size_t>(*index)];
      ++slot.copies;
      slot.again = true;
      return Job{*index, false};
    }
    if (taken_ >= count && !may_stall()) return std::nullopt;
    changed_.wait_for(lock, kEndingStep);
  }
}

// The first segment, from the next one due, that is fetched by one copy alone, not waiting
// to retry, and silent for kStallTime; none when there is none.
std::optional<int> ConcurrentFetch::stalled(Clock::time_point now) const {
  for (int i = std::max(handed_ - 1, 0); i < taken_; ++i) {
    const Slot& slot = slots_[static_cast<std::size_t>(i)];
    if (!slot.done && slot.copies == 1 && !slot.again && !slot.retried &&
        now - slot.heard >= kStallTime) {
      return i;
    }
  }
  return std::nullopt;
}

// Whether a segment under way may yet be fetched again beside its first copy.
bool ConcurrentFetch::may_stall() const {
  for (int i = std::max(handed_ - 1, 0); i < taken_; ++i) {
    const Slot& slot = slots_[static_cast<std::size_t>(i)];
    if (!slot.done && slot.copies == 1 && !slot.again && !slot.retried) return true;
  }
  return false;
}

// Fetches one copy of a segment into a spool of its own. The first copy keeps the rules
// (retries, told waits); a second one tries once and tells nothing. Either is abandoned
// at once when the fetch stops or the other copy has brought the segment whole.
FetchedSegment ConcurrentFetch::fetch(const Job& job) {
  const std::size_t index = static_cast<std::size_t>(job.index);
  std::unique_ptr<PartFile> spool = part_file_unless_ending(directory_);
  if (!spool) return {};
  if (!spool->opened()) return {.broken = true, .reason = spool->reason()};

  FetchRules rules = job.first ? rules_ : FetchRules{.mid_body = true};
  rules.stopping = [this, index] {
    if (stop_ || program_ending()) return true;
    std::lock_guard lock(mutex_);
    return slots_[index].done;
  };
  rules.heard = [this, index] {
    std::lock_guard lock(mutex_);
    slots_[index].heard = Clock::now();
  };
  if (job.first) {
    rules.tell_wait = [this, index, tell = rules_.tell_wait](const RetryWait& wait) {
      {
        std::lock_guard lock(mutex_);
        slots_[index].retried = true;
      }
      if (tell) tell(wait);
    };
  }

  Landing landing(*spool);
  const bool whole = fetch_with_retries(addresses_[index], job.index, landing, rules);
  if (landing.broken()) return {.broken = true, .reason = spool->reason()};
  if (!whole) return {};
  // Written out now: a spool that waits for its turn holds no memory.
  if (!spool->flush()) return {.broken = true, .reason = spool->reason()};
  return {.whole = true, .spool = std::move(spool)};
}

// Takes a copy's result: the first whole copy decides (a later one is dropped); a failed
// spool stops the whole fetch at once; a segment none of whose copies came whole is done,
// not whole, once every copy has ended.
void ConcurrentFetch::settle(const Job& job, FetchedSegment segment) {
  Slot& slot = slots_[static_cast<std::size_t>(job.index)];
  --slot.copies;
  if (slot.done) return;
  if (segment.broken) {
    if (broken_.empty()) broken_ = segment.reason;
    stop_ = true;
  }
  if (job.first) slot.first_ended = true;
  if (segment.whole || segment.broken || (slot.first_ended && slot.copies == 0)) {
    slot.done = true;
    slot.segment = std::move(segment);
  }
}
