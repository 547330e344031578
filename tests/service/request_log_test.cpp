// The request log: every request as its client sent it, header lines in their order.
#include <filesystem>

#include "tests/service/raw_http.hpp"
#include "tests/service/support.hpp"

namespace service_test {
namespace {

using sample_service::LoggedRequest;
using sample_service::parse_request_head;
using Headers = std::vector<std::pair<std::string, std::string>>;

using RequestLog = ServiceTest;

// Host comes first and Connection: close last, so raw_exchange returns at the service's close;
// each of extra_lines must end with CRLF.
std::string request_to(const std::string& host, const std::string& target,
                       const std::string& extra_lines = {}) {
  return "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n" + extra_lines +
         "Connection: close\r\n\r\n";
}

TEST_F(RequestLog, KeepsHeaderLinesAsSentAndInOrder) {
  // Names out of alphabetical order, in odd case, with a repeated line.
  const std::string head =
      "GET /sound/detail?ids=%5B1001%5D HTTP/1.1\r\n"
      "X-Requested-With: XMLHttpRequest\r\n"
      "accept: application/json\r\n"
      "Referer: http://" + host() + "/sound/1001\r\n"
      "User-Agent:   Mozilla/4.0 (compatible)  \r\n"
      "Cookie: a=1\r\n"
      "Cookie: b=2\r\n"
      "Host: " + host() + "\r\n"
      "Connection: close\r\n\r\n";
  // A raw socket keeps the header order, case and repeated lines exactly as written, which an
  // httplib client would not guarantee.
  const std::string answer = raw_exchange(service_->port(), head, test_support::kPatience);
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK", 0), 0u);

  const auto requests = service_->requests();
  // Exactly one entry: the log must hold this request and no other.
  ASSERT_EQ(requests.size(), 1u);
  const LoggedRequest& r = requests[0];
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.target, "/sound/detail?ids=%5B1001%5D");
  EXPECT_EQ(r.version, "HTTP/1.1");
  EXPECT_EQ(r.head, head);
  // Parsed values are trimmed on both sides, as the User-Agent shows, while the head above keeps
  // the blanks.
  const Headers expected = {{"X-Requested-With", "XMLHttpRequest"},
                            {"accept", "application/json"},
                            {"Referer", "http://" + host() + "/sound/1001"},
                            {"User-Agent", "Mozilla/4.0 (compatible)"},
                            {"Cookie", "a=1"},
                            {"Cookie", "b=2"},
                            {"Host", host()},
                            {"Connection", "close"}};
  EXPECT_EQ(r.headers, expected);
  // Lookup ignores case, gives the first of repeated lines, and an empty string when the name is
  // absent.
  EXPECT_EQ(r.header("ACCEPT"), "application/json");
  EXPECT_EQ(r.header("Cookie"), "a=1");
  EXPECT_EQ(r.header("Accept-Language"), "");
}

// Each request on one kept connection gets its own entry in order, with only its own header lines.
TEST_F(RequestLog, RecordsEachRequestOfAKeptAliveConnection) {
  auto kept = client();
  kept->set_keep_alive(true);
  ASSERT_TRUE(kept->Get("/sound/1001?wp", {{"X-First", "1"}}));
  ASSERT_TRUE(kept->Get("/hls/1001/index.m3u8", {{"X-Second", "2"}}));
  ASSERT_TRUE(kept->Get("/hls/1001/0.ts"));

  const auto requests = service_->requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].target, "/sound/1001?wp");
  EXPECT_EQ(requests[1].target, "/hls/1001/index.m3u8");
  EXPECT_EQ(requests[2].target, "/hls/1001/0.ts");
  EXPECT_EQ(requests[0].header("X-First"), "1");
  EXPECT_EQ(requests[1].header("X-First"), "");
  EXPECT_EQ(requests[1].header("X-Second"), "2");
  for (const LoggedRequest& r : requests) {
    // Each head starts with its own request line and stops at its blank line, so no bytes of a
    // neighbouring request leak in.
    EXPECT_EQ(r.head.rfind("GET " + r.target + " HTTP/1.1\r\n", 0), 0u);
    EXPECT_TRUE(r.head.ends_with("\r\n\r\n"));
  }
}

