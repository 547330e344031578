// The rules both internet layers keep: the request target, the status line, what counts
// as an HTTP answer, which redirects are followed, where and how, the content-coding rule
// and the low-speed limit.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <optional>

#include "web/http_answer.hpp"
#include "web/redirect.hpp"
#include "web/request_target.hpp"
#include "web/status_line.hpp"
#include "web/transfer_rules.hpp"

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

TEST(StatusLine, ReadsCodesFrom100To999AfterTheFirstBlank) {
  struct Case {
    std::string block;
    std::string version;  // "-" for no status line
    int code;
  };
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nA: b", "1.1", 200},
      {"HTTP/1.0 404", "1.0", 404},
      {"HTTP/2 503\r\n", "2", 503},
      {"HTTP/ 200 OK", "", 200},
      {"HTTP/1.1 100 Continue", "1.1", 100},
      {"HTTP/1.1 599 Odd", "1.1", 599},
      {"HTTP/1.1 600 High", "1.1", 600},  // read here; is_http_answer refuses the class
      {"HTTP/1.1 999 Last", "1.1", 999},
      {"HTTP/1.1 099 Low", "-", 0},
      {"HTTP/1.1 000", "-", 0},
      {"HTTP/1.1 1000", "-", 0},
      {"HTTP/1.1 20", "-", 0},
      {"HTTP/1.1 2x0 OK", "-", 0},
      {"HTTP/1.1 200OK", "-", 0},
      {"HTTP/1.1  200 OK", "-", 0},  // the code stands right after the first blank
      {"HTTP/1.1\r\n200 OK", "-", 0},  // and on the first line
      {"HTTP/1.1", "-", 0},
      {"http/1.1 200 OK", "-", 0},
      {" HTTP/1.1 200 OK", "-", 0},
      {"", "-", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    const std::optional<StatusLine> status = read_status_line(c.block);
    EXPECT_EQ(status ? std::string(status->version) : "-", c.version);
    EXPECT_EQ(status ? status->code : 0, c.code);
  }
}

