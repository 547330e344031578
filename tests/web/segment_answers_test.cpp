// web_request over the curl layer against the sample service's misbehaving segments:
// the table the Windows build is checked against too, and what only this layer can tell.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "tests/support/segment_answers.hpp"
#include "tests/web/curl_fixture.hpp"
#include "tests/web/exchange_settings_testing.hpp"
#include "tools/sample-service/fixture.hpp"
#include "tools/sample-service/service.hpp"

namespace {

using namespace std::chrono_literals;

struct Outcome {
  std::string body;
  int status = -1;
  bool complete = false;
  NoAnswer no_answer = NoAnswer::answered;
};

Outcome fetch_outcome(const std::string& url) {
  Outcome o;
  WebRequestOptions options;
  options.status = &o.status;
  options.body_complete = &o.complete;
  options.no_answer = &o.no_answer;
  o.body = fetch(url, options);
  return o;
}

class SegmentAnswers : public CurlTest {
 protected:
  void SetUp() override {
    CurlTest::SetUp();
    set_test_timeouts(5s, 1s);
    set_test_low_speed_time(2s);
    service_ = sample_service::Service::start({});
    ASSERT_NE(service_, nullptr);
  }
  std::string url(const std::string& path) const { return service_->base_url() + path; }

  std::unique_ptr<sample_service::Service> service_;
};

TEST_F(SegmentAnswers, EachEndsAsTheSharedTableSays) {
  const std::string segment(sample_service::fixture_segment(2));
  for (const SegmentAnswer& answer : segment_answers()) {
    SCOPED_TRACE(answer.path);
    const Outcome got = fetch_outcome(url(answer.path));
    EXPECT_EQ(got.status, answer.status);
    EXPECT_EQ(got.complete, answer.complete);
    EXPECT_EQ(no_answer_kind(got.no_answer), no_answer_kind(answer.no_answer));
    if (answer.body == SegmentAnswer::Body::segment) {
      EXPECT_TRUE(got.body == segment) << got.body.size() << " bytes";
    } else if (answer.body == SegmentAnswer::Body::empty) {
      EXPECT_EQ(got.body, "");
    }
  }
}

// The bytes past the Content-Length stay off the next answer on the same connection.
TEST_F(SegmentAnswers, ExtraBytesDoNotSpoilTheNextRequest) {
  EXPECT_TRUE(fetch_outcome(url("/hls/seg-extra/2.ts")).complete);
  const Outcome next = fetch_outcome(url("/hls/seg-extra/3.ts"));
  EXPECT_EQ(next.status, 200);
  EXPECT_TRUE(next.complete);
  EXPECT_TRUE(next.body == sample_service::fixture_segment(3));
}

// Bytes without a status line are asked for once more, on a new connection (a kept one
// may hold an earlier answer's leftovers), as the Windows layer does; then the fetch fails.
TEST_F(SegmentAnswers, NoHttpAnswerIsAskedForTwice) {
  service_->clear_requests();
  EXPECT_EQ(fetch_outcome(url("/hls/seg-not-http/2.ts")).status, 0);
  EXPECT_EQ(service_->requests().size(), 2u);
}

// A chunked body closed before its final chunk fails here; through WinINet it can't be
// told from a whole one (see docs/reliability.md), so it is not in the shared table.
TEST_F(SegmentAnswers, ChunkedBodyWithoutItsFinalChunkIsIncomplete) {
  const Outcome got = fetch_outcome(url("/hls/seg-chunk-cut/2.ts"));
  EXPECT_EQ(got.status, 200);
  EXPECT_FALSE(got.complete);
}

}  // namespace
