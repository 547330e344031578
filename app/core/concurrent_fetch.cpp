// Segments fetched up to N at a time, each into a spool of its own, handed out in order.
#include "app/core/concurrent_fetch.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include "app/core/program_end.hpp"

namespace {

// How often a wait for the next segment looks whether the program is ending.
constexpr auto kEndingStep = std::chrono::milliseconds(100);

}  // namespace

ConcurrentFetch::ConcurrentFetch(const TextList& addresses,
                                 const std::filesystem::path& directory, int workers,
                                 FetchRules rules)
    : addresses_(addresses.begin(), addresses.end()),
      directory_(directory),
      window_(workers),
      rules_(std::move(rules)),
      slots_(addresses_.size()) {
  rules_.stopping = [this] { return stop_ || program_ending(); };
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

FetchedSegment ConcurrentFetch::next() {
  std::unique_lock lock(mutex_);
  const int index = handed_++;
  changed_.notify_all();  // a thread may take one more address now
  while (!slots_[index].done && !stop_) {
    if (program_ending()) return {};
    changed_.wait_for(lock, kEndingStep);
  }
  if (!slots_[index].done) return {};
  return std::move(slots_[index].segment);
}

void ConcurrentFetch::work() {
  const int count = static_cast<int>(addresses_.size());
  for (;;) {
    int index = 0;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stop_ || taken_ >= count || taken_ < handed_ + window_; });
      if (stop_ || taken_ >= count) return;
      index = taken_++;
    }
    FetchedSegment segment = fetch(index);
    {
      std::lock_guard lock(mutex_);
      slots_[index] = Slot{true, std::move(segment)};
    }
    changed_.notify_all();
  }
}

FetchedSegment ConcurrentFetch::fetch(int index) {
  std::unique_ptr<PartFile> spool;
  {
    // Made under the program's end lock, so that none appears once the end has begun.
    std::lock_guard lock(g_program_ending_lock);
    if (g_program_ending) return {};
    spool = std::make_unique<PartFile>(directory_);
  }
  if (!spool->opened()) return {.broken = true, .reason = spool->reason()};
  Landing landing(*spool);
  const bool whole = fetch_with_retries(addresses_[static_cast<std::size_t>(index)], index,
                                        landing, rules_);
  if (landing.broken()) return {.broken = true, .reason = spool->reason()};
  if (!whole) return {};
  return {.whole = true, .spool = std::move(spool)};
}
