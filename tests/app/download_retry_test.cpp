// A download that tries failed segments again, in-process against the sample service:
// which failures are fetched again, the waits it tells, and a wait the ending program cuts.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/core/download.hpp"
#include "app/core/texts.hpp"
#include "tests/app/handler_fixture.hpp"
#include "tests/support/patience.hpp"
#include "tools/sample-service/fixture.hpp"
#include "web/redirect.hpp"

namespace {

using namespace std::chrono_literals;
using RetryingDownload = HandlerTest;

std::string fixture_without_segment_2() {
  std::string bytes;
  for (std::size_t i = 0; i < sample_service::kFixtureSegmentCount; ++i) {
    if (i != 2) bytes += sample_service::fixture_segment(i);
  }
  return bytes;
}

// The six segment addresses of `code`.
TextList segment_addresses(const std::string& code) {
  TextList addresses;
  for (std::size_t i = 0; i < sample_service::kFixtureSegmentCount; ++i) {
    list_append(addresses, Text(test_service::base_url() + "/hls/" + code + "/" +
                             std::to_string(i) + ".ts"));
  }
  return addresses;
}

std::size_t requests_for(const std::string& target) {
  const auto requests = test_service::get().requests();
  return static_cast<std::size_t>(std::count_if(
      requests.begin(), requests.end(), [&](const auto& r) { return r.target == target; }));
}

// The progress told as each wait before a retry started: (retry, seconds, status).
struct WaitStart {
  int retry;
  int seconds;
  int status;
  bool operator==(const WaitStart&) const = default;
  friend void PrintTo(const WaitStart& w, std::ostream* out) {
    *out << "retry " << w.retry << " in " << w.seconds << " s after " << w.status;
  }
};

class WaitStarts {
 public:
  void take(const DownloadProgress& p) {
    std::lock_guard lock(mutex_);
    if (p.retry > 0 && (starts_.empty() || starts_.back().retry != p.retry))
      starts_.push_back({p.retry, p.wait_seconds, p.failure.status});
  }
  std::vector<WaitStart> starts() const {
    std::lock_guard lock(mutex_);
    return starts_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<WaitStart> starts_;
};

TEST_F(RetryingDownload, OnlyFailuresThatMayPassAreFetchedAgain) {
  const std::string whole(sample_service::fixture_bytes());
  const std::string without = fixture_without_segment_2();
  const struct {
    const char* code;
    int retries;
    std::size_t requests;  // of segment 2
    int failed;
    std::vector<WaitStart> waits;
  } cases[] = {
      {"seg-flaky", 2, 3, 0, {{1, 1, 503}, {2, 2, 503}}},  // 503 twice, then whole
      {"seg-flaky", 1, 2, 1, {{1, 1, 503}}},
      {"seg-flaky", 0, 1, 1, {}},
      {"seg-retry-after", 1, 2, 0, {{1, 2, 503}}},          // "Retry-After: 2"
      {"seg-cut", 1, 2, 1, {{1, 1, 200}}},                   // short of its length
      {"seg-packet-cut", 1, 2, 1, {{1, 1, 200}}},            // a cut only the packets show
      {"seg-404", 3, 1, 1, {}},
      {"seg-206", 3, 1, 1, {}},
      {"seg-204", 3, 1, 1, {}},                              // whole, yet empty
      {"seg-gzip", 3, 1, 1, {}},                             // a coding nobody asked for
      {"seg-redirect-loop", 3, kMaxRedirects + 1, 1, {}},    // one fetch, every hop of it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " --retries " + std::to_string(c.retries));
    empty_directory();
    test_service::get().clear_requests();  // busy segments count their requests from here
    WaitStarts waits;
    const DownloadOutcome outcome = download_segments(
        segment_addresses(c.code), directory_, [] { return Text("sound.ts"); },
        [&](const DownloadProgress& p) { waits.take(p); }, DownloadOptions{.retries = c.retries});
    EXPECT_EQ(outcome.end, DownloadEnd::saved);
    EXPECT_EQ(outcome.failed, c.failed);
    EXPECT_EQ(requests_for("/hls/" + std::string(c.code) + "/2.ts"), c.requests);
    EXPECT_EQ(requests_for("/hls/" + std::string(c.code) + "/3.ts"), 1u);
    EXPECT_EQ(read("sound.ts"), c.failed == 0 ? whole : without);
    EXPECT_EQ(waits.starts(), c.waits);
  }
}

// An address the request refuses before sending (one holding a control byte) would be
// refused the same way again: no wait, no retry.
TEST_F(RetryingDownload, AnAddressNeverSentIsNotTriedAgain) {
  const std::string control = test_service::base_url() + "/hls/1001/2.ts\x01";
  WaitStarts waits;
  const DownloadOutcome outcome = download_segments(
      TextList{Text(control)}, directory_, [] { return Text("sound.ts"); },
      [&](const DownloadProgress& p) { waits.take(p); }, DownloadOptions{.retries = 3});
  EXPECT_EQ(outcome.end, DownloadEnd::nothing_fetched);
  EXPECT_EQ(outcome.failed, 1);
  EXPECT_TRUE(waits.starts().empty());
  EXPECT_TRUE(test_service::get().requests().empty());
}

// The program ending (the window closed, the exit hook run) during a wait ends the wait at
// once: no further fetch, nothing saved. seg-busy asks for an hour; the wait is held to 60 s.
TEST_F(RetryingDownload, AWaitEndsAtOnceWhenTheProgramEnds) {
  WaitStarts waits;
  std::atomic<bool> waiting{false};
  DownloadOutcome outcome;
  std::thread download([&] {
    outcome = download_segments(
        segment_addresses("seg-busy"), directory_, [] { return Text("sound.ts"); },
        [&](const DownloadProgress& p) {
          waits.take(p);
          if (p.retry > 0) waiting = true;
        },
        DownloadOptions{.retries = 3});
  });
  const auto deadline = std::chrono::steady_clock::now() + test_support::kPatience;
  while (!waiting && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  on_program_exit();
  download.join();
  ASSERT_TRUE(waiting) << "the download never began to wait before a retry";
  EXPECT_EQ(outcome.end, DownloadEnd::interrupted);
  EXPECT_EQ(waits.starts(), (std::vector<WaitStart>{{1, 60, 503}}));
  EXPECT_EQ(requests_for("/hls/seg-busy/2.ts"), 1u);
  EXPECT_EQ(requests_for("/hls/seg-busy/3.ts"), 0u);
  EXPECT_TRUE(files().empty());
}

// The window keeps its rule: a failed fetch is not made again.
TEST_F(RetryingDownload, TheWindowFetchesEachSegmentOnce) {
  resolve("seg-flaky");
  test_service::get().clear_requests();
  download();
  EXPECT_EQ(requests_for("/hls/seg-flaky/2.ts"), 1u);
  EXPECT_EQ(read("时好时坏的分段.ts"), fixture_without_segment_2());
  EXPECT_EQ(fake_window::boxes().back().message,
            concat_text(texts::kDoneButFailedBefore, Text("1"), texts::kDoneButFailedAfter));
}

}  // namespace
