// One request followed to its final answer over exchanges (web/exchange.hpp), hop by hop,
// the same on every platform: redirects followed as its HopRules allow (at most
// kMaxRedirects, under the scheme-change rule), an answer that is none asked for once
// more on a new connection, the cookie store's cookies sent and kept on every hop unless
// the caller keeps its own. The final answer's body is read under the rules both
// platforms share: held to its Content-Length, refused under a content coding, and failed
// by the low-speed limit.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "web/exchange.hpp"
#include "web/redirect.hpp"
#include "web/shared_cookies.hpp"
#include "web/transfer_rules.hpp"

class FollowedRequest {
 public:
  FollowedRequest(ExchangeRequest first, const ExchangeSettings& settings, SharedCookies& cookies);

  // Sets the first hop's exchange up; false when that failed.
  bool open();

  // Sends the request and follows it to its final answer; true when that is an HTTP
  // answer. False when none came, or a redirect that should be followed could not be (too
  // many, a scheme change not allowed, a Location that leads nowhere, a hop not set up):
  // the answer of the last hop then stays at hand, but its body is not read.
  bool send();

  // Why the last send got no answer; none after one.
  SendError send_error() const;
  // The final answer's header block; nullopt when no HTTP answer came.
  std::optional<std::string> header_block() const;
  // The final answer's status code; 0 when no HTTP answer came.
  int status() const { return status_; }

  // Reads the final answer's body as Exchange::read does, under the shared rules: never
  // past an announced Content-Length, failed when the body ends short of it; failed when
  // it delivers bytes of a body under a content coding nobody asked for; failed when the
  // low-speed limit finds it too slow (the read's bytes still handed out). Reads after
  // send() failed, or after a read failed, fail.
  bool read(char* buffer, std::size_t size, std::size_t& count);

  // Releases the exchange (its handles, its connection's hold); reads fail afterwards.
  void close() { exchange_.reset(); }

 private:
  ExchangeRequest hop_request() const;
  bool open_hop();
  Sent send_once();
  bool send_hop();
  bool go_on(const HopAddress& next, int status);
  void begin_body();
  bool fail();

  ExchangeRequest request_;  // the current hop's, without the store's Cookie line
  HopAddress address_;
  ExchangeSettings settings_;
  SharedCookies& cookies_;
  std::unique_ptr<Exchange> exchange_;
  std::optional<std::string> block_;  // the current hop's HTTP answer
  int status_ = 0;
  bool failed_ = false;  // send() or a read failed: no more body is read
  bool coded_ = false;   // the answer gives its body a content coding
  std::optional<unsigned long long> remaining_;  // body bytes still announced
  // The low-speed limit over the body's bytes and the time spent waiting in reads: the
  // time the caller takes between reads is not the server's.
  LowSpeedCheck low_speed_{kLowSpeedBytes, kLowSpeedTime};
  std::uint64_t received_ = 0;
  LowSpeedCheck::Clock::duration waited_{};
};
