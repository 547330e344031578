// The curl internet layer called directly: the header query's buffer rules, what goes on
// the wire beside the caller's lines, and the redirect flags.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "tests/web/curl_fixture.hpp"
#include "tests/web/loopback_servers.hpp"
#include "web/inet.hpp"
#include "web/inet_curl_testing.hpp"
#include "web/inet_flags.hpp"

namespace {

// A two-byte body with an extra header line, so header queries have a recognisable block to
// return.
const std::string kTaggedOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Test: yes\r\n\r\nok";
// Carries no redirect permission; a test adds INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS on top of it
// to allow one.
constexpr uint32_t kPlainFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NEED_FILE;

struct Closer {
  // As a unique_ptr deleter it runs only for non-null handles, so a handle that failed to open is
  // never closed.
  void operator()(InetObject* handle) const { inet_close_handle(handle); }
};
using Handle = std::unique_ptr<InetObject, Closer>;

// One exchange's three handles; the request is sent with `headers` and no body.
struct Exchange {
  // Members are destroyed in reverse order of declaration, so the request closes first and the
  // internet handle last.
  Handle internet, connection, request;

  Exchange(const char* agent, int port, const std::string& path, uint32_t flags,
           const std::string& headers) {
    internet.reset(inet_open(agent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    connection.reset(inet_connect(internet.get(), "127.0.0.1", static_cast<uint16_t>(port), nullptr,
                                  nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    request.reset(inet_open_request(connection.get(), "GET", path.c_str(), "HTTP/1.1", nullptr,
                                    nullptr, flags, 0));
    // Sends an empty, zero-length body, so only the header lines differ between cases.
    inet_send_request(request.get(), headers.c_str(), static_cast<uint32_t>(headers.size()), "", 0);
  }

  std::string body() {
    std::string out;
    char buffer[1024];
    uint32_t count = 0;
    // Reads until a read fails or returns zero bytes, which marks the end of the body.
    while (inet_read_file(request.get(), buffer, sizeof buffer, &count) && count > 0) {
      out.append(buffer, count);
    }
    return out;
  }
};

class InetCurl : public CurlTest {};

TEST_F(InetCurl, HeaderQueryFailsAndLeavesTheBufferWhenTheBlockDoesNotFit) {
  RawServer server(kTaggedOk);
  Exchange x("agent", server.port(), "/", kPlainFlags, "");
  EXPECT_EQ(x.body(), "ok");
  const std::string block = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Test: yes\r\n\r\n";

  std::string buffer(block.size(), '#');  // one byte short: no room for the NUL
  uint32_t length = static_cast<uint32_t>(buffer.size());
  EXPECT_FALSE(inet_query_info(x.request.get(), HTTP_QUERY_RAW_HEADERS_CRLF, buffer.data(), &length,
                               nullptr));
  // A failing query leaves the buffer untouched and sets the length to the size it needs, NUL
  // included.
  EXPECT_EQ(buffer, std::string(block.size(), '#'));
  EXPECT_EQ(length, block.size() + 1);

  // With one byte more the query succeeds, writes the block with its NUL and reports the length
  // without it.
  buffer.assign(block.size() + 1, '#');
  length = static_cast<uint32_t>(buffer.size());
  EXPECT_TRUE(inet_query_info(x.request.get(), HTTP_QUERY_RAW_HEADERS_CRLF, buffer.data(), &length,
                              nullptr));
  EXPECT_EQ(std::string(buffer.c_str()), block);
  EXPECT_EQ(length, block.size());
}

TEST_F(InetCurl, ReadsDeliverAtMostTheSizeAsked) {
  RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789");
  Exchange x("agent", server.port(), "/", kPlainFlags, "");
  char buffer[4] = {};
  uint32_t count = 0;
  std::string got;
  // Asks for 3 of the buffer's 4 bytes each time, so a read that delivered more than asked would
  // show as a count above 3.
  while (inet_read_file(x.request.get(), buffer, 3, &count) && count > 0) {
    EXPECT_LE(count, 3u);
    got.append(buffer, count);
  }
  EXPECT_EQ(got, "0123456789");
}

// Every line the caller gives is a header line of its own; no break inside a line or an
// agent can start another line or end the header early.
TEST_F(InetCurl, LineBreaksCannotReshapeTheRequest) {
  struct Case {
    const char* agent;
    std::string headers;
    std::string sent_lines;  // after the Host line
  };
  // First case: the line break in the agent is removed, joining both parts into one User-Agent
  // value. Second: the empty line is dropped and a bare line feed splits B from C. Third: the line
  // without a colon is dropped, and the caller's own user-agent line replaces the agent line.
  const Case cases[] = {
      {"a\r\nX-Evil: 1", "", "User-Agent: aX-Evil: 1\r\n"},
      {"agent", "A: 1\r\n\r\nB: 2\nC: 3\r\n", "User-Agent: agent\r\nA: 1\r\nB: 2\r\nC: 3\r\n"},
      {"agent", "no colon\r\nX-Empty:\r\nuser-agent: own", "X-Empty:\r\nuser-agent: own\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers);
    RawServer server(kTaggedOk);
    Exchange x(c.agent, server.port(), "/", kPlainFlags, c.headers);
    EXPECT_EQ(x.body(), "ok");
    ASSERT_EQ(server.requests().size(), 1u);
    // The whole request is compared, so any extra or reordered line fails the case.
    EXPECT_EQ(server.requests()[0],
              "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n" +
                  c.sent_lines + "\r\n");
  }
}

TEST_F(InetCurl, PlainToSecureRedirectOnlyWhenTheFlagAllowsIt) {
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
  // Lets the redirected request verify the secure server's certificate.
  inet_curl_trust_ca_for_testing(kCerts + "/ca.pem");

  // With the flag, the plain server's redirect is followed to the secure server.
  Exchange allowed("a", plain.port(), "/", kPlainFlags | INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS,
                   "");
  EXPECT_EQ(allowed.body(), "secure");
  // Without the flag the redirect is not followed, and reading gives no body.
  Exchange refused("a", plain.port(), "/", kPlainFlags, "");
  EXPECT_EQ(refused.body(), "");
}

}  // namespace
