// web_request over the curl internet layer where the transport matters: TLS trust,
// an HTTP proxy, a server that never answers, a port nobody listens on.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "tests/web/curl_fixture.hpp"
#include "tests/web/exchange_settings_testing.hpp"
#include "tests/web/loopback_servers.hpp"
#include "web/web_request.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Every test in this suite runs on the CurlTest fixture; the Https tests below add a helper that
// puts a TLS server in service.
class Transport : public CurlTest {};

class Https : public Transport {
 protected:
  // Registers one GET route, "/hello", whose answer is a fixed plain-text body, and only then
  // starts the server, so the route is in place before any request can reach it.
  static void hello(RouteServer& server) {
    server.routes().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("hello over tls", "text/plain");
    });
    server.start();
  }
};

TEST_F(Https, PeerSignedByATrustedAuthorityAnswers) {
  RouteServer server(kCerts + "/server.pem", kCerts + "/server.key");
  hello(server);
  // The test authority's certificate is set as the trust file before the fetch, so the server's
  // chain is checked against it.
  set_test_ca_file(kCerts + "/ca.pem");
  EXPECT_EQ(fetch(server.url("/hello")), "hello over tls");
  // The same server reached through the name localhost answers too, so the peer check passes for
  // both forms of the address.
  EXPECT_EQ(fetch("https://localhost:" + std::to_string(server.port()) + "/hello"),
            "hello over tls");
}

TEST_F(Https, UntrustedPeerGivesAnEmptyBody) {
  RouteServer rogue(kCerts + "/untrusted.pem", kCerts + "/untrusted.key");
  hello(rogue);
  set_test_ca_file(kCerts + "/ca.pem");
  Text raw;
  WebRequestOptions o;
  o.raw_headers = &raw;
  // The rogue certificate is not signed by ca.pem, so the handshake fails: the body is empty and
  // no header block reaches the caller.
  EXPECT_EQ(fetch(rogue.url("/hello"), o), "");
  EXPECT_EQ(raw.str(), std::string(5000, ' ')) << "no answer, no header block";

  // The test authority's server, checked against the system's store alone.
  RouteServer server(kCerts + "/server.pem", kCerts + "/server.key");
  hello(server);
  // An empty trust file leaves only the system's store, which does not hold the test authority, so
  // even the properly signed server yields an empty body.
  set_test_ca_file("");
  EXPECT_EQ(fetch(server.url("/hello")), "");
}

// Origin and proxy answer with different bodies, so the body alone shows which of them answered.
TEST_F(Transport, ProxySeesTheRequestInAbsoluteForm) {
  RawServer origin("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\norigin");
  RawServer proxy("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nproxy");
  WebRequestOptions o;
  o.proxy = Text("127.0.0.1:" + std::to_string(proxy.port()));
  EXPECT_EQ(fetch(origin.url("/via?x=1"), o), "proxy");
  ASSERT_EQ(proxy.requests().size(), 1u);
  const std::string request = proxy.requests()[0];
  // Through a proxy the request line carries the full origin URL rather than only the path.
  EXPECT_EQ(request.substr(0, request.find("\r\n")), "GET " + origin.url("/via?x=1") + " HTTP/1.1");
  EXPECT_EQ(request.find("Proxy-Connection"), std::string::npos);
  EXPECT_TRUE(origin.requests().empty());
}

// The variables are set before both fetches and removed before any check, so a failing expectation
// cannot leave them set for later tests.
TEST_F(Transport, ProxyEnvironmentIsIgnored) {
  RawServer origin(kOk);
  RawServer proxy("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nproxy");
  const std::string proxy_url = "http://127.0.0.1:" + std::to_string(proxy.port());
  ::setenv("http_proxy", proxy_url.c_str(), 1);
  ::setenv("HTTP_PROXY", proxy_url.c_str(), 1);
  ::setenv("no_proxy", "127.0.0.1,localhost", 1);
  const std::string direct = fetch(origin.url("/"));
  WebRequestOptions o;
  o.proxy = Text("127.0.0.1:" + std::to_string(proxy.port()));
  const std::string proxied = fetch(origin.url("/"), o);
  ::unsetenv("http_proxy");
  ::unsetenv("HTTP_PROXY");
  ::unsetenv("no_proxy");
  // The direct fetch ignored http_proxy, and the proxied one ignored no_proxy even though it lists
  // 127.0.0.1.
  EXPECT_EQ(direct, "ok");
  EXPECT_EQ(proxied, "proxy") << "no_proxy of the environment kept the given proxy out";
}