TEST(Sent, AsksOnceMoreOnlyAfterAnAnswerThatIsNone) {
  struct Case {
    Sent first, again;
    bool answered;
    int sends;
  };
  const Case cases[] = {
      {Sent::answered, Sent::failed, true, 1},
      {Sent::failed, Sent::answered, false, 1},
      {Sent::not_http, Sent::answered, true, 2},
      {Sent::not_http, Sent::not_http, false, 2},
      {Sent::not_http, Sent::failed, false, 2},
  };
  for (const Case& c : cases) {
    int sends = 0;
    const bool answered = send_with_one_retry([&] { return ++sends, c.first; },
                                              [&] { return ++sends, c.again; });
    EXPECT_EQ(answered, c.answered) << static_cast<int>(c.first) << static_cast<int>(c.again);
    EXPECT_EQ(sends, c.sends) << static_cast<int>(c.first) << static_cast<int>(c.again);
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

TEST(Redirect, IsFollowedUnlessTheOptionsSayNoRedirects) {
  const HopRules plain;
  HopRules no_redirect;
  no_redirect.follow_redirects = false;
  EXPECT_TRUE(follows_redirect(plain, 302));
  EXPECT_TRUE(follows_redirect(plain, 308));
  EXPECT_FALSE(follows_redirect(no_redirect, 302));
  EXPECT_FALSE(follows_redirect(plain, 200));
  EXPECT_FALSE(follows_redirect(plain, 304));
}

TEST(Redirect, ChangesSchemeOnlyWhereTheOptionsAllow) {
  struct Case {
    bool to_https, to_http;  // allow_redirect_to_https, allow_redirect_to_http
    bool from_secure, to_secure, allowed;
  };
  const Case cases[] = {
      {false, false, false, false, true}, {false, false, true, true, true},
      {false, false, false, true, false}, {false, false, true, false, false},
      {true, false, false, true, true},   {true, false, true, false, false},
      {false, true, true, false, true},   {false, true, false, true, false},
      {true, true, true, false, true},
  };
  for (const Case& c : cases) {
    HopRules options;
    options.allow_redirect_to_https = c.to_https;
    options.allow_redirect_to_http = c.to_http;
    EXPECT_EQ(scheme_change_allowed(options, c.from_secure, c.to_secure), c.allowed)
        << c.to_https << c.to_http << " " << c.from_secure << " -> " << c.to_secure;
  }
}

TEST(Redirect, After301To303TheRequestGoesOnAsAGetWithoutBody) {
  struct Case {
    std::string verb;
    int status;
    std::string next_verb;
    bool without_body;
  };
  const Case cases[] = {
      {"POST", 301, "GET", true},  {"POST", 302, "GET", true},   {"PUT", 303, "GET", true},
      {"GET", 302, "GET", true},   {"HEAD", 303, "HEAD", true},  {"POST", 307, "POST", false},
      {"PUT", 308, "PUT", false},  {"HEAD", 307, "HEAD", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verb + " " + std::to_string(c.status));
    EXPECT_EQ(verb_after_redirect(c.verb, c.status), c.next_verb);
    EXPECT_EQ(redirect_goes_on_as_get(c.status), c.without_body);
  }
}

TEST(Redirect, CookieAndAuthorizationLinesStayWithTheFirstServer) {
  EXPECT_TRUE(is_first_server_line("Cookie: a=1"));
  EXPECT_TRUE(is_first_server_line("cookie: a=1"));
  EXPECT_TRUE(is_first_server_line("Authorization : Basic x"));
  EXPECT_FALSE(is_first_server_line("Cookie2: a=1"));
  EXPECT_FALSE(is_first_server_line("X-Cookie: a=1"));
  EXPECT_FALSE(is_first_server_line("Referer: http://h/Cookie:"));
  // Named as every header name is matched (header_line_named): tabs before the colon too.
  EXPECT_TRUE(is_first_server_line("Cookie\t: a=1"));
  EXPECT_TRUE(is_first_server_line("Authorization \t: Basic x"));
}

}  // namespace

namespace {

TEST(ContentCoding, OnlyACodingOtherThanIdentityCounts) {
  const struct {
    const char* block;
    bool coded;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n", true},
      {"HTTP/1.1 200 OK\r\ncontent-encoding:BR\r\n\r\n", true},
      {"HTTP/1.1 200 OK\r\nContent-Encoding: identity, gzip\r\n\r\n", true},
      {"HTTP/1.1 200 OK\r\nContent-Encoding : deflate\r\n\r\n", true},
      {"HTTP/1.1 200 OK\r\nContent-Encoding: identity\r\n\r\n", false},
      {"HTTP/1.1 200 OK\r\nContent-Encoding: \r\n\r\n", false},
      {"HTTP/1.1 200 OK\r\nContent-Encoding: Identity , \r\n\r\n", false},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", false},
      {"HTTP/1.1 200 OK\r\nX-Content-Encoding: gzip\r\n\r\n", false},
      {"Content-Encoding: gzip\r\n\r\n", false},  // the first line is the status line
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block);
    EXPECT_EQ(has_content_coding(c.block), c.coded);
  }
}

TEST(LowSpeed, AWindowWithFewerBytesThanTheLimitIsTooSlow) {
  using namespace std::chrono_literals;
  const LowSpeedCheck::Clock::time_point t0{};
  LowSpeedCheck check(1024, 60s);
  check.restart(0, t0);
  EXPECT_FALSE(check.too_slow(0, t0 + 59s)) << "no window has ended yet";
  EXPECT_FALSE(check.too_slow(1024, t0 + 60s)) << "1024 bytes in 60 s are enough";
  // The next window starts at 60 s with 1024 bytes counted.
  EXPECT_FALSE(check.too_slow(2047, t0 + 119s));
  EXPECT_TRUE(check.too_slow(2047, t0 + 120s));
  // A pause the caller made starts a fresh window.
  check.restart(2047, t0 + 200s);
  EXPECT_FALSE(check.too_slow(2047, t0 + 259s));
  EXPECT_TRUE(check.too_slow(2048, t0 + 260s));
}

}  // namespace