TEST_F(RequestLog, LogsRequestsWhateverTheAnswer) {
  raw_exchange(service_->port(), request_to(host(), "/no/such/path"), test_support::kPatience);
  // Without X-Requested-With and Referer this record request is refused, yet it must still be
  // logged.
  raw_exchange(service_->port(), request_to(host(), "/sound/detail?ids=%5B1001%5D"), test_support::kPatience);
  // The 200 ms client limit bounds the wait and the result is ignored; the request must be logged
  // whether or not an answer came.
  client(200ms)->Get("/hls/seg-hang/2.ts");
  std::vector<std::string> targets;
  for (const LoggedRequest& r : service_->requests()) targets.push_back(r.target);
  EXPECT_EQ(targets, (std::vector<std::string>{"/no/such/path", "/sound/detail?ids=%5B1001%5D",
                                               "/hls/seg-hang/2.ts"}));
}

TEST_F(RequestLog, ServedAtItsEndpointWithoutItsOwnRequests) {
  const std::string first = request_to(host(), "/sound/1001?wp", "X-Order: 1\r\n");
  const std::string second = request_to(host(), "/hls/1001/index.m3u8", "X-Order: 2\r\n");
  raw_exchange(service_->port(), first, test_support::kPatience);
  raw_exchange(service_->port(), second, test_support::kPatience);
  // Requests to the service's own /__digest and /__log endpoints stay out of the log, so /__log
  // returns exactly the two heads concatenated.
  ASSERT_TRUE(get("/__digest/1001"));

  const auto log = get("/__log");
  ASSERT_TRUE(log);
  EXPECT_EQ(log->body, first + second);

  // DELETE answers 204 and empties both the in-memory list and the served log.
  const auto cleared = client()->Delete("/__log");
  ASSERT_TRUE(cleared);
  EXPECT_EQ(cleared->status, 204);
  EXPECT_TRUE(service_->requests().empty());
  EXPECT_EQ(get("/__log")->body, "");
}