// Empty proxy text counts as no proxy at all, and the origin answers directly.
TEST_F(Transport, EmptyProxyMeansDirect) {
  RawServer origin(kOk);
  WebRequestOptions o;
  o.proxy = Text("");
  EXPECT_EQ(fetch(origin.url("/"), o), "ok");
}

// The server accepts the connection and reads the request but never writes anything back.
TEST_F(Transport, SilentServerEndsAtTheIdleTimeOut) {
  RawServer silent("");
  set_test_timeouts(5s, 500ms);
  NoAnswer no_answer = NoAnswer::answered;
  WebRequestOptions o;
  o.no_answer = &no_answer;
  const auto start = Clock::now();
  EXPECT_EQ(fetch(silent.url("/"), o), "");
  const auto took = Clock::now() - start;
  // The 50 ms below the 500 ms idle limit leaves room for timer granularity.
  EXPECT_GE(took, 450ms);
  EXPECT_LT(took, 1min);  // it ended there, not at a hang
  EXPECT_EQ(silent.requests().size(), 1u);
  // Connected and sent: the service was reached, and then said nothing.
  EXPECT_EQ(no_answer, NoAnswer::answer_timed_out);
}

TEST_F(Transport, StalledBodyKeepsWhatArrived) {
  // The server announces 100 bytes but sends only 7, then stalls until the idle time-out ends the
  // read.
  RawServer stalling("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial");
  set_test_timeouts(5s, 500ms);
  Text raw;
  NoAnswer no_answer = NoAnswer::other;
  WebRequestOptions o;
  o.raw_headers = &raw;
  o.no_answer = &no_answer;
  EXPECT_EQ(fetch(stalling.url("/"), o), "partial");
  EXPECT_EQ(raw.str(), "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
  EXPECT_EQ(no_answer, NoAnswer::answered);  // an answer came, however short its body
}

TEST_F(Transport, RefusedConnectionGivesAnEmptyBodyAtOnce) {
  // A port with no listener, so the connect is refused at once instead of waiting out a time-out.
  const int port = closed_port();
  Text raw;
  NoAnswer no_answer = NoAnswer::answered;
  WebRequestOptions o;
  o.raw_headers = &raw;
  o.no_answer = &no_answer;
  const auto start = Clock::now();
  EXPECT_EQ(fetch("http://127.0.0.1:" + std::to_string(port) + "/", o), "");
  EXPECT_LT(Clock::now() - start, 30s) << "waited for the minute's connect time-out instead";
  EXPECT_EQ(raw.str(), std::string(5000, ' '));
  EXPECT_EQ(no_answer, NoAnswer::refused);
}

// Why no answer came, as the caller learns it: a name that resolves nowhere, and an
// address that can't go on the wire, which is never sent at all.
TEST_F(Transport, NoAnswerTellsTheCause) {
  // Each case starts from NoAnswer::answered, so a cause left unwritten would show up as a
  // mismatch.
  const struct {
    std::string url;
    NoAnswer cause;
  } cases[] = {
      {"http://no-such-host.invalid/", NoAnswer::name_not_found},
      {"http://bad_host!/", NoAnswer::name_not_found},
      {"http://127.0.0.1/a\nb", NoAnswer::not_sent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    NoAnswer no_answer = NoAnswer::answered;
    WebRequestOptions o;
    o.no_answer = &no_answer;
    EXPECT_EQ(fetch(c.url, o), "");
    EXPECT_EQ(no_answer, c.cause);
  }
}

}  // namespace
