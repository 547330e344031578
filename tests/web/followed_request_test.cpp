// The rules kept above the exchange for both platforms, over the scripted exchange: the
// request routine's terms as the exchange gets them, the body held to its announced
// length, the low-speed limit on the server's time, and the settings and cookie store a
// caller may pass in place of the process's.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/web/exchange_fake.hpp"
#include "web/header_lines.hpp"
#include "web/request_terms.hpp"
#include "web/shared_cookies.hpp"
#include "web/web_request.hpp"

namespace {

using namespace std::chrono_literals;

ExchangeScript playing(std::string body, std::string raw_headers, std::size_t max_read = 0) {
  ExchangeScript script;
  script.body = std::move(body);
  script.raw_headers = std::move(raw_headers);
  script.max_read = max_read;
  return script;
}

TEST(RequestTerms, HeaderTextGoesAsLinesThatJoinBackToIt) {
  const struct {
    std::string text;
    std::size_t lines;
  } cases[] = {
      {"", 0}, {"A: 1", 1}, {"A: 1\r\n", 2}, {"A: 1\r\n\r\nB: 2", 3}, {"\r\n", 2}, {"A: 1\nB", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<std::string> lines = header_lines(c.text);
    EXPECT_EQ(lines.size(), c.lines);
    EXPECT_EQ(joined_lines(lines), c.text);
  }
}

TEST(RequestTerms, ProxyTextBecomesAHostAndPort) {
  const struct {
    const char* given;
    const char* host;
    uint16_t port;
  } cases[] = {
      {"", "", 80},
      {"127.0.0.1:3128", "127.0.0.1", 3128},
      {"proxy.test", "proxy.test", 80},
      {"http://proxy.test:8080/", "proxy.test", 8080},
      {"a:1 b:2", "a", 1},
      {"a:1;b:2", "a", 1},
      {"a:x", "a", 0},
      {"a:65536", "a", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    const HttpProxy proxy = http_proxy(c.given);
    EXPECT_EQ(proxy.host, c.host);
    EXPECT_EQ(proxy.port, c.port);
  }
}

// The program's Cookie line follows the caller's lines; a text that ends in a line break
// gets it in place of an empty line, as the header text always had it.
TEST(RequestTerms, StoreCookieLineFollowsAFinalLineBreakWithoutAnEmptyLine) {
  exchange_fake_script(playing("", "HTTP/1.1 200 OK\r\nSet-Cookie: k=v\r\n\r\n"));
  web_request("http://h.test/");  // the store now holds k=v for h.test
  Text headers = "Referer: r\r\nAccept: a\r\nAccept-Language: l\r\nContent-Type: t\r\n";
  WebRequestOptions o;
  o.headers = &headers;
  web_request("http://h.test/", o);
  EXPECT_EQ(exchange_fake_record().sent_headers,
            "Referer: r\r\nAccept: a\r\nAccept-Language: l\r\nContent-Type: t\r\nCookie: k=v");
}

// An announced Content-Length decides where the body ends, whatever the exchange
// delivers: bytes past it are never handed out, and a body that ends short is not complete.
// An answer that can have no body (204, 304, to a HEAD) has none.
TEST(BodyRules, TheAnnouncedLengthDecidesWhereTheBodyEnds) {
  const struct {
    const char* name;
    std::string body;
    std::string block;
    std::size_t max_read;
    std::string got;
    bool complete;
  } cases[] = {
      {"past it", "hello world", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", 0, "hello", true},
      {"past it in pieces", "hello world", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", 3,
       "hello", true},
      {"short", "hel", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", 0, "hel", false},
      {"none announced", "hello world", "HTTP/1.1 200 OK\r\n\r\n", 0, "hello world", true},
      {"chunked", "hello world",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n", 0,
       "hello world", true},
      {"no body", "stray", "HTTP/1.1 204 No Content\r\n\r\n", 0, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exchange_fake_script(playing(c.body, c.block, c.max_read));
    bool complete = !c.complete;
    WebRequestOptions o;
    o.body_complete = &complete;
    EXPECT_EQ(web_request("http://h.test/", o).str(), c.got);
    EXPECT_EQ(complete, c.complete);
  }
}

// The low-speed limit (fewer than 1,024 body bytes in its window) counts only the time
// spent waiting in reads: a server that trickles fails, however little the caller waits,
// and a caller that takes its time between reads does not fail a fast server.
TEST(BodyRules, LowSpeedCountsTheServersTimeNotTheCallers) {
  ExchangeSettings settings;
  settings.low_speed_time = 300ms;
  // Each read waits 100 ms for one byte: three reads fill the window with three bytes.
  ExchangeScript trickle = playing(std::string(100, 't'), "HTTP/1.1 200 OK\r\n\r\n", 1);
  trickle.read_pause = 100ms;
  exchange_fake_script(trickle);
  bool complete = true;
  WebRequestOptions o;
  o.settings = &settings;
  o.body_complete = &complete;
  const Bytes got = web_request("http://h.test/", o);
  EXPECT_FALSE(complete);
  EXPECT_LT(got.size(), 100u) << "the trickle was read to its end";

  // Reads that deliver at once, a caller that waits longer than the window after each.
  const std::string body(300, 'f');
  exchange_fake_script(playing(body, "HTTP/1.1 200 OK\r\n\r\n", 100));
  std::string taken;
  complete = false;
  o.body_sink = [&](std::string_view piece) {
    taken += piece;
    std::this_thread::sleep_for(settings.low_speed_time + 100ms);
    return true;
  };
  web_request("http://h.test/", o);
  EXPECT_TRUE(complete);
  EXPECT_EQ(taken, body);
}

// A caller may pass the settings and the cookie store its request uses; left out, the
// process's own are used.
TEST(WebRequestState, GivenSettingsAndCookieStoreAreTheRequestsOwn) {
  exchange_fake_script(playing("", "HTTP/1.1 200 OK\r\nSet-Cookie: k=v\r\n\r\n"));
  ExchangeSettings settings;
  settings.connect_timeout = 1234ms;
  SharedCookies mine;
  WebRequestOptions given;
  given.settings = &settings;
  given.cookie_store = &mine;

  web_request("http://h.test/", given);  // k=v goes to `mine`
  EXPECT_EQ(exchange_fake_record().settings.connect_timeout, 1234ms);
  web_request("http://h.test/");
  EXPECT_EQ(exchange_fake_record().settings.connect_timeout,
            exchange_settings().connect_timeout);
  EXPECT_EQ(exchange_fake_record().sent_headers.find("Cookie:"), std::string::npos)
      << "the process's store got the cookie of a request with its own store";
  web_request("http://h.test/", given);
  EXPECT_NE(exchange_fake_record().sent_headers.find("\r\nCookie: k=v"), std::string::npos);
}

}  // namespace
