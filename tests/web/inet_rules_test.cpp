// The rules both internet layers keep: the request target, what counts as an HTTP answer,
// and where a redirect leads.
#include <gtest/gtest.h>

#include <string>

#include "web/http_answer.hpp"
#include "web/redirect.hpp"
#include "web/request_target.hpp"

namespace {

TEST(RequestTarget, SendsThePathAsGivenButForBackslashesSpacesAndControls) {
  struct Case {
    std::string path, target;
  };
  const Case cases[] = {
      {"/sound/1001?wp", "/sound/1001?wp"},
      {"/sound/12#34?wp", "/sound/12#34?wp"},  // "#" is no fragment here: it is sent
      {"/sound/\xD6\xD0\xCE\xC4?wp", "/sound/\xD6\xD0\xCE\xC4?wp"},  // code page bytes raw
      {"/sound/a b?q=c d", "/sound/a%20b?q=c%20d"},
      {"/sound/12\\34?wp", "/sound/12/34?wp"},
      {"/x%41%zz", "/x%41%zz"},  // escapes, valid or not, stay
      {"/a\r\nX: 1", "/a%0D%0AX:%201"},
      {std::string("/t\tb\x7f\x01", 6), "/t%09b%7F%01"},
      {"", "/"},
      {"a", "/a"},
      {"\\a", "/a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(request_target(c.path), c.target);
  }
}

TEST(HttpAnswer, NeedsAStatusLineOtherThanTheMadeUpOne) {
  struct Case {
    const char* block;
    bool http;
  };
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n", true},
      {"HTTP/1.0 404\r\nServer: x\r\n\r\n", true},
      {"HTTP/1.1 599 Odd\r\nA:b\r\n\r\n", true},
      {"HTTP/1.1 204 No Content\r\n\r\n", true},  // no header line is needed
      {"HTTP/1.1 200 OK\r\n\r\n", true},
      {"HTTP/1.0 200 Fine\r\n\r\n", true},
      {"HTTP/1.0 200 OK\r\nServer: s\r\n\r\n", true},
      // What a platform library makes up for bytes without a status line.
      {"HTTP/1.0 200 OK\r\n\r\n", false},
      {"", false},
      {"     ", false},
      {"ICY 200 OK\r\nA: b\r\n\r\n", false},
      {"HTTP/1.1 20 OK\r\nA: b\r\n\r\n", false},
      {"HTTP/1.1 2000 OK\r\nA: b\r\n\r\n", false},
      {"HTTP/1.1 099 Low\r\nA: b\r\n\r\n", false},
      {"HTTP/1.1 600 High\r\nA: b\r\n\r\n", false},
      {"HTTP/x.1 200 OK\r\nA: b\r\n\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    EXPECT_EQ(is_http_answer(c.block), c.http);
  }
}

TEST(Redirect, FollowsTheFiveRedirectStatusesOnly) {
  for (int status = 100; status < 600; ++status) {
    const bool followed =
        status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    EXPECT_EQ(is_redirect_status(status), followed) << status;
  }
}

std::string describe(const std::optional<HopAddress>& a) {
  if (!a) return "none";
  return std::string(a->secure ? "https " : "http ") + a->host + " " + std::to_string(a->port) +
         " " + a->path;
}

TEST(Redirect, TargetIsTakenFromTheLocationSeenFromTheAnsweringAddress) {
  const HopAddress from{false, "host.test", 8080, "/hls/1001/2.ts?k=1"};
  struct Case {
    std::string location, target;
  };
  const Case cases[] = {
      {"http://Other.Test/x", "http other.test 80 /x"},
      {"HTTPS://other.test:8443/y?q", "https other.test 8443 /y?q"},
      {"http://other.test", "http other.test 80 /"},
      {"http://other.test?q=1", "http other.test 80 /?q=1"},
      {"//other.test:81/z", "http other.test 81 /z"},
      {"/abs?x=1#frag", "http host.test 8080 /abs?x=1"},
      {"3.ts", "http host.test 8080 /hls/1001/3.ts"},
      {"?k=2", "http host.test 8080 /hls/1001/2.ts?k=2"},
      {"", "http host.test 8080 /hls/1001/2.ts?k=1"},
      {"ftp://other.test/x", "none"},
      {"mailto:a@b", "none"},
      {"http:///x", "none"},
      {"http://h:0/x", "none"},
      {"http://h:65536/x", "none"},
      {"http://h:8o/x", "none"},
      {"/a\r\nSet-Cookie: x=1", "none"},
      {"/a\nb", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    EXPECT_EQ(describe(redirect_target(from, c.location)), c.target);
  }
}

TEST(Redirect, CookieAndAuthorizationLinesStayWithTheFirstServer) {
  EXPECT_TRUE(is_first_server_line("Cookie: a=1"));
  EXPECT_TRUE(is_first_server_line("cookie: a=1"));
  EXPECT_TRUE(is_first_server_line("Authorization : Basic x"));
  EXPECT_FALSE(is_first_server_line("Cookie2: a=1"));
  EXPECT_FALSE(is_first_server_line("X-Cookie: a=1"));
  EXPECT_FALSE(is_first_server_line("Referer: http://h/Cookie:"));
}

}  // namespace