// Odd request lines a client may send for odd codes: each is answered once and logged
// byte for byte, even when httplib can't parse it.
TEST_F(RequestLog, OddRequestLinesAreAnsweredAndLoggedAsSent) {
  struct Case {
    const char* name;
    std::string request_line;  // without its line end
    std::string line_end;      // of every line
    int status;
  };
  const std::string cp936_code = "\xDF\x5C\xBA\xD3";  // 運河: a trail byte 0x5C ("\")
  const Case cases[] = {
      {"raw #", "GET /sound/12#34?wp HTTP/1.1", "\r\n", 404},
      {"code page 936 bytes", "GET /sound/" + cp936_code + "?wp HTTP/1.1", "\r\n", 404},
      {"percent-encoded bytes", "GET /sound/%DF%5C%BA%D3?wp HTTP/1.1", "\r\n", 404},
      {"percent-encoded known code", "GET /sound/%31%30%30%31?wp HTTP/1.1", "\r\n", 200},
      {"raw space", "GET /sound/a b?wp HTTP/1.1", "\r\n", 400},
      {"line feeds only", "GET /sound/1001?wp HTTP/1.1", "\n", 400},
      {"line feeds inside the target",
       "GET /hls/key-line/key.bin\"\n#EXTINF:1.984,\nhttp://" + host() + "/hls/key-line/0.ts HTTP/1.1",
       "\r\n", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per case so the single entry checked below belongs to this case.
    service_->clear_requests();
    const std::string& end = c.line_end;
    const std::string request = c.request_line + end + "Host: " + host() + end +
                                "Connection: close" + end + end;
    const std::string answer = raw_exchange(service_->port(), request, test_support::kPatience);
    EXPECT_EQ(answer.rfind("HTTP/1.1 " + std::to_string(c.status) + " ", 0), 0u) << answer;
    // A second status line anywhere after the first byte would mean the request was answered
    // twice.
    EXPECT_EQ(answer.find("HTTP/1.1 ", 1), std::string::npos) << "answered more than once";

    const auto requests = service_->requests();
    ASSERT_EQ(requests.size(), 1u);
    // The head is logged byte for byte, bare line feeds and raw non-ASCII bytes included.
    EXPECT_EQ(requests[0].head, request);
    EXPECT_EQ(requests[0].header("Host"), host());
    // Where the request line itself holds a line feed the target can't rebuild it, so the
    // comparison is skipped.
    if (c.request_line.find('\n') == std::string::npos) {
      EXPECT_EQ("GET " + requests[0].target + " HTTP/1.1", c.request_line);
    }
  }
}

// clear_requests empties only the in-memory list; the file keeps appending, so it ends holding
// both heads.
TEST(RequestLogFile, AppendsEveryHeadAndOutlivesClearing) {
  const std::string path = testing::TempDir() + "sample-service-log-test.txt";
  // Any file left by an earlier run is removed, so the file holds only this run's heads.
  std::filesystem::remove(path);
  sample_service::Options options;
  options.log_path = path;
  auto service = sample_service::Service::start(options);
  ASSERT_TRUE(service);

  const std::string first = request_to(service->host_port(), "/sound/1001?wp");
  const std::string second = request_to(service->host_port(), "/hls/1001/1.ts");
  raw_exchange(service->port(), first, test_support::kPatience);
  service->clear_requests();
  raw_exchange(service->port(), second, test_support::kPatience);
  EXPECT_EQ(read_file(path), first + second);
  service->stop();
  std::filesystem::remove(path);
}

TEST(RequestLogFile, UnwritableFileFailsTheStart) {
  sample_service::Options options;
  options.log_path = "/nonexistent-dir/log.txt";
  std::string error;
  EXPECT_FALSE(sample_service::Service::start(options, &error));
  // A failed start must report the path it could not open.
  EXPECT_NE(error.find("/nonexistent-dir/log.txt"), std::string::npos);
}

TEST(ParseRequestHead, Shapes) {
  struct Case {
    const char* name;
    std::string head;
    std::string target;
    Headers headers;
    std::string kept;  // the head as logged
  };
  // Cases: line feeds alone end lines; spaces and tabs around a value are trimmed; a line without
  // a colon becomes a name with an empty value; only the first colon splits; bytes after the blank
  // line are left out of the kept head.
  const Case cases[] = {
      {"line feeds only", "GET /a HTTP/1.1\nB: 1\nA: 2\n\n", "/a", {{"B", "1"}, {"A", "2"}},
       "GET /a HTTP/1.1\nB: 1\nA: 2\n\n"},
      {"blanks around values", "GET /a HTTP/1.1\r\nX:\t v w \t\r\n\r\n", "/a", {{"X", "v w"}},
       "GET /a HTTP/1.1\r\nX:\t v w \t\r\n\r\n"},
      {"empty value and no colon", "GET /a HTTP/1.1\r\nE:\r\nodd line\r\n\r\n", "/a",
       {{"E", ""}, {"odd line", ""}}, "GET /a HTTP/1.1\r\nE:\r\nodd line\r\n\r\n"},
      {"colon inside the value", "GET /a HTTP/1.1\r\nReferer: http://h:1/x\r\n\r\n", "/a",
       {{"Referer", "http://h:1/x"}}, "GET /a HTTP/1.1\r\nReferer: http://h:1/x\r\n\r\n"},
      {"bytes after the blank line", "POST /p?q=1 HTTP/1.1\r\nA: 1\r\n\r\nbody", "/p?q=1",
       {{"A", "1"}}, "POST /p?q=1 HTTP/1.1\r\nA: 1\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LoggedRequest r = parse_request_head(c.head);
    EXPECT_EQ(r.target, c.target);
    EXPECT_EQ(r.headers, c.headers);
    EXPECT_EQ(r.head, c.kept);
  }
}

}  // namespace
}  // namespace service_test
