// web_request over the curl internet layer and real loopback sockets: what a server
// receives, and what comes back to the caller.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/web/curl_fixture.hpp"
#include "tests/web/loopback_servers.hpp"
#include "web/web_request.hpp"

namespace {

const std::string kDefaultAgent =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; ZUVEX; .NET CLR 2.0.50727; "
    ".NET CLR 3.0.04506.648; .NET CLR 3.5.21022)";
const std::string kDefaultLines =
    "Accept: */*\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded\r\n";

// Bytes that differ from position to position, so that a lost or reordered piece shows.
std::string pattern(std::size_t size, unsigned seed) {
  std::string out(size, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (char& c : out) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return out;
}

class WebRequestLoopback : public CurlTest {};

TEST_F(WebRequestLoopback, DefaultGetSendsExactlyTheDefaultLines) {
  RawServer server(kOk);
  const std::string url = server.url("/p?q=1");
  EXPECT_EQ(fetch(url), "ok");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0],
            "GET /p?q=1 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                "\r\nUser-Agent: " + kDefaultAgent + "\r\nReferer: " + url + "\r\n" +
                kDefaultLines + "\r\n");
}

// The detail record's request: its own lines, the agent taken from them.
TEST_F(WebRequestLoopback, CallersLinesGoInTheirOrderWithTheirOwnAgent) {
  RawServer server(kOk);
  const std::string own =
      "X-Requested-With: XMLHttpRequest\r\nAccept: application/json, text/javascript, */*; "
      "q=0.01\r\nReferer: " +
      server.url("/sound/abc") + "\r\nUser-Agent: Mozilla/5.0 (Test)";
  Text headers(own);
  WebRequestOptions o;
  o.headers = &headers;
  EXPECT_EQ(fetch(server.url("/detail"), o), "ok");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0], "GET /detail HTTP/1.1\r\nHost: 127.0.0.1:" +
                                      std::to_string(server.port()) + "\r\n" + own +
                                      "\r\nAccept-Language: zh-cn\r\n"
                                      "Content-Type: application/x-www-form-urlencoded\r\n\r\n");
}

TEST_F(WebRequestLoopback, BodiesGoWithTheVerbOfTheMethod) {
  struct Case {
    RequestMethod method;
    std::string request_line;
  };
  for (const Case& c : {Case{RequestMethod::post, "POST / HTTP/1.1\r\n"},
                        Case{RequestMethod::get_with_body, "GET / HTTP/1.1\r\n"}}) {
    SCOPED_TRACE(c.request_line);
    RawServer server(kOk);
    Bytes post_bytes;
    WebRequestOptions o;
    o.method = c.method;
    o.post_text = "a=1&b=\xB0\xA1";
    o.post_bytes = &post_bytes;
    EXPECT_EQ(fetch(server.url("/"), o), "ok");
    ASSERT_EQ(server.requests().size(), 1u);
    const std::string request = server.requests()[0];
    EXPECT_EQ(request.substr(0, c.request_line.size()), c.request_line);
    EXPECT_NE(request.find("\r\nContent-Length: 8\r\n"), std::string::npos);
    EXPECT_EQ(request.find("Expect:"), std::string::npos);
    EXPECT_EQ(request.substr(request.size() - 12), "\r\n\r\na=1&b=\xB0\xA1");
    EXPECT_EQ(post_bytes.str(), "a=1&b=\xB0\xA1");
  }
}

TEST_F(WebRequestLoopback, LargeBodyArrivesWholeAndInOrder) {
  const std::string body = pattern(3 * 1024 * 1024, 7);
  RouteServer server;
  server.routes().Get("/big", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/octet-stream");
  });
  server.start();
  const std::string got = fetch(server.url("/big"));
  EXPECT_EQ(got.size(), body.size());
  EXPECT_TRUE(got == body);
}

class Redirects : public WebRequestLoopback {
 protected:
  // /hop/N answers 302 to /hop/N-1; /hop/0 answers "arrived".
  void SetUp() override {
    WebRequestLoopback::SetUp();
    server.routes().Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      const int n = std::stoi(req.matches[1]);
      if (n == 0) return res.set_content("arrived", "text/plain");
      res.status = 302;
      res.set_header("Location", "/hop/" + std::to_string(n - 1));
      res.set_content("moved", "text/plain");
    });
    server.start();
  }
  RouteServer server;
};

TEST_F(Redirects, AreFollowedUpToTen) {
  EXPECT_EQ(fetch(server.url("/hop/3")), "arrived");
  EXPECT_EQ(fetch(server.url("/hop/10")), "arrived");
  EXPECT_EQ(fetch(server.url("/hop/11")), "");
}

TEST_F(Redirects, NoRedirectGivesTheAnswerItselfAndItsLocation) {
  Text location, raw;
  WebRequestOptions o;
  o.no_redirect = true;
  o.location = &location;
  o.raw_headers = &raw;
  EXPECT_EQ(fetch(server.url("/hop/2"), o), "moved");
  EXPECT_EQ(location.str(), "/hop/1");
  EXPECT_EQ(raw.str().substr(0, 20), "HTTP/1.1 302 Found\r\n");
}

TEST_F(Redirects, FollowedAnswerHasTheFinalHeadersOnly) {
  Text location, raw;
  WebRequestOptions o;
  o.location = &location;
  o.raw_headers = &raw;
  EXPECT_EQ(fetch(server.url("/hop/2"), o), "arrived");
  EXPECT_EQ(raw.str().substr(0, 17), "HTTP/1.1 200 OK\r\n");
  EXPECT_EQ(raw.str().substr(raw.str().size() - 4), "\r\n\r\n");
  EXPECT_EQ(raw.str().find("Location"), std::string::npos);
  EXPECT_EQ(location, raw) << "no Location line: the whole block";
}

