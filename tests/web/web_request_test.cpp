// web_request against the scripted internet layer: what the call sequence, the pointer
// arguments and the buffers look like, beyond what the case tables say.
#include "web/web_request.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/web/inet_fake.hpp"
#include "web/inet_flags.hpp"

namespace {

using Calls = std::vector<std::string>;

const std::string kBlanks(5000, ' ');

InetScript playing(std::string body, std::optional<std::string> raw_headers = std::nullopt,
                   uint32_t max_read = 0) {
  InetScript script;
  script.body = std::move(body);
  script.raw_headers = std::move(raw_headers);
  script.max_read = max_read;
  return script;
}

InetScript failing(InetScript::Fail fail) {
  InetScript script = playing("unseen", "HTTP/1.1 200 OK\r\nLocation: /y\r\n\r\n");
  script.fail = fail;
  return script;
}

// Every by-reference parameter given, each holding a marked value.
struct Variables {
  Text send_cookies = "s=1";
  Text returned_cookies = "returned";
  Text headers = "X-Mine: 1";
  Text location = "somewhere";
  Bytes post_bytes{std::string("posted")};
  Text raw_headers = "raw";

  WebRequestOptions options() {
    WebRequestOptions o;
    o.send_cookies = &send_cookies;
    o.returned_cookies = &returned_cookies;
    o.headers = &headers;
    o.location = &location;
    o.post_bytes = &post_bytes;
    o.raw_headers = &raw_headers;
    return o;
  }
};

TEST(WebRequestSequence, SuccessfulExchangeClosesNewestFirstAfterTheQuery) {
  inet_fake_script(playing("hello", "HTTP/1.1 200 OK\r\n\r\n"));
  EXPECT_EQ(web_request("http://h.test/x").str(), "hello");
  const Calls expected = {"open",          "connect internet", "open_request connection",
                          "send request",  "read request",     "read request",
                          "query request", "close request",    "close connection",
                          "close internet"};
  EXPECT_EQ(inet_fake_record().calls, expected);
}

TEST(WebRequestSequence, FailedOpenClosesWhatWasOpenedAndLeavesEveryVariable) {
  struct Case {
    InetScript::Fail fail;
    Calls calls;
  };
  const Case cases[] = {
      {InetScript::Fail::open, {"open"}},
      {InetScript::Fail::connect, {"open", "connect internet", "close internet"}},
      {InetScript::Fail::request,
       {"open", "connect internet", "open_request connection", "close connection",
        "close internet"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calls.back());
    inet_fake_script(failing(c.fail));
    Variables v;
    WebRequestOptions o = v.options();
    o.method = 1;
    o.post_text = "text";
    EXPECT_TRUE(web_request("http://h.test/", o).empty());
    EXPECT_EQ(inet_fake_record().calls, c.calls);
    const Variables untouched;
    EXPECT_EQ(v.send_cookies, untouched.send_cookies);
    EXPECT_EQ(v.returned_cookies, untouched.returned_cookies);
    EXPECT_EQ(v.headers, untouched.headers);
    EXPECT_EQ(v.location, untouched.location);
    EXPECT_EQ(v.post_bytes, untouched.post_bytes);
    EXPECT_EQ(v.raw_headers, untouched.raw_headers);
  }
}

TEST(WebRequestArguments, DirectGetPassesNullsWhereTheLayerExpectsThem) {
  inet_fake_script(playing("", "HTTP/1.1 200 OK\r\n\r\n"));
  web_request("http://h.test:8080/p?q=1");
  const InetRecord& r = inet_fake_record();
  EXPECT_EQ(r.access, INTERNET_OPEN_TYPE_DIRECT);
  EXPECT_FALSE(r.proxy_list.has_value());
  EXPECT_FALSE(r.proxy_bypass.has_value());
  EXPECT_EQ(r.open_flags, 0u);
  EXPECT_EQ(r.host, "h.test");
  EXPECT_EQ(r.port, 8080);
  EXPECT_FALSE(r.user.has_value());
  EXPECT_FALSE(r.password.has_value());
  EXPECT_EQ(r.service, INTERNET_SERVICE_HTTP);
  EXPECT_EQ(r.connect_flags, 0u);
  EXPECT_EQ(r.connect_context, 0u);
  EXPECT_EQ(r.path, "/p?q=1");
  EXPECT_EQ(r.version, "HTTP/1.1");
  EXPECT_FALSE(r.referrer.has_value());
  EXPECT_TRUE(r.accept_types_null);
  EXPECT_EQ(r.request_context, 0u);
  // A GET sends an empty, non-null optional block.
  ASSERT_TRUE(r.sent_body.has_value());
  EXPECT_EQ(*r.sent_body, "");
  EXPECT_EQ(r.query_level, HTTP_QUERY_RAW_HEADERS_CRLF);
  EXPECT_EQ(r.query_buffer_length, 5000u);
  EXPECT_TRUE(r.query_index_null);
}

TEST(WebRequestArguments, ProxyGoesWithAnEmptyNonNullBypassList) {
  inet_fake_script(playing(""));
  WebRequestOptions o;
  o.proxy = Text("127.0.0.1:3128");
  web_request("http://h.test/", o);
  EXPECT_EQ(inet_fake_record().access, INTERNET_OPEN_TYPE_PROXY);
  EXPECT_EQ(inet_fake_record().proxy_list, "http=127.0.0.1:3128");
  EXPECT_EQ(inet_fake_record().proxy_bypass, "");
}

TEST(WebRequestArguments, PostWithoutAnyBodySendsANullBlock) {
  inet_fake_script(playing(""));
  WebRequestOptions o;
  o.method = 1;
  web_request("http://h.test/", o);
  EXPECT_EQ(inet_fake_record().verb, "POST");
  EXPECT_FALSE(inet_fake_record().sent_body.has_value());
}

TEST(WebRequestArguments, AnEmptyAgentGoesAsNull) {
  inet_fake_script(playing(""));
  Text headers = "User-Agent:";
  WebRequestOptions o;
  o.headers = &headers;
  web_request("http://h.test/", o);
  EXPECT_FALSE(inet_fake_record().agent.has_value());
}

TEST(WebRequestBody, ArrivesWholeAndInOrderOverManyReadsOf1024) {
  std::string body(3 * 1024 * 1024 + 7, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 131) >> 3);
  for (const uint32_t max_read : {0u, 1000u, 1u << 10, 17u}) {
    SCOPED_TRACE(max_read);
    inet_fake_script(playing(body, std::nullopt, max_read));
    const Bytes got = web_request("http://h.test/big");
    EXPECT_TRUE(got.str() == body) << "size " << got.size();
    const std::vector<uint32_t>& sizes = inet_fake_record().read_sizes;
    EXPECT_TRUE(std::all_of(sizes.begin(), sizes.end(), [](uint32_t n) { return n == 1024; }));
  }
}

// When the header query writes nothing (no answer, or a block over 5000 bytes) the
// blank-filled buffer is what the caller sees, and an empty location receives it too.
TEST(WebRequestRawHeaders, QueryThatWritesNothingLeavesTheBlanks) {
  const InetScript scripts[] = {playing("b"), playing("b", std::string(5000, 'h'))};
  for (const InetScript& script : scripts) {
    SCOPED_TRACE(script.raw_headers.has_value());
    inet_fake_script(script);
    Text raw, location, cookies;
    WebRequestOptions o;
    o.raw_headers = &raw;
    o.location = &location;
    o.returned_cookies = &cookies;
    EXPECT_EQ(web_request("http://h.test/", o).str(), "b");
    EXPECT_EQ(raw.str(), kBlanks);
    EXPECT_EQ(location.str(), kBlanks);
    EXPECT_EQ(cookies.str(), "");
  }
}

TEST(WebRequestRawHeaders, BlockOf4999BytesFitsWithItsNul) {
  const std::string block = "HTTP/1.1 200 OK\r\nX: " + std::string(4999 - 22, 'v') + "\r\n";
  ASSERT_EQ(block.size(), 4999u);
  inet_fake_script(playing("", block));
  Text raw;
  WebRequestOptions o;
  o.raw_headers = &raw;
  web_request("http://h.test/", o);
  EXPECT_EQ(raw.str(), block);
}

// A port beyond 16 bits would wrap to another one; the connection is refused instead,
// as any other failed connection.
TEST(WebRequestPort, PortBeyond65535IsAFailedConnection) {
  inet_fake_script(playing("wrong server"));
  Text headers = "X: 1";
  WebRequestOptions o;
  o.headers = &headers;
  EXPECT_TRUE(web_request("http://h.test:65616/", o).empty());
  const Calls expected = {"open", "close internet"};
  EXPECT_EQ(inet_fake_record().calls, expected);
  EXPECT_EQ(headers, Text("X: 1"));

  inet_fake_script(playing("right server"));
  EXPECT_EQ(web_request("http://h.test:65535/").str(), "right server");
  EXPECT_EQ(inet_fake_record().port, 65535);
}

TEST(WebRequestBody, ZeroBytesInTheBodyStay) {
  const std::string body("a\0b\0", 4);
  inet_fake_script(playing(body));
  EXPECT_EQ(web_request("http://h.test/").str(), body);
}

}  // namespace
