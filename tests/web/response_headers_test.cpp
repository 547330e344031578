// Reading an answer's status and length from the raw header block of web_request.
#include <gtest/gtest.h>

#include "tests/web/response_status.hpp"
#include "web/response_headers.hpp"

namespace {

TEST(ResponseStatus, ReadsTheStatusLine) {
  const struct {
    Text raw;
    int status;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 3", 200},
      {"HTTP/1.0 206 Partial Content", 206},
      {"HTTP/1.1 404 Not Found\r\nContent-Type: text/html", 404},
      {"HTTP/2 503\r\nRetry-After: 1", 503},
      {"HTTP/1.1 299", 299},
      {"", -1},
      {Text(std::string(5000, ' ')), -1},
      {"http/1.1 200 OK", -1},
      {"HTTP/1.1 20 OK", -1},
      {"HTTP/1.1 2000 OK", -1},
      {"HTTP/1.1 000 Zero", -1},
      {"HTTP/1.1 099 Below", -1},
      {"HTTP/1.1 100 Continue", 100},
      {"HTTP/1.1 999 Last", 999},
      {"HTTP/1.1\r\nX-A: 1 200 OK", -1},
      {"Content-Type: text/html\r\nHTTP/1.1 200 OK", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw.str().substr(0, 40));
    EXPECT_EQ(response_status(c.raw), c.status);
  }
}

TEST(ContentLength, ReadsTheHeaderInAnyCase) {
  const struct {
    Text raw;
    long long length;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 1316\r\nContent-Type: video/mp2t", 1316},
      {"HTTP/1.1 200 OK\r\ncontent-length:0", 0},
      {"HTTP/1.1 200 OK\r\nCONTENT-LENGTH:   77  ", 77},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked", -1},
      {"HTTP/1.1 200 OK\r\nX-Content-Length: 5", -1},
      {"HTTP/1.1 200 OK\r\nContent-Length: 5x", -1},
      {"HTTP/1.1 200 OK\r\nContent-Length: ", -1},
      {"HTTP/1.1 200 OK\r\nContent-Length: -5", -1},
      {"HTTP/1.1 200 OK\r\nContent-Length: -0", -1},
      {"HTTP/1.1 200 OK\r\nContent-Length: +5", -1},
      {"", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw.str());
    EXPECT_EQ(content_length(c.raw), c.length);
  }
}

// A length that can't be read is still a length announced: the answer is not length-less.
TEST(ContentLength, AnUnreadableLengthIsStillAnnounced) {
  const struct {
    Text raw;
    bool announced;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 1316", true},
      {"HTTP/1.1 200 OK\r\ncontent-length: 99999999999999999999999", true},
      {"HTTP/1.1 200 OK\r\nContent-Length: many", true},
      {"HTTP/1.1 200 OK\r\nContent-Length:", true},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked", false},
      {"HTTP/1.1 200 OK\r\nX-Content-Length: 5", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw.str());
    EXPECT_EQ(has_content_length(c.raw), c.announced);
  }
  EXPECT_EQ(content_length("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999"), -1);
}

}  // namespace