// The items of a Cookie line, whatever their order.
std::set<std::string> items(const std::string& cookie_line) {
  std::set<std::string> out;
  for (std::size_t at = 0; at <= cookie_line.size();) {
    const std::size_t end = std::min(cookie_line.find("; ", at), cookie_line.size());
    out.insert(cookie_line.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

class Cookies : public WebRequestLoopback {
 protected:
  void SetUp() override {
    WebRequestLoopback::SetUp();
    server.routes().Get("/set", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "a=1; Path=/");
      res.set_header("Set-Cookie", "b=2; HttpOnly");
      res.set_content("set", "text/plain");
    });
    server.routes().Get("/drop-a", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "a=gone; Path=/; Max-Age=0");
      res.set_content("dropped", "text/plain");
    });
    server.routes().Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.has_header("Cookie") ? req.get_header_value("Cookie") : "none",
                      "text/plain");
    });
    server.start();
  }
  std::string echo(WebRequestOptions o = {}) { return fetch(server.url("/echo"), o); }
  RouteServer server;
};

TEST_F(Cookies, GivenCookiesAreSentAndMergedButNotStored) {
  Text send_cookies = "c=3; a=0";
  Text returned;
  WebRequestOptions o;
  o.send_cookies = &send_cookies;
  o.returned_cookies = &returned;
  EXPECT_EQ(fetch(server.url("/set"), o), "set");
  EXPECT_EQ(returned.str(), "a=1;b=2");
  EXPECT_EQ(send_cookies.str(), "a=1; b=2; c=3");

  Text given = "z=9";
  WebRequestOptions with_given;
  with_given.send_cookies = &given;
  EXPECT_EQ(echo(with_given), "z=9");
  EXPECT_EQ(echo(), "none") << "the store kept cookies of a request that kept them out";
}

TEST_F(Cookies, StoreSendsWhatEarlierAnswersSetUnlessKeptOut) {
  EXPECT_EQ(fetch(server.url("/set")), "set");
  EXPECT_EQ(items(echo()), (std::set<std::string>{"a=1", "b=2"}));

  Text given = "z=9";
  WebRequestOptions o;
  o.send_cookies = &given;
  EXPECT_EQ(echo(o), "z=9");

  EXPECT_EQ(fetch(server.url("/drop-a")), "dropped");
  EXPECT_EQ(echo(), "b=2");
}

TEST_F(WebRequestLoopback, HeaderBlockOver5000BytesLeavesTheBlanks) {
  RouteServer server;
  server.routes().Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Big", std::string(6000, 'x'));
    res.set_header("Location", "/never-seen");
    res.set_content("body", "text/plain");
  });
  server.start();
  Text raw, location;
  WebRequestOptions o;
  o.raw_headers = &raw;
  o.location = &location;
  EXPECT_EQ(fetch(server.url("/"), o), "body");
  EXPECT_EQ(raw.str(), std::string(5000, ' '));
  EXPECT_EQ(location.str(), std::string(5000, ' '));
}

TEST_F(WebRequestLoopback, SequentialCallsReuseOneConnection) {
  RouteServer server;
  std::mutex mutex;
  std::set<int> client_ports;
  server.routes().Get("/n", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    client_ports.insert(req.remote_port);
    res.set_content("n", "text/plain");
  });
  server.start();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(fetch(server.url("/n")), "n");
  std::lock_guard lock(mutex);
  EXPECT_EQ(client_ports.size(), 1u);
}

// The path's number picks the body and the cookie of the answer. One server thread
// serves both clients, so the check sees only the client side's threads.
std::string numbered_answer(const std::string& request) {
  const std::size_t at = request.find(' ') + 1;
  const std::string path = request.substr(at, request.find(' ', at) - at);
  if (path == "/echo") {
    const std::size_t cookie = request.find("\r\nCookie: ");
    const std::string line =
        cookie == std::string::npos
            ? ""
            : request.substr(cookie + 10, request.find("\r\n", cookie + 2) - cookie - 10);
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(line.size()) + "\r\n\r\n" +
           line;
  }
  const unsigned n = std::stoul(path.substr(path.rfind('/') + 1));
  const std::string body = pattern(200 * 1024, n);
  return "HTTP/1.1 200 OK\r\nSet-Cookie: t" + std::to_string(n) +
         "=1; Path=/\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST_F(WebRequestLoopback, TwoThreadsFetchAtOnce) {
  RawServer server(numbered_answer);
  auto worker = [&](unsigned first, int& wrong) {
    for (unsigned i = first; i < first + 12; ++i) {
      if (fetch(server.url("/blob/" + std::to_string(i))) != pattern(200 * 1024, i)) ++wrong;
    }
  };
  int wrong_a = 0, wrong_b = 0;
  std::thread a(worker, 0u, std::ref(wrong_a));
  std::thread b(worker, 100u, std::ref(wrong_b));
  a.join();
  b.join();
  EXPECT_EQ(wrong_a, 0);
  EXPECT_EQ(wrong_b, 0);
  // Cookies stored by both threads at once are all kept.
  const std::string sent = fetch(server.url("/echo"));
  for (unsigned i : {0u, 5u, 11u, 100u, 105u, 111u}) {
    EXPECT_NE(sent.find("t" + std::to_string(i) + "=1"), std::string::npos) << i << ": " << sent;
  }
  EXPECT_EQ(std::count(sent.begin(), sent.end(), '='), 24);
}

}  // namespace
