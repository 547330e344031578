// One segment onto the end of a file, whole or cut back off, tried again while it may pass.
#include "app/core/segment_fetch.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/core/program_end.hpp"
#include "app/core/segment_answer.hpp"
#include "web/web_request.hpp"

namespace {

// How often a wait before a retry looks whether to give up.
constexpr auto kWaitStep = std::chrono::milliseconds(50);

bool should_stop(const FetchRules& rules) {
  return rules.stopping ? rules.stopping() : program_ending();
}

// Fetches one address onto the end of `landing` and keeps the body when it is a whole
// segment; otherwise (no answer, an error status, a cut body, the file refusing the bytes)
// the landing is cut back to where it was. The answer says which (`whole`).
SegmentAnswer fetch_segment(const Text& url, Landing& landing, const FetchRules& rules) {
  const long long start = landing.size();
  SegmentAnswer answer;
  WebRequestOptions options;
  options.raw_headers = &answer.raw_headers;
  options.status = &answer.status;
  options.no_answer = &answer.no_answer;
  options.body_complete = &answer.body_complete;
  options.body_sink = [&](std::string_view piece) {
    if (rules.mid_body && should_stop(rules)) return false;
    if (rules.heard) rules.heard();
    answer.packets.feed(piece);
    return landing.take(piece);
  };
  if (rules.mid_body) options.abandon = [&] { return should_stop(rules); };
  (void)web_request(url, options);
  answer.length = landing.size() - start;
  answer.whole = is_whole_segment(answer);
  if (!answer.whole) landing.cut_back(start);
  return answer;
}

// Waits `wait` before try `retry` of segment `segment` after `failure`, in short steps,
// telling `rules.tell_wait` as it starts and as each whole second passes; false, at once,
// when `rules.stopping` says so meanwhile.
bool wait_for_retry(std::chrono::seconds wait, int segment, int retry,
                    const FetchFailure& failure, const FetchRules& rules) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + wait;
  int told = -1;
  bool ending = false;
  for (Clock::duration left = wait; !ending; left = end - Clock::now()) {
    const int seconds_left =
        std::max(static_cast<int>(std::chrono::ceil<std::chrono::seconds>(left).count()), 0);
    if (seconds_left != told && rules.tell_wait) {
      rules.tell_wait(RetryWait{segment, retry, seconds_left, failure});
    }
    told = seconds_left;
    ending = should_stop(rules);
    if (left <= Clock::duration::zero()) break;
    std::this_thread::sleep_for(std::min<Clock::duration>(left, kWaitStep));
  }
  return !ending;
}

}  // namespace

bool Landing::take(std::string_view piece) {
  if (watch_ && watch_->take) watch_->take(piece);
  if (!copied()) {
    uncounted_ += static_cast<long long>(piece.size());
    return true;
  }
  return file_.append(piece);
}

long long Landing::size() const {
  return handed_ + (copied() ? file_.size() : uncounted_);
}

void Landing::cut_back(long long size) {
  if (watch_ && watch_->cut_back) watch_->cut_back(size);
  if (!copied()) {
    uncounted_ = size - handed_;
  } else {
    (void)file_.cut_back(size - handed_);  // a refusal shows as the file's failure
  }
}

Written Landing::move_into(const SegmentSink& sink) {
  Written written = Written::all;
  const bool copied = file_.copy_to([&](std::string_view piece) {
    written = sink(piece);
    return written == Written::all;
  });
  if (!copied) return written;
  handed_ += file_.size();
  (void)file_.cut_back(0);  // a refusal shows as the file's failure
  return Written::all;
}

bool fetch_with_retries(const Text& url, int segment, Landing& landing,
                        const FetchRules& rules) {
  for (int retry = 1;; ++retry) {
    const SegmentAnswer answer = fetch_segment(url, landing, rules);
    if (answer.whole) return true;
    const FetchFailure failure = failure_of(answer);
    if (retry > rules.retries || landing.broken() || !may_pass(failure)) return false;
    if (rules.mid_body && should_stop(rules)) return false;
    const std::chrono::seconds wait =
        wait_before_retry(retry, answer.raw_headers, std::chrono::system_clock::now());
    if (!wait_for_retry(wait, segment, retry, failure, rules)) return false;
  }
}
