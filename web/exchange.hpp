// One HTTP exchange: one request sent to one address, its answer's header block and a
// reader of its body. It never follows a redirect and never keeps a cookie: web_request
// drives redirects, the one retry, cookies, the body's length and the low-speed limit over
// it (web/followed_request.hpp), the same on every platform. It speaks its own terms: the
// request routine's flags are translated into them once, in web_request.cpp. One
// implementation per platform (exchange_curl.cpp, exchange_wininet.cpp, each translating
// these terms into its library's); tests link a scripted fake in their place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "web/exchange_settings.hpp"
#include "web/http_answer.hpp"
#include "web/hop_rules.hpp"

// An HTTP proxy server that plain-http exchanges go through; an https exchange goes direct.
struct HttpProxy {
  std::string host;  // empty: none named, so plain http goes direct too
  uint16_t port = 80;
};

struct ExchangeRequest {
  std::string agent;              // empty: none
  std::optional<HttpProxy> proxy;  // nullopt: none given, direct
  std::string verb = "GET";
  bool secure = false;  // https
  std::string host;
  int port = 80;       // a port outside 0 to 65535 fails the set-up (port_fits)
  std::string path;    // the object path with its query, as given (request_target says what goes)
  std::string version = "HTTP/1.1";
  // Sent as given, in order; joined with "\r\n" they give the request's header text (an
  // empty line where that text has an empty line or ends in a line break). None holds a
  // control byte but tabs.
  std::vector<std::string> header_lines;
  std::optional<std::string> body;   // nullopt: no body block at all
  // What the hops above keep (web/hop_rules.hpp); an exchange carries one hop and ignores it.
  HopRules rules;
  bool fresh_connection = false;  // on a new connection, not one kept from earlier
  // Asked at least every 100 ms while the exchange waits (connecting, for the answer, for
  // body bytes), from the thread that drives it or from one that watches it (so it must be
  // safe on any thread); true abandons it at once: the send fails or the read fails.
  // Empty: never.
  std::function<bool()> abandon = {};
};

// Whether a connection can carry `port`: one beyond 16 bits is not wrapped into another.
inline bool port_fits(int port) { return port >= 0 && port <= 0xFFFF; }

// Why a send got no HTTP answer, when the exchange can tell.
enum class SendError {
  none,               // an answer came, or the exchange can't tell why none did
  refused,            // the connection was refused
  name_not_found,     // the host name did not resolve
  connect_timed_out,  // the connection was not made in time
  answer_timed_out,   // connected and sent, but nothing came within the idle time-out
};

class Exchange {
 public:
  virtual ~Exchange() = default;

  // Sends the request and waits for the answer's header block; the body stays unread.
  // answered: a header block came back (is_http_answer judges it); not_http: bytes came
  // that the library could not take for an answer; failed: nothing came.
  virtual Sent send() = 0;
  // Why the send got nothing; none after an answer.
  virtual SendError send_error() const = 0;
  // The answer's raw header block: status line and header lines, each ended by "\r\n",
  // then an empty line. nullopt when none is at hand.
  virtual std::optional<std::string> header_block() const = 0;
  // Delivers at most `size` bytes of the body into `buffer`, no more than have come (a read
  // waits for some bytes, the end or the idle time-out, not for `size`); `count` is 0 at
  // its end or on failure. False when the body did not end cleanly: a failed or timed-out
  // read, a connection closed short of the final chunk where the library tells, no answer
  // at all. The Content-Length and the low-speed limit are judged above (followed_request).
  virtual bool read(char* buffer, std::size_t size, std::size_t& count) = 0;
};

// Sets an exchange up for `request`; null when that failed (what was set up is released
// again, newest first).
std::unique_ptr<Exchange> open_exchange(const ExchangeRequest& request,
                                        const ExchangeSettings& settings);
