// One HTTP exchange: one request sent to one address, its answer's header block and a
// reader of its body. It never follows a redirect and never keeps a cookie: web_request
// drives redirects, the one retry and cookies over it (web/hops.hpp), the same on every
// platform. One implementation per platform (exchange_curl.cpp, exchange_wininet.cpp);
// tests link a scripted fake in their place.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "web/http_answer.hpp"
#include "web/request_options.hpp"
#include "web/transfer_rules.hpp"

struct ExchangeRequest {
  std::string agent;                      // empty: none
  std::optional<std::string> proxy_list;  // "http=host:port", entries by blanks or ";"; nullopt: direct
  std::string verb = "GET";
  bool secure = false;  // https
  std::string host;
  int port = 80;       // a port outside 0 to 65535 fails the connection stage (port_fits)
  std::string path;    // the object path with its query, as given (request_target says what goes)
  std::string version = "HTTP/1.1";
  std::string header_text;           // header lines separated by "\r\n", sent as given
  std::optional<std::string> body;   // nullopt: no body block at all
  // What web_request was asked for. An exchange carries one hop, so it honours only
  // `reload` and `need_file`; web_request keeps the others over it (web/hops.hpp).
  RequestOptions options;
  bool fresh_connection = false;  // on a new connection, not one kept from earlier
  // Asked at least every 100 ms while the exchange waits (connecting, for the answer, for
  // body bytes), from the thread that drives it or from one that watches it (so it must be
  // safe on any thread); true abandons it at once: the send fails or the read fails.
  // Empty: never.
  std::function<bool()> abandon = {};
};

// How long an exchange waits, and whom it trusts.
struct ExchangeSettings {
  std::chrono::milliseconds connect_timeout{60'000};
  std::chrono::milliseconds idle_timeout{30'000};  // no byte moving either way
  std::chrono::milliseconds low_speed_time = kLowSpeedTime;  // the low-speed limit's window
  std::string ca_file;  // a CA file to verify peers against; empty: the system's store
};

// The settings of this process's exchanges. The program links the defaults
// (exchange_settings.cpp); a test links its own.
ExchangeSettings exchange_settings();

// Whether a connection can carry `port`: one beyond 16 bits is not wrapped into another.
inline bool port_fits(int port) { return port >= 0 && port <= 0xFFFF; }

// Where setting an exchange up failed; none when it is ready to send.
enum class SetupStage { none, session, connection, request };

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
  // Delivers at most `size` bytes of the body into `buffer`; `count` is 0 at its end or on
  // failure. False when the body did not end cleanly: a failed or timed-out read, a body
  // short of its announced length (or, where the library tells, of its final chunk), the
  // low-speed limit, no answer at all.
  virtual bool read(char* buffer, std::size_t size, std::size_t& count) = 0;
};

struct OpenedExchange {
  std::unique_ptr<Exchange> exchange;  // null when set-up failed
  SetupStage failed_at = SetupStage::none;
};

// Sets an exchange up for `request` (session, connection, request, in that order); what
// was set up before a stage failed is released again, newest first.
OpenedExchange open_exchange(const ExchangeRequest& request, const ExchangeSettings& settings);
