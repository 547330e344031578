// web_request against the scripted exchange: what the call sequence, the request it
// describes and the buffers look like, beyond what the case tables say.
#include "web/web_request.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/web/exchange_fake.hpp"

namespace {

using Calls = std::vector<std::string>;

const std::string kBlanks(5000, ' ');

ExchangeScript playing(std::string body, std::optional<std::string> raw_headers = std::nullopt,
                       std::size_t max_read = 0) {
  ExchangeScript script;
  script.body = std::move(body);
  script.raw_headers = std::move(raw_headers);
  script.max_read = max_read;
  return script;
}

ExchangeScript failing(ExchangeScript::Fail fail) {
  ExchangeScript script = playing("unseen", "HTTP/1.1 200 OK\r\nLocation: /y\r\n\r\n");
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

// Every variable holds what `before` holds: the request left them all alone.
void expect_unchanged(const Variables& v, const Variables& before) {
  EXPECT_EQ(v.send_cookies, before.send_cookies);
  EXPECT_EQ(v.returned_cookies, before.returned_cookies);
  EXPECT_EQ(v.headers, before.headers);
  EXPECT_EQ(v.location, before.location);
  EXPECT_EQ(v.post_bytes, before.post_bytes);
  EXPECT_EQ(v.raw_headers, before.raw_headers);
}

// The header block is read once, as the answer comes (its status, Location and cookies
// decide what happens next), and the exchange is released after the body.
TEST(WebRequestSequence, SuccessfulExchangeClosesNewestFirstAfterTheQuery) {
  exchange_fake_script(playing("hello", "HTTP/1.1 200 OK\r\n\r\n"));
  EXPECT_EQ(web_request("http://h.test/x").str(), "hello");
  const Calls expected = {"open",          "connect internet", "open_request connection",
                          "send request",  "query request",    "read request",
                          "read request",  "close request",    "close connection",
                          "close internet"};
  EXPECT_EQ(exchange_fake_record().calls, expected);
}

TEST(WebRequestSequence, FailedOpenClosesWhatWasOpenedAndLeavesEveryVariable) {
  struct Case {
    ExchangeScript::Fail fail;
    Calls calls;
  };
  const Case cases[] = {
      {ExchangeScript::Fail::open, {"open"}},
      {ExchangeScript::Fail::connect, {"open", "connect internet", "close internet"}},
      {ExchangeScript::Fail::request,
       {"open", "connect internet", "open_request connection", "close connection",
        "close internet"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calls.back());
    exchange_fake_script(failing(c.fail));
    Variables v;
    WebRequestOptions o = v.options();
    o.method = RequestMethod::post;
    o.post_text = "text";
    EXPECT_TRUE(web_request("http://h.test/", o).empty());
    EXPECT_EQ(exchange_fake_record().calls, c.calls);
    expect_unchanged(v, Variables());
  }
}

TEST(WebRequestArguments, DirectGetDescribesTheRequestWithoutAProxy) {
  exchange_fake_script(playing("", "HTTP/1.1 200 OK\r\n\r\n"));
  web_request("http://h.test:8080/p?q=1");
  const ExchangeRecord& r = exchange_fake_record();
  EXPECT_EQ(r.access, 1u);  // direct
  EXPECT_FALSE(r.proxy_list.has_value());
  EXPECT_EQ(r.host, "h.test");
  EXPECT_EQ(r.port, 8080);
  EXPECT_EQ(r.path, "/p?q=1");
  EXPECT_EQ(r.version, "HTTP/1.1");
  // A GET sends an empty body block, not none.
  ASSERT_TRUE(r.sent_body.has_value());
  EXPECT_EQ(*r.sent_body, "");
  const HopRules& o = r.rules;
  EXPECT_TRUE(o.program_cookies && o.follow_redirects && o.allow_redirect_to_https);
  EXPECT_FALSE(o.allow_redirect_to_http);
}

TEST(WebRequestArguments, ProxyGoesAsTheListOfHttpProxies) {
  exchange_fake_script(playing(""));
  WebRequestOptions o;
  o.proxy = Text("127.0.0.1:3128");
  web_request("http://h.test/", o);
  EXPECT_EQ(exchange_fake_record().access, 3u);  // through the proxy list
  EXPECT_EQ(exchange_fake_record().proxy_list, "http=127.0.0.1:3128");
}

TEST(WebRequestArguments, PostWithoutAnyBodySendsANullBlock) {
  exchange_fake_script(playing(""));
  WebRequestOptions o;
  o.method = RequestMethod::post;
  web_request("http://h.test/", o);
  EXPECT_EQ(exchange_fake_record().verb, "POST");
  EXPECT_FALSE(exchange_fake_record().sent_body.has_value());
}

TEST(WebRequestArguments, AnEmptyAgentGoesAsNull) {
  exchange_fake_script(playing(""));
  Text headers = "User-Agent:";
  WebRequestOptions o;
  o.headers = &headers;
  web_request("http://h.test/", o);
  EXPECT_FALSE(exchange_fake_record().agent.has_value());
}

TEST(WebRequestBody, ArrivesWholeAndInOrderOverManyReadsOf1024) {
  std::string body(3 * 1024 * 1024 + 7, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 131) >> 3);
  for (const uint32_t max_read : {0u, 1000u, 1u << 10, 17u}) {
    SCOPED_TRACE(max_read);
    exchange_fake_script(playing(body, std::nullopt, max_read));
    const Bytes got = web_request("http://h.test/big");
    EXPECT_TRUE(got.str() == body) << "size " << got.size();
    const std::vector<uint32_t>& sizes = exchange_fake_record().read_sizes;
    EXPECT_TRUE(std::all_of(sizes.begin(), sizes.end(), [](uint32_t n) { return n == 1024; }));
  }
}

// A body sink takes the body piece by piece as the reads (of up to 64 KiB) deliver it,
// and the call returns none of it; a sink that refuses a piece ends the reading there, as
// incomplete, while the answer's status and headers still arrive.
TEST(WebRequestBody, SinkTakesTheBodyInOrderAndCanStopIt) {
  std::string body(5 * 1024 + 300, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 131) >> 3);
  // The layer delivers at most 1024 bytes a read, so the body comes in six pieces.
  const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
  ExchangeScript cut = playing(body, head, 1024);
  cut.body_cut = true;
  const struct {
    const char* name;
    ExchangeScript script;
    std::size_t refuse_after;  // pieces taken before the sink says no
    std::string taken;
    bool complete;
  } cases[] = {
      {"whole", playing(body, head, 1024), 100, body, true},
      {"cut", cut, 100, body, false},
      {"refused", playing(body, head, 1024), 2, body.substr(0, 3 * 1024), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exchange_fake_script(c.script);
    std::string taken;
    std::size_t pieces = 0;
    int status = 0;
    bool complete = !c.complete;
    WebRequestOptions o;
    o.status = &status;
    o.body_complete = &complete;
    o.body_sink = [&](std::string_view piece) {
      taken += piece;
      return pieces++ < c.refuse_after;
    };
    EXPECT_TRUE(web_request("http://h.test/", o).empty());
    EXPECT_TRUE(taken == c.taken) << "taken " << taken.size();
    EXPECT_EQ(complete, c.complete);
    EXPECT_EQ(status, 200);
    const std::vector<uint32_t>& sizes = exchange_fake_record().read_sizes;
    EXPECT_TRUE(std::all_of(sizes.begin(), sizes.end(), [](uint32_t n) { return n == 65536; }));
  }
}

// When no header block is at hand, or the block does not fit a 5000-byte buffer with its
// NUL, the blank-filled buffer is what the caller sees, and an empty location receives it.
TEST(WebRequestRawHeaders, QueryThatWritesNothingLeavesTheBlanks) {
  const ExchangeScript scripts[] = {
      playing("b"), playing("b", "HTTP/1.1 200 OK\r\nX: " + std::string(5000, 'h') + "\r\n")};
  for (const ExchangeScript& script : scripts) {
    SCOPED_TRACE(script.raw_headers.has_value());
    exchange_fake_script(script);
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
  exchange_fake_script(playing("", block));
  Text raw;
  WebRequestOptions o;
  o.raw_headers = &raw;
  web_request("http://h.test/", o);
  EXPECT_EQ(raw.str(), block);
}

// A port beyond 16 bits would wrap to another one; the connection is refused instead,
// as any other failed connection.
TEST(WebRequestPort, PortBeyond65535IsAFailedConnection) {
  exchange_fake_script(playing("wrong server"));
  Text headers = "X: 1";
  WebRequestOptions o;
  o.headers = &headers;
  EXPECT_TRUE(web_request("http://h.test:65616/", o).empty());
  const Calls expected = {"open", "close internet"};
  EXPECT_EQ(exchange_fake_record().calls, expected);
  EXPECT_EQ(headers, Text("X: 1"));

  exchange_fake_script(playing("right server"));
  EXPECT_EQ(web_request("http://h.test:65535/").str(), "right server");
  EXPECT_EQ(exchange_fake_record().port, 65535);
}

TEST(WebRequestBody, ZeroBytesInTheBodyStay) {
  const std::string body("a\0b\0", 4);
  exchange_fake_script(playing(body));
  EXPECT_EQ(web_request("http://h.test/").str(), body);
}

// What the caller learns of the outcome: the status through the layer's status query,
// and whether the send and every read succeeded. The body is what was read either way.
TEST(WebRequestOutcome, StatusAndCompletenessComeFromTheLayer) {
  struct Case {
    const char* name;
    ExchangeScript script;
    int status;
    bool complete;
  };
  ExchangeScript cut = playing("half", "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n");
  cut.body_cut = true;
  ExchangeScript unsent = playing("", std::nullopt);
  unsent.send_fails = true;
  const std::string long_block = "HTTP/1.1 206 Partial\r\nX: " + std::string(6000, 'v') + "\r\n";
  const Case cases[] = {
      {"whole", playing("body", "HTTP/1.1 200 OK\r\n\r\n"), 200, true},
      {"error page", playing("gone", "HTTP/1.1 404 Not Found\r\n\r\n"), 404, true},
      {"cut", cut, 200, false},
      {"no answer", unsent, 0, false},
      // Over the 5000-byte raw buffer, which stays blank: the status still arrives.
      {"long header block", playing("body", long_block), 206, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exchange_fake_script(c.script);
    int status = -1;
    bool complete = !c.complete;
    WebRequestOptions o;
    o.status = &status;
    o.body_complete = &complete;
    EXPECT_EQ(web_request("http://h.test/", o).str(), c.script.body);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(complete, c.complete);
  }
}

// Why no answer came, from the layer's send error; none once an answer came, whatever the
// layer said.
TEST(WebRequestOutcome, NoAnswerComesFromTheSendError) {
  struct Case {
    const char* name;
    bool answered;
    SendError send_error;
    NoAnswer cause;
  };
  const Case cases[] = {
      {"refused", false, SendError::refused, NoAnswer::refused},
      {"name", false, SendError::name_not_found, NoAnswer::name_not_found},
      {"time-out", false, SendError::connect_timed_out, NoAnswer::timed_out},
      {"answer time-out", false, SendError::answer_timed_out, NoAnswer::answer_timed_out},
      {"can't tell", false, SendError::none, NoAnswer::other},
      {"answered", true, SendError::connect_timed_out, NoAnswer::answered},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExchangeScript script = playing("", c.answered ? std::optional<std::string>("HTTP/1.1 500 E\r\n\r\n")
                                               : std::nullopt);
    script.send_fails = !c.answered;
    script.send_error = c.send_error;
    exchange_fake_script(script);
    NoAnswer no_answer = NoAnswer::not_sent;
    WebRequestOptions o;
    o.no_answer = &no_answer;
    web_request("http://h.test/", o);
    EXPECT_EQ(no_answer, c.cause);
  }
  ExchangeScript unconnected;
  unconnected.fail = ExchangeScript::Fail::connect;
  exchange_fake_script(unconnected);
  NoAnswer no_answer = NoAnswer::answered;
  WebRequestOptions o;
  o.no_answer = &no_answer;
  web_request("http://h.test/", o);
  EXPECT_EQ(no_answer, NoAnswer::not_sent);
}

// A held body's limit: a body up to it is whole; one past it stops being read a little
// past the limit (at most one read more), is cut to it and counts as not complete.
TEST(WebRequestBody, MaxBodyBytesCutsAndFailsWhatGoesPast) {
  constexpr std::size_t kLimit = 10 * 1024 + 5;
  const struct {
    std::size_t size;
    bool complete;
  } cases[] = {{kLimit - 1, true}, {kLimit, true}, {kLimit + 1, false}, {100 * kLimit, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string body(c.size, 'b');
    exchange_fake_script(playing(body, "HTTP/1.1 200 OK\r\n\r\n"));
    bool complete = !c.complete;
    WebRequestOptions o;
    o.body_complete = &complete;
    o.max_body_bytes = kLimit;
    EXPECT_EQ(web_request("http://h.test/", o).size(), std::min(c.size, kLimit));
    EXPECT_EQ(complete, c.complete);
    EXPECT_LE(exchange_fake_record().read_sizes.size(), kLimit / 1024 + 2);
  }
}

// The status comes from the one reading of the header block: a caller who asks for it
// costs the exchange nothing more.
TEST(WebRequestOutcome, StatusIsQueriedAfterTheRawHeadersOnlyWhenAsked) {
  exchange_fake_script(playing("x", "HTTP/1.1 200 OK\r\n\r\n"));
  int status = 0;
  WebRequestOptions o;
  o.status = &status;
  web_request("http://h.test/", o);
  const Calls expected = {"open",          "connect internet", "open_request connection",
                          "send request",  "query request",    "read request",
                          "read request",  "close request",    "close connection",
                          "close internet"};
  EXPECT_EQ(exchange_fake_record().calls, expected);
  EXPECT_EQ(status, 200);
}

// A control character in the address or in the completed header text would end the
// request line or start a header line of its own (a typed code holding "\r\n", a listed
// address holding a line feed): nothing is opened or sent, and no variable changes.
TEST(WebRequestWire, ControlCharactersSendNothing) {
  struct Case {
    std::string url, headers, cookies;
  };
  const Case cases[] = {
      {"http://h.test/sound/1\r\nX-Forged: 1?wp", "", "s=1"},
      {"http://h.test/a\nhttp://h.test/0.ts", "", "s=1"},
      {"http://h.test/a\tb", "", "s=1"},
      {"http://h.test/a\x7F", "", "s=1"},
      {"http://h.test/a\x01", "", "s=1"},
      {"http://h.test/", "Referer: http://h.test/sound/1\r\nX-Forged: 1\nY: 2", "s=1"},
      {"http://h.test/", "X: a\rb", "s=1"},
      {"http://h.test/", "X: 1", "a=1\r\nX-Forged: 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + " | " + c.headers + " | " + c.cookies);
    exchange_fake_script(playing("unseen", "HTTP/1.1 200 OK\r\n\r\n"));
    Variables v;
    v.headers = Text(c.headers);
    v.send_cookies = Text(c.cookies);
    const Variables before = v;
    int status = -1;
    bool complete = true;
    WebRequestOptions o = v.options();
    o.status = &status;
    o.body_complete = &complete;
    EXPECT_TRUE(web_request(Text(c.url), o).empty());
    EXPECT_TRUE(exchange_fake_record().calls.empty());
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(complete);
    expect_unchanged(v, before);
  }
}

// The line breaks between header lines are no control characters of a line: a caller's
// text ending in "\r\n" (an empty line before the default lines), a tab in a header
// value and bytes of 0x80 and above still go.
TEST(WebRequestWire, LineBreaksBetweenHeaderLinesTabsAndHighBytesGo) {
  exchange_fake_script(playing("ok"));
  Text headers = "X: 1\tb\r\n";
  WebRequestOptions o;
  o.headers = &headers;
  EXPECT_EQ(web_request("http://h.test/sound/\xD6\xD0#1 2?wp", o).str(), "ok");
  EXPECT_EQ(exchange_fake_record().path, "/sound/\xD6\xD0#1 2?wp");
  EXPECT_EQ(exchange_fake_record().sent_headers.substr(0, 18), "X: 1\tb\r\n\r\nReferer:");
}

}  // namespace
