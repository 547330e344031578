// A slow network's shape: every answer waits the delay after its request arrived, concurrent
// requests wait theirs together, and an answer's bytes don't outrun the rate. Only lower
// bounds on time, but for the overlap of concurrent delays, checked with a wide margin.
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "tests/service/support.hpp"

namespace service_test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::unique_ptr<sample_service::Service> start_shaped(milliseconds delay, std::uint64_t rate) {
  sample_service::Options options;
  options.shape.delay = delay;
  options.shape.rate = rate;
  return sample_service::Service::start(options);
}

std::unique_ptr<httplib::Client> kept_client(const sample_service::Service& service) {
  auto client = std::make_unique<httplib::Client>("127.0.0.1", service.port());
  client->set_keep_alive(true);  // later requests reuse the connection
  client->set_connection_timeout(test_support::kPatience);
  client->set_read_timeout(test_support::kPatience);
  return client;
}

struct Timed {
  httplib::Result answer;
  milliseconds took;
};

Timed timed_get(httplib::Client& client, const std::string& path) {
  const auto start = Clock::now();
  auto answer = client.Get(path);
  return {std::move(answer), std::chrono::duration_cast<milliseconds>(Clock::now() - start)};
}

TEST(NetworkShape, EveryAnswerWaitsTheDelay) {
  constexpr milliseconds kDelay{250};
  const auto service = start_shaped(kDelay, 0);
  ASSERT_TRUE(service);
  const auto client = kept_client(*service);
  struct Case {
    const char* path;
    int status;
  };
  // Routed and raw answers, an unknown code, several on one kept connection and past its
  // five requests.
  for (const Case c : {Case{"/sound/1001?wp", 200}, Case{"/hls/1001/index.m3u8", 200},
                       Case{"/hls/1001/0.ts", 200}, Case{"/hls/seg-chunked/2.ts", 200},
                       Case{"/hls/1001/1.ts", 200}, Case{"/sound/nothing-here", 404},
                       Case{"/hls/synth-2x1000/1.ts", 200}}) {
    SCOPED_TRACE(c.path);
    const Timed got = timed_get(*client, c.path);
    ASSERT_TRUE(got.answer);
    EXPECT_EQ(got.answer->status, c.status);
    EXPECT_GE(got.took, kDelay);
  }
}

TEST(NetworkShape, ConcurrentRequestsWaitTheirDelaysTogether) {
  constexpr int kRequests = 16;
  constexpr milliseconds kDelay{1000};
  const auto service = start_shaped(kDelay, 0);
  ASSERT_TRUE(service);
  const auto start = Clock::now();
  std::vector<std::future<Timed>> pending;
  for (int i = 0; i < kRequests; ++i) {
    pending.push_back(std::async(std::launch::async, [&service, i] {
      return timed_get(*kept_client(*service), "/hls/synth-16x1000/" + std::to_string(i) + ".ts");
    }));
  }
  for (auto& request : pending) {
    const Timed got = request.get();
    ASSERT_TRUE(got.answer);
    EXPECT_EQ(got.answer->status, 200);
    EXPECT_EQ(got.answer->body.size(), 1000u);
    EXPECT_GE(got.took, kDelay);
  }
  // One after another they would take kRequests * kDelay (16 s); together, one delay. The
  // bound leaves room for any load and still tells the two apart.
  EXPECT_LT(Clock::now() - start, (kRequests / 4) * kDelay);
}

TEST(NetworkShape, AnAnswersBytesDontOutrunTheRate) {
  constexpr std::uint64_t kRate = 64 * 1024;
  const auto service = start_shaped(milliseconds(0), kRate);
  ASSERT_TRUE(service);
  const auto client = kept_client(*service);
  // A streamed body over several 64 KiB chunks, then a raw chunked answer on the same
  // connection: each answer is paced from its own start.
  for (const char* path : {"/hls/synth-1x100000/0.ts", "/hls/seg-chunked/2.ts"}) {
    SCOPED_TRACE(path);
    const Timed got = timed_get(*client, path);
    ASSERT_TRUE(got.answer);
    ASSERT_EQ(got.answer->status, 200);
    const auto least = milliseconds(got.answer->body.size() * 1000 / kRate);
    EXPECT_GE(got.took, least) << got.answer->body.size() << " bytes";
  }
  // The paced bytes are the segment's own.
  const auto whole = client->Get("/hls/synth-1x100000/0.ts");
  const auto digest = client->Get("/__digest/synth-1x100000");
  ASSERT_TRUE(whole && digest);
  EXPECT_NE(digest->body.find(sha256_hex(whole->body)), std::string::npos);
}

TEST(NetworkShape, StoppingEndsAnAnswerWaitingItsDelay) {
  auto service = start_shaped(std::chrono::minutes(10), 0);
  ASSERT_TRUE(service);
  auto waiting = std::async(std::launch::async, [&service] {
    return kept_client(*service)->Get("/sound/1001?wp");
  });
  std::this_thread::sleep_for(200ms);  // the request has arrived and waits
  const auto start = Clock::now();
  service->stop();
  EXPECT_LT(Clock::now() - start, 1min);  // not the ten minutes of the delay
  EXPECT_FALSE(waiting.get());           // closed unanswered
}

}  // namespace
}  // namespace service_test
