// The curl exchange called directly: its header block, its reads, what goes on the wire
// beside the caller's lines; and the hops over it under the scheme-change options.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/web/curl_fixture.hpp"
#include "tests/web/exchange_settings_testing.hpp"
#include "tests/web/loopback_servers.hpp"
#include "web/exchange.hpp"
#include "web/followed_request.hpp"
#include "web/header_lines.hpp"

namespace {

const std::string kTaggedOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Test: yes\r\n\r\nok";

ExchangeRequest plain_get(const char* agent, int port, const std::string& headers) {
  ExchangeRequest r;
  r.agent = agent;
  r.host = "127.0.0.1";
  r.port = port;
  r.path = "/";
  // The text cut at each "\r\n", as web_request hands its header text on; a bare "\n"
  // stays inside its line.
  r.header_lines = header_lines(headers);
  r.body = std::string();  // a GET's empty body block
  return r;
}

// One exchange, sent with `headers` and no body.
struct Sent1 {
  std::unique_ptr<Exchange> exchange;

  Sent1(const char* agent, int port, const std::string& headers) {
    exchange = open_exchange(plain_get(agent, port, headers), exchange_settings());
    if (exchange) exchange->send();
  }

  std::string body() {
    std::string out;
    char buffer[1024];
    std::size_t count = 0;
    while (exchange->read(buffer, sizeof buffer, count) && count > 0) out.append(buffer, count);
    return out;
  }
};

class CurlExchange : public CurlTest {};

TEST_F(CurlExchange, HeaderBlockIsTheAnswersExactly) {
  RawServer server(kTaggedOk);
  Sent1 x("agent", server.port(), "");
  ASSERT_NE(x.exchange, nullptr);
  EXPECT_EQ(x.body(), "ok");
  EXPECT_EQ(x.exchange->header_block(),
            "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Test: yes\r\n\r\n");
}

TEST_F(CurlExchange, ReadsDeliverAtMostTheSizeAsked) {
  RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789");
  Sent1 x("agent", server.port(), "");
  ASSERT_NE(x.exchange, nullptr);
  char buffer[4] = {};
  std::size_t count = 0;
  std::string got;
  while (x.exchange->read(buffer, 3, count) && count > 0) {
    EXPECT_LE(count, 3u);
    got.append(buffer, count);
  }
  EXPECT_EQ(got, "0123456789");
}

// Every line the caller gives is a header line of its own; no break inside a line or an
// agent can start another line or end the header early.
TEST_F(CurlExchange, LineBreaksCannotReshapeTheRequest) {
  struct Case {
    const char* agent;
    std::string headers;
    std::string sent_lines;  // after the Host line
  };
  const Case cases[] = {
      {"a\r\nX-Evil: 1", "", "User-Agent: aX-Evil: 1\r\n"},
      {"agent", "A: 1\r\n\r\nB: 2\nC: 3\r\n", "User-Agent: agent\r\nA: 1\r\nB: 2\r\nC: 3\r\n"},
      {"agent", "no colon\r\nX-Empty:\r\nuser-agent: own", "X-Empty:\r\nuser-agent: own\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers);
    RawServer server(kTaggedOk);
    Sent1 x(c.agent, server.port(), c.headers);
    ASSERT_NE(x.exchange, nullptr);
    EXPECT_EQ(x.body(), "ok");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0],
              "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n" +
                  c.sent_lines + "\r\n");
  }
}

// The body of the hops' final answer; empty when they failed.
std::string hop_body(const ExchangeRequest& first) {
  FollowedRequest hops(first, exchange_settings(), process_cookies());
  if (!hops.open() || !hops.send()) return "";
  std::string out;
  char buffer[1024];
  std::size_t count = 0;
  while (hops.read(buffer, sizeof buffer, count) && count > 0) out.append(buffer, count);
  return out;
}

TEST_F(CurlExchange, PlainToSecureRedirectOnlyWhenTheOptionsAllowIt) {
  RouteServer secure(kCerts + "/server.pem", kCerts + "/server.key");
  secure.routes().Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("secure", "text/plain");
  });
  secure.start();
  RouteServer plain;
  plain.routes().Get("/", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(secure.url("/"));
  });
  plain.start();
  set_test_ca_file(kCerts + "/ca.pem");

  ExchangeRequest allowed = plain_get("a", plain.port(), "");
  allowed.rules.allow_redirect_to_https = true;
  EXPECT_EQ(hop_body(allowed), "secure");
  EXPECT_EQ(hop_body(plain_get("a", plain.port(), "")), "");
}

}  // namespace
